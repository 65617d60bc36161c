#include "movements/forms/fch_movimentacao_nfe.h"

#include "movements/forms/combos_movimentacao.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/control_helpers.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "base/text_routines.h"
#include "database/data_module.h"
#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "entities/constantes.h"
#include "entities/cst.h"
#include "entities/impostos_blo.h"
#include "fiscal/toolkit/text_number.h"
#include "platform/rtl/text.h"
#include "sale/estoque.h"
#include "sale/forms/escolhedor_qt.h"

using namespace form_support;
using namespace movimentacao_forms;
using namespace movimentacao_nfe;

namespace {

TDBEditEx* NovoCampo(QWidget* pai, QFormLayout* lay, const char* rotulo, const char* nome, const char* campo,
                     int decimais = -1, bool somenteLeitura = false) {
  auto* e = new TDBEditEx(pai);
  e->setObjectName(nome);
  e->SetDataBinding(&DM1->zqItens, campo);
  if (decimais >= 0) e->SetDecimais(decimais);
  if (somenteLeitura) e->SetReadOnlyEx(true);
  lay->addRow(QString::fromUtf8(rotulo), e);
  return e;
}

bool RegimeNormal() { return DadosEmpresa.CRT == 3; }

// The CST ICMS box's code: characters 2 and 3 of the stored value under the normal regime.
std::string CodigoIcms(const std::string& cst) {
  return RegimeNormal() && cst.size() >= 3 ? cst.substr(1, 2) : cst;
}

int CodigoInteiro(const std::string& codigo) {
  return static_cast<int>(TextoParaFloatPadrao(codigo, -1));
}

}  // namespace

TfchMovimentacaoNFe::TfchMovimentacaoNFe() {
  setWindowTitle("Ficha do item");
  if (TextoGLP.empty()) TextoGLP = TextoGLPPadrao();
  DBENumReg->SetDataBinding(&DM1->zqItens, "idMovimentacaoItem");

  auto* geral = new QHBoxLayout();
  QFormLayout* col[3];
  for (QFormLayout*& c : col) geral->addLayout(c = new QFormLayout(), 1);
  layCampos->addRow(geral);
  DBEdit1 = NovoCampo(pnlCampos, col[0], "Produto", "DBEdit1", "idProduto", -1, true);
  dbeNome = new TDBButtonEditEx(pnlCampos);
  dbeNome->setObjectName("dbeNome");
  dbeNome->SetDataBinding(&DM1->zqItens, "nome");
  dbeNome->SetReadOnlyEx(true);
  col[0]->addRow("Nome", dbeNome);
  DBEdit11 = NovoCampo(pnlCampos, col[0], "Unidade", "DBEdit11", "un", -1, true);
  dbEdtQtde = NovoCampo(pnlCampos, col[0], "Quantidade", "dbEdtQtde", "qtde", 3);
  dbEdtValorUn = NovoCampo(pnlCampos, col[0], "Valor Un", "dbEdtValorUn", "valUn", 3);
  DBEdit5 = NovoCampo(pnlCampos, col[1], "Subtotal", "DBEdit5", "subTotal", 2);
  DBEdit6 = NovoCampo(pnlCampos, col[1], "Desconto", "DBEdit6", "valDesconto", 2);
  DBEdit12 = NovoCampo(pnlCampos, col[1], "Outr. Desp.", "DBEdit12", "valOutrasDespesas", 2);
  DBEdit7 = NovoCampo(pnlCampos, col[1], "Frete", "DBEdit7", "valFrete", 2);
  DBEdit8 = NovoCampo(pnlCampos, col[1], "Seguro", "DBEdit8", "valSeguro", 2);
  DBEdit9 = NovoCampo(pnlCampos, col[2], "P. Bruto Unit.", "DBEdit9", "pesoBruto", 4);
  DBEdit10 = NovoCampo(pnlCampos, col[2], "P. Líquido Unit.", "DBEdit10", "pesoLiquido", 4);
  cbEstoquePadraoEntrada = NovoCombo(pnlCampos, "cbEstoquePadraoEntrada");
  col[2]->addRow("Local do estoque", cbEstoquePadraoEntrada);
  cbCFOP = NovoCombo(pnlCampos, "cbCFOP");
  col[2]->addRow("CFOP", cbCFOP);
  edtBuscaRapida = new QLineEdit(pnlCampos);
  edtBuscaRapida->setObjectName("edtBuscaRapida");
  edtBuscaRapida->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edtBuscaRapida));
  col[2]->addRow("Busca Rápida", edtBuscaRapida);

  pgcItem = new QTabWidget(pnlCampos);
  pgcItem->setObjectName("pgcItem");
  layCampos->addRow(pgcItem);
  auto* impostos = new QWidget(pgcItem);
  impostos->setObjectName("tabImpostos");
  pgcItem->addTab(impostos, "Impostos");
  auto* colunas = new QHBoxLayout(impostos);
  QFormLayout* grupo[4];
  for (QFormLayout*& g : grupo) colunas->addLayout(g = new QFormLayout(), 1);
  cbOrigem = NovoCombo(impostos, "cbOrigem");
  grupo[0]->addRow("Origem", cbOrigem);
  cbCST_ICMS = NovoCombo(impostos, "cbCST_ICMS");
  grupo[0]->addRow("CST ICMS", cbCST_ICMS);
  cbCST_PIS = NovoCombo(impostos, "cbCST_PIS");
  grupo[3]->addRow("CST PIS", cbCST_PIS);
  cbCST_COFINS = NovoCombo(impostos, "cbCST_COFINS");
  grupo[3]->addRow("CST COFINS", cbCST_COFINS);
  cbCST_IPI = NovoCombo(impostos, "cbCST_IPI");
  grupo[2]->addRow("CST IPI", cbCST_IPI);
  static const char* const kRotulos[] = {
      "% Redução", "Base de Cálculo", "% ICMS", "Valor ICMS", "% Redução ST", "% Agreg. ST", "Base de C. ST",
      "% ICMS ST", "Valor ICMS ST", "Base de C. FCP", "% FCP", "Valor FCP", "Base C. FCP ST", "% FCP ST",
      "Valor FCP ST", "Baase C. FCP Ret", "% FCP Ret", "Valor FCP Ret", "Base de Cálculo", "% IPI", "Valor IPI",
      "Base de Cálculo", "% PIS", "Valor PIS", "", "Base de Cálculo", "% COFINS", "Valor COFINS"};
  fTributos.assign(28, nullptr);
  for (const TCampoTributo& c : CamposTributo()) {
    QFormLayout* g = c.Indice <= 8 ? grupo[0] : c.Indice <= 17 ? grupo[1] : c.Indice <= 20 ? grupo[2] : grupo[3];
    TDBEditEx* e = NovoCampo(impostos, g, kRotulos[c.Indice], c.Edit, c.Coluna, 2);
    e->setToolTip(QString::fromUtf8(c.Dica));
    fTributos[c.Indice] = e;
  }
  // The supplier's values are typed on entries only; PIS and COFINS values are always computed.
  Tributo(23)->SetReadOnlyEx(true);
  Tributo(27)->SetReadOnlyEx(true);

  auto* inf = new QWidget(pgcItem);
  inf->setObjectName("tabInfAdicionais");
  pgcItem->addTab(inf, "Informações Adicionais");
  dbmInfAdicionais = new TDBMemoEx(inf);
  dbmInfAdicionais->setObjectName("dbmInfAdicionais");
  dbmInfAdicionais->SetDataBinding(&DM1->zqItens, "infAdicionais");
  (new QVBoxLayout(inf))->addWidget(dbmInfAdicionais);

  connect(dbeNome, &TDBButtonEditEx::ButtonClick, this, [this] { Protegido([this] { EscolherProduto(TOrigemEscolha::Busca); }); });
  connect(edtBuscaRapida, &QLineEdit::returnPressed, this,
          [this] { Protegido([this] { EscolherProduto(TOrigemEscolha::BuscaRapida); }); });
  for (TDBEditEx* e : {dbEdtQtde, DBEdit7, DBEdit8, DBEdit12, dbEdtValorUn})
    connect(e, &TDBEditEx::Exit, this, [this] { Protegido([this] { dbEdtQtdeExit(); }); });
  connect(DBEdit5, &TDBEditEx::Exit, this, [this] { Protegido([this] { DBEdit5Exit(); }); });
  connect(DBEdit6, &TDBEditEx::Exit, this, [this] { Protegido([this] { DBEdit6Exit(); }); });
  connect(Tributo(1), &TDBEditEx::Exit, this, [this] {
    Protegido([this] {
      DerivarReducaoICMS(Itens(), ModoMov(), DM1->zqMovimentacao.FieldByName("modFrete").AsInteger());
      CalcularImpostos();
    });
  });
  connect(Tributo(6), &TDBEditEx::Exit, this, [this] {
    Protegido([this] {
      if (LerImpostosManuais(Itens().Connection()).IcmsSt) return;
      DerivarPercentuaisST(Itens(), ModoMov(), DM1->zqMovimentacao.FieldByName("modFrete").AsInteger());
      CalcularImpostos();
    });
  });
  connect(Tributo(20), &TDBEditEx::Exit, this, [this] {
    Protegido([this] {
      if (ModoMov() == "E") return;
      DerivarPercentualIPI(Itens(), ModoMov());
      CalcularImpostos();
    });
  });
  for (int i : {0, 2, 4, 5, 7, 9, 10, 12, 13, 15, 16, 18, 19, 21, 22, 25, 26})
    connect(Tributo(i), &TDBEditEx::Exit, this, [this] { Protegido([this] { CalcularImpostos(); }); });
  // Whole units take no decimal comma.
  for (TDBEditEx* e : {dbEdtQtde, dbEdtValorUn})
    connect(e, &QLineEdit::textEdited, this, [this, e](const QString& texto) {
      if (Produto && Produto->un == "UN" && texto.contains(',')) {
        const int pos = e->cursorPosition();
        e->setText(QString(texto).remove(','));
        e->setCursorPosition(std::max(0, pos - 1));
      }
    });
}

TfchMovimentacaoNFe::~TfchMovimentacaoNFe() = default;

TDBEditEx* TfchMovimentacaoNFe::Tributo(int indice) const { return fTributos.at(static_cast<size_t>(indice)); }

db::TQueryDataSet& TfchMovimentacaoNFe::Itens() { return DM1->zqItens; }

std::string TfchMovimentacaoNFe::ModoMov() { return DM1->zqMovimentacao.FieldByName("modoMov").AsString(); }

void TfchMovimentacaoNFe::FormCreate() {
  TfchBase::FormCreate();
  db::TQueryDataSet& i = Itens();
  db::TQueryDataSet& m = DM1->zqMovimentacao;
  db::TConnection& conn = i.Connection();
  const bool saida = TipoListaMovimentacao == "S";
  auto texto = [&i](const char* campo) { return i.FieldByName(campo).AsString(); };
  if (ModoMov() == "E")
    for (int indice : {3, 8}) Tributo(indice)->setFocusPolicy(Qt::StrongFocus);
  else
    for (int indice : {3, 8}) Tributo(indice)->setFocusPolicy(Qt::ClickFocus);

  Preencher(*cbOrigem, TCst::Origem());
  Selecionar(*cbOrigem, texto("orig"), 0);
  Preencher(*cbCFOP, ListaCfops(conn, m.FieldByName("idNatOp").Value(), m.FieldByName("uf").AsString(), DadosEmpresa.UF));
  Selecionar(*cbCFOP, texto("codCfop"), 0);
  Preencher(*cbCST_ICMS, TCst::Icms());
  if (auto* rotulo = qobject_cast<QLabel*>(static_cast<QFormLayout*>(cbCST_ICMS->parentWidget()->layout()->itemAt(0)->layout())->labelForField(cbCST_ICMS)))
    rotulo->setText(RegimeNormal() ? "CST ICMS" : "CSOSN");
  Preencher(*cbCST_PIS, saida ? TCst::CstPisCofinsSaida() : TCst::CstPisCofinsEntrada());
  Preencher(*cbCST_COFINS, saida ? TCst::CstPisCofinsSaida() : TCst::CstPisCofinsEntrada());
  Preencher(*cbCST_IPI, saida ? TCst::CstIpiSaida() : TCst::CstIpiEntrada());
  SelecionarCSTs();

  Preencher(*cbEstoquePadraoEntrada,
            ListaCodigoDescricao(conn, "SELECT idEstoque, descricao FROM estoque WHERE status = 'A' ORDER BY idEstoque",
                                 "idEstoque", "descricao"));
  const std::string padrao =
      GetConfig("InfoGeral", saida ? "EstoquePadraoSaida" : "EstoquePadraoEnt", Variant(int32_t{0}), conn).AsString();
  Selecionar(*cbEstoquePadraoEntrada, padrao, 0);
  if (!i.FieldByName("idEstoque").IsNull()) Selecionar(*cbEstoquePadraoEntrada, texto("idEstoque"), cbEstoquePadraoEntrada->currentIndex());

  for (TComboBoxEx2* cb : {cbCST_ICMS, cbCST_PIS, cbCST_COFINS, cbCST_IPI, cbCFOP}) cb->SetActiveChangeIndex(true);
  connect(cbCST_ICMS, &QComboBox::currentIndexChanged, this, [this] { Protegido([this] { cbCST_ICMSChange(); }); });
  connect(cbCST_PIS, &QComboBox::currentIndexChanged, this, [this] { Protegido([this] { cbCST_PISChange(); }); });
  connect(cbCST_COFINS, &QComboBox::currentIndexChanged, this, [this] { Protegido([this] { cbCST_COFINSChange(); }); });
  connect(cbCST_IPI, &QComboBox::currentIndexChanged, this, [this] { Protegido([this] { cbCST_IPIChange(); }); });
  connect(cbCFOP, &QComboBox::currentIndexChanged, this, [this] { Protegido([this] { cbCFOPChange(); }); });

  if (i.State() == db::TDataSetState::dsEdit) {
    Produto = std::make_unique<TProdutoDto>(conn);
    Produto->ID = i.FieldByName("idProduto").AsLargeInt();
    if (db::TDataField* un = i.FindField("un")) Produto->un = un->AsString();
    Produto->cstICMS = texto("cstICMS");
    Produto->PercentICMS = i.FieldByName("pICMS").AsCurrency();
    Produto->IdEstoque = i.FieldByName("idEstoque").AsLargeInt();
    auto faixa = std::make_unique<TPrecoDto>();
    faixa->SetValor(i.FieldByName("valUn").AsCurrency());
    Produto->ListaPrecos.Add(std::move(faixa));
  }
  CalcularImpostos();
}

void TfchMovimentacaoNFe::FormShow() {
  TfchBase::FormShow();
  if (State == db::TDataSetState::dsInsert) EscolherProduto(TOrigemEscolha::Busca);
}

void TfchMovimentacaoNFe::SelecionarCSTs() {
  db::TQueryDataSet& i = Itens();
  Selecionar(*cbCST_ICMS, CodigoIcms(i.FieldByName("cstICMS").AsString()), RegimeNormal() ? 4 : 7);
  cbCST_ICMSChange();
  Selecionar(*cbCST_PIS, i.FieldByName("cstPIS").AsString(), 4);
  cbCST_PISChange();
  Selecionar(*cbCST_COFINS, i.FieldByName("cstCOFINS").AsString(), 4);
  cbCST_COFINSChange();
  Selecionar(*cbCST_IPI, i.FieldByName("cstIPI").AsString(), 6);
  cbCST_IPIChange();
}

void TfchMovimentacaoNFe::Editabilidade(int codigo, int primeiro, int ultimo) {
  const bool proprio = DM1->zqMovimentacao.FieldByName("docProprio").AsString() == "S";
  for (const TCampoTributo& c : CamposTributo())
    if (c.Indice >= primeiro && c.Indice <= ultimo)
      Tributo(c.Indice)->SetReadOnlyEx(!CSTValido(codigo, c.Indice, ModoMov(), proprio));
}

void TfchMovimentacaoNFe::cbCST_ICMSChange() {
  if (cbCST_ICMS->currentText().isEmpty()) return;
  const int codigo = CodigoInteiro(Codigo(*cbCST_ICMS));
  const bool sn = codigo == 101 || codigo == 201 || codigo == 900;
  for (QFormLayout* lay : findChildren<QFormLayout*>()) {
    if (auto* r = qobject_cast<QLabel*>(lay->labelForField(Tributo(2)))) r->setText(sn ? "% ICMS SN" : "% ICMS");
    if (auto* r = qobject_cast<QLabel*>(lay->labelForField(Tributo(3)))) r->setText(sn ? "Valor ICMS SN" : "Valor ICMS");
  }
  Editabilidade(codigo, 0, 17);
  if (Itens().Editing()) Itens().FieldByName("cstICMS") = Variant(Codigo(*cbCST_ICMS));
}

void TfchMovimentacaoNFe::cbCST_IPIChange() {
  if (cbCST_IPI->currentText().isEmpty()) return;
  Editabilidade(CodigoInteiro(Codigo(*cbCST_IPI)), 18, 20);
  if (Itens().Editing()) Itens().FieldByName("cstIPI") = Variant(Codigo(*cbCST_IPI));
}

void TfchMovimentacaoNFe::cbCST_PISChange() {
  if (cbCST_PIS->currentText().isEmpty()) return;
  Editabilidade(CodigoInteiro(Codigo(*cbCST_PIS)), 21, 23);
  Tributo(23)->SetReadOnlyEx(true);
  if (Itens().Editing()) Itens().FieldByName("cstPIS") = Variant(Codigo(*cbCST_PIS));
}

void TfchMovimentacaoNFe::cbCST_COFINSChange() {
  if (cbCST_COFINS->currentText().isEmpty()) return;
  Editabilidade(CodigoInteiro(Codigo(*cbCST_COFINS)), 25, 27);
  Tributo(27)->SetReadOnlyEx(true);
  if (Itens().Editing()) Itens().FieldByName("cstCOFINS") = Variant(Codigo(*cbCST_COFINS));
}

bool TfchMovimentacaoNFe::CalcularImpostos() {
  db::TQueryDataSet& i = Itens();
  if (!i.Editing()) return true;
  return movimentacao_nfe::CalcularImpostos(
      i, ModoMov(), DM1->zqMovimentacao.FieldByName("modFrete").AsInteger(), LerImpostosManuais(i.Connection()),
      [this](int indice) { return Tributo(indice)->ReadOnlyEx(); }, windowTitle().toStdString());
}

void TfchMovimentacaoNFe::cbCFOPChange() {
  db::TQueryDataSet& i = Itens();
  if (cbCFOP->currentText().isEmpty() || i.FieldByName("idProduto").AsLargeInt() <= 0 || !i.Editing()) return;
  TImpostosBlo regras(i.Connection());
  TReturnCustom<TImpostosDto*> lido = regras.SelectByCfop(Codigo(*cbCFOP));
  const std::unique_ptr<TImpostosDto> regra = lido.Take();
  if (lido.HasError || !regra) {
    if (lido.Mensage.find("diverge de um") == std::string::npos)
      Mensagem(lido.Mensage, windowTitle().toStdString(), MB_ICONINFORMATION);
    return;
  }
  if (regra->IdImposto->Value() <= 0 || regra->Origem->Value().empty()) return;
  i.FieldByName("orig") = Variant(static_cast<int32_t>(TextoParaFloatPadrao(regra->Origem->Value(), 0)));
  i.FieldByName("cstICMS") = Variant(regra->CstICMS->Value());
  i.FieldByName("pRedICMS") = Variant(regra->PRedICMS->Value());
  i.FieldByName("pICMS") = Variant(regra->PICMS->Value());
  i.FieldByName("pAgrICMSST") = Variant(regra->PAgrICMSST->Value());
  i.FieldByName("pRedICMSST") = Variant(regra->PRedICMSST->Value());
  i.FieldByName("pICMSST") = Variant(regra->PICMSST->Value());
  i.FieldByName("cstPIS") = Variant(regra->CstPIS->Value());
  i.FieldByName("pPIS") = Variant(regra->PPIS->Value());
  i.FieldByName("cstCOFINS") = Variant(regra->CstCOFINS->Value());
  i.FieldByName("pCOFINS") = Variant(regra->PCOFINS->Value());
  i.FieldByName("cstIPI") = Variant(regra->CstIPI->Value());
  i.FieldByName("pIPI") = Variant(regra->PIPI->Value());
  Selecionar(*cbOrigem, i.FieldByName("orig").AsString(), 0);
  SelecionarCSTs();
  CalcularImpostos();
}

void TfchMovimentacaoNFe::EscolherProduto(TOrigemEscolha origem) {
  db::TQueryDataSet& i = Itens();
  db::TQueryDataSet& m = DM1->zqMovimentacao;
  db::TConnection& conn = i.Connection();
  const bool entrada = TipoListaMovimentacao == "E";
  const int64_t idMov = m.FieldByName("idMovimentacao").AsLargeInt();
  TEstoque& estoque = TEstoque::GetInstance(DonoJanela(this), conn);
  estoque.ExibirFracionados = true;
  estoque.ExibirRestaurante = true;
  estoque.IdOperacao = idMov;
  const std::string texto = origem == TOrigemEscolha::Busca ? std::string() : edtBuscaRapida->text().toStdString();
  std::unique_ptr<TProdutoDto> produto = entrada ? estoque.GetEntrada(texto) : estoque.GetSaida(texto);
  if (!produto || produto->ID == 0) return;
  produto->Quantidade = Currency(1);
  std::unique_ptr<TListaProdutosDto> lista = estoque.GetKit(*produto, entrada ? mmEntrada : mmSaida);
  if (!lista || lista->Count() == 0) return;
  const bool kitSaida = !entrada && produto->Manufatura == "K";
  if (kitSaida) {
    // Every component's stock first, so that a kit goes in whole or not at all.
    for (const TProdutoDto* componente : *lista) {
      const TReturnBoolean r = VerificarEstoque(conn, {idMov, 0, componente->ID, componente->Quantidade, ModoMov()});
      if (!r.Value) {
        Mensagem(r.Mensage, windowTitle().toStdString(), MB_ICONERROR);
        return;
      }
    }
    i.Cancel();
    const bool proprio = m.FieldByName("docProprio").AsString() == "S";
    for (const TProdutoDto* componente : *lista) {
      i.Append();
      PreencherItemDoProduto(i, *componente, *produto, idMov, ProximoNumeroItem(conn, idMov), entrada,
                             NaturezaTransferencia, origem);
      i.FieldByName("codCfop") = Variant(Codigo(*cbCFOP));
      i.FieldByName("cancelado") = Variant("N");
      // Each component's taxes as its own situation codes allow.
      const std::string icms = CodigoIcms(i.FieldByName("cstICMS").AsString());
      const std::string ipi = i.FieldByName("cstIPI").AsString(), pis = i.FieldByName("cstPIS").AsString(),
                        cofins = i.FieldByName("cstCOFINS").AsString();
      const std::string modo = ModoMov();
      movimentacao_nfe::CalcularImpostos(
          i, modo, m.FieldByName("modFrete").AsInteger(), LerImpostosManuais(conn),
          [&](int indice) {
            const std::string& cst = indice <= 17 ? icms : indice <= 20 ? ipi : indice <= 23 ? pis : cofins;
            return !CSTValido(CodigoInteiro(cst), indice, modo, proprio);
          },
          windowTitle().toStdString());
      if (!sttSalvar(i)) return;
      if (AutoCommit) conn.Commit();
    }
    State = db::TDataSetState::dsBrowse;
    Fechar(*this);
    return;
  }
  Produto = std::move(produto);
  for (const TProdutoDto* elemento : *lista)
    PreencherItemDoProduto(i, *elemento, *Produto, idMov, SequenciaItem, entrada, NaturezaTransferencia, origem);
  Selecionar(*cbOrigem, i.FieldByName("orig").AsString(), 0);
  SelecionarCSTs();
  CalcularImpostos();
  cbCFOPChange();
  THelperControl::SetFocusSafe(dbEdtQtde);
}

void TfchMovimentacaoNFe::dbEdtQtdeExit() {
  db::TQueryDataSet& i = Itens();
  if (!i.Editing()) return;
  if (TipoListaMovimentacao == "S" && !NaturezaTransferencia && Produto &&
      GetConfig("InfoGeral", "ModoVenda", Variant(int32_t{0}), i.Connection()).AsInteger() == 2)
    if (const TPrecoDto* faixa = Produto->GetValorVenda(i.FieldByName("qtde").AsCurrency()))
      i.FieldByName("valUn") = Variant(faixa->Valor());
  CalcularImpostos();
}

void TfchMovimentacaoNFe::DBEdit5Exit() {
  db::TQueryDataSet& i = Itens();
  if (!i.Editing()) return;
  if (TipoListaMovimentacao == "S" &&
      GetConfig("InfoGeral", "ModoVenda", Variant(int32_t{0}), i.Connection()).AsInteger() == 2)
    return;
  const Currency qtde = i.FieldByName("qtde").AsCurrency();
  // Without a quantity there is no unit value to derive.
  if (qtde == Currency()) return;
  i.FieldByName("valUn") = Variant(i.FieldByName("subTotal").AsCurrency() / qtde);
  CalcularImpostos();
}

void TfchMovimentacaoNFe::DBEdit6Exit() {
  db::TQueryDataSet& i = Itens();
  if (!i.Editing()) return;
  if (i.FieldByName("valDesconto").AsCurrency() > i.FieldByName("subTotal").AsCurrency()) {
    Mensagem("O desconto NÃO pode ser maior que o subtoal.", windowTitle().toStdString(), MB_ICONINFORMATION);
    THelperControl::SetFocusSafe(DBEdit6);
    return;
  }
  CalcularImpostos();
}

void TfchMovimentacaoNFe::AplicarPadroes(const TImpostosPadrao& padrao) {
  db::TQueryDataSet& i = Itens();
  i.FieldByName("orig") = Variant(padrao.Origem);
  i.FieldByName("cstICMS") = Variant(padrao.CstICMS);
  i.FieldByName("cstPIS") = Variant(padrao.CstPIS);
  i.FieldByName("cstCOFINS") = Variant(padrao.CstCOFINS);
  i.FieldByName("cstIPI") = Variant(padrao.CstIPI);
  Selecionar(*cbOrigem, std::to_string(padrao.Origem), 0);
  Selecionar(*cbCST_ICMS, CodigoIcms(padrao.CstICMS), -1);
  Selecionar(*cbCST_PIS, padrao.CstPIS, -1);
  Selecionar(*cbCST_COFINS, padrao.CstCOFINS, -1);
  Selecionar(*cbCST_IPI, padrao.CstIPI, -1);
}

bool TfchMovimentacaoNFe::ValidarItem() {
  db::TQueryDataSet& i = Itens();
  const std::string titulo = windowTitle().toStdString();
  i.FieldByName("idEstoque") = Codigo(*cbEstoquePadraoEntrada).empty() ? Variant() : Variant(Codigo(*cbEstoquePadraoEntrada));
  i.FieldByName("codCfop") = Variant(Codigo(*cbCFOP));
  i.FieldByName("orig") = Variant(Codigo(*cbOrigem));
  i.FieldByName("cstICMS") = Variant(RegimeNormal() && !Codigo(*cbCST_ICMS).empty() ? Codigo(*cbOrigem) + Codigo(*cbCST_ICMS)
                                                                                   : Codigo(*cbCST_ICMS));
  i.FieldByName("cstIPI") = Variant(Codigo(*cbCST_IPI));
  i.FieldByName("cstPIS") = Variant(Codigo(*cbCST_PIS));
  i.FieldByName("cstCOFINS") = Variant(Codigo(*cbCST_COFINS));
  auto falha = [&](const char* texto, QWidget* foco) {
    Mensagem(texto, titulo, MB_ICONINFORMATION);
    THelperControl::SetFocusSafe(foco);
    return false;
  };
  if (i.FieldByName("idProduto").AsString().empty()) return falha("Selecione um produto.", dbeNome);
  if (i.FieldByName("qtde").AsCurrency() <= Currency()) return falha("Informe a quantidade.", dbEdtQtde);
  if (i.FieldByName("valUn").AsCurrency() <= Currency()) return falha("Informe o valor.", dbEdtValorUn);
  if (i.FieldByName("codCfop").AsString().empty()) return falha("Selecione um CFOP.", cbCFOP);
  if (i.FieldByName("cstICMS").AsString().empty()) return falha("Selecione o CST do ICMS.", cbCST_ICMS);
  if (i.FieldByName("cstIPI").AsString().empty()) return falha("Selecione o CST do IPI.", cbCST_IPI);
  if (i.FieldByName("cstPIS").AsString().empty()) return falha("Selecione o CST do PIS.", cbCST_PIS);
  if (i.FieldByName("cstCOFINS").AsString().empty()) return falha("Selecione o CST do COFINS.", cbCST_COFINS);
  if (!Tributo(1)->ReadOnlyEx() && i.FieldByName("bcICMS").AsCurrency() == Currency() &&
      Mensagem("Você tem certeza que a base de Cálculo deve ser zerada.", titulo, MB_ICONQUESTION + MB_YESNO) != IDYES)
    return false;
  for (const TCampoTributo& c : CamposTributo())
    if (!Tributo(c.Indice)->ReadOnlyEx() && Tributo(c.Indice)->text().trimmed().isEmpty())
      return falha((std::string("Informe o(a) ") + c.Dica).c_str(), Tributo(c.Indice));
  return true;
}

void TfchMovimentacaoNFe::BtnOkClick() {
  db::TQueryDataSet& i = Itens();
  db::TQueryDataSet& m = DM1->zqMovimentacao;
  db::TConnection& conn = i.Connection();
  const std::string titulo = windowTitle().toStdString();
  if (SemImpostos(i, TipoListaMovimentacao) &&
      Mensagem(PerguntaImpostosPadrao(), titulo, MB_ICONQUESTION + MB_YESNO) == IDYES)
    if (const auto padrao = ImpostosPadrao(DadosEmpresa.CRT, TipoListaMovimentacao == "S")) AplicarPadroes(*padrao);
  if (!ValidarItem()) return;
  const TReturnBoolean estoque =
      VerificarEstoque(conn, {m.FieldByName("idMovimentacao").AsLargeInt(), i.FieldByName("idItem").AsInteger(),
                              i.FieldByName("idProduto").AsLargeInt(), i.FieldByName("qtde").AsCurrency(), ModoMov()});
  if (!estoque.Value) {
    Mensagem(estoque.Mensage, titulo, MB_ICONERROR);
    THelperControl::SetFocusSafe(dbEdtQtde);
    return;
  }
  if (i.State() == db::TDataSetState::dsInsert) i.FieldByName("cancelado") = Variant("N");
  if (!CalcularImpostos()) return;
  if (State == db::TDataSetState::dsInsert)
    i.FieldByName("idItem") = Variant(ProximoNumeroItem(conn, m.FieldByName("idMovimentacao").AsLargeInt()));
  const std::string tipo = i.FieldByName("tipo").AsString();
  if (!form_support::Disponivel(BtnOk, *this) || !sttSalvar(i)) return;
  if (AutoCommit) conn.Commit();
  // A gas note declares its dangerous goods once, whatever comes next.
  if (tipo == "G" && !ContemTextoGLP(m.FieldByName("infCpl").AsString())) {
    if (!m.Editing()) m.Edit();
    m.FieldByName("infCpl") = Variant(ComTextoGLP(m.FieldByName("infCpl").AsString()));
    ContemGLP = true;
  }
  if (State == db::TDataSetState::dsInsert && ContinuarFicha &&
      Mensagem("Deseja inserir outro registro?", titulo, MB_ICONQUESTION + MB_YESNO) == IDYES) {
    if (!i.Active()) i.Open();
    i.Append();
    ++SequenciaItem;
    EscolherProduto(TOrigemEscolha::Busca);
    return;
  }
  State = db::TDataSetState::dsBrowse;
  Fechar(*this);
}
