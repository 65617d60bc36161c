/*
 * Chooses and captions a list's columns, and moves a list to a row by its text.
 */
#include "database/forms/campos_lista.h"

#include "platform/rtl/utf8_text.h"

void RotularCampos(db::TQueryDataSet& ds, const std::vector<std::pair<const char*, const char*>>& rotulos) {
  // Hiding everything first lets a listed name the dataset lacks simply be skipped.
  for (auto& f : ds.Fields()) f->Visible = false;
  for (const auto& [campo, rotulo] : rotulos)
    if (db::TDataField* f = ds.FindField(campo)) {
      f->DisplayLabel = rotulo;
      f->Visible = true;
    }
}

bool LocalizarLinha(db::TQueryDataSet& ds, const std::string& campo, const std::string& texto) {
  const std::string procurado = UpperCaseUtf8(texto);
  const int indice = ds.FieldIndex(campo);
  // Record numbers start at 1; an unknown field (negative index) ends the loop before its first
  // pass.
  for (int recNo = 1; indice >= 0 && recNo <= ds.RecordCount(); ++recNo) {
    if (UpperCaseUtf8(ds.RowValue(recNo, indice).AsString()) != procurado) continue;
    ds.SetRecNo(recNo);
    return true;
  }
  return false;
}
