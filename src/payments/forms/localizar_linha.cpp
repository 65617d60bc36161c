/*
 * Scans the rows in record order and moves the dataset only once a match is found.
 */
#include "payments/forms/localizar_linha.h"

#include "platform/rtl/utf8_text.h"

bool LocalizarLinha(db::TQueryDataSet& ds, const std::string& campo, const std::string& texto) {
  const std::string procurado = UpperCaseUtf8(texto);
  // A negative index, for an unknown field, skips the loop.
  const int indice = ds.FieldIndex(campo);
  for (int recNo = 1; indice >= 0 && recNo <= ds.RecordCount(); ++recNo) {
    if (UpperCaseUtf8(ds.RowValue(recNo, indice).AsString()) != procurado) continue;
    ds.SetRecNo(recNo);
    return true;
  }
  return false;
}
