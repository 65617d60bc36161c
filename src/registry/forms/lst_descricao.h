#pragma once
// TlstDescricao: the base of the small registry lists over one shared query (categories, brands, natures of
// operation): the query opened on show with its columns labelled, and the search over the same columns, ordered
// by the key (the first column), which moves the list to the chosen key.
#include <string>
#include <utility>
#include <vector>

#include "database/forms/lst_base.h"

class TlstDescricao : public TlstBase {
  Q_OBJECT

 public:
  // Column pairs: field and header, the key first.
  using TColunas = std::vector<std::pair<const char*, const char*>>;
  TlstDescricao(db::TQueryDataSet& consulta, const char* titulo, const char* tabela, TColunas colunas,
                TFormClass ficha);

  void FormCreate() override;
  void FormShow() override;
  void BtnLocalizarClick();

 private:
  std::string fTabela;
  TColunas fColunas;
  TFormClass fFicha;
};
