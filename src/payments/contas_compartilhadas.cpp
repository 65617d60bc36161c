/*
 * Lends the data module's one accounts dataset to a routine, noting on entry whether it was open
 * and undoing the routine's filter on exit.
 */
#include "payments/contas_compartilhadas.h"

#include "database/data_module.h"
#include "database/sql_helpers.h"
#include "platform/rtl/exception.h"

db::TQueryDataSet& ContasCompartilhadas() {
  if (!DM1) throw Exception("O módulo de dados não foi criado.");
  return DM1->zqContas;
}

TUsoContas::TUsoContas() : ds_(ContasCompartilhadas()), fechado_(!ds_.Active()) {}

TUsoContas::~TUsoContas() {
  try {
    // The pending row is cancelled before the filter goes and the dataset closes.
    if (ds_.State() == db::TDataSetState::dsInsert || ds_.State() == db::TDataSetState::dsEdit) ds_.Cancel();
    if (filtrado_) {
      SQLRemoveWhere(ds_, false);
      ds_.Close();
    }
  } catch (...) {
  }
}

void TUsoContas::Filtrar(const std::string& condicao) {
  SQLAddWhere(ds_, condicao, false);
  filtrado_ = true;
}
