#pragma once
// TfchDescricao: the base of the record forms of a table of one description (categories, brands): a
// description of blanks only is refused with the table's own message before the base save.
#include <string>

#include "database/forms/fch_base.h"

class TfchDescricao : public TfchBase {
  Q_OBJECT

 public:
  TfchDescricao(db::TQueryDataSet& consulta, const char* titulo, const char* chave, int tamanho, const char* recusa);

  TDBEditEx* edtDescricao;

  // The keyboard starts in the first field.
  void FormShow() override;
  void BtnOkClick() override;

 private:
  std::string fRecusa;
};
