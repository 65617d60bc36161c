/*
 * Edits one NCM row together with two tax rules, one for entry and one for exit. The constructor
 * builds a panel for each side and a TParRegras that ties the panels to the rule objects.
 * FormCreate fills the choice lists before CarregarImpostos shows the stored rules in them. On OK
 * the required fields and origins are checked, then Regras saves and the base form finishes; a
 * form still inserting after that starts again with new rules and empty panels.
 */
#include "registry/forms/fch_ncm.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/control_helpers.h"
#include "base/forms/db_edit_ex.h"
#include "database/data_module.h"
#include "entities/cst.h"
#include "entities/impostos_blo.h"
#include "platform/rtl/text.h"

using namespace form_support;
using painel_impostos::TLadoImpostos;

TfchNCM::TfchNCM() {
  setWindowTitle("Ficha de NCM");
  db::TQueryDataSet* ds = &DM1->zqNcm;
  lblNumReg->setText(QString::fromUtf8("Código"));
  DBENumReg->SetDataBinding(ds, "codNcm");
  // The key is typed by the user here, so the key editor is opened for input and can take the
  // focus.
  DBENumReg->setReadOnly(false);
  DBENumReg->setFocusPolicy(Qt::StrongFocus);
  DBENumReg->setMaxLength(8);
  DBENumReg->SetNumbersOnly(true);
  edtDescricao = new TDBEditEx(pnlCampos);
  edtDescricao->setObjectName("edtDescricao");
  edtDescricao->SetDataBinding(ds, "descricao");
  edtDescricao->setMaxLength(100);
  edtDescricao->SetCharCase(TEditCharCase::ecUpperCase);
  layCampos->addRow(QString::fromUtf8("Descrição"), edtDescricao);
  // Each call adds its own row to the form, so the order of the calls below is the order on
  // screen.
  auto percentual = [this, ds](const char* nome, const char* campo, const char* rotulo) {
    auto* e = new TDBEditEx(pnlCampos);
    e->setObjectName(nome);
    e->SetDataBinding(ds, campo);
    e->SetDecimais(2);
    layCampos->addRow(rotulo, e);
    return e;
  };
  edtPMunicipal = percentual("edtPMunicipal", "pMunicipal", "% Municipal");
  edtPEstadual = percentual("edtPEstadual", "pEstadual", "% Estadual");
  edtPNacional = percentual("edtPNacional", "pNacional", "% Nacional");
  edtPInternacional = percentual("edtPInternacional", "pInternacional", "% Internacional");

  pgcImpostos = new QTabWidget(pnlCampos);
  pgcImpostos->setObjectName("pgcImpostos");
  tsEntrada = new QWidget();
  tsEntrada->setObjectName("tsEntrada");
  tsSaida = new QWidget();
  tsSaida->setObjectName("tsSaida");
  pgcImpostos->addTab(tsEntrada, "Impostos de entrada");
  pgcImpostos->addTab(tsSaida, QString::fromUtf8("Impostos de saída"));
  layCampos->addRow(pgcImpostos);
  painel_impostos::TOpcoesLado e;
  e.Sufixo = "Entrada";
  e.RotuloOrigem = "Origem Entrada";
  e.Contribuicao = true;
  e.Decimais = 3;
  Entrada = std::make_unique<TLadoImpostos>(tsEntrada, e);
  painel_impostos::TOpcoesLado s;
  s.Sufixo = "Saida";
  s.RotuloOrigem = QString::fromUtf8("Origem Saída");
  s.Credito = true;
  s.NaturezaReceita = true;
  s.RotuloNaturezaPIS = QString::fromUtf8("Cód. Fiscal/Nat Rec. PIS");
  s.RotuloNaturezaCOFINS = "C. Fiscal/Nat Rec. COFINS";
  s.Decimais = 3;
  Saida = std::make_unique<TLadoImpostos>(tsSaida, s);
  // Runs after Saida has made its controls. Hiding the direct children is enough, because what
  // lies inside a hidden widget is not shown either.
  for (QWidget* w : tsSaida->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->setVisible(false);
  // Built after both panels, because it dereferences them and takes four of their combos.
  Regras = std::make_unique<painel_impostos::TParRegras>(
      *Entrada, *Saida,
      painel_impostos::TReversoes{Entrada->cbNatContribuicaoPIS, Entrada->cbNatContribuicaoCOFINS,
                                  Saida->cbNatCreditoPIS, Saida->cbNatCreditoCOFINS});
}

// Members are destroyed in reverse order of declaration, so Regras goes before the two panels it
// was built on.
TfchNCM::~TfchNCM() = default;

std::string TfchNCM::CodNcm() const {
  return FDQMestre ? Trim(FDQMestre->FieldByName("codNcm").AsString()) : std::string();
}

void TfchNCM::FormCreate() {
  TfchBase::FormCreate();
  Entrada->PreencherOrigemIcms();
  Entrada->PreencherPisCofinsIpi('E');
  Saida->PreencherOrigemIcms();
  Saida->PreencherPisCofinsIpi('S');
  // The lists must be filled before CarregarImpostos, which selects stored codes in them.
  painel_impostos::Preencher(*Entrada->cbNatContribuicaoPIS, TCst::CodigoContribuicao());
  painel_impostos::Preencher(*Entrada->cbNatContribuicaoCOFINS, TCst::CodigoContribuicao());
  painel_impostos::Preencher(*Saida->cbNatCreditoPIS, TCst::CodigoCredito());
  painel_impostos::Preencher(*Saida->cbNatCreditoCOFINS, TCst::CodigoCredito());
  CarregarImpostos();
}

void TfchNCM::FormShow() {
  TfchBase::FormShow();
  THelperControl::SetFocusSafe(PrimeiroControle());
}

void TfchNCM::CarregarImpostos() {
  TImpostosBlo blo(DM1->FDConnection);
  TReturnObjLstDto<TImpostosDto> lidos = blo.SelectByNcm(CodNcm());
  // After a failed load there are no rules, so the dereferences below must not be reached.
  if (!Regras->Carregar(lidos, windowTitle().toStdString())) return;
  // Each rule is shown in the combos of its own side; the null entries stand for the other side's
  // pair.
  painel_impostos::MostrarReversoes({Entrada->cbNatContribuicaoPIS, Entrada->cbNatContribuicaoCOFINS, nullptr, nullptr},
                                    *Regras->Entrada);
  painel_impostos::MostrarReversoes({nullptr, nullptr, Saida->cbNatCreditoPIS, Saida->cbNatCreditoCOFINS},
                                    *Regras->Saida);
}

void TfchNCM::BtnOkClick() {
  if (!Disponivel(BtnOk, *this) || !FDQMestre) return;
  db::TQueryDataSet& ds = *FDQMestre;
  const std::string titulo = windowTitle().toStdString();
  if (CodNcm().empty()) {
    Mensagem("Informe o código do NCM.", titulo, MB_ICONERROR);
    THelperControl::SetFocusSafe(DBENumReg);
    return;
  }
  if (Trim(ds.FieldByName("descricao").AsString()).empty()) {
    Mensagem("Informe a descrição.", titulo, MB_ICONERROR);
    THelperControl::SetFocusSafe(edtDescricao);
    return;
  }
  if (!Regras->ConferirOrigens(*pgcImpostos, titulo)) return;
  // Read once before saving, so that each rule passed to the callback gets the same code as the
  // row.
  const std::string codigo = CodNcm();
  if (!Regras->Salvar(ds, [&](TImpostosDto& r) { r.CodNcm->SetValue(codigo); }, titulo)) return;
  TfchBase::BtnOkClick();
  // A further NCM of this form gets rules of its own.
  if (ds.State() == db::TDataSetState::dsInsert) {
    Regras->Novas();
    Entrada->Limpar();
    Saida->Limpar();
  }
}
