/*
 * Lays out the rows of the bulk change pages and fills the two tax pages with them. A click on a
 * row's button runs that row's value function, which reads the controls at that moment and builds
 * the column assignment; the assignment then goes to the form's callback with its description. The
 * list, number and text rows are all made through Linha and differ in how they build the value.
 * MontarImpostos adds the entry and exit rows and returns the controls that the forms need
 * afterwards.
 */
#include "registry/forms/ajuste_paginas.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/edit_ex.h"
#include "database/forms/form_support.h"
#include "dfe/format_settings.h"
#include "entities/cst.h"
#include "registry/forms/painel_impostos.h"

namespace ajuste_paginas {

using ajuste_produtos::TAtribuicao;
using ajuste_produtos::TForma;

// The answer is either Acceptable or Invalid, never Intermediate, so the edit refuses a wrong key
// at once. An empty text passes, because the loop finds nothing to refuse, and the system's
// decimal separator is taken along with the comma.
QValidator::State TFiltroNumerico::validate(QString& texto, int& posicao) const {
  (void)posicao;
  texto = texto.toUpper();
  const QChar separador = QChar::fromLatin1(CopiarFormatoSistema().DecimalSeparator);
  for (QChar c : texto)
    if (!c.isDigit() && c != QChar(',') && c != separador) return Invalid;
  return Acceptable;
}

TComboBoxEx2* NovaLista(QWidget* pai, const char* nome) {
  auto* cb = new TComboBoxEx2(pai);
  cb->setObjectName(nome);
  // The long descriptions of the tax codes would otherwise widen the window past the screen.
  cb->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // Under this policy the width follows this count, here 30 characters, and not the longest item.
  cb->setMinimumContentsLength(30);
  return cb;
}

// The grid installs itself on the page, which then owns it, so the page must not have a layout
// yet.
TLinhasAjuste::TLinhasAjuste(QWidget* pagina, TAplicar aplicar, bool filtro)
    : Pagina(pagina), fGrade(new QGridLayout(pagina)), fAplicar(std::move(aplicar)), fFiltro(filtro) {
  // Only the control column stretches; labels and buttons keep their natural width.
  fGrade->setColumnStretch(1, 1);
}

// With a null botao the row has no button and the result is null; valor may then be empty, because
// nothing calls it.
QPushButton* TLinhasAjuste::Linha(const char* botao, const QString& rotulo, QWidget* controle,
                                  const std::string& descricao, std::function<TAtribuicao()> valor) {
  fGrade->addWidget(new QLabel(rotulo, Pagina), fLinha, 0);
  fGrade->addWidget(controle, fLinha, 1);
  QPushButton* b = nullptr;
  if (botao) {
    b = new QPushButton("Aplicar", Pagina);
    b->setObjectName(botao);
    // Buttons are kept by object name, so a name repeated on the same page would replace the
    // earlier entry.
    fBotoes[botao] = b;
    // The value is built at the click and not now, so it reflects what the controls show then. The
    // handler holds this object's pointer, so the object must live as long as its buttons can be
    // clicked.
    form_support::Ligar(b, &QPushButton::clicked, b, [this, descricao, valor] { fAplicar(descricao, valor()); });
    fGrade->addWidget(b, fLinha, 2);
  }
  // Rows without a button advance the counter too, otherwise the next row would land on the same
  // grid line.
  ++fLinha;
  return b;
}

TComboBoxEx2* TLinhasAjuste::Lista(const char* botao, const QString& rotulo, const char* nome,
                                   const std::vector<std::string>& itens, const char* coluna,
                                   const std::string& descricao) {
  TComboBoxEx2* cb = NovaLista(Pagina, nome);
  painel_impostos::Preencher(*cb, itens);
  // The value function outlives this call, so it holds its own copy of the column name rather than
  // the caller's pointer.
  const std::string c = coluna;
  Linha(botao, rotulo, cb, descricao, [cb, c] { return TAtribuicao{{{c, Variant(combo_ex2::Codigo(*cb))}}}; });
  return cb;
}

TEditNumericEx* TLinhasAjuste::NovoNumero(const char* nome, int decimais, bool filtro) {
  auto* e = new TEditNumericEx(Pagina);
  e->setObjectName(nome);
  e->setAlignment(Qt::AlignRight);
  e->setText(QString::fromStdString(painel_impostos::TextoAliquota(Currency(0), decimais)));
  // The edit is the validator's parent and deletes it along with itself.
  if (filtro) e->setValidator(new TFiltroNumerico(e));
  return e;
}

TEditNumericEx* TLinhasAjuste::Numero(const char* botao, const QString& rotulo, const char* nome, int decimais,
                                      const char* coluna, const std::string& descricao, TForma forma) {
  TEditNumericEx* e = NovoNumero(nome, decimais, fFiltro);
  const std::string c = coluna;
  // The field's decimals choose the form of the value, not what was typed. Raw counts in units of
  // 1/kScale, so the integer division drops any fraction: 12 is held as 12 times kScale and goes
  // out as the text "12".
  Linha(botao, rotulo, e, descricao, [e, c, forma, decimais] {
    // Without decimals the number is written whole (the text columns among them take its digits).
    const Variant v = decimais == 0 ? Variant(std::to_string(e->Value().Raw() / Currency::kScale))
                                    : Variant(e->Value());
    return TAtribuicao{{{c, v}}, forma};
  });
  return e;
}

QLineEdit* TLinhasAjuste::Texto(const char* botao, const QString& rotulo, const char* nome, const char* botaoBusca,
                                const char* coluna, const std::string& descricao,
                                std::function<void(QLineEdit&)> buscar) {
  // Edit and search button share one box, because a row has a single cell for its control.
  auto* caixa = new QWidget(Pagina);
  auto* lay = new QHBoxLayout(caixa);
  lay->setContentsMargins(0, 0, 0, 0);
  auto* e = new QLineEdit(caixa);
  e->setObjectName(nome);
  // The user cannot type here; the search callback gets the edit itself and writes the text into
  // it.
  e->setReadOnly(true);
  auto* busca = new QPushButton("...", caixa);
  busca->setObjectName(botaoBusca);
  busca->setFixedWidth(30);
  lay->addWidget(e, 1);
  lay->addWidget(busca);
  form_support::Ligar(busca, &QPushButton::clicked, busca, [e, buscar] { buscar(*e); });
  const std::string c = coluna;
  Linha(botao, rotulo, caixa, descricao, [e, c] { return TAtribuicao{{{c, Variant(e->text().toStdString())}}}; });
  return e;
}

namespace {

// The ICMS code as the column keeps it: origin + code under CRT 3 (or the product's own origin without an
// origin combo), the CSOSN alone otherwise.
std::function<TAtribuicao()> ValorIcms(TComboBoxEx2* cst, TComboBoxEx2* origem, const char* coluna) {
  const std::string c = coluna;
  // The company's CRT is read at each click, so a change made after the page was built still
  // counts.
  return [cst, origem, c] {
    const std::string codigo = combo_ex2::Codigo(*cst);
    // Outside CRT 3, or with no code shown, the code goes out as it is, without an origin.
    if (DadosEmpresa.CRT != 3 || codigo.empty()) return TAtribuicao{{{c, Variant(codigo)}}};
    // Each product may have a different origin, so the full code cannot be formed here; the bare
    // code goes out marked ManterOrigem.
    if (!origem) return TAtribuicao{{{c, Variant(codigo)}}, TForma::ManterOrigem};
    const std::string o = combo_ex2::Codigo(*origem);
    // With no origin shown the value is empty, rather than a code that lacks its origin.
    return TAtribuicao{{{c, Variant(o.empty() ? std::string() : painel_impostos::CstIcmsGravado(o, codigo, 3))}}};
  };
}

// The fiscal code and the nature of revenue of PIS or COFINS, filled by the look-up of the exit CST's natures.
void Natureza(TLinhasAjuste& l, const char* botao, const QString& rotulo, const char* nomeId, const char* nomeNat,
              const char* botaoBusca, const char* tributo, TComboBoxEx2* cst, TEditNumericEx*& id,
              TEditNumericEx*& nat, const std::string& descricao) {
  auto* caixa = new QWidget(l.Pagina);
  auto* lay = new QHBoxLayout(caixa);
  lay->setContentsMargins(0, 0, 0, 0);
  id = l.NovoNumero(nomeId, 0, false);
  nat = l.NovoNumero(nomeNat, 0, false);
  id->SetReadOnlyEx(true);
  nat->SetReadOnlyEx(true);
  auto* busca = new QPushButton("...", caixa);
  busca->setObjectName(botaoBusca);
  busca->setFixedWidth(30);
  // Both edits were created on the page; the layout moves them into the box.
  lay->addWidget(id, 1);
  lay->addWidget(nat, 1);
  lay->addWidget(busca);
  // id and nat are references to the caller's pointers, while the handlers below run long after
  // this call, so they capture these copies of the pointers.
  TEditNumericEx* i = id;
  TEditNumericEx* n = nat;
  // The CST is read at the click, so the look-up searches by the code shown at that time.
  form_support::Ligar(busca, &QPushButton::clicked, busca, [caixa, cst, i, n] {
    painel_impostos::BuscarNaturezaReceita(caixa, combo_ex2::Codigo(*cst), *i, *n);
  });
  const std::string t = tributo;
  // One click assigns two columns. With tributo "PIS" they are idNatReceitaPIS, as an integer, and
  // natReceitaPIS, as the digits in text form.
  l.Linha(botao, rotulo, caixa, descricao, [i, n, t] {
    return TAtribuicao{{{"idNatReceita" + t, Variant(static_cast<int64_t>(i->Value().Raw() / Currency::kScale))},
                        {"natReceita" + t, Variant(std::to_string(n->Value().Raw() / Currency::kScale))}}};
  });
}

// For captions with accents, whose bytes are read as UTF-8.
QString U(const char* texto) { return QString::fromUtf8(texto); }

}  // namespace

TPaginasImpostos MontarImpostos(TLinhasAjuste& e, TLinhasAjuste& s, const TOpcoesImpostos& o) {
  TPaginasImpostos p;
  const int d = o.Decimais;
  auto origem = [&](TLinhasAjuste& l, const char* nome) {
    TComboBoxEx2* cb = NovaLista(l.Pagina, nome);
    painel_impostos::Preencher(*cb, TCst::Origem());
    // Starts on the first origin, so that the ICMS row has one to join before the user picks any.
    cb->SetItemIndex(0);
    // This row applies nothing by itself: it has no button, and the ICMS row below reads the combo
    // instead.
    l.Linha(nullptr, "Origem", cb, "", {});
    return cb;
  };
  // A null orig is passed on to ValorIcms, which then keeps the product's own origin under CRT 3.
  auto icms = [&](TLinhasAjuste& l, const char* botao, const char* nome, TComboBoxEx2* orig, const char* coluna,
                  const char* descricao) {
    TComboBoxEx2* cb = NovaLista(l.Pagina, nome);
    painel_impostos::Preencher(*cb, TCst::Icms());
    l.Linha(botao, "CST ICMS", cb, descricao, ValorIcms(cb, orig, coluna));
    return cb;
  };

  // The origin row has to come before the ICMS row, which copies the combo's pointer; made later,
  // the combo would be taken as absent.
  if (o.Origem) p.cbOrigemEntrada = origem(e, "cbOrigemEntrada");
  p.cbCstIcmsEntrada = icms(e, "btnCstIcmsEntrada", "cbCstIcmsEntrada", p.cbOrigemEntrada, "cstICMSEnt",
                            "o CST do ICMS de entrada.");
  e.Numero("btnReducaoEntrada", U("% Redução"), "edtReducaoEntrada", d, "pRedICMSEnt",
           "o % de redução do ICMS de entrada.");
  e.Numero("btnIcmsEntrada", "% ICMS", "edtIcmsEntrada", d, "pICMSEnt", "o % do ICMS de entrada.");
  e.Numero("btnReducaoStEntrada", U("% Redução ST"), "edtReducaoStEntrada", d, "pRedICMSSTEnt",
           "o % de redução do ICMS ST de entrada.");
  e.Numero("btnAgregacaoStEntrada", U("% Agregação ST"), "edtAgregacaoStEntrada", d, "pAgrICMSSTEnt",
           "o % de agregação do ICMS ST de entrada.");
  e.Numero("btnIcmsStEntrada", "% ICMS ST", "edtIcmsStEntrada", d, "pICMSSTEnt", "o % do ICMS ST de entrada.");
  e.Lista("btnCstPisEntrada", "CST PIS", "cbCstPisEntrada", TCst::CstPisCofinsEntrada(), "cstPISEnt",
          "o CST do PIS de entrada.");
  e.Numero("btnPisEntrada", "% PIS", "edtPisEntrada", d, "pPISEnt", "o % do PIS de entrada.");
  e.Lista("btnCstCofinsEntrada", "CST COFINS", "cbCstCofinsEntrada", TCst::CstPisCofinsEntrada(), "cstCOFINSEnt",
          "o CST do COFINS de entrada.");
  e.Numero("btnCofinsEntrada", "% COFINS", "edtCofinsEntrada", d, "pCOFINSEnt", "o % do COFINS de entrada.");
  e.Lista("btnNAtContribuicaoEstPIS", U("Nat. Contribuição Est. PIS"), "cbNatContribuicaoEstPIS",
          TCst::CodigoContribuicao(), "natComtribuicaoEstPIS", "a natureza da contribuição do estorno do PIS.");
  e.Lista("btnNatContribuicaoCOFINS", U("Nat. Contribuição Est. COFINS"), "cbNatContribuicaoEstCOFINS",
          TCst::CodigoContribuicao(), "natComtribuicaoEstCOFINS", "a natureza da contribuição do estorno do COFINS.");
  e.Lista("btnCstIpiEntrada", "CST IPI", "cbCstIpiEntrada", TCst::CstIpiEntrada(), "cstIPIEnt",
          "o CST do IPI de entrada.");
  // This percentage has its own decimals option. At its default of 0 the value goes out as whole
  // digits in text form, unlike the other percentages with their default of 2.
  e.Numero("btnIpiEntrada", "% IPI", "edtIpiEntrada", o.DecimaisIpiEntrada, "pIPIEnt", "o % do IPI de entrada.");

  if (o.Origem) p.cbOrigemSaida = origem(s, "cbOrigemSaida");
  p.cbCstIcmsSaida =
      icms(s, "btnCstIcmsSaida", "cbCstIcmsSaida", p.cbOrigemSaida, "cstICMS", "o CST do ICMS de saída.");
  s.Numero("btnReducaoSaida", U("% Redução"), "edtReducaoSaida", d, "pRedICMS", "o % de redução do ICMS de saída.");
  s.Numero("btnIcmsSaida", "% ICMS", "edtIcmsSaida", d, "pICMS", "o % do ICMS de saída.");
  TEditNumericEx* redSt = s.Numero("btnReducaoStSaida", U("% Redução ST"), "edtReducaoStSaida", d, "pRedICMSST",
                                   "o % de redução do ICMS ST de saída.");
  // Three characters hold "100" but not "12,5". Qt also cuts the text already in the edit to this
  // length.
  if (o.Origem) redSt->setMaxLength(3);
  s.Numero("btnAgregacaoStSaida", U("% Agregação ST"), "edtAgregacaoStSaida", d, "pAgrICMSST",
           "o % de agregação do ICMS ST de saída.");
  s.Numero("btnIcmsStSaida", "% ICMS ST", "edtIcmsStSaida", d, "pICMSST", "o % do ICMS ST de saída.");
  p.EdtSN = s.Numero("btnSN", "Simples Nacional", "EdtSN", 0, "pSN", "o % do Simples Nacional.");
  // at throws when the key is unknown, so this name must match the one given to the row just
  // above.
  p.btnSN = s.Botoes().at("btnSN");
  p.cbCstPisSaida =
      s.Lista("btnCstPis", "CST PIS", "cbCstPisSaida", TCst::CstPisCofinsSaida(), "cstPIS", "o CST do PIS de saída.");
  s.Numero("btnPisSaida", "% PIS", "edtPisSaida", d, "pPIS", "o % do PIS de saída.");
  // The CST combo must already exist, because its pointer is captured for the look-up. The two
  // edits come back through the reference arguments.
  Natureza(s, "btnPisRecSaida", U("Cód. Fiscal/Nat Rec. PIS"), "edtCodFiscalPIS", "edtNatReceitaPIS", "btnPIS", "PIS",
           p.cbCstPisSaida, p.edtCodFiscalPIS, p.edtNatReceitaPIS, "a natureza da receita do PIS de saída.");
  s.Lista("btnNatCreditoEstPIS", U("Nat. Crédito Estorno PIS"), "cbNatCreditoEstPIS", TCst::CodigoCredito(),
          "natCreditoEstPIS", "a natureza do crédito do estorno do PIS.");
  p.cbCstCofinsSaida = s.Lista("btnCstCofinsSaida", "CST COFINS", "cbCstCofinsSaida", TCst::CstPisCofinsSaida(),
                               "cstCOFINS", "o CST do COFINS de saída.");
  s.Numero("btnCofinsSaida", "% COFINS", "edtCofinsSaida", d, "pCOFINS", "o % do COFINS de saída.");
  Natureza(s, "btnCofinsRecSaida", U("C. Fiscal/Nat Rec. COFINS"), "edtCodFiscalCOFINS", "edtNatReceitaCOFINS",
           "btnCOFINS", "COFINS", p.cbCstCofinsSaida, p.edtCodFiscalCOFINS, p.edtNatReceitaCOFINS,
           "a natureza da receita do COFINS de saída.");
  s.Lista("btnNatCreditoEstCOFINS", U("Nat. Crédito Estorno COFINS"), "cbNatCreditoEstCOFINS", TCst::CodigoCredito(),
          "natCreditoEstCOFINS", "a natureza do crédito do estorno do COFINS.");
  s.Lista("btnCstIpiSaida", "CST IPI", "cbCstIpiSaida", TCst::CstIpiSaida(), "cstIPI", "o CST do IPI de saída.");
  s.Numero("btnIpiSaida", "% IPI", "edtIpiSaida", d, "pIPI", "o % do IPI de saída.");
  s.Numero("btnExIpi", "Ex. IPI", "edtExIpi", 0, "exIPI", "o Código EX (conforme a tabela do IPI).")->setMaxLength(2);
  // A look-up that returns nothing leaves the CFOP shown before in place.
  p.edtCFOP = s.Texto("btnCFOPSaida", "CFOP", "edtCFOP", "btnCfop", "codCfop", "o código do CFOP.", [](QLineEdit& e) {
    if (std::optional<std::string> cfop = painel_impostos::BuscarCfopSaida(&e))
      e.setText(QString::fromStdString(*cfop));
  });

  // Enabling is decided once, while the page is built; the ICMS rows, in contrast, check the CRT
  // at every click.
  const bool simples = DadosEmpresa.CRT != 3;
  p.EdtSN->setEnabled(simples);
  p.btnSN->setEnabled(simples);
  return p;
}

}  // namespace ajuste_paginas
