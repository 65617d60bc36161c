/*
 * Builds the sheet that edits one item of a movement and drives it from opening to saving. The
 * edits are bound to the current row of DM1->zqItens, while the boxes hold bracketed codes that
 * the code copies to and from that row itself. Leaving a field or changing a box leads to
 * CalcularImpostos, which asks which tax edits are read-only, so the situation codes must have set
 * that editability first. The constructor creates the controls, FormCreate fills them from the row
 * and only then connects the boxes, and BtnOkClick validates, checks stock, recalculates, saves
 * the item and finally its grade.
 */
#include "movements/forms/fch_movimentacao_nfe.h"

#include "movements/forms/combos_movimentacao.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTransposeProxyModel>
#include <QVBoxLayout>
#include <tuple>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/control_helpers.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "base/text_routines.h"
#include "base/value_helpers.h"
#include "database/data_module.h"
#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "dfe/text_number.h"
#include "entities/constantes.h"
#include "entities/cst.h"
#include "entities/impostos_blo.h"
#include "platform/rtl/text.h"
#include "platform/ui/dataset_model.h"
#include "sale/estoque.h"
#include "sale/forms/escolhedor_qt.h"

using namespace form_support;
using namespace movimentacao_forms;
using namespace movimentacao_nfe;

namespace {

// Decides how the ICMS code is stored and shown: with this CRT the stored value carries the origin
// in front and the box is labelled CST ICMS, with another CRT the code stands alone and the label
// is CSOSN.
bool RegimeNormal() { return DadosEmpresa.CRT == 3; }

// The CST ICMS box's code: characters 2 and 3 of the stored value under the normal regime.
std::string CodigoIcms(const std::string& cst) {
  // Undoes the joining done in ValidarItem: "060" gives "60". A value shorter than three
  // characters comes back unchanged, which matters because cbCST_ICMSChange writes the code to the
  // row without its origin digit while the sheet is open.
  return RegimeNormal() && cst.size() >= 3 ? cst.substr(1, 2) : cst;
}

// Text that is not a number, the empty code included, becomes -1, so it cannot be mistaken for the
// real code 0.
int CodigoInteiro(const std::string& codigo) {
  return static_cast<int>(TextoParaFloatPadrao(codigo, -1));
}

// A stored code as the lists padded to two digits hold it.
std::string DoisDigitos(const std::string& codigo) {
  // "2" becomes "02" and "14" stays as it is. An empty code stays empty, so a row without a value
  // does not look up "00".
  return codigo.size() == 1 ? "0" + codigo : codigo;
}

// The text in brackets is the code kept in the row and the rest is for the user. FormCreate falls
// back to position 0 of this list, so moving the first entry changes what a row without a code
// shows.
const std::vector<std::string> kTiposOperacao = {"[1] Venda concessionária", "[2] Faturamento direto",
                                                 "[3] Venda direta", "[0] Outros", "[N] Sem informações"};
// These codes have two digits, so FormCreate passes the stored value through DoisDigitos before
// looking it up; a bare "6" would not match "[06]".
const std::vector<std::string> kTiposVeiculo = {
    "[02] Ciclomoto", "[03] Motoneta", "[04] Motociclo", "[05] Triciclo",  "[06] Automóvel",
    "[07] Microônibus", "[08] Ônibus", "[10] Reboque",  "[13] Caminhoneta", "[14] Caminhão",
    "[17] Trator",   "[22] Esp/Ônibus", "[23] Misto/Cam", "[24] Carga/Cam"};
const std::vector<std::string> kEspeciesVeiculo = {"[1] Passageiro", "[2] Carga",  "[3] Misto",
                                                   "[4] Corrida",    "[5] Tração", "[6] Especial"};
const std::vector<std::string> kCombustiveis = {"[01] ALCOOL",
                                                "[02] GASOLINA",
                                                "[03] DIESEL",
                                                "[04] GASOGENIO",
                                                "[05] GAS METANO",
                                                "[06] ELETRICO / FONTE INTERNA",
                                                "[07] ELETRICO / FONTE EXTERNA",
                                                "[08] GASOL / GAS NATURAL COMBUSTIVEL",
                                                "[09] ETANOL / GAS NATURAL COMBUSTIVEL",
                                                "[10] DIESEL / GAS NATURAL COMBUSTIVEL",
                                                "[11] VIDE / CAMPO / OBSERVACAO",
                                                "[12] ALCOOL / GAS NATURAL VEICULAR",
                                                "[13] GASOLINA / GAS NATURAL VEICULAR",
                                                "[14] DIESEL / GAS NATURAL VEICULAR",
                                                "[15] GAS NATURAL VEICULAR",
                                                "[16] ALCOOL / GASOLINA",
                                                "[17] GASOLINA / ALCOOL / GAS NATURAL",
                                                "[18] GASOLINA / ELETRICO"};
// The one vehicle list made up solely of letter codes, which is why ValidarItem exempts
// veic_tpPintura from its numeric test.
const std::vector<std::string> kPinturas = {"[S] Sólida", "[F] Fosca", "[M] Metálica"};
const std::vector<std::string> kCoresDenatran = {
    "[01] AMARELA", "[02] AZUL",   "[03] BEGE",  "[04] BRANCA", "[05] CINZA",   "[06] DOURADA",
    "[07] GRENA",   "[08] LARANJA", "[09] MARROM", "[10] PRATA", "[11] PRETA",   "[12] ROSA",
    "[13] ROXA",    "[14] VERDE",  "[15] VERMELHA", "[16] FANTASIA"};

// The grade grid: one column per variant, the rows "Nome" (read-only, greyed) and "Qtde".
class TGradeTransposta : public QTransposeProxyModel {
 public:
  using QTransposeProxyModel::QTransposeProxyModel;
  // Transposing turns the source's columns into rows, so row 0 is the first visible field, the
  // variant's name. Removing its editable flag leaves the quantity as the one row that can be
  // typed in.
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = QTransposeProxyModel::flags(index);
    return index.row() == 0 ? f & ~Qt::ItemIsEditable : f;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (index.row() == 0 && role == Qt::BackgroundRole) return QColor(Qt::lightGray);
    return QTransposeProxyModel::data(index, role);
  }
};

// A tab of the item's tab set laid out in columns of labelled fields.
std::pair<QWidget*, std::vector<QFormLayout*>> NovaAba(QTabWidget* abas, const char* nome, const char* titulo,
                                                       int colunas) {
  auto* tab = new QWidget(abas);
  tab->setObjectName(nome);
  abas->addTab(tab, QString::fromUtf8(titulo));
  auto* lay = new QHBoxLayout(tab);
  std::vector<QFormLayout*> cols;
  for (int c = 0; c < colunas; ++c) {
    cols.push_back(new QFormLayout());
    // The equal stretch factors share the tab's width evenly among its columns.
    lay->addLayout(cols.back(), 1);
  }
  // The layouts belong to the tab through lay; the vector only lends the caller pointers for
  // adding rows.
  return std::make_pair(tab, cols);
}

TComboBoxEx2* ComboRotulado(QWidget* pai, QFormLayout* lay, const char* rotulo, const char* nome) {
  TComboBoxEx2* cb = NovoCombo(pai, nome);
  lay->addRow(QString::fromUtf8(rotulo), cb);
  return cb;
}

}  // namespace

TfchMovimentacaoNFe::TfchMovimentacaoNFe() {
  setWindowTitle("Ficha do item");
  // A text that is already set is kept; the default fills it only when it is empty.
  if (TextoGLP.empty()) TextoGLP = TextoGLPPadrao();
  DBENumReg->SetDataBinding(&DM1->zqItens, "idMovimentacaoItem");
  MontarCamposGerais();
  // Created after the general fields because the rows of layCampos appear in the order they are
  // added, which puts the tabs below them and the grade below the tabs.
  pgcItem = new QTabWidget(pnlCampos);
  pgcItem->setObjectName("pgcItem");
  layCampos->addRow(pgcItem);
  MontarAbasImpostos();
  // The weight totals follow the quantity.
  fPesos.OnDataChange = [this] { MostrarPesosTotais(); };
  // Binding comes after OnDataChange is set and after MontarCamposGerais, because
  // MostrarPesosTotais writes to the two total edits created there.
  fPesos.SetField(&DM1->zqItens, "qtde");
  MontarAbaInfAdicionais();
  MontarAbaVeiculos();
  MontarAbaMedicamentos();
  MontarAbaLote();
  // Collects the edits whose exit runs the full recalculation. MontarAbaCombustiveis starts the
  // list, MontarAbaImportacao adds to it, and LigarEventos completes and connects it.
  std::vector<TDBEditEx*> recalculam = MontarAbaCombustiveis();
  MontarAbaImportacao(recalculam);
  MontarGrade();
  LigarEventos(std::move(recalculam));
}

// The product, values and weights in three columns over the tabs.
void TfchMovimentacaoNFe::MontarCamposGerais() {
  auto* geral = new QHBoxLayout();
  QFormLayout* col[3];
  // The loop variable is a reference to the array element, so each new layout is stored in col and
  // added with equal stretch in one expression.
  for (QFormLayout*& c : col) geral->addLayout(c = new QFormLayout(), 1);
  layCampos->addRow(geral);
  DBEdit1 = NovoCampo(pnlCampos, col[0], "Produto", "DBEdit1", "idProduto", -1, true);
  dbeNome = new TDBButtonEditEx(pnlCampos);
  dbeNome->setObjectName("dbeNome");
  dbeNome->SetDataBinding(&DM1->zqItens, "nome");
  // The name cannot be typed over: the product changes through the button, which runs
  // EscolherProduto and refills the whole row with it.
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
  // The totals are plain edits rather than bound ones because they exist in no column:
  // MostrarPesosTotais computes them. The loop goes through the addresses of the members so that
  // both get the same read-only, unfocusable setup.
  for (auto [total, rotulo, nome] : {std::tuple{&edtPesoBrutoTotal, "P. Bruto Total", "edtPesoBrutoTotal"},
                                     std::tuple{&edtPesoLiquidoTotal, "P. Líquido Total", "edtPesoLiquidoTotal"}}) {
    *total = new QLineEdit(pnlCampos);
    (*total)->setObjectName(nome);
    (*total)->setReadOnly(true);
    (*total)->setFocusPolicy(Qt::NoFocus);
    (*total)->setAlignment(Qt::AlignRight);
    col[2]->addRow(QString::fromUtf8(rotulo), *total);
  }
  cbEstoquePadraoEntrada = NovoCombo(pnlCampos, "cbEstoquePadraoEntrada");
  col[2]->addRow("Local do estoque", cbEstoquePadraoEntrada);
  cbCFOP = NovoCombo(pnlCampos, "cbCFOP");
  col[2]->addRow("CFOP", cbCFOP);
  edtBuscaRapida = new QLineEdit(pnlCampos);
  edtBuscaRapida->setObjectName("edtBuscaRapida");
  // Accepts digits or nothing at all. Return in this edit passes the text to EscolherProduto as
  // the search term.
  edtBuscaRapida->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edtBuscaRapida));
  col[2]->addRow("Busca Rápida", edtBuscaRapida);
}

// The situation codes and rates in "Impostos", the poverty fund's in their own tab.
void TfchMovimentacaoNFe::MontarAbasImpostos() {
  // The edits for the taxes are created from the CamposTributo table rather than one by one, and
  // are afterwards reached by index through Tributo.
  auto* impostos = new QWidget(pgcItem);
  impostos->setObjectName("tabImpostos");
  pgcItem->addTab(impostos, "Impostos");
  auto* colunas = new QHBoxLayout(impostos);
  QFormLayout* grupo[3];  // ICMS and ICMS ST, IPI, PIS and COFINS
  for (QFormLayout*& g : grupo) colunas->addLayout(g = new QFormLayout(), 1);
  tabFCP = new QWidget(pgcItem);
  tabFCP->setObjectName("tabFCP");
  pgcItem->addTab(tabFCP, "Fundo de Combate a Pobreza");
  auto* colunasFcp = new QHBoxLayout(tabFCP);
  QFormLayout* grupoFcp[3];  // FCP, FCP ST, retained FCP ST
  for (QFormLayout*& g : grupoFcp) colunasFcp->addLayout(g = new QFormLayout(), 1);
  cbOrigem = NovoCombo(impostos, "cbOrigem");
  grupo[0]->addRow("Origem", cbOrigem);
  cbCST_ICMS = NovoCombo(impostos, "cbCST_ICMS");
  grupo[0]->addRow("CST ICMS", cbCST_ICMS);
  cbCST_PIS = NovoCombo(impostos, "cbCST_PIS");
  grupo[2]->addRow("CST PIS", cbCST_PIS);
  cbCST_COFINS = NovoCombo(impostos, "cbCST_COFINS");
  grupo[2]->addRow("CST COFINS", cbCST_COFINS);
  cbCST_IPI = NovoCombo(impostos, "cbCST_IPI");
  grupo[1]->addRow("CST IPI", cbCST_IPI);
  // Indexed by TCampoTributo::Indice, so the order is fixed. Positions 0 to 8 are ICMS and ICMS
  // ST, 9 to 17 the poverty fund, 18 to 20 IPI, 21 to 23 PIS and 25 to 27 COFINS; the empty text
  // holds position 24 so that COFINS keeps its numbers.
  static const char* const kRotulos[] = {
      "% Redução", "Base de Cálculo", "% ICMS", "Valor ICMS", "% Redução ST", "% Agreg. ST", "Base de C. ST",
      "% ICMS ST", "Valor ICMS ST", "Base de C. FCP", "% FCP", "Valor FCP", "Base C. FCP ST", "% FCP ST",
      "Valor FCP ST", "Baase C. FCP Ret", "% FCP Ret", "Valor FCP Ret", "Base de Cálculo", "% IPI", "Valor IPI",
      "Base de Cálculo", "% PIS", "Valor PIS", "", "Base de Cálculo", "% COFINS", "Valor COFINS"};
  // One place for each label above. An index without an entry in CamposTributo stays null, so code
  // that walks the fields goes through that table and not from 0 to 27.
  fTributos.assign(28, nullptr);
  for (const TCampoTributo& c : CamposTributo()) {
    const bool fcp = c.Indice >= 9 && c.Indice <= 17;
    // Picks the column from the index. Index 7 goes to the ICMS column, 20 to IPI and 22 to PIS
    // and COFINS. Within the fund the indexes come in threes: 13 gives (13 - 9) / 3 = 1, the FCP
    // ST column, and 16 gives 2, the retained one.
    QFormLayout* g = c.Indice <= 8 ? grupo[0] : fcp ? grupoFcp[(c.Indice - 9) / 3] : c.Indice <= 20 ? grupo[1] : grupo[2];
    TDBEditEx* e = NovoCampo(fcp ? tabFCP : impostos, g, kRotulos[c.Indice], c.Edit, c.Coluna, 2);
    e->setToolTip(QString::fromUtf8(c.Dica));
    fTributos[c.Indice] = e;
  }
  // Until a situation code says otherwise, the PIS and COFINS values are computed.
  Tributo(23)->SetReadOnlyEx(true);
  Tributo(27)->SetReadOnlyEx(true);
}

void TfchMovimentacaoNFe::MontarAbaInfAdicionais() {
  auto* inf = new QWidget(pgcItem);
  inf->setObjectName("tabInfAdicionais");
  pgcItem->addTab(inf, "Informações Adicionais");
  dbmInfAdicionais = new TDBMemoEx(inf);
  dbmInfAdicionais->setObjectName("dbmInfAdicionais");
  dbmInfAdicionais->SetDataBinding(&DM1->zqItens, "infAdicionais");
  (new QVBoxLayout(inf))->addWidget(dbmInfAdicionais);
}

// The edits here are bound and write themselves to the row. The six boxes are not: FormCreate
// selects their stored codes and ValidarItem writes them back, so a new box needs a line in both.
void TfchMovimentacaoNFe::MontarAbaVeiculos() {
  auto [tab, c] = NovaAba(pgcItem, "tabVeiculos", "Detalhamento de Veículos", 2);
  tabVeiculos = tab;
  cbTipoOperacao = ComboRotulado(tab, c[0], "Tipo de Operação", "cbTipoOperacao");
  cbTipoVeiculo = ComboRotulado(tab, c[0], "Tipo de Veículo", "cbTipoVeiculo");
  cbEspecieVeiculo = ComboRotulado(tab, c[0], "Espécie", "cbEspecieVeiculo");
  NovoCampo(tab, c[0], "Ano Modelo", "dbeAnoModelo", "veic_anoModelo", 0);
  NovoCampo(tab, c[0], "Ano Fabricação", "dbeAnoFabricacao", "veic_anoFabricacao", 0);
  NovoCampo(tab, c[0], "Cód. Marca Modelo", "dbeCodMarcaModelo", "veic_codMarcaModelo", 0);
  NovoCampo(tab, c[0], "Dist. Entre Eixos", "dbeDistEntreEixos", "veic_distEntreEixos", 3);
  NovoCampo(tab, c[0], "Número de Série", "dbeNumSerie", "veic_numSerie");
  NovoCampo(tab, c[0], "Lotação", "dbeLotacao", "veic_lotacao", 0);
  NovoCampo(tab, c[0], "Número do Motor", "dbeNumMotor", "veic_numMotor");
  NovoCampo(tab, c[1], "Chassi", "dbeChassi", "veic_chassi");
  NovoCampo(tab, c[1], "CMT", "dbeCmt", "veic_cmt", 4);
  NovoCampo(tab, c[1], "Potência", "dbePotencia", "veic_potencia", 0);
  NovoCampo(tab, c[1], "Cilindrada", "dbeCilindrada", "veic_cilindrada", 0);
  cbCombustivel = ComboRotulado(tab, c[1], "Combustível", "cbCombustivel");
  cbTipoPintura = ComboRotulado(tab, c[1], "Tipo de Pintura", "cbTipoPintura");
  cbCodCorDENATRAN = ComboRotulado(tab, c[1], "Cor DENATRAN", "cbCodCorDENATRAN");
  NovoCampo(tab, c[1], "Cód. Cor", "dbeCodCor", "veic_codCor");
  NovoCampo(tab, c[1], "Descrição da Cor", "dbeDescCor", "veic_descCor");
}

void TfchMovimentacaoNFe::MontarAbaMedicamentos() {
  auto [tab, c] = NovaAba(pgcItem, "tabMedicamentos", "Medicamentos", 1);
  tabMedicamentos = tab;
  NovoCampo(tab, c[0], "P.M.C.", "dbeVPMC", "med_vPMC", 2);
}

void TfchMovimentacaoNFe::MontarAbaLote() {
  auto [tab, c] = NovaAba(pgcItem, "tabLote", "Lote", 1);
  tabLote = tab;
  // The four lot controls are kept as members because ValidarItem sends the focus to whichever of
  // them is missing its value.
  dbeNumeroLote = NovoCampo(tab, c[0], "Número Lote", "dbeNumeroLote", "med_nLote");
  dbeQtdeLote = NovoCampo(tab, c[0], "Qtde. Lote", "dbeQtdeLote", "med_qLote", 3);
  dbeDataFabricacao = new TDBDateEditEx(tab);
  dbeDataFabricacao->setObjectName("dbeDataFabricacao");
  dbeDataFabricacao->SetDataBinding(&DM1->zqItens, "med_dFab");
  c[0]->addRow(QString::fromUtf8("Data Fabricação"), dbeDataFabricacao);
  dbeDataValidade = new TDBDateEditEx(tab);
  dbeDataValidade->setObjectName("dbeDataValidade");
  dbeDataValidade->SetDataBinding(&DM1->zqItens, "med_dVal");
  c[0]->addRow(QString::fromUtf8("Data Validade"), dbeDataValidade);
}

std::vector<TDBEditEx*> TfchMovimentacaoNFe::MontarAbaCombustiveis() {
  auto [tab, c] = NovaAba(pgcItem, "tabCombustiveis", "Detalhamento de Combustíveis", 2);
  tabCombustiveis = tab;
  cbTanque = NovoCombo(tab, "cbTanque");
  lblTanque = new QLabel("Tanque", tab);
  // The label is kept as a member so that ConfigurarCombustivel can hide it together with its box.
  c[0]->addRow(lblTanque, cbTanque);
  dbeCodigoANP = NovoCampo(tab, c[0], "Código ANP", "dbeCodigoANP", "comb_cProdANP");
  // The three percentages are left out of the returned list: they take part in the sum checked by
  // ValidarItem, and leaving them starts no recalculation.
  dbePGLP = NovoCampo(tab, c[0], "% GLP", "dbePGLP", "comb_pGLP", 4);
  dbePGNn = NovoCampo(tab, c[0], "% GNn", "dbePGNn", "comb_pGNn", 4);
  dbePGNi = NovoCampo(tab, c[0], "% GNi", "dbePGNi", "comb_pGNi", 4);
  // The elements of a braced list are evaluated from left to right, so the calls create the edits
  // in the order written.
  return {dbeCodigoANP,
          NovoCampo(tab, c[1], "Código CODIF", "dbeCODIF", "comb_CODIF"),
          NovoCampo(tab, c[1], "Qtde. Temp. Amb.", "dbeQTemp", "comb_qTemp", 3),
          NovoCampo(tab, c[1], "Base C. (Qtde)", "dbeQBCProd", "comb_qBCprod", 3),
          NovoCampo(tab, c[1], "Valor Aliquota", "dbeVAliqProd", "comb_vAliqProd", 3),
          NovoCampo(tab, c[1], "Valor  CIDE", "dbeVCIDE", "comb_vCIDE", 3)};
}

void TfchMovimentacaoNFe::MontarAbaImportacao(std::vector<TDBEditEx*>& recalculam) {
  auto [tab, c] = NovaAba(pgcItem, "tabImportacao", "Declaração de Exportação", 2);
  tabImportacao = tab;
  for (TDBEditEx* e : {NovoCampo(tab, c[0], "Nº Adição", "dbeNAdicao", "nAdicao", 0),
                       NovoCampo(tab, c[0], "Seq. Adição", "dbeNSeqAdic", "nSeqAdic", 0),
                       NovoCampo(tab, c[0], "Cód. Fabricante", "dbeCFabricante", "cFabricante"),
                       NovoCampo(tab, c[0], "% FCP Dest.", "dbePFCPUFDest", "pFCPUFDest", 3),
                       NovoCampo(tab, c[1], "Base C. II", "dbeBcII", "bcII", 2),
                       NovoCampo(tab, c[1], "Desp. Aduaneiras", "dbeVDespAdu", "vDespAdu", 2),
                       NovoCampo(tab, c[1], "Valor II", "dbeVII", "vII", 2)})
    recalculam.push_back(e);
  // These two stay out of recalculam because their exits first derive another value from what was
  // typed; LigarEventos connects them separately.
  pICMSUFDest = NovoCampo(tab, c[0], "% ICMS Dest.", "dbePICMSUFDest", "pICMSUFDest", 3);
  vIOF = NovoCampo(tab, c[1], "Valor IOF", "dbeVIOF", "vIOF", 2);
}

// The grade distribution's totals, its "+" and the transposed grid over fdmGrade.
void TfchMovimentacaoNFe::MontarGrade() {
  lgGrade = new QGroupBox("Grade", pnlCampos);
  lgGrade->setObjectName("lgGrade");
  layCampos->addRow(lgGrade);
  auto* layGrade = new QVBoxLayout(lgGrade);
  auto* totais = new QFormLayout();
  auto* linhaTotais = new QHBoxLayout();
  edtQtdeTotal = new QLineEdit(lgGrade);
  edtQtdeTotal->setObjectName("edtQtdeTotal");
  edtQtdeTotal->setReadOnly(true);
  edtQtdeDistribuida = new QLineEdit(lgGrade);
  edtQtdeDistribuida->setObjectName("edtQtdeDistribuida");
  edtQtdeDistribuida->setReadOnly(true);
  totais->addRow("Qtde. Total", edtQtdeTotal);
  auto* totais2 = new QFormLayout();
  totais2->addRow("Qtde. Distribuida", edtQtdeDistribuida);
  linhaTotais->addLayout(totais);
  linhaTotais->addLayout(totais2);
  auto* btnAdicionarGrade = new QPushButton("+", lgGrade);
  btnAdicionarGrade->setObjectName("btnAdicionarGrade");
  btnAdicionarGrade->setToolTip("Adicionar");
  linhaTotais->addWidget(btnAdicionarGrade);
  layGrade->addLayout(linhaTotais);
  vgGrade = new QTableView(lgGrade);
  vgGrade->setObjectName("vgGrade");
  layGrade->addWidget(vgGrade);
  // Stays hidden until CarregarGrade finds variants for the item. ValidarItem relies on this
  // visibility to decide whether the distribution has to match the quantity.
  lgGrade->setVisible(false);
  fdmGrade.AddField({"Id", db::TFieldType::ftLargeint}).SetVisible(false);
  fdmGrade.AddField({"Nome", db::TFieldType::ftString, 30}).SetDisplayLabel("Nome");
  fdmGrade.AddField({"Qtde", db::TFieldType::ftInteger}).SetDisplayLabel("Qtde");
  // The row's position in listaItensGrade, the link through which fdmGradeAfterPost finds the
  // entry to update.
  fdmGrade.AddField({"Index", db::TFieldType::ftInteger}).SetVisible(false);
  fdmGrade.CreateDataSet();
  // The handler may throw EAbort, which stops a refused row from being posted.
  fdmGrade.BeforePost = [this](db::TMemTable&) { fdmGradeBeforePost(); };
  // A row that passed the before-post check is final: its quantity goes to the list and the totals.
  fdmGrade.OnUpdateRecord = [this](db::TMemTable&, db::TUpdateRequest) { fdmGradeAfterPost(); };
  // The data passes from fdmGrade through this model and the transposing proxy to the view, and
  // typed quantities go back the same way.
  auto* modeloGrade = new ui::TDataSetModel(vgGrade);
  modeloGrade->SetDataSet(&fdmGrade);
  modeloGrade->SetEditable(true);
  auto* transposta = new TGradeTransposta(vgGrade);
  transposta->setSourceModel(modeloGrade);
  vgGrade->setModel(transposta);
  // Room for the header, the two rows, the horizontal scroll bar and the frame. With the maximum
  // set to the same value the height is fixed, and further variants extend the grid sideways.
  vgGrade->setMinimumHeight(vgGrade->horizontalHeader()->sizeHint().height() +
                            2 * vgGrade->verticalHeader()->defaultSectionSize() +
                            vgGrade->horizontalScrollBar()->sizeHint().height() + 2 * vgGrade->frameWidth() + 4);
  vgGrade->setMaximumHeight(vgGrade->minimumHeight());
  form_support::Ligar(btnAdicionarGrade, &QPushButton::clicked, this, [this] {
    fdmGrade.Append();
    fdmGrade.FieldByName("Qtde").SetValue(Variant(int32_t{0}));
    fdmGrade.Post();
  });
}

// Taken by value because the list is extended here before the edits are connected.
void TfchMovimentacaoNFe::LigarEventos(std::vector<TDBEditEx*> recalculam) {
  form_support::Ligar(dbeNome, &TDBButtonEditEx::ButtonClick, this, [this] { EscolherProduto(TOrigemEscolha::Busca); });
  form_support::Ligar(edtBuscaRapida, &QLineEdit::returnPressed, this,
                      [this] { EscolherProduto(TOrigemEscolha::BuscaRapida); });
  for (TDBEditEx* e : {dbEdtQtde, DBEdit7, DBEdit8, DBEdit12}) recalculam.push_back(e);
  // These are the percentages plus the IPI, PIS and COFINS bases (18, 21 and 25). The ICMS, ST and
  // fund bases 1, 6, 9, 12 and 15 and the IPI value 20 have handlers of their own below.
  for (int i : {0, 2, 4, 5, 7, 10, 13, 16, 18, 19, 21, 22, 25, 26}) recalculam.push_back(Tributo(i));
  for (TDBEditEx* e : recalculam)
    form_support::Ligar(e, &TDBEditEx::Exit, this, [this, e] {
      // The quantity alone is tested here. With the test on the other edits too, one bad quantity
      // would bring up its message at each field the user leaves.
      if (e == dbEdtQtde && !QuantidadeAceita()) return;
      dbEdtQtdeExit();
    });
  // Goes straight to the calculation and not through dbEdtQtdeExit, which under sale mode 2 would
  // replace the price just typed with the one of the quantity's price range.
  form_support::Ligar(dbEdtValorUn, &TDBEditEx::Exit, this, [this] { CalcularImpostos(); });
  form_support::Ligar(DBEdit5, &TDBEditEx::Exit, this, [this] { DBEdit5Exit(); });
  form_support::Ligar(DBEdit6, &TDBEditEx::Exit, this, [this] { DBEdit6Exit(); });
  for (TDBEditEx* e : {Tributo(1), pICMSUFDest})
    form_support::Ligar(e, &TDBEditEx::Exit, this, [this] {
      // The derivation works on the row from the value just typed, and must come before the
      // calculation that then uses the same row.
      DerivarReducaoICMS(Itens(), ModoMov(), DM1->zqMovimentacao.FieldByName("modFrete").AsInteger());
      CalcularImpostos();
    });
  form_support::Ligar(Tributo(6), &TDBEditEx::Exit, this, [this] {
    // With ICMS ST kept by hand the typed base stands alone: nothing is derived from it and
    // nothing is recalculated.
    if (LerImpostosManuais(Itens().Connection()).IcmsSt) return;
    DerivarPercentuaisST(Itens(), ModoMov(), DM1->zqMovimentacao.FieldByName("modFrete").AsInteger());
    CalcularImpostos();
  });
  for (TDBEditEx* e : {Tributo(20), vIOF})
    form_support::Ligar(e, &TDBEditEx::Exit, this, [this] {
      // In mode "E" leaving the IPI or IOF value neither derives a percentage nor recalculates.
      if (ModoMov() == "E") return;
      DerivarPercentualIPI(Itens(), ModoMov());
      CalcularImpostos();
    });
  form_support::Ligar(Tributo(9), &TDBEditEx::Exit, this, [this] { CalcularImpostos(); });
  // The ST and retained bases of the fund recalculate unless their tax is kept by hand. The plain
  // FCP base above has no such condition.
  form_support::Ligar(Tributo(12), &TDBEditEx::Exit, this, [this] {
    if (!LerImpostosManuais(Itens().Connection()).FcpSt) CalcularImpostos();
  });
  form_support::Ligar(Tributo(15), &TDBEditEx::Exit, this, [this] {
    if (!LerImpostosManuais(Itens().Connection()).FcpStRet) CalcularImpostos();
  });
  // Whole units take no decimal comma in the quantity; their price keeps its cents.
  connect(dbEdtQtde, &QLineEdit::textEdited, this, [this](const QString& texto) {
    if (Produto && Produto->un == "UN" && texto.contains(',')) {
      // textEdited reports the user's typing and not setText, so the correction below does not
      // call this handler again. Replacing the text would move the cursor to the end, so it is put
      // back one place less: "1,5" with the cursor at 3 becomes "15" with the cursor at 2.
      const int pos = dbEdtQtde->cursorPosition();
      dbEdtQtde->setText(QString(texto).remove(','));
      dbEdtQtde->setCursorPosition(std::max(0, pos - 1));
    }
  });
}

TfchMovimentacaoNFe::~TfchMovimentacaoNFe() = default;

// An index outside 0 to 27 throws std::out_of_range instead of reading past the vector.
TDBEditEx* TfchMovimentacaoNFe::Tributo(int indice) const { return fTributos.at(static_cast<size_t>(indice)); }

db::TQueryDataSet& TfchMovimentacaoNFe::Itens() { return DM1->zqItens; }

// Read from the movement's row at each call, so the handlers follow the row as it stands and not a
// copy made on opening.
std::string TfchMovimentacaoNFe::ModoMov() { return DM1->zqMovimentacao.FieldByName("modoMov").AsString(); }

// The order matters: the lists are filled, the row's codes selected, the change handlers
// connected, and then Produto is made ready before the tabs, the grade and the first calculation
// that depend on it.
void TfchMovimentacaoNFe::FormCreate() {
  TfchBase::FormCreate();
  db::TQueryDataSet& i = Itens();
  db::TQueryDataSet& m = DM1->zqMovimentacao;
  db::TConnection& conn = i.Connection();
  const bool saida = TipoListaMovimentacao == "S";
  auto texto = [&i](const char* campo) { return i.FieldByName(campo).AsString(); };
  // In mode "E" the ICMS and ICMS ST values can be reached with Tab; otherwise they take the focus
  // on a click only, so tabbing through the sheet passes over them.
  if (ModoMov() == "E")
    for (int indice : {3, 8}) Tributo(indice)->setFocusPolicy(Qt::StrongFocus);
  else
    for (int indice : {3, 8}) Tributo(indice)->setFocusPolicy(Qt::ClickFocus);

  Preencher(*cbOrigem, TCst::Origem());
  Selecionar(*cbOrigem, texto("orig"), 0);
  // The CFOPs on offer depend on the movement's nature of operation and on its state compared with
  // the company's, so the list is built for this document.
  Preencher(*cbCFOP, ListaCfops(conn, m.FieldByName("idNatOp").Value(), m.FieldByName("uf").AsString(), DadosEmpresa.UF));
  Selecionar(*cbCFOP, texto("codCfop"), 0);
  Preencher(*cbCST_ICMS, TCst::Icms());
  // Finds the label by position: item 0 of the tab's layout is the first column, where
  // MontarAbasImpostos put this box. The static_cast does not check, so placing anything before
  // that column or moving the box elsewhere requires changing this line too.
  if (auto* rotulo = qobject_cast<QLabel*>(static_cast<QFormLayout*>(cbCST_ICMS->parentWidget()->layout()->itemAt(0)->layout())->labelForField(cbCST_ICMS)))
    rotulo->setText(RegimeNormal() ? "CST ICMS" : "CSOSN");
  Preencher(*cbCST_PIS, saida ? TCst::CstPisCofinsSaida() : TCst::CstPisCofinsEntrada());
  Preencher(*cbCST_COFINS, saida ? TCst::CstPisCofinsSaida() : TCst::CstPisCofinsEntrada());
  Preencher(*cbCST_IPI, saida ? TCst::CstIpiSaida() : TCst::CstIpiEntrada());
  // Has to follow the filling of all four lists, since it selects in them. It also sets which tax
  // edits are read-only.
  SelecionarCSTs();

  Preencher(*cbEstoquePadraoEntrada,
            ListaCodigoDescricao(conn, "SELECT idEstoque, descricao FROM estoque WHERE status = 'A' ORDER BY idEstoque",
                                 "idEstoque", "descricao"));
  const std::string padrao =
      GetConfig("InfoGeral", saida ? "EstoquePadraoSaida" : "EstoquePadraoEnt", Variant(int32_t{0}), conn).AsString();
  Selecionar(*cbEstoquePadraoEntrada, padrao, 0);
  // A location stored in the item wins over the configured default. Passing the current index as
  // the fallback keeps the default when the stored one is no longer among the active locations.
  if (!i.FieldByName("idEstoque").IsNull()) Selecionar(*cbEstoquePadraoEntrada, texto("idEstoque"), cbEstoquePadraoEntrada->currentIndex());

  for (TComboBoxEx2* cb : {cbCST_ICMS, cbCST_PIS, cbCST_COFINS, cbCST_IPI, cbCFOP}) cb->SetActiveChangeIndex(true);
  // Connected only now, so filling the lists and selecting the stored codes above does not write
  // to the row through these handlers.
  form_support::Ligar(cbCST_ICMS, &QComboBox::currentIndexChanged, this, [this] { cbCST_ICMSChange(); });
  form_support::Ligar(cbCST_PIS, &QComboBox::currentIndexChanged, this, [this] { cbCST_PISChange(); });
  form_support::Ligar(cbCST_COFINS, &QComboBox::currentIndexChanged, this, [this] { cbCST_COFINSChange(); });
  form_support::Ligar(cbCST_IPI, &QComboBox::currentIndexChanged, this, [this] { cbCST_IPIChange(); });
  form_support::Ligar(cbCFOP, &QComboBox::currentIndexChanged, this, [this] { cbCFOPChange(); });

  Preencher(*cbTipoOperacao, kTiposOperacao);
  // The last argument is the position used when the code is not in the list: 0 preselects the
  // first entry, and -1 leaves the box without a choice, which ValidarItem stores as null.
  Selecionar(*cbTipoOperacao, texto("veic_tpOperacao"), 0);
  Preencher(*cbTipoVeiculo, kTiposVeiculo);
  Selecionar(*cbTipoVeiculo, DoisDigitos(texto("veic_tpVeiculo")), -1);
  Preencher(*cbEspecieVeiculo, kEspeciesVeiculo);
  Selecionar(*cbEspecieVeiculo, texto("veic_especieVeiculo"), 0);
  Preencher(*cbCombustivel, kCombustiveis);
  Selecionar(*cbCombustivel, DoisDigitos(texto("veic_tpCombustivel")), -1);
  Preencher(*cbTipoPintura, kPinturas);
  Selecionar(*cbTipoPintura, texto("veic_tpPintura"), -1);
  Preencher(*cbCodCorDENATRAN, kCoresDenatran);
  Selecionar(*cbCodCorDENATRAN, DoisDigitos(texto("veic_corDENETRAN")), -1);

  // An item opened for editing has not gone through EscolherProduto, yet the price, unit and lot
  // rules ask Produto. It is loaded again in the mode that needs its price ranges, or otherwise
  // rebuilt from the row.
  if (i.State() == db::TDataSetState::dsEdit) {
    TEstoque& estoque = TEstoque::GetInstance(DonoJanela(this), conn);
    estoque.ExibirFracionados = true;
    estoque.ExibirRestaurante = true;
    if (estoque.ModoVenda == mvAtacarejo) Produto = estoque.GetSaida(texto("idProduto"));
    if (!Produto) {
      Produto = std::make_unique<TProdutoDto>(conn);
      Produto->ID = i.FieldByName("idProduto").AsLargeInt();
      // FindField is used because "un" may be absent from the query; the unit then stays as the
      // new object has it.
      if (db::TDataField* un = i.FindField("un")) Produto->un = un->AsString();
      Produto->Origem = texto("orig");
      Produto->cstICMS = texto("cstICMS");
      Produto->PercentICMS = i.FieldByName("pICMS").AsCurrency();
      Produto->IdEstoque = i.FieldByName("idEstoque").AsLargeInt();
      // Has to run before TabsDoTipo below, which reads controleLote to decide on the lot tab.
      Produto->GetControleLote();
      // The stored unit value becomes the single price range, so a price lookup on the rebuilt
      // product has the item's own price to work with.
      auto faixa = std::make_unique<TPrecoDto>();
      faixa->SetValor(i.FieldByName("valUn").AsCurrency());
      Produto->ListaPrecos.Add(std::move(faixa));
    }
  }
  TabsDoTipo();
  ConfigurarCombustivel();
  // The grade's total shows the item's quantity from the start, not only once the quantity was left.
  edtQtdeTotal->setText(QString::number(i.FieldByName("qtde").AsCurrency().ToDouble()));
  // Runs after edtQtdeTotal is filled because each row it posts calls MostrarDistribuida, which
  // compares against that text.
  CarregarGrade();
  // A new item has no CFOP yet: the preselected one decides.
  ConfigurarImportacao(texto("codCfop").empty() ? Codigo(*cbCFOP) : texto("codCfop"));
  CalcularImpostos();
}

// Asks the tab set and not the page itself: a page behind another tab is not visible as a widget
// although its tab is shown.
bool TfchMovimentacaoNFe::TabVisivel(QWidget* tab) const { return pgcItem->isTabVisible(pgcItem->indexOf(tab)); }

void TfchMovimentacaoNFe::MostrarTab(QWidget* tab, bool visivel) { pgcItem->setTabVisible(pgcItem->indexOf(tab), visivel); }

void TfchMovimentacaoNFe::TabsDoTipo() {
  db::TQueryDataSet& i = Itens();
  const std::string tipo = i.FieldByName("tipo").AsString();
  MostrarTab(tabVeiculos, tipo == "V");
  MostrarTab(tabMedicamentos, tipo == "M");
  // Lot control of the product counts only while an existing row is edited. In a row being
  // inserted, type "M" alone brings up the lot tab.
  const bool lote = i.State() == db::TDataSetState::dsEdit && Produto && Produto->controleLote;
  MostrarTab(tabLote, lote || tipo == "M");
}

void TfchMovimentacaoNFe::ConfigurarCombustivel() {
  db::TQueryDataSet& i = Itens();
  const std::string tipo = i.FieldByName("tipo").AsString();
  MostrarTab(tabCombustiveis, tipo == "C" || tipo == "G");
  // Types "C" and "G" share the tab, but the tank belongs to "C" alone.
  const bool tanque = TabVisivel(tabCombustiveis) && tipo == "C";
  lblTanque->setVisible(tanque);
  cbTanque->setVisible(tanque);
  if (tipo != "C") return;
  Preencher(*cbTanque, ListaTanques(i.Connection(), i.FieldByName("idProduto").AsLargeInt()));
  // Without a matching tank the box stays empty, so ValidarItem asks for one instead of a wrong
  // tank being assumed.
  Selecionar(*cbTanque, CodigoTanque(i.FieldByName("idTanque").Value()), -1);
}

void TfchMovimentacaoNFe::ConfigurarImportacao(const std::string& cfop) {
  MostrarTab(tabImportacao, CfopImportacao(cfop));
}

// The list, the dataset and the box are cleared together: the dataset's rows point into the list
// by position, and a box left visible would make ValidarItem compare an empty distribution with
// the quantity.
void TfchMovimentacaoNFe::EsvaziarGrade() {
  listaItensGrade.Clear();
  fdmGrade.EmptyDataSet();
  lgGrade->setVisible(false);
}

void TfchMovimentacaoNFe::CarregarGrade() {
  db::TQueryDataSet& i = Itens();
  if (i.FieldByName("idProduto").AsLargeInt() <= 0) return;
  // Lets the stored rows through the before-post check while they are loaded. It must be turned
  // off again on each way out, or the check would stay disabled for what the user types.
  bPermitirQtdeGradeZero = true;
  const TReturnBoolean lida = LerGradeItem(i.Connection(), i.FieldByName("idMovimentacaoItem").AsLargeInt(),
                                           i.FieldByName("idProduto").AsLargeInt(), listaItensGrade);
  if (!lida.Value) {
    bPermitirQtdeGradeZero = false;
    Mensagem(lida.Mensage, windowTitle().toStdString(), MB_ICONERROR);
    return;
  }
  fdmGrade.EmptyDataSet();
  for (int posicao = 0; posicao < listaItensGrade.Count(); ++posicao) {
    const TItensGradeDto* entrada = listaItensGrade.Items(posicao);
    // Each Post runs both handlers, so the quantity is written back to the entry it came from and
    // the distributed total grows row by row.
    fdmGrade.Append();
    fdmGrade.FieldByName("Id").SetValue(Variant(entrada->IdGrade->Value()));
    fdmGrade.FieldByName("Nome").SetValue(Variant(entrada->Grade->Value()));
    fdmGrade.FieldByName("Qtde").SetValue(Variant(entrada->Qtde->Value()));
    fdmGrade.FieldByName("Index").SetValue(Variant(int32_t{posicao}));
    fdmGrade.Post();
  }
  lgGrade->setVisible(!listaItensGrade.IsEmpty());
  bPermitirQtdeGradeZero = false;
}

void TfchMovimentacaoNFe::fdmGradeBeforePost() {
  // Refuses negative quantities; zero passes whatever the flag says. The exception leaves the row
  // unposted, so neither the list nor the total changes.
  if (!bPermitirQtdeGradeZero && fdmGrade.FieldByName("Qtde").AsInteger() < 0) throw EAbort();
}

void TfchMovimentacaoNFe::fdmGradeAfterPost() {
  const db::TMemField& indice = fdmGrade.FieldByName("Index");
  // A row added with the "+" button has no Index and the range test covers the rest, so only rows
  // loaded by CarregarGrade write to the list.
  if (!indice.IsNull() && indice.AsInteger() >= 0 && indice.AsInteger() < listaItensGrade.Count())
    listaItensGrade.Items(indice.AsInteger())->Qtde->SetValue(fdmGrade.FieldByName("Qtde").AsInteger());
  MostrarDistribuida();
}

void TfchMovimentacaoNFe::MostrarDistribuida() {
  const int64_t distribuida = QtdeDistribuida(listaItensGrade);
  edtQtdeDistribuida->setText(QString::number(distribuida));
  // The total is cut to its whole part before comparing, since the variants count whole units.
  // With a total of 12 and variants of 5 and 4, the edit shows 9 in bold dark red until the
  // missing 3 are distributed.
  const bool igual = distribuida == static_cast<int64_t>(edtQtdeTotal->text().toDouble());
  QFont fonte = edtQtdeDistribuida->font();
  fonte.setBold(!igual);
  edtQtdeDistribuida->setFont(fonte);
  QPalette cores = edtQtdeDistribuida->palette();
  cores.setColor(QPalette::Text, igual ? palette().color(QPalette::Text) : QColor(128, 0, 0));
  edtQtdeDistribuida->setPalette(cores);
}

TReturnBoolean TfchMovimentacaoNFe::GravarGrade() {
  // An item without variants counts as success, so BtnOkClick can call this for any item.
  if (listaItensGrade.IsEmpty()) {
    TReturnBoolean r;
    r.Value = true;
    return r;
  }
  return GravarGradeItem(Itens().Connection(), Itens().FieldByName("idMovimentacaoItem").AsLargeInt(),
                         listaItensGrade);
}

void TfchMovimentacaoNFe::FormShow() {
  TfchBase::FormShow();
  // A new item starts with the product search, because the rest of the sheet is filled from the
  // chosen product.
  if (State == db::TDataSetState::dsInsert) EscolherProduto(TOrigemEscolha::Busca);
}

bool TfchMovimentacaoNFe::FormKeyDown(QKeyEvent& key, QWidget* focado) {
  // Keys pressed inside the grid, for instance in the editor of a cell, are left to it and do not
  // reach the form's own key handling.
  if (focado && vgGrade->isAncestorOf(focado)) return false;
  return TfchBase::FormKeyDown(key, focado);
}

void TfchMovimentacaoNFe::FormClose() {
  TfchBase::FormClose();
  auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
  QMdiArea* area = frame ? frame->mdiArea() : nullptr;
  if (!area) return;
  // The history order ends with the most recently active window. Once this sheet's own frame is
  // taken out, the last entry is the window the user came from. Outside an MDI area there is
  // nothing to bring back.
  QList<QMdiSubWindow*> anteriores = area->subWindowList(QMdiArea::ActivationHistoryOrder);
  anteriores.removeAll(frame);
  if (!anteriores.isEmpty()) area->setActiveSubWindow(anteriores.back());
}

// The handlers are called directly because the selection alone is not enough: no signal comes when
// the index stays the same, and during FormCreate nothing is connected yet.
void TfchMovimentacaoNFe::SelecionarCSTs() {
  db::TQueryDataSet& i = Itens();
  // The ICMS list differs by regime, hence the two fallback positions.
  Selecionar(*cbCST_ICMS, CodigoIcms(i.FieldByName("cstICMS").AsString()), RegimeNormal() ? 4 : 7);
  cbCST_ICMSChange();
  Selecionar(*cbCST_PIS, i.FieldByName("cstPIS").AsString(), 4);
  cbCST_PISChange();
  Selecionar(*cbCST_COFINS, i.FieldByName("cstCOFINS").AsString(), 4);
  cbCST_COFINSChange();
  Selecionar(*cbCST_IPI, i.FieldByName("cstIPI").AsString(), 6);
  cbCST_IPIChange();
}

void TfchMovimentacaoNFe::MostrarPesosTotais() {
  db::TQueryDataSet& i = Itens();
  // Without a current row both totals are left blank. A row being edited counts even if the
  // dataset reports itself empty.
  const bool linha = i.Active() && (i.Editing() || !i.IsEmpty());
  const auto total = [&](const char* peso) {
    if (!linha) return QString();
    const Currency qtde = i.FieldByName("qtde").AsCurrency();
    // 3 units of 1.25 give 3.75, shown with four decimals.
    const Currency t = qtde * i.FieldByName(peso).AsCurrency();
    return QString::fromStdString(THelperFloat::ToStringF(t, TFloatFormat::ffNumber, 4));
  };
  edtPesoBrutoTotal->setText(total("pesoBruto"));
  edtPesoLiquidoTotal->setText(total("pesoLiquido"));
}

// Makes read-only the tax edits between the two indexes that the situation code does not allow,
// given the mode and whether the document is the company's own. CalcularImpostos reads these same
// flags, so this must run before it whenever a code changes.
void TfchMovimentacaoNFe::Editabilidade(int codigo, int primeiro, int ultimo) {
  const bool proprio = DM1->zqMovimentacao.FieldByName("docProprio").AsString() == "S";
  for (const TCampoTributo& c : CamposTributo())
    if (c.Indice >= primeiro && c.Indice <= ultimo)
      Tributo(c.Indice)->SetReadOnlyEx(!CSTValido(codigo, c.Indice, ModoMov(), proprio));
}

void TfchMovimentacaoNFe::cbCST_ICMSChange() {
  // An empty box has no code to apply, so the editability and the row stay as they were.
  if (cbCST_ICMS->currentText().isEmpty()) return;
  const int codigo = CodigoInteiro(Codigo(*cbCST_ICMS));
  const bool sn = codigo == 101 || codigo == 201 || codigo == 900;
  // labelForField returns null for a layout that does not hold the edit, so going through all the
  // layouts finds the label wherever the edit was placed.
  for (QFormLayout* lay : findChildren<QFormLayout*>()) {
    if (auto* r = qobject_cast<QLabel*>(lay->labelForField(Tributo(2)))) r->setText(sn ? "% ICMS SN" : "% ICMS");
    if (auto* r = qobject_cast<QLabel*>(lay->labelForField(Tributo(3)))) r->setText(sn ? "Valor ICMS SN" : "Valor ICMS");
  }
  // The ICMS code governs the fund's fields as well, hence the range up to 17.
  Editabilidade(codigo, 0, 17);
  // Writes the code without the origin digit. ValidarItem puts the origin back in front before
  // saving, so a save must not bypass it.
  if (Itens().Editing()) Itens().FieldByName("cstICMS") = Variant(Codigo(*cbCST_ICMS));
}

void TfchMovimentacaoNFe::cbCST_IPIChange() {
  if (cbCST_IPI->currentText().isEmpty()) return;
  // Indexes 18 to 20 are the IPI base, percentage and value.
  Editabilidade(CodigoInteiro(Codigo(*cbCST_IPI)), 18, 20);
  if (Itens().Editing()) Itens().FieldByName("cstIPI") = Variant(Codigo(*cbCST_IPI));
}

void TfchMovimentacaoNFe::cbCST_PISChange() {
  if (cbCST_PIS->currentText().isEmpty()) return;
  Editabilidade(CodigoInteiro(Codigo(*cbCST_PIS)), 21, 23);
  if (Itens().Editing()) Itens().FieldByName("cstPIS") = Variant(Codigo(*cbCST_PIS));
}

void TfchMovimentacaoNFe::cbCST_COFINSChange() {
  if (cbCST_COFINS->currentText().isEmpty()) return;
  // COFINS starts at 25; index 24 lies between the PIS and COFINS ranges and is covered by neither
  // handler.
  Editabilidade(CodigoInteiro(Codigo(*cbCST_COFINS)), 25, 27);
  if (Itens().Editing()) Itens().FieldByName("cstCOFINS") = Variant(Codigo(*cbCST_COFINS));
}

bool TfchMovimentacaoNFe::QuantidadeAceita() {
  db::TQueryDataSet& i = Itens();
  // A row that is not being edited, or that has no product yet, is let through, so the user can
  // leave the quantity before choosing a product.
  if (!i.Editing() || i.FieldByName("idProduto").AsLargeInt() <= 0 || i.FieldByName("qtde").AsCurrency() > Currency())
    return true;
  // The calculator's refusal, said once by the quantity itself; the focus goes back with the text selected.
  Mensagem("A quantidade deve ser maior que zero.", windowTitle().toStdString(), MB_ICONERROR);
  // Once the focus change under way has ended.
  QMetaObject::invokeMethod(
      this,
      [this] {
        THelperControl::SetFocusSafe(dbEdtQtde);
        dbEdtQtde->selectAll();
      },
      Qt::QueuedConnection);
  return false;
}

// Returns true when there is nothing to calculate and false when the quantity is refused or the
// calculation fails. BtnOkClick does not save after a false.
bool TfchMovimentacaoNFe::CalcularImpostos() {
  db::TQueryDataSet& i = Itens();
  if (!i.Editing()) return true;
  // A quantity not above zero is refused by its own field (QuantidadeAceita): the other fields' exits, which
  // run while that message takes and gives back the focus, calculate nothing and say nothing.
  if (i.FieldByName("idProduto").AsLargeInt() > 0 && i.FieldByName("qtde").AsCurrency() <= Currency()) return false;
  // The namespace is needed to reach the free function, as the bare name would call this method
  // again. The callback tells it which edits the situation codes made read-only.
  return movimentacao_nfe::CalcularImpostos(
      i, ModoMov(), DM1->zqMovimentacao.FieldByName("modFrete").AsInteger(), LerImpostosManuais(i.Connection()),
      [this](int indice) { return Tributo(indice)->ReadOnlyEx(); }, windowTitle().toStdString());
}

void TfchMovimentacaoNFe::cbCFOPChange() {
  db::TQueryDataSet& i = Itens();
  if (cbCFOP->currentText().isEmpty()) return;
  // The import tab follows the CFOP even when the row cannot be edited; the tax rules below need a
  // row in edit with a product.
  ConfigurarImportacao(Codigo(*cbCFOP));
  if (i.FieldByName("idProduto").AsLargeInt() <= 0 || !i.Editing()) return;
  TImpostosBlo regras(i.Connection());
  TReturnCustom<TImpostosDto*> lido = regras.SelectByCfop(Codigo(*cbCFOP));
  // The returned object is now owned here and is freed on every return below.
  const std::unique_ptr<TImpostosDto> regra = lido.Take();
  if (lido.HasError || !regra) {
    // One kind of refusal is passed over in silence and is recognised by its wording, so rewording
    // that message in SelectByCfop would make it appear to the user.
    if (lido.Mensage.find("diverge de um") == std::string::npos)
      Mensagem(lido.Mensage, windowTitle().toStdString(), MB_ICONINFORMATION);
    return;
  }
  // A rule without an id or an origin is not applied, and the item keeps the taxes it has.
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
  // The row is written first and the boxes follow it. SelecionarCSTs reads the new codes back from
  // the row and sets the editability, which the calculation after it needs.
  Selecionar(*cbOrigem, i.FieldByName("orig").AsString(), 0);
  SelecionarCSTs();
  CalcularImpostos();
}

// Replaces the sheet's product. A kit going out becomes several saved items and closes the sheet;
// anything else fills the current row and leaves the sheet open for the user to complete.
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
  // No product or an ID of 0 means nothing was chosen, and the row stays untouched.
  if (!produto || produto->ID == 0) return;
  produto->Quantidade = Currency(1);
  std::unique_ptr<TListaProdutosDto> lista = estoque.GetKit(*produto, entrada ? mmEntrada : mmSaida);
  if (!lista || lista->Count() == 0) return;
  const bool kitSaida = !entrada && produto->Manufatura == "K";
  if (kitSaida) {
    // Every component's stock first, so that a kit goes in whole or not at all.
    for (const TProdutoDto* componente : *lista) {
      // The item number is 0 because the component has no row yet; BtnOkClick passes the number of
      // its own item instead.
      const TReturnBoolean r = VerificarEstoque(conn, {idMov, 0, componente->ID, componente->Quantidade, ModoMov()});
      if (!r.Value) {
        Mensagem(r.Mensage, windowTitle().toStdString(), MB_ICONERROR);
        return;
      }
    }
    // The row opened for the kit itself is dropped, since each component gets a row of its own
    // below.
    i.Cancel();
    const bool proprio = m.FieldByName("docProprio").AsString() == "S";
    for (const TProdutoDto* componente : *lista) {
      i.Append();
      // The number is asked for inside the loop, after the previous component was saved, so that
      // it can follow on from it.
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
            // The boxes and edits do not show these components, so the read-only answer is worked
            // out from the component's own codes: index 10 asks the ICMS code, 19 the IPI, 22 the
            // PIS and 26 the COFINS.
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
  // From here on the product is reached through Produto; the local pointer is empty after the
  // move.
  Produto = std::move(produto);
  // There is no Append here: the elements fill the row the sheet is already on.
  for (const TProdutoDto* elemento : *lista)
    PreencherItemDoProduto(i, *elemento, *Produto, idMov, SequenciaItem, entrada, NaturezaTransferencia, origem);
  Selecionar(*cbOrigem, i.FieldByName("orig").AsString(), 0);
  SelecionarCSTs();
  TabsDoTipo();
  ConfigurarCombustivel();
  CalcularImpostos();
  // Comes last so that a tax rule found for the CFOP replaces the product's own codes and rates;
  // it then calculates again.
  cbCFOPChange();
  edtQtdeTotal->setText(QString::number(i.FieldByName("qtde").AsCurrency().ToDouble()));
  // Type 7 is the product with a grade. Other types clear what an earlier choice may have left.
  // Taking the first element is valid because an empty list returned above.
  if ((*lista->begin())->TipoProd == 7) CarregarGrade();
  else EsvaziarGrade();
  THelperControl::SetFocusSafe(dbEdtQtde);
}

void TfchMovimentacaoNFe::dbEdtQtdeExit() {
  db::TQueryDataSet& i = Itens();
  if (!i.Editing()) return;
  // In a sale under mode 2 the unit price follows the quantity's price range, except for
  // transfers. It is set before the calculation so that the amounts use the new price; without a
  // matching range the current price stays.
  if (TipoListaMovimentacao == "S" && !NaturezaTransferencia && Produto &&
      GetConfig("InfoGeral", "ModoVenda", Variant(int32_t{0}), i.Connection()).AsInteger() == 2)
    if (const TPrecoDto* faixa = Produto->GetValorVenda(i.FieldByName("qtde").AsCurrency()))
      i.FieldByName("valUn") = Variant(faixa->Valor());
  edtQtdeTotal->setText(QString::number(i.FieldByName("qtde").AsCurrency().ToDouble()));
  if (!listaItensGrade.IsEmpty()) MostrarDistribuida();
  CalcularImpostos();
}

void TfchMovimentacaoNFe::DBEdit5Exit() {
  db::TQueryDataSet& i = Itens();
  if (!i.Editing()) return;
  // Under sale mode 2 the price comes from the range, so a typed subtotal does not change the unit
  // value.
  if (TipoListaMovimentacao == "S" &&
      GetConfig("InfoGeral", "ModoVenda", Variant(int32_t{0}), i.Connection()).AsInteger() == 2)
    return;
  const Currency qtde = i.FieldByName("qtde").AsCurrency();
  // Without a quantity there is no unit value to derive.
  if (qtde == Currency()) return;
  // The typed subtotal is turned back into a price: 100 over a quantity of 4 gives 25.
  i.FieldByName("valUn") = Variant(i.FieldByName("subTotal").AsCurrency() / qtde);
  CalcularImpostos();
}

void TfchMovimentacaoNFe::DBEdit6Exit() {
  db::TQueryDataSet& i = Itens();
  if (!i.Editing()) return;
  // A discount equal to the subtotal is accepted. A larger one sends the focus back without
  // recalculating.
  if (i.FieldByName("valDesconto").AsCurrency() > i.FieldByName("subTotal").AsCurrency()) {
    Mensagem("O desconto NÃO pode ser maior que o subtoal.", windowTitle().toStdString(), MB_ICONINFORMATION);
    THelperControl::SetFocusSafe(DBEdit6);
    return;
  }
  CalcularImpostos();
}

// Writes the codes to the row and to the boxes, because ValidarItem takes the boxes as the source.
// A default that is missing from its list leaves the box empty, and ValidarItem then asks for it.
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
  // The boxes are copied to the row before any check, so the checks see what would be saved.
  // Without a chosen location the column becomes null rather than an empty text.
  i.FieldByName("idEstoque") = Codigo(*cbEstoquePadraoEntrada).empty() ? Variant() : Variant(Codigo(*cbEstoquePadraoEntrada));
  i.FieldByName("codCfop") = Variant(Codigo(*cbCFOP));
  i.FieldByName("orig") = Variant(Codigo(*cbOrigem));
  // Under the normal regime origin "0" and code "60" are stored as "060". An empty code is not
  // joined, because the origin alone would pass the check for a missing CST further down.
  i.FieldByName("cstICMS") = Variant(RegimeNormal() && !Codigo(*cbCST_ICMS).empty() ? Codigo(*cbOrigem) + Codigo(*cbCST_ICMS)
                                                                                   : Codigo(*cbCST_ICMS));
  i.FieldByName("cstIPI") = Variant(Codigo(*cbCST_IPI));
  i.FieldByName("cstPIS") = Variant(Codigo(*cbCST_PIS));
  i.FieldByName("cstCOFINS") = Variant(Codigo(*cbCST_COFINS));
  // The vehicle's codes; "N" (no information) has no number to keep.
  for (auto [cb, campo] : {std::pair{cbTipoOperacao, "veic_tpOperacao"}, {cbTipoVeiculo, "veic_tpVeiculo"},
                           {cbEspecieVeiculo, "veic_especieVeiculo"}, {cbCombustivel, "veic_tpCombustivel"},
                           {cbTipoPintura, "veic_tpPintura"}, {cbCodCorDENATRAN, "veic_corDENETRAN"}}) {
    const std::string codigo = Codigo(*cb);
    const bool numerico = std::string_view(campo) != "veic_tpPintura";
    // "N" does not parse and gives -1, so null is stored. The paint letters skip this test and are
    // stored as they are.
    i.FieldByName(campo) = codigo.empty() || (numerico && TextoParaFloatPadrao(codigo, -1) < 0) ? Variant()
                                                                                                  : Variant(codigo);
  }
  const std::string tipo = i.FieldByName("tipo").AsString();
  if (tipo == "C" && !Codigo(*cbTanque).empty()) i.FieldByName("idTanque") = Variant(Codigo(*cbTanque));
  // The field's tab comes to the front, so that the focus can reach it.
  auto falha = [&](const char* texto, QWidget* foco, int icone = MB_ICONINFORMATION) {
    Mensagem(texto, titulo, icone);
    for (int t = 0; foco && t < pgcItem->count(); ++t)
      if (pgcItem->widget(t)->isAncestorOf(foco)) pgcItem->setCurrentIndex(t);
    THelperControl::SetFocusSafe(foco);
    return false;
  };
  // The checks stop at the first failure, so the user sees one message at a time with the focus on
  // its field.
  if (i.FieldByName("idProduto").AsString().empty()) return falha("Selecione um produto.", dbeNome);
  if (i.FieldByName("qtde").AsCurrency() <= Currency()) return falha("Informe a quantidade.", dbEdtQtde);
  if (i.FieldByName("valUn").AsCurrency() <= Currency()) return falha("Informe o valor.", dbEdtValorUn);
  if (i.FieldByName("codCfop").AsString().empty()) return falha("Selecione um CFOP.", cbCFOP);
  if (i.FieldByName("cstICMS").AsString().empty()) return falha("Selecione o CST do ICMS.", cbCST_ICMS);
  if (i.FieldByName("cstIPI").AsString().empty()) return falha("Selecione o CST do IPI.", cbCST_IPI);
  if (i.FieldByName("cstPIS").AsString().empty()) return falha("Selecione o CST do PIS.", cbCST_PIS);
  if (i.FieldByName("cstCOFINS").AsString().empty()) return falha("Selecione o CST do COFINS.", cbCST_COFINS);
  // An editable base of zero is allowed after a confirmation, as it can be intended; a read-only
  // one is not asked about.
  if (!Tributo(1)->ReadOnlyEx() && i.FieldByName("bcICMS").AsCurrency() == Currency() &&
      Mensagem("Você tem certeza que a base de Cálculo deve ser zerada.", titulo, MB_ICONQUESTION + MB_YESNO) != IDYES)
    return false;
  // isVisibleTo tells whether the box would show if its tab did, so the test also holds while
  // another tab is in front.
  if (tipo == "C" && cbTanque->isVisibleTo(tabCombustiveis) && i.FieldByName("idTanque").AsString().empty())
    return falha("Selecione o Tanque.", cbTanque);
  if (tipo == "G" && i.FieldByName("comb_cProdANP").AsString() == "210203001") {
    if (i.FieldByName("pesoLiquido").AsCurrency() == Currency())
      return falha("Informe o peso liquido unitário no cadastro de produtos", nullptr, MB_ICONERROR);
    // The three percentages must add up to exactly 100: 60 + 30 + 10 passes and 60 + 30 + 9.99
    // does not.
    if (i.FieldByName("comb_pGLP").AsCurrency() + i.FieldByName("comb_pGNn").AsCurrency() +
            i.FieldByName("comb_pGNi").AsCurrency() != Currency(100))
      return falha("A soma dos campos %GLP + %GNn + %GNi deve ser igual a 100", dbePGLP, MB_ICONERROR);
  }
  // The lot data is required only when the tab is on offer, so products without a lot are saved
  // without it.
  if (TabVisivel(tabLote)) {
    if (i.FieldByName("med_nLote").AsString().empty())
      return falha("Informe o número do lote do produto", dbeNumeroLote);
    if (i.FieldByName("med_qLote").AsCurrency() <= Currency())
      return falha("Informe a quantidade de itens do lote do produto", dbeQtdeLote);
    if (i.FieldByName("med_dFab").IsNull())
      return falha("Informe a data de fabricação do lote do produto", dbeDataFabricacao);
    if (i.FieldByName("med_dVal").IsNull())
      return falha("Informe a data de vencimento do lote do produto", dbeDataValidade);
    // Only the whole part of each value is compared, so a product made and expiring on the same
    // day is accepted.
    if (static_cast<int64_t>(i.FieldByName("med_dFab").AsDateTime()) >
        static_cast<int64_t>(i.FieldByName("med_dVal").AsDateTime()))
      return falha("A data de fabricação não pode ser superior a data de validade.", dbeDataFabricacao);
  }
  // The quantity is cut to its whole part, the same comparison that MostrarDistribuida uses for
  // its colour.
  if (lgGrade->isVisibleTo(this) &&
      QtdeDistribuida(listaItensGrade) != static_cast<int64_t>(i.FieldByName("qtde").AsCurrency().ToDouble()))
    return falha("A quantidade distribuida na grade difere da quantidade total do item.", vgGrade);
  // Looks at the text and not at the column, so an editable tax field left blank is reported while
  // a typed zero is accepted.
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
  // The standard taxes are offered before the validation, which would otherwise stop on the codes
  // they fill in. Declining the offer leaves the missing codes to be asked for one by one.
  if (SemImpostos(i, TipoListaMovimentacao) &&
      Mensagem(PerguntaImpostosPadrao(), titulo, MB_ICONQUESTION + MB_YESNO) == IDYES)
    if (const auto padrao = ImpostosPadrao(DadosEmpresa.CRT, TipoListaMovimentacao == "S")) AplicarPadroes(*padrao);
  if (!ValidarItem()) return;
  // The item's own number goes along, which identifies the row being saved in the stock check.
  const TReturnBoolean estoque =
      VerificarEstoque(conn, {m.FieldByName("idMovimentacao").AsLargeInt(), i.FieldByName("idItem").AsInteger(),
                              i.FieldByName("idProduto").AsLargeInt(), i.FieldByName("qtde").AsCurrency(), ModoMov()});
  if (!estoque.Value) {
    Mensagem(estoque.Mensage, titulo, MB_ICONERROR);
    THelperControl::SetFocusSafe(dbEdtQtde);
    return;
  }
  if (i.State() == db::TDataSetState::dsInsert) i.FieldByName("cancelado") = Variant("N");
  // Recalculated once more after the last changes to the row, so that the saved amounts match its
  // final codes and values.
  if (!CalcularImpostos()) return;
  // The number is fetched right before saving rather than taken from SequenciaItem.
  if (State == db::TDataSetState::dsInsert)
    i.FieldByName("idItem") = Variant(ProximoNumeroItem(conn, m.FieldByName("idMovimentacao").AsLargeInt()));
  // Read before the save because it is needed again afterwards for the gas text.
  const std::string tipo = i.FieldByName("tipo").AsString();
  if (!form_support::Disponivel(BtnOk, *this) || !sttSalvar(i)) return;
  if (AutoCommit) conn.Commit();
  // Comes after the item's save, since the variants are stored under the item's id.
  const TReturnBoolean grade = GravarGrade();
  if (!grade.Value) {
    Mensagem(grade.Mensage, titulo, MB_ICONERROR);
    return;
  }
  // The variants go with the item they belong to, not with the document's later save.
  if (AutoCommit && !listaItensGrade.IsEmpty()) conn.Commit();
  // A gas note declares its dangerous goods once, whatever comes next.
  if (tipo == "G" && !ContemTextoGLP(m.FieldByName("infCpl").AsString())) {
    // The movement has to be in edit before its field can be written. An edit already under way is
    // continued and is not posted here.
    if (!m.Editing()) m.Edit();
    m.FieldByName("infCpl") = Variant(ComTextoGLP(m.FieldByName("infCpl").AsString()));
    ContemGLP = true;
  }
  if (State == db::TDataSetState::dsInsert && ContinuarFicha &&
      Mensagem("Deseja inserir outro registro?", titulo, MB_ICONQUESTION + MB_YESNO) == IDYES) {
    // The save may leave the dataset closed, and Append needs it open.
    if (!i.Active()) i.Open();
    i.Append();
    ++SequenciaItem;
    // The new row never carries the saved item's variants.
    EsvaziarGrade();
    // Goes on as FormShow does for a new item, with the product search on the fresh row.
    EscolherProduto(TOrigemEscolha::Busca);
    return;
  }
  State = db::TDataSetState::dsBrowse;
  Fechar(*this);
}
