#pragma once
// The row a test picks on the look-up list a window opens, as the operator would with "Ok e Sair".
#include <string>

#include "database/forms/lst_auxiliar.h"
#include "support/modal.h"

// On the next look-up list up, the row whose first column is primeira is made current and accepted; the list
// is cancelled when no row has it. *titulo, when given, gets the list's title.
inline void EscolherNaLista(const std::string& primeira, std::string* titulo = nullptr) {
  WhenModalUntil<TlstAuxiliar>([primeira, titulo](TlstAuxiliar* lista) {
    if (!lista->isVisible()) return false;
    if (titulo) *titulo = lista->windowTitle().toStdString();
    db::TQueryDataSet& r = lista->zrqAuxiliar();
    for (int n = 1; n <= r.RecordCount(); ++n)
      if (r.RowValue(n, 0).AsString() == primeira) {
        r.SetRecNo(n);
        lista->accept();
        return true;
      }
    lista->reject();
    return true;
  });
}
