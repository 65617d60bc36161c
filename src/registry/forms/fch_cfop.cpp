/*
 * Edits one CFOP row together with the tax rule that belongs to it. Most inputs are bound to the
 * dataset, while the nature of operation and the tax panel are filled and read back by hand.
 * FormCreate fills the lists and creates impostosBlo, FormShow then loads the rule into fRegra,
 * and FormClose drops both. The first digit of the code decides which tax lists are offered, so
 * leaving the code field refills them. BtnOkClick validates, posts the rule through PostarRegra
 * when an ICMS code is chosen, and finishes in the base save.
 */
#include "registry/forms/fch_cfop.h"

#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/forms/choice_controls_ex.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/control_helpers.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "base/forms/edit_ex.h"
#include "base/text_routines.h"
#include "base/value_helpers.h"
#include "database/data_module.h"
#include "entities/cst.h"
#include "entities/impostos_blo.h"
#include "platform/rtl/text.h"

using namespace form_support;
using painel_impostos::TLadoImpostos;

TfchCFOP::TfchCFOP() {
  setWindowTitle("Ficha CFOP");
  db::TQueryDataSet* ds = &DM1->zqCFOPs;
  // The code is typed by the operator: the register field is editable here.
  lblNumReg->setText(QString::fromUtf8("Código"));
  // The base form's register field serves as the input for the code itself, so it gets back the
  // strong focus policy that lets Tab and clicks reach it, and takes at most four digits.
  DBENumReg->SetDataBinding(ds, "codCfop");
  DBENumReg->setReadOnly(false);
  DBENumReg->setFocusPolicy(Qt::StrongFocus);
  DBENumReg->setMaxLength(4);
  DBENumReg->SetNumbersOnly(true);
  edtDescricao = new TDBEditEx(pnlCampos);
  edtDescricao->setObjectName("edtDescricao");
  edtDescricao->SetDataBinding(ds, "descricao");
  edtDescricao->setMaxLength(255);
  cbNatOp = new TComboBoxEx2(pnlCampos);
  cbNatOp->setObjectName("cbNatOp");
  rgEstoque = new TDBRadioGroupEx(pnlCampos);
  rgEstoque->setObjectName("rgEstoque");
  rgEstoque->setTitle("Movimenta Estoque");
  // The stored values run against the usual reading: 0 means that the stock moves and 1 that it
  // does not. A null field means that nothing was chosen yet, which ValidarFicha tells apart from
  // 0.
  rgEstoque->AddItem("Sim", Variant(int32_t{0}));
  rgEstoque->AddItem(QString::fromUtf8("Não"), Variant(int32_t{1}));
  rgEstoque->SetDataBinding(ds, "estoque");
  layCampos->addRow(QString::fromUtf8("Descrição"), edtDescricao);
  layCampos->addRow(QString::fromUtf8("Natureza da Operação"), cbNatOp);
  layCampos->addRow(rgEstoque);

  gbImpostos = new QGroupBox("Impostos", pnlCampos);
  gbImpostos->setObjectName("gbImpostos");
  painel_impostos::TOpcoesLado o;
  o.RotuloAgregacao = "% Agreg. ST";
  o.Contribuicao = true;
  o.Credito = true;
  o.NaturezaReceita = true;
  o.Decimais = 3;
  Impostos = std::make_unique<TLadoImpostos>(gbImpostos, o);
  layCampos->addRow(gbImpostos);

  BitBtn1 = NovoBotao("BitBtn1", "Apagar imposto");
  // The button bar is found as the last item of the layout around BtnOk, and the new button goes
  // in just before BtnOk. If that item is not a horizontal layout, the cast gives null and the
  // button is not inserted. A change to the base form's layout therefore shows up here.
  if (auto* barra = qobject_cast<QHBoxLayout*>(BtnOk->parentWidget()->layout()->itemAt(
          BtnOk->parentWidget()->layout()->count() - 1)->layout()))
    barra->insertWidget(barra->indexOf(BtnOk), BitBtn1);
  Ligar(BitBtn1, [this] { BitBtn1Click(); });

  // Connects a CST list to its handler and also watches its focus, because eventFilter checks the
  // main fields when the operator enters one of these lists.
  auto ligar = [this](TComboBoxEx2* cb, void (TfchCFOP::*h)()) {
    form_support::Ligar(cb, &TComboBoxEx2::Change, this, [this, h] { (this->*h)(); });
    cb->installEventFilter(this);
  };
  ligar(Impostos->cbCstIcms, &TfchCFOP::cbCstICMSChange);
  ligar(Impostos->cbCstIpi, &TfchCFOP::cbCstIPIChange);
  ligar(Impostos->cbCstPis, &TfchCFOP::cbCstPISChange);
  ligar(Impostos->cbCstCofins, &TfchCFOP::cbCstCOFINSChange);
  Ligar(Impostos->btnPIS, [this] { btnPISClick(); });
  Ligar(Impostos->btnCOFINS, [this] { btnCofinsClick(); });
  // Leaving the code field can change the direction, for example when 1102 becomes 5102, so the
  // lists are rebuilt on exit. The description and the stock choice trigger the same refill.
  for (TDBEditEx* e : {DBENumReg, edtDescricao})
    form_support::Ligar(e, &TDBEditEx::Exit, this, [this] { PreencherListas(); });
  form_support::Ligar(rgEstoque, &TRadioGroupEx::Changed, this, [this] { PreencherListas(); });
}

// Defined here, where the entity headers are included: the class header only forward-declares
// TImpostosBlo and TImpostosDto, and a unique_ptr needs the complete type to delete its object.
TfchCFOP::~TfchCFOP() = default;

// Reads the dataset field, not the editor, so text still being typed does not count until it
// reaches the field. Without a dataset the result is an empty string.
std::string TfchCFOP::CodCfop() const {
  return FDQMestre ? Trim(FDQMestre->FieldByName("codCfop").AsString()) : std::string();
}

// Looks at the first character alone: 1102 gives 'E' and 5102 gives 'S'. An empty code also gives
// 'S', so callers that must not guess a direction test for an empty code first.
char TfchCFOP::Direcao() const {
  const std::string codigo = CodCfop();
  return !codigo.empty() && (codigo[0] == '1' || codigo[0] == '2' || codigo[0] == '3') ? 'E' : 'S';
}

void TfchCFOP::FormCreate() {
  TfchBase::FormCreate();
  const std::string codigo = CodCfop();
  // The digit test comes before the conversion, so a code with other characters never counts as an
  // exit here. As an example, 5102 is above 3999 and lists the natures of type S, while 1102 lists
  // those of type E.
  const bool saida = !codigo.empty() && codigo.find_first_not_of("0123456789") == std::string::npos &&
                     THelperString::ToIntegerDef(codigo) > 3999;
  painel_impostos::Preencher(
      *cbNatOp, ListaCodigoDescricao(DM1->FDConnection, "SELECT\n  idNatOp,\n  descricao\nFROM nat_op\nWHERE\n  tipo = :tipo\nORDER BY idNatOp",
                                     "idNatOp", "descricao", "Sem natureza de operação", false,
                                     {{"tipo", Variant(std::string(saida ? "S" : "E"))}}));
  PreencherListas();
  // CarregarRegra, PostarRegra and BitBtn1Click use this object without a null test, so it has to
  // exist before the form is shown and until FormClose.
  impostosBlo = std::make_unique<TImpostosBlo>(DM1->FDConnection);
}

// The rule is loaded after the base has shown the form and the lists are filled, since showing a
// rule means choosing items in those lists. Focus is set last, so that loading cannot leave it
// elsewhere.
void TfchCFOP::FormShow() {
  TfchBase::FormShow();
  CarregarRegra();
  THelperControl::SetFocusSafe(PrimeiroControle());
}

void TfchCFOP::FormClose() {
  fRegra.reset();
  impostosBlo.reset();
  TfchBase::FormClose();
}

// Refilling would lose the operator's choices, so the codes are remembered first, the lists
// rebuilt by PreencherPorDirecao, and the codes selected again. Codes are kept instead of
// positions because the same position may hold another code after the direction changes.
void TfchCFOP::PreencherListas() {
  // Refilled whenever the code may have changed: a choice still offered stays chosen.
  std::vector<std::pair<TComboBoxEx2*, std::string>> escolhas;
  for (TComboBoxEx2* cb : {Impostos->cbOrigem, Impostos->cbCstIcms, Impostos->cbCstPis, Impostos->cbCstCofins,
                           Impostos->cbCstIpi, Impostos->cbNatContribuicaoPIS, Impostos->cbNatContribuicaoCOFINS,
                           Impostos->cbNatCreditoPIS, Impostos->cbNatCreditoCOFINS})
    escolhas.emplace_back(cb, combo_ex2::Codigo(*cb));
  PreencherPorDirecao();
  for (const auto& [cb, codigo] : escolhas) painel_impostos::Selecionar(*cb, codigo);
}

void TfchCFOP::PreencherPorDirecao() {
  Impostos->PreencherOrigemIcms();
  // Origin and ICMS are filled in either case, but without a code there is no direction yet, and
  // the PIS, COFINS, IPI and nature lists stay as they are.
  if (CodCfop().empty()) return;
  const char direcao = Direcao();
  Impostos->PreencherPisCofinsIpi(direcao);
  const bool saida = direcao == 'S';
  // The two kinds of nature list exclude each other: an exit fills and enables the credit lists
  // and empties and disables the contribution lists, and an entry does the reverse. Emptying as
  // well as disabling keeps a choice made under the former direction from lingering.
  painel_impostos::Preencher(*Impostos->cbNatCreditoPIS, saida ? TCst::CodigoCredito() : std::vector<std::string>{});
  painel_impostos::Preencher(*Impostos->cbNatCreditoCOFINS, saida ? TCst::CodigoCredito() : std::vector<std::string>{});
  painel_impostos::Preencher(*Impostos->cbNatContribuicaoPIS,
                             saida ? std::vector<std::string>{} : TCst::CodigoContribuicao());
  painel_impostos::Preencher(*Impostos->cbNatContribuicaoCOFINS,
                             saida ? std::vector<std::string>{} : TCst::CodigoContribuicao());
  for (TComboBoxEx2* cb : {Impostos->cbNatCreditoPIS, Impostos->cbNatCreditoCOFINS}) cb->setEnabled(saida);
  for (TComboBoxEx2* cb : {Impostos->cbNatContribuicaoPIS, Impostos->cbNatContribuicaoCOFINS}) cb->setEnabled(!saida);
}

// Stops at the first missing field, shows its message, moves the focus there and returns false. It
// serves the save, the IPI handler and the focus filter, so the message can appear well before OK
// is pressed.
bool TfchCFOP::ValidarFicha() {
  const std::string titulo = windowTitle().toStdString();
  auto recusar = [&](const char* texto, QWidget* foco) {
    Mensagem(texto, titulo, MB_ICONINFORMATION);
    THelperControl::SetFocusSafe(foco);
    return false;
  };
  if (!FDQMestre) return false;
  if (CodCfop().empty()) return recusar("Informe o código do CFOP.", DBENumReg);
  if (Trim(FDQMestre->FieldByName("descricao").AsString()).empty()) return recusar("Informe a descrição.", edtDescricao);
  // Tested for null and not for zero, because 0 is the valid answer "Sim".
  if (FDQMestre->FieldByName("estoque").IsNull())
    return recusar("Selecione um tipo de movimentação de Estoque.", rgEstoque);
  return true;
}

// Entering a CST list runs the check for its message and focus change alone: the result is ignored
// and the event still goes on to the base, so the list receives its focus event normally.
bool TfchCFOP::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn &&
      (watched == Impostos->cbCstIcms || watched == Impostos->cbCstIpi || watched == Impostos->cbCstPis ||
       watched == Impostos->cbCstCofins))
    Protegido([this] { ValidarFicha(); });
  return TfchBase::eventFilter(watched, event);
}

void TfchCFOP::cbCstICMSChange() { Impostos->TravarIcms(Direcao()); }

void TfchCFOP::cbCstIPIChange() {
  if (!ValidarFicha()) return;
  Impostos->TravarIpi('S');
}

void TfchCFOP::cbCstPISChange() { Impostos->TravarPis(false); }

void TfchCFOP::cbCstCOFINSChange() { Impostos->TravarCofins(false); }

// Searches by the PIS code chosen at the moment and passes the two editors, id and description,
// that belong to that tax. btnCofinsClick does the same with the COFINS set.
void TfchCFOP::btnPISClick() {
  painel_impostos::BuscarNaturezaReceita(this, combo_ex2::Codigo(*Impostos->cbCstPis), *Impostos->edtIdNatReceitaPIS,
                                         *Impostos->edtNatReceitaPIS);
}

void TfchCFOP::btnCofinsClick() {
  painel_impostos::BuscarNaturezaReceita(this, combo_ex2::Codigo(*Impostos->cbCstCofins),
                                         *Impostos->edtIdNatReceitaCOFINS, *Impostos->edtNatReceitaCOFINS);
}

void TfchCFOP::CarregarRegra() {
  if (FDQMestre)
    cbNatOp->SetItemIndex(IndiceDoCodigo(combo_ex2::Itens(*cbNatOp), FDQMestre->FieldByName("idNatOp").AsString(), 0));
  const std::string codigo = CodCfop();
  if (codigo.empty()) return;
  TReturnCustom<TImpostosDto*> lida = impostosBlo->SelectByCfop(codigo);
  // Takes ownership before the error test, so the object is freed on the early return too. It
  // moves into fRegra once the read has succeeded.
  std::unique_ptr<TImpostosDto> regra(lida.Value);
  if (lida.HasError) {
    // No rule, or more than one: the form opens without one.
    if (lida.Mensage.find("diverge de um") == std::string::npos)
      Mensagem(lida.Mensage, windowTitle().toStdString(), MB_ICONINFORMATION);
    return;
  }
  fRegra = std::move(regra);
  // A rule without a positive id stays in fRegra for PostarRegra to fill, but there is nothing to
  // show from it.
  if (fRegra->IdImposto->Value() < 1) return;
  Impostos->Mostrar(*fRegra, DadosEmpresa.CRT);
  painel_impostos::MostrarReversoes(Impostos->Reversoes(), *fRegra);
  // The handlers are run by hand after the codes are shown, so that the locks match the loaded
  // rule and not the previous state of the panel.
  cbCstICMSChange();
  cbCstPISChange();
  cbCstCOFINSChange();
  cbCstIPIChange();
}

// Reuses the loaded rule, or creates one on the first save, and copies the CFOP code and the panel
// into it. impostosBlo only borrows the pointer and is given null right after the post, so it
// holds no reference when fRegra is replaced or reset. The result tells SalvarComRegras whether
// the rule was written.
bool TfchCFOP::PostarRegra() {
  if (!fRegra) fRegra = std::make_unique<TImpostosDto>();
  fRegra->CodCfop->SetValue(CodCfop());
  Impostos->Gravar(*fRegra, DadosEmpresa.CRT);
  painel_impostos::GravarReversoes(Impostos->Reversoes(), *fRegra);
  impostosBlo->SetDto(fRegra.get());
  const TReturnBoolean r = impostosBlo->Post();
  impostosBlo->SetDto(nullptr);
  if (r.HasError) Mensagem(r.Mensage, windowTitle().toStdString(), MB_ICONERROR);
  return !r.HasError;
}

void TfchCFOP::BtnOkClick() {
  if (!Disponivel(BtnOk, *this) || !FDQMestre) return;
  if (!ValidarFicha()) return;
  db::TQueryDataSet& ds = *FDQMestre;
  if (!ds.Editing()) ds.Edit();
  const std::string natureza = combo_ex2::Codigo(*cbNatOp);
  // An empty code and "-" both stand for no nature of operation and are stored as null, not as the
  // number 0.
  ds.FieldByName("idNatOp") = natureza.empty() || natureza == "-" ? Variant() : Variant(THelperString::ToIntegerDef(natureza));
  const std::string texto = cbNatOp->currentText().toStdString();
  // Keeps what follows the first blank of the item text: "[5] Venda a prazo" gives "Venda a
  // prazo". A text without a blank stores an empty string.
  const size_t branco = texto.find(' ');
  ds.FieldByName("NatOp") = Variant(branco == std::string::npos ? std::string() : texto.substr(branco + 1));
  Impostos->ZerarBloqueadas();
  if (Impostos->IcmsEscolhido() && !Impostos->OrigemEscolhida()) {
    Mensagem("Informe a Origem do Produto.", windowTitle().toStdString(), MB_ICONINFORMATION);
    THelperControl::SetFocusSafe(Impostos->cbOrigem);
    return;
  }
  // Without an ICMS code no tax rule is posted, and the CFOP row is saved alone.
  if (!Impostos->IcmsEscolhido()) {
    TfchBase::BtnOkClick();
    return;
  }
  // Recorded before the save, because PostarRegra may create fRegra and posting may alter it.
  // RestaurarRegra needs the earlier state when the save has to be undone.
  const bool eraNova = !fRegra || painel_impostos::RegraNova(*fRegra);
  if (!painel_impostos::SalvarComRegras(ds, [this] { return PostarRegra(); },
                                       [&] { painel_impostos::RestaurarRegra(*impostosBlo, fRegra, eraNova); }))
    return;
  TfchBase::BtnOkClick();
}

// Deletes the stored rule after a question, separately from the OK button. If the delete fails,
// fRegra and the choices stay as they were, so the form still shows the existing rule.
void TfchCFOP::BitBtn1Click() {
  if (!fRegra) return;
  const std::string titulo = windowTitle().toStdString();
  if (Mensagem("Deseja apagar o imposto?", titulo, MB_ICONQUESTION + MB_YESNO) == IDNO) return;
  impostosBlo->SetDto(fRegra.get());
  const TReturnBoolean r = impostosBlo->Delete();
  impostosBlo->SetDto(nullptr);
  if (r.HasError) {
    Mensagem(r.Mensage, titulo, MB_ICONINFORMATION);
    return;
  }
  // A later save with new codes writes a new rule.
  fRegra.reset();
  for (TComboBoxEx2* cb : {Impostos->cbOrigem, Impostos->cbCstIcms, Impostos->cbCstPis, Impostos->cbNatContribuicaoPIS,
                           Impostos->cbNatCreditoPIS, Impostos->cbCstCofins, Impostos->cbNatContribuicaoCOFINS,
                           Impostos->cbNatCreditoCOFINS, Impostos->cbCstIpi})
    cb->SetItemIndex(-1);
  Impostos->ZerarBloqueadas();
}
