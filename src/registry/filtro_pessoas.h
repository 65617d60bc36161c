#pragma once
// TFiltroPessoas: what the person list and its search narrow the persons to: one role (customers, suppliers or
// carriers) and one person type when chosen. Inactive persons stay in. The type travels bound to a marker.
#include <string>

#include "base/text_routines.h"
#include "platform/db/query_dataset.h"

class TFiltroPessoas {
 public:
  // The role item of the list: 0 every role, 1 customers, 2 suppliers, 3 carriers.
  int Papel = 0;
  // "F", "J" or "" for both.
  std::string Tipo;

  // The condition over pessoas AS p (never empty).
  std::string Condicao() const;
  TParametrosSQL Parametros() const;
  // Puts the condition into the shared person query's filter line, binds it and opens the query.
  void Aplicar(db::TQueryDataSet& pessoas) const;
};
