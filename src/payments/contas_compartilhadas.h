#pragma once
// The data module's shared accounts dataset as the postings and reversals use it: the accounts screens may hold
// it open, and then it stays open with their rows; closed, it is opened for the routine with a filter of its own
// and closed again afterwards.
#include <string>

#include "platform/db/query_dataset.h"

// The shared accounts dataset; raises when the data module was not created.
db::TQueryDataSet& ContasCompartilhadas();

class TUsoContas {
 public:
  TUsoContas();
  // A row left in insert or edit (a failed post) is given up; a dataset found closed is closed again.
  ~TUsoContas();
  TUsoContas(const TUsoContas&) = delete;
  TUsoContas& operator=(const TUsoContas&) = delete;

  db::TQueryDataSet& Dataset() { return ds_; }
  bool EstavaFechado() const { return fechado_; }
  // Only when it was closed: sets the dynamic filter (its parameters are set before Abrir).
  void Filtrar(const std::string& condicao);
  void Abrir() { ds_.Open(); }
  // Open with no rows, for postings: the columns of the last open of the same text when still valid.
  void AbrirVazio() { ds_.OpenEmpty(); }

 private:
  db::TQueryDataSet& ds_;
  bool fechado_;
  bool filtrado_ = false;
};
