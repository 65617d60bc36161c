#pragma once
// The pages of the bulk product changes: rows of a label, a value control and its "Aplicar" button, each
// button building one column assignment; and the two tax pages (entry and exit) that the change by group and
// the change by NCM position share.
#include <QValidator>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "registry/ajuste_produtos.h"

class QGridLayout;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TComboBoxEx2;
class TEditNumericEx;

namespace ajuste_paginas {

// Digits and the comma only: a letter is upper-cased and then refused like any other key, so no sign either.
class TFiltroNumerico : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& texto, int& posicao) const override;
};

// A coded list that stays narrow whatever its items' length.
TComboBoxEx2* NovaLista(QWidget* pai, const char* nome);

// What a button hands the form: the description shown in the confirmation and the assignment.
using TAplicar = std::function<void(const std::string& descricao, const ajuste_produtos::TAtribuicao& atribuicao)>;

// The rows of one page.
class TLinhasAjuste {
 public:
  // filtro: the numeric fields take the key filter.
  TLinhasAjuste(QWidget* pagina, TAplicar aplicar, bool filtro);

  QWidget* Pagina;
  std::map<std::string, QPushButton*>& Botoes() { return fBotoes; }

  // A row whose button hands the assignment that valor builds at the click.
  QPushButton* Linha(const char* botao, const QString& rotulo, QWidget* controle, const std::string& descricao,
                     std::function<ajuste_produtos::TAtribuicao()> valor);
  // A coded list: the code of the shown item, as text (empty when none is shown).
  TComboBoxEx2* Lista(const char* botao, const QString& rotulo, const char* nome, const std::vector<std::string>& itens,
                      const char* coluna, const std::string& descricao);
  // A number; Aumento makes it a percentage increase of the column.
  TEditNumericEx* Numero(const char* botao, const QString& rotulo, const char* nome, int decimais, const char* coluna,
                         const std::string& descricao,
                         ajuste_produtos::TForma forma = ajuste_produtos::TForma::Valor);
  // A read-only text filled by its "..." button (named botaoBusca), written as text.
  QLineEdit* Texto(const char* botao, const QString& rotulo, const char* nome, const char* botaoBusca,
                   const char* coluna, const std::string& descricao, std::function<void(QLineEdit&)> buscar);
  // A numeric edit, read-only or not, with the page's decimals; not in a row.
  TEditNumericEx* NovoNumero(const char* nome, int decimais, bool filtro);

 private:
  QGridLayout* fGrade;
  TAplicar fAplicar;
  bool fFiltro;
  int fLinha = 0;
  std::map<std::string, QPushButton*> fBotoes;
};

struct TOpcoesImpostos {
  // The "Origem" combos, and cstICMS as origin + code under CRT 3; without them the code keeps each product's
  // own origin under CRT 3.
  bool Origem = true;
  int Decimais = 2;
  int DecimaisIpiEntrada = 0;
  bool Filtro = true;
};

// The controls of the two tax pages that the forms reach.
struct TPaginasImpostos {
  TComboBoxEx2 *cbOrigemEntrada = nullptr, *cbOrigemSaida = nullptr;
  TComboBoxEx2 *cbCstIcmsEntrada, *cbCstIcmsSaida, *cbCstPisSaida, *cbCstCofinsSaida;
  TEditNumericEx* EdtSN;
  QPushButton* btnSN;
  QLineEdit* edtCFOP;
  TEditNumericEx *edtCodFiscalPIS, *edtNatReceitaPIS, *edtCodFiscalCOFINS, *edtNatReceitaCOFINS;
};

// The rows of the entry and exit pages, in the order of their buttons; the ICMS code by the company's CRT at
// the click; "Simples Nacional" disabled under CRT 3.
TPaginasImpostos MontarImpostos(TLinhasAjuste& entrada, TLinhasAjuste& saida, const TOpcoesImpostos& opcoes);

}  // namespace ajuste_paginas
