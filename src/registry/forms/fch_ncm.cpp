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
  for (QWidget* w : tsSaida->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->setVisible(false);
}

TfchNCM::~TfchNCM() = default;

std::string TfchNCM::CodNcm() const {
  return FDQMestre ? Trim(FDQMestre->FieldByName("codNcm").AsString()) : std::string();
}

painel_impostos::TReversoes TfchNCM::Reversoes() const {
  return {Entrada->cbNatContribuicaoPIS, Entrada->cbNatContribuicaoCOFINS, Saida->cbNatCreditoPIS,
          Saida->cbNatCreditoCOFINS};
}

void TfchNCM::FormCreate() {
  TfchBase::FormCreate();
  Entrada->PreencherOrigemIcms();
  Entrada->PreencherPisCofinsIpi('E');
  Saida->PreencherOrigemIcms();
  Saida->PreencherPisCofinsIpi('S');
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
  std::unique_ptr<TObjLstDto<TImpostosDto>> lista = lidos.Take();
  if (lidos.HasError) {
    Mensagem(lidos.Mensage, windowTitle().toStdString(), MB_ICONERROR);
    return;
  }
  while (lista && lista->Count() > 0) {
    std::unique_ptr<TImpostosDto> regra(lista->Extract(lista->Items(0)));
    if (regra->Operacao->Value() == "E") dtoEntrada = std::move(regra);
    else if (regra->Operacao->Value() == "S") dtoSaida = std::move(regra);
  }
  if (!dtoEntrada) dtoEntrada = std::make_unique<TImpostosDto>();
  if (!dtoSaida) dtoSaida = std::make_unique<TImpostosDto>();
  const int crt = DadosEmpresa.CRT;
  Entrada->Mostrar(*dtoEntrada, crt);
  Saida->Mostrar(*dtoSaida, crt);
  const painel_impostos::TReversoes r = Reversoes();
  painel_impostos::MostrarReversoes({r.ContribuicaoPIS, r.ContribuicaoCOFINS, nullptr, nullptr}, *dtoEntrada);
  painel_impostos::MostrarReversoes({nullptr, nullptr, r.CreditoPIS, r.CreditoCOFINS}, *dtoSaida);
}

bool TfchNCM::PostarRegra(TLadoImpostos& lado, TImpostosDto& dto, const char* operacao) {
  dto.CodNcm->SetValue(CodNcm());
  dto.Operacao->SetValue(operacao);
  lado.Gravar(dto, DadosEmpresa.CRT);
  painel_impostos::GravarReversoes(Reversoes(), dto);
  TImpostosBlo blo(DM1->FDConnection);
  blo.SetDto(&dto);
  const TReturnBoolean r = blo.Post();
  if (r.HasError) Mensagem(r.Mensage, windowTitle().toStdString(), MB_ICONERROR);
  return !r.HasError;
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
  const std::pair<TLadoImpostos*, const char*> origens[] = {{Entrada.get(), "Informe a Origem de Entrada do Produto."},
                                                           {Saida.get(), "Informe a Origem de Saída do Produto."}};
  for (const auto& [lado, texto] : origens) {
    if (!lado->IcmsEscolhido() || lado->OrigemEscolhida()) continue;
    Mensagem(texto, titulo, MB_ICONINFORMATION);
    pgcImpostos->setCurrentWidget(lado->Pagina);
    THelperControl::SetFocusSafe(lado->cbOrigem);
    return;
  }
  // After a failed load the form holds no rules and touches none.
  const bool comRegras = dtoEntrada && dtoSaida;
  const bool entradaNova = comRegras && painel_impostos::RegraNova(*dtoEntrada);
  const bool saidaNova = comRegras && painel_impostos::RegraNova(*dtoSaida);
  const bool salvo = painel_impostos::SalvarComRegras(ds, [&] {
    if (!comRegras) return true;
    if (Entrada->IcmsEscolhido() && !PostarRegra(*Entrada, *dtoEntrada, "E")) return false;
    return !Saida->IcmsEscolhido() || PostarRegra(*Saida, *dtoSaida, "S");
  }, [&] {
    if (!comRegras) return;
    TImpostosBlo blo(DM1->FDConnection);
    painel_impostos::RestaurarRegra(blo, dtoEntrada, entradaNova);
    painel_impostos::RestaurarRegra(blo, dtoSaida, saidaNova);
  });
  if (!salvo) return;
  TfchBase::BtnOkClick();
  // A further NCM of this form gets rules of its own.
  if (ds.State() == db::TDataSetState::dsInsert) {
    dtoEntrada = std::make_unique<TImpostosDto>();
    dtoSaida = std::make_unique<TImpostosDto>();
    Entrada->Limpar();
    Saida->Limpar();
  }
}
