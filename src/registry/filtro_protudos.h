#pragma once
// TFiltroProtudos: what the product list and its search narrow the products to: one group and one status when
// chosen; the list also leaves out the products the system created itself. The chosen values travel bound to
// markers, never inside the statement.
#include <string>

#include "base/text_routines.h"
#include "platform/db/query_dataset.h"

class TFiltroProtudos {
 public:
  // The group key ("" for every group) and the status letter ("" for both).
  std::string Grupo;
  std::string Status;

  // The condition over produtos AS p (never empty); with doOperador, only rows with automatico "N".
  std::string Condicao(bool doOperador) const;
  // The values of the condition's markers.
  TParametrosSQL Parametros() const;
  // Puts the list's condition into the shared product query's filter line, binds it and opens the query.
  void Aplicar(db::TQueryDataSet& produtos) const;
};
