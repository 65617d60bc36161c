/*
 * Runs the window of one movement, entry or exit: header, party, carrier, items and side tabs,
 * over rows held in DM1. The constructor builds and binds the widgets; FormCreate then fills the
 * combos from the row, sets the defaults of a new one and connects the combos' change handlers
 * near its end, so that loading does not set them off. The combos' codes go with the row to
 * movimentacao_nfe, which applies the rules. Items, references and instalments need the movement's
 * id, so the header is validated and, when pending, saved before they are added. BtnOkClick
 * validates, checks the items, updates prices, saves, commits and closes.
 */
#include "movements/forms/fmd_movimentacao_nfe.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/control_helpers.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "base/forms/spin_edit_ex.h"
#include "base/text_routines.h"
#include "base/validation.h"
#include "database/data_module.h"
#include "database/forms/campos_lista.h"
#include "database/forms/fch_base.h"
#include "database/forms/form_support.h"
#include "database/forms/lst_auxiliar.h"
#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "entities/contas_origem.h"
#include "entities/instante_saida.h"
#include "entities/valida_chave_nfe.h"
#include "movements/forms/fch_movimentacao_nfe.h"
#include "movements/forms/combos_movimentacao.h"
#include "movements/forms/frm_manutencao_preco.h"
#include "platform/access/rights.h"
#include "movements/forms/fch_nf_referenciada.h"
#include "movements/movimentacao_nfe.h"
#include "movements/natureza_movimentacao.h"
#include "movements/parcelas_movimentacao.h"
#include "movements/salvar_movimentacao.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"
#include "platform/ui/data_grid.h"

using namespace form_support;
using namespace movimentacao_forms;

// Setting this before the window is created replaces the item form; while its Create is empty,
// TfchMovimentacaoNFe is used.
TFormClass TfmdMovimentacaoNFe::FichaItem;

namespace {

// Whole numbers 0 and up, as typed into a name field for a direct pick.
bool NumeroInteiro(const std::string& texto) {
  const std::string t = Trim(texto);
  // Nine digits at most keep the value within 32 bits: 999999999 passes, 1000000000 does not. A
  // CPF of 11 digits or a CNPJ of 14 is therefore not taken for an id.
  if (t.empty() || t.size() > 9) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

// The AIDF species as the movement's document kind; empty leaves the kind as it is.
std::string TipoDaEspecie(const std::string& especie) {
  // The comparison ignores case, but the results keep the mixed case that
  // HabilitarSituacaoDocProprio and dbeChaveNFeExit compare tpNota with.
  const std::string e = UpperCase(especie);
  if (e == "NFE") return "NFe";
  if (e == "NFCE") return "NFCe";
  if (e == "NFVC") return "NVC";
  if (e == "NF1") return "NF1";
  if (e == "CFE") return "CFe";
  return "";
}

// Shows or hides a field of a group with its label, in whichever column it sits.
void Mostrar(QWidget* grupo, QWidget* campo, bool visivel) {
  campo->setVisible(visivel);
  // labelForField gives null in a layout that does not hold the field, so both columns made by
  // Colunas can be asked in turn.
  for (QFormLayout* lay : grupo->findChildren<QFormLayout*>())
    if (QWidget* rotulo = lay->labelForField(campo)) rotulo->setVisible(visivel);
}

// Draws the items whose `cancelado` begins with "S" struck out.
class TDelegateLinhaCancelada : public QStyledItemDelegate {
 public:
  TDelegateLinhaCancelada(db::TQueryDataSet* itens, ui::TDataGrid* grid)
      : QStyledItemDelegate(grid), fItens(itens), fGrid(grid) {}
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!fItens->Active()) return;
    const int campo = fItens->FieldIndex("cancelado");
    // Record numbers start at 1. A grid row without a record behind it is left plain, and RowValue
    // reads by number, so painting does not have to move the current record.
    const int recNo = fGrid->RecNoAt(index.row());
    if (campo < 0 || recNo < 1 || recNo > fItens->RecordCount()) return;
    if (UpperCase(fItens->RowValue(recNo, campo).AsString()).starts_with("S")) option->font.setStrikeOut(true);
  }

 private:
  db::TQueryDataSet* fItens;
  ui::TDataGrid* fGrid;
};

// Runs a handler once the edit has handled its own leaving (which writes the typed text into the field).
class TSaidaCampo : public QObject {
 public:
  // The edit becomes the parent and owner of the filter, which is why the callers can drop the
  // pointer they get from new.
  TSaidaCampo(QWidget* campo, std::function<void()> acao) : QObject(campo), fAcao(std::move(acao)) {
    campo->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    // A filter runs before the widget's own handler. The zero timer queues the action until that
    // handler has written the text, and with this object as its context the call is dropped if the
    // edit is destroyed first.
    if (e->type() == QEvent::FocusOut)
      QTimer::singleShot(0, this, [this] { Protegido(fAcao); });
    return false;
  }

 private:
  std::function<void()> fAcao;
};

// Entering and leaving a combo, not counting its own list opening and closing.
class TFocoCombo : public QObject {
 public:
  TFocoCombo(QWidget* combo, std::function<void()> entrada, std::function<void()> saida)
      : QObject(combo), fEntrada(std::move(entrada)), fSaida(std::move(saida)) {
    combo->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::FocusIn && e->type() != QEvent::FocusOut) return false;
    if (static_cast<QFocusEvent*>(e)->reason() == Qt::PopupFocusReason) return false;
    // Entry runs at once, so the index it notes is the one before any change; the exit is queued
    // until the combo has handled its own loss of focus.
    if (e->type() == QEvent::FocusIn) fEntrada();
    else QTimer::singleShot(0, this, [this] { Protegido(fSaida); });
    return false;
  }

 private:
  std::function<void()> fEntrada, fSaida;
};

// One data-aware editor of the movement row.
template <class Editor>
Editor* NovoEditor(QWidget* pai, const char* nome, const char* campo, bool somenteLeitura = false) {
  auto* e = new Editor(pai);
  e->setObjectName(nome);
  e->SetDataBinding(&DM1->zqMovimentacao, campo);
  // The requires test lets the same template build editors that have no SetReadOnlyEx; for those
  // the flag has no effect.
  if constexpr (requires { e->SetReadOnlyEx(true); })
    if (somenteLeitura) e->SetReadOnlyEx(true);
  return e;
}

// The same, labelled in its form layout.
template <class Editor>
Editor* NovoCampo(QWidget* pai, QFormLayout* lay, const char* rotulo, const char* nome, const char* campo,
                  bool somenteLeitura = false) {
  Editor* e = NovoEditor<Editor>(pai, nome, campo, somenteLeitura);
  lay->addRow(rotulo, e);
  return e;
}

// A group's header button that collapses its items, over the group's two columns of fields.
std::pair<QFormLayout*, QFormLayout*> Colunas(QGroupBox* grupo, QToolButton*& botao, const char* nome) {
  auto* vertical = new QVBoxLayout(grupo);
  botao = new QToolButton(grupo);
  botao->setObjectName(nome);
  botao->setCheckable(true);
  botao->setArrowType(Qt::DownArrow);
  auto* colunas = new QHBoxLayout();
  colunas->addWidget(botao, 0, Qt::AlignTop);
  auto* a = new QFormLayout();
  auto* b = new QFormLayout();
  colunas->addLayout(a, 1);
  colunas->addLayout(b, 1);
  vertical->addLayout(colunas);
  // The stretch takes the spare height, so the fields stay at the top when the group beside this
  // one is taller.
  vertical->addStretch(1);
  return {a, b};
}

// The item columns of the grid and of its search, with their captions.
const std::vector<std::pair<const char*, const char*>> kColunasItens = {
    {"idItem", "Item"},         {"idProduto", "ID Produto"},   {"nome", "Nome"},
    {"ncm", "NCM"},             {"codCfop", "CFOP"},           {"qtde", "Qtde."},
    {"valUn", "Val. Un"},       {"valDesconto", "V. Desconto"}, {"subTotal", "SubTotal"},
    {"valFrete", "V. Frete"},   {"valSeguro", "V. Seguro"},    {"valOutrasDespesas", "V. Outros"},
    {"cstICMS", "CST ICMS"},    {"cstPIS", "CST PIS"},         {"cstCOFINS", "CST COFINS"},
    {"pIPI", "P. IPI"},         {"cancelado", "Cancelado"}};

// Captions of the instalment grid; AbrirContas applies them after each opening of zqContas.
const std::vector<std::pair<const char*, const char*>> kColunasContas = {
    {"idConta", "Conta"},          {"dtLancamento", "Lançamento"}, {"dtVencimento", "Vencimento"},
    {"parcela", "Parcela"},        {"qtdeParcelas", "Qtde. Parcelas"}, {"valor", "Valor"},
    {"dtBaixa", "Dt. Baixa"},      {"valBaixa", "Val. Baixa"},     {"historico", "Histórico"}};

// The page inside a scrolling tab.
QWidget* Conteudo(QWidget* aba) { return aba->findChild<QScrollArea*>()->widget(); }

}  // namespace

TfmdMovimentacaoNFe::TfmdMovimentacaoNFe() {
  TDM1& dm = *DM1;
  DBENumReg->SetDataBinding(&dm.zqMovimentacao, "idMovimentacao");
  DBGridEx->SetDataSet(&dm.zqItens);
  Ficha = FichaItem.Create ? FichaItem : FormClass<TfchMovimentacaoNFe>();
  OnLocalizarClick = [this] { BtnLocalizarClick(); };
  // Cancelled items are drawn struck out, over the base's alternating rows.
  DBGridEx->SetRowStyle([](int recNo, QColor&, QColor& fundo) {
    // Counting from 1, the first, third and fifth records get the pale yellow background.
    if (recNo % 2 == 1) fundo = QColor(255, 255, 225);
  });
  DBGridEx->setItemDelegate(new TDelegateLinhaCancelada(&dm.zqItens, DBGridEx));

  // The base's number, fields and items are laid out again: header, party, then items beside the tabs.
  auto* principal = static_cast<QVBoxLayout*>(layout());
  // removeWidget takes a widget out of the layout without destroying it, so the pointers inherited
  // from the base stay valid for MontarCabecalho and MontarDivisor to place again.
  for (QWidget* w : {static_cast<QWidget*>(lblNumReg), static_cast<QWidget*>(DBENumReg), pnlCampos,
                     static_cast<QWidget*>(DBGridEx)})
    principal->removeWidget(w);
  // The order matters: MontarDivisor creates pgcAbas, which NovaAba needs for every tab after it,
  // and LigarEventos connects buttons and edits that exist only once all the other steps have run.
  MontarCabecalho();
  MontarPessoaETransportador();
  MontarDivisor(*principal);
  MontarAbaValores();
  MontarAbaInfAdicionais();
  MontarAbaParcelamento();
  MontarAbaCartaCorrecao();
  MontarAbaNotasReferenciadas();
  MontarAbaImportacao();
  MontarAbaExportacao();
  MontarBotoesPreco();
  LigarEventos();
}

// General, in three columns; the record number heads the first.
void TfmdMovimentacaoNFe::MontarCabecalho() {
  auto* geral = new QHBoxLayout();
  auto* colA = new QFormLayout();
  auto* colB = new QFormLayout();
  auto* colC = new QFormLayout();
  for (QFormLayout* c : {colA, colB, colC}) geral->addLayout(c, 1);
  layCampos->addRow(geral);
  lblNumReg->setParent(pnlCampos);
  DBENumReg->setParent(pnlCampos);
  colA->addRow(lblNumReg, DBENumReg);
  dbeChaveNFe = Campo(pnlCampos, colA, "Chave da NFe", "dbeChaveNFe", "chaveNFe");
  // An NF-e access key has 44 digits.
  dbeChaveNFe->setMaxLength(44);
  cbNatOp = NovoCombo(pnlCampos, "cbNatOp");
  colA->addRow("Natureza da Operação", cbNatOp);
  cbFinalidade = NovoCombo(pnlCampos, "cbFinalidade");
  colA->addRow("Finalidade", cbFinalidade);
  cbDocProprio = NovoCombo(pnlCampos, "cbDocProprio");
  colB->addRow("Dóc. Próprio", cbDocProprio);
  cbSituacao = NovoCombo(pnlCampos, "cbSituacao");
  colB->addRow("Situação", cbSituacao);
  btnAIDF = NovoBotao("btnAIDF", ". . .", "Escolher a AIDF");
  btnAIDF->setParent(pnlCampos);
  auto* aidf = new QHBoxLayout();
  aidf->addWidget(btnAIDF);
  colB->addRow("AIDF", aidf);
  // Not typed: the species comes from the chosen AIDF or from the access key.
  dbeEspecie = Campo(pnlCampos, colB, "Espécie", "dbeEspecie", "especie", true);
  auto* serieAidf = new QHBoxLayout();
  // Series and AIDF start read-only; cbDocProprioChange opens them for a document that is not the
  // company's own.
  dbeSerie = NovoEditor<TDBEditEx>(pnlCampos, "dbeSerie", "serie", true);
  dbeAidf = NovoEditor<TDBEditEx>(pnlCampos, "dbeAidf", "aidf", true);
  serieAidf->addWidget(dbeSerie);
  serieAidf->addWidget(new QLabel("AIDF", pnlCampos));
  serieAidf->addWidget(dbeAidf);
  aidf->addWidget(new QLabel("Série", pnlCampos));
  aidf->addLayout(serieAidf, 1);
  dbeNumNF = Campo(pnlCampos, colB, "Número NF", "dbeNumNF", "numNF");
  dbeDtEmissao = NovoCampo<TDBDateEditEx>(pnlCampos, colC, "Dt. Emissão", "dbeDtEmissao", "dtEmissao");
  auto* dataHora = new QHBoxLayout();
  dbeDtMovimentacao = NovoEditor<TDBDateEditEx>(pnlCampos, "dbeDtMovimentacao", "dtMovimentacao");
  dbeHrMovimentacao = NovoEditor<TDBEditEx>(pnlCampos, "dbeHrMovimentacao", "hrMovimentacao");
  dataHora->addWidget(dbeDtMovimentacao, 1);
  dataHora->addWidget(new QLabel("Hr. Movimen.", pnlCampos));
  dataHora->addWidget(dbeHrMovimentacao, 1);
  colC->addRow("Dt. Movimen.", dataHora);
  // addRow created this label from the text, so it is read back from the last row; FormCreate
  // gives it the caption that fits an entry or an exit.
  lblDtMovimentacao = qobject_cast<QLabel*>(colC->itemAt(colC->rowCount() - 1, QFormLayout::LabelRole)->widget());
  dbeMotivoCancelamento = Campo(pnlCampos, colC, "Motiv. Cancelamento", "dbeMotivoCancelamento", "motivoCancelamento");
  dbeIest = Campo(pnlCampos, colC, "IE Sub. Tributário", "dbeIest", "iest");
  cbFrete = NovoCombo(pnlCampos, "cbFrete");
  colC->addRow("Frete", cbFrete);
}

// Party and carrier side by side, each in two columns under its header button that collapses items.
void TfmdMovimentacaoNFe::MontarPessoaETransportador() {
  auto* partes = new QHBoxLayout();
  layCampos->addRow(partes);
  grpPessoa = new QGroupBox(pnlCampos);
  grpPessoa->setObjectName("grpPessoa");
  auto [pessoaA, pessoaB] = Colunas(grpPessoa, btnRecolherPessoa, "btnRecolherPessoa");
  dbeNome = NovoCampo<TDBButtonEditEx>(grpPessoa, pessoaA, "Nome", "dbeNome", "nomePessoa");
  dbeCpfCnpj = Campo(grpPessoa, pessoaA, "CNPJ / CPF", "dbeCpfCnpj", "cpfCnpj");
  dbeRgIe = Campo(grpPessoa, pessoaA, "RG / IE", "dbeRgIe", "rgIe");
  dbeTelefone = Campo(grpPessoa, pessoaA, "Telefone", "dbeTelefone", "telefone");
  // The string has to match the data set's field name, spelled emial here and in PesquisarPessoa.
  dbeEmail = Campo(grpPessoa, pessoaA, "E-mail", "dbeEmail", "emial");
  dbeEmail->SetCharCase(TEditCharCase::ecNormal);
  dbeSuframa = Campo(grpPessoa, pessoaA, "Suframa", "dbeSuframa", "suframa");
  dbePais = Campo(grpPessoa, pessoaA, "País", "dbePais", "pais", true);
  dbeCEP = Campo(grpPessoa, pessoaB, "CEP", "dbeCEP", "cep");
  dbeCEP->setMaxLength(8);
  dbeLogradouro = Campo(grpPessoa, pessoaB, "Endereço", "dbeLogradouro", "logradouro");
  dbeNumero = Campo(grpPessoa, pessoaB, "Número", "dbeNumero", "numero");
  dbeComplemento = Campo(grpPessoa, pessoaB, "Complemento", "dbeComplemento", "complemento");
  dbeBairro = Campo(grpPessoa, pessoaB, "Bairro", "dbeBairro", "bairro");
  // City and state are not typed. PesquisarPessoa and PesquisarCidade write them together with
  // codcidade, so the three stay in step.
  dbeCidade = Campo(grpPessoa, pessoaB, "Cidade", "dbeCidade", "cidade", true);
  dbeUF = NovoCampo<TDBButtonEditEx>(grpPessoa, pessoaB, "UF", "dbeUF", "uf", true);
  partes->addWidget(grpPessoa, 1);

  grpTransportador = new QGroupBox("Transportador", pnlCampos);
  grpTransportador->setObjectName("grpTransportador");
  auto [transpA, transpB] = Colunas(grpTransportador, btnRecolherTransp, "btnRecolherTransp");
  dbeTransportador =
      NovoCampo<TDBButtonEditEx>(grpTransportador, transpA, "Transportador", "dbeTransportador", "nomeTransportador");
  dbeCpfCnpjTransp = Campo(grpTransportador, transpA, "CNPJ / CPF", "dbeCpfCnpjTransp", "cpfCnpjTransportador");
  dbeRgIeTransp = Campo(grpTransportador, transpA, "RG / IE", "dbeRgIeTransp", "rgIeTransportador");
  dbeEnderecoTransp = Campo(grpTransportador, transpA, "Endereço", "dbeEnderecoTransp", "enderecoTransp");
  dbeCidadeTransp = Campo(grpTransportador, transpA, "Cidade", "dbeCidadeTransp", "cidadeTransp");
  dbeUfTransp = Campo(grpTransportador, transpA, "UF", "dbeUfTransp", "UfTransp");
  dbePlaca = Campo(grpTransportador, transpA, "Placa", "dbePlaca", "placaVeicTransp");
  dbeUfVeiculo = Campo(grpTransportador, transpA, "UF", "dbeUfVeiculo", "ufVeicTrans");
  dbeRNTC = Campo(grpTransportador, transpB, "RNTC", "dbeRNTC", "RNTC");
  dbeQtdeVolumes = Campo(grpTransportador, transpB, "Quantidade", "dbeQtdeVolumes", "qtdeVolumes");
  dbeEspecieVolumes = Campo(grpTransportador, transpB, "Especie", "dbeEspecieVolumes", "especieVolumes");
  dbeMarcaVolumes = Campo(grpTransportador, transpB, "Marca", "dbeMarcaVolumes", "marcaVolumes");
  dbeNumeracaoVolumes = Campo(grpTransportador, transpB, "Numeração", "dbeNumeracaoVolumes", "numeracaoVolumes");
  dbePesoB = Campo(grpTransportador, transpB, "Peso Bruto", "dbePesoB", "pesoB");
  dbePesoB->SetDecimais(3);
  dbePesoL = Campo(grpTransportador, transpB, "Peso Líquido", "dbePesoL", "pesoL");
  dbePesoL->SetDecimais(3);
  partes->addWidget(grpTransportador, 1);
}

// The header over the items, with the tabs beside the items.
void TfmdMovimentacaoNFe::MontarDivisor(QVBoxLayout& principal) {
  // The tabs under the items.
  pgcAbas = new QTabWidget(this);
  pgcAbas->setObjectName("pgcAbas");
  // The header scrolls when the window is short; the items and the tabs share what is left, side by side.
  auto* rolagem = new QScrollArea(this);
  rolagem->setObjectName("sbxCabecalho");
  rolagem->setFrameShape(QFrame::NoFrame);
  rolagem->setWidgetResizable(true);
  // The scroll area takes over pnlCampos as its child, with all header fields already on it.
  rolagem->setWidget(pnlCampos);
  auto* inferior = new QSplitter(Qt::Horizontal, this);
  inferior->addWidget(DBGridEx);
  inferior->addWidget(pgcAbas);
  inferior->setStretchFactor(0, 1);
  inferior->setStretchFactor(1, 1);
  divisor = new QSplitter(Qt::Vertical, this);
  divisor->setObjectName("splDivisor");
  // Neither half can be dragged down to nothing, so the header and the items stay reachable.
  divisor->setChildrenCollapsible(false);
  divisor->addWidget(rolagem);
  divisor->addWidget(inferior);
  // Only the lower half has a stretch factor, so height gained by the window goes to the items and
  // the tabs.
  divisor->setStretchFactor(1, 1);
  principal.insertWidget(0, divisor, 1);
  // A drag of the handle emits splitterMoved, while setSizes does not. resizeEvent can therefore
  // place the divider itself until the user moves it.
  connect(divisor, &QSplitter::splitterMoved, this, [this] { fDivisorMovido = true; });
}

// Each tab's fields scroll rather than take height from the items.
QWidget* TfmdMovimentacaoNFe::NovaAba(const char* nome, const char* titulo, bool rolar) {
  auto* aba = new QWidget(pgcAbas);
  aba->setObjectName(nome);
  pgcAbas->addTab(aba, titulo);
  // Without scrolling the bare tab is returned and the caller gives it a layout. Otherwise
  // Conteudo later finds the page through the scroll area, so it must not be called for a tab made
  // with rolar false.
  if (!rolar) return aba;
  auto* rolagem = new QScrollArea(aba);
  rolagem->setFrameShape(QFrame::NoFrame);
  rolagem->setWidgetResizable(true);
  rolagem->setWidget(new QWidget(rolagem));
  auto* pagina = new QVBoxLayout(aba);
  pagina->setContentsMargins(0, 0, 0, 0);
  pagina->addWidget(rolagem);
  return aba;
}

void TfmdMovimentacaoNFe::MontarAbaValores() {
  tabValores = NovaAba("tabValores", "Valores");
  QWidget* somas = Conteudo(tabValores);
  auto* colunasValores = new QHBoxLayout(somas);
  QFormLayout* valores[3];
  for (QFormLayout*& c : valores) colunasValores->addLayout(c = new QFormLayout(), 1);
  // n / 6 fills the columns six fields at a time: the 17 values fall as 6, 6 and 5, and the radio
  // pair goes under the third column. An 18th value still fits there, a 19th would need a fourth
  // column.
  int n = 0;
  const std::pair<const char*, const char*> kValores[] = {
      {"Base ICMS", "bcICMS"},        {"Valor ICMS", "valICMS"},          {"Base ICMS ST", "bcICMSST"},
      {"Valor ICMS ST", "valICMSST"}, {"Valor PIS", "valPIS"},            {"Valor Cofins", "valCOFINS"},
      {"Valor Produtos", "totalBruto"}, {"Outr. Desp.", "valOutrasDespesas"}, {"Desconto", "valDesconto"},
      {"Valor Frete", "valFrete"},    {"Valor Seguro", "valSeguro"},      {"Total da Nota", "totalLiquido"},
      {"Valor II", "valII"},          {"Valor IPI", "valIPI"},            {"Valor FCP", "valFCP"},
      {"Valor FCP ST", "valFCPST"},   {"V. FCP Ret ST", "valFCPSTRet"}};
  // The sums are read-only, as they follow from the items. Each object name is dbe plus the
  // column, such as dbetotalLiquido.
  for (const auto& [rotulo, campo] : kValores)
    Campo(somas, valores[n++ / 6], rotulo, (std::string("dbe") + campo).c_str(), campo, true);
  auto* soma = new QHBoxLayout();
  // Both radios have the same parent, which makes Qt treat them as an exclusive pair: checking one
  // unchecks the other.
  rbSomaICMSSTSim = new QRadioButton("SIM", somas);
  rbSomaICMSSTSim->setObjectName("rbSomaICMSSTSim");
  rbSomaICMSSTNao = new QRadioButton("NÃO", somas);
  rbSomaICMSSTNao->setObjectName("rbSomaICMSSTNao");
  soma->addWidget(rbSomaICMSSTSim);
  soma->addWidget(rbSomaICMSSTNao);
  valores[2]->addRow("Somar ICMS ST ao Total", soma);
}

void TfmdMovimentacaoNFe::MontarAbaInfAdicionais() {
  tabInfAdicionais = NovaAba("tabInfAdicionais", "Informações Adicionais");
  auto* inf = new QFormLayout(Conteudo(tabInfAdicionais));
  for (const auto& [rotulo, campo] : {std::pair{"p/ o Fisco", "infAdFisco"}, std::pair{"p/ o Contribuinte", "infCpl"}}) {
    auto* memo = new TDBMemoEx(tabInfAdicionais);
    memo->setObjectName(QString("dbm") + campo);
    memo->SetDataBinding(&DM1->zqMovimentacao, campo);
    inf->addRow(rotulo, memo);
  }
}

void TfmdMovimentacaoNFe::MontarAbaParcelamento() {
  // No scrolling page here: the grid scrolls by itself and takes the height left under the
  // choices.
  tabParcelamento = NovaAba("tabParcelamento", "Parcelamento", false);
  auto* pagina = new QVBoxLayout(tabParcelamento);
  auto* escolhas = new QHBoxLayout();
  auto rotulo = [this, escolhas](const char* texto, QWidget* campo) {
    escolhas->addWidget(new QLabel(texto, tabParcelamento));
    escolhas->addWidget(campo);
  };
  edtQtdeParcelas = new TSpinEditEx(tabParcelamento);
  edtQtdeParcelas->setObjectName("edtQtdeParcelas");
  edtQtdeParcelas->setRange(0, 999);
  rotulo("Qtde. Par.", edtQtdeParcelas);
  cbEntrada = new QComboBox(tabParcelamento);
  cbEntrada->setObjectName("cbEntrada");
  cbEntrada->addItems({"SIM", "NÃO"});
  // Index 1 is NÃO, so the plan starts without a down payment; btnGerarPercelasClick takes index 0
  // as SIM.
  cbEntrada->setCurrentIndex(1);
  rotulo("Entrada", cbEntrada);
  cbFormaPagamento = NovoCombo(tabParcelamento, "cbFormaPagamento");
  cbFormaPagamento->SetAutoDrop(false);
  rotulo("Forma de Pagamento", cbFormaPagamento);
  edtIntervalo = new TSpinEditEx(tabParcelamento);
  edtIntervalo->setObjectName("edtIntervalo");
  edtIntervalo->setRange(0, 999);
  edtIntervalo->setValue(30);
  rotulo("Intervalo (Dias)", edtIntervalo);
  btnGerarPercelas = NovoBotao("btnGerarPercelas", "Gerar Parcelas", "Gera a entrada e/ou parcelas da NFe");
  btnGerarPercelas->setParent(tabParcelamento);
  escolhas->addWidget(btnGerarPercelas);
  cbContasCaixa = new QComboBox(tabParcelamento);
  cbContasCaixa->setObjectName("cbContasCaixa");
  cbContasCaixaTaxa = new QComboBox(tabParcelamento);
  cbContasCaixaTaxa->setObjectName("cbContasCaixaTaxa");
  for (QComboBox* cb : {cbContasCaixa, cbContasCaixaTaxa}) cb->setVisible(false);
  escolhas->addStretch(1);
  pagina->addLayout(escolhas);
  grdContas = new ui::TDataGrid(tabParcelamento);
  grdContas->setObjectName("grdContas");
  // Cells are edited in place, so a row can still be in edit when something else happens;
  // btnGerarPercelasClick and FormClose post it before they go on.
  grdContas->SetEditable(true);
  pagina->addWidget(grdContas, 1);
  // This set belongs to the window and not to DM1: AbrirContas fills it for the current movement
  // and FormClose closes it.
  zqContas = std::make_unique<db::TQueryDataSet>(DM1->FDConnection, "zqContas");
}

void TfmdMovimentacaoNFe::MontarAbaCartaCorrecao() {
  tabCartaCorrecao = NovaAba("tabCartaCorrecao", "Carta Correção");
  auto* cce = new QFormLayout(Conteudo(tabCartaCorrecao));
  Campo(tabCartaCorrecao, cce, "Sequencial", "dbeNumCCe", "numCCe", true);
  Campo(tabCartaCorrecao, cce, "Texto", "dbeTextoCCe", "textoCCe", true);
}

void TfmdMovimentacaoNFe::MontarAbaNotasReferenciadas() {
  tabNotasReferenciadas = NovaAba("tabNotasReferenciadas", "Notas Fiscais e Cupons Referenciados");
  auto* refs = new QVBoxLayout(Conteudo(tabNotasReferenciadas));
  auto* botoesRef = new QHBoxLayout();
  btnNFRefAdd = NovoBotao("btnNFRefAdd", "+", "Adicionar Referência");
  btnNFRefEdit = NovoBotao("btnNFRefEdit", "...", "Editar Referência");
  btnNFRefDelete = NovoBotao("btnNFRefDelete", "-", "Apagar Referência");
  for (QPushButton* b : {btnNFRefAdd, btnNFRefEdit, btnNFRefDelete}) botoesRef->addWidget(b);
  botoesRef->addStretch(1);
  refs->addLayout(botoesRef);
  grdNotasReferenciadas = new ui::TDataGrid(tabNotasReferenciadas);
  grdNotasReferenciadas->setObjectName("grdNotasReferenciadas");
  refs->addWidget(grdNotasReferenciadas);
}

void TfmdMovimentacaoNFe::MontarAbaImportacao() {
  // AplicarAbasExterior shows this tab or the export one only for a party abroad, and
  // ValidarMovimentacao passes on which of them is visible.
  tabImportacao = NovaAba("tabImportacao", "Declaração de Importação");
  auto* di = new QFormLayout(Conteudo(tabImportacao));
  dbeNDI = Campo(tabImportacao, di, "Número", "dbeNDI", "nDI");
  auto* dDI = new TDBDateEditEx(tabImportacao);
  dDI->setObjectName("dbeDDI");
  dDI->SetDataBinding(&DM1->zqMovimentacao, "dDI");
  di->addRow("Data", dDI);
  Campo(tabImportacao, di, "Local de Desembarque", "dbeXLocDesemb", "xLocDesemb");
  cbUFDesemb = NovoCombo(tabImportacao, "cbUFDesemb");
  di->addRow("UF Desembarque", cbUFDesemb);
  auto* dDesemb = new TDBDateEditEx(tabImportacao);
  dDesemb->setObjectName("dbeDDesemb");
  dDesemb->SetDataBinding(&DM1->zqMovimentacao, "dDesemb");
  di->addRow("Dt. Desembarque", dDesemb);
  cbViaTransp = NovoCombo(tabImportacao, "cbViaTransp");
  di->addRow("Via de Transporte", cbViaTransp);
  Campo(tabImportacao, di, "Valor AFRMM", "dbeVAFRMM", "vAFRMM");
  cbIntermedio = NovoCombo(tabImportacao, "cbIntermedio");
  di->addRow("Forma Importação", cbIntermedio);
}

void TfmdMovimentacaoNFe::MontarAbaExportacao() {
  tabExportacao = NovaAba("tabExportacao", "Exportação");
  auto* exp = new QFormLayout(Conteudo(tabExportacao));
  cbUFSaidaPais = NovoCombo(tabExportacao, "cbUFSaidaPais");
  exp->addRow("Saída", cbUFSaidaPais);
  Campo(tabExportacao, exp, "Local de Exportação", "dbeXLocExporta", "xLocExporta");
  Campo(tabExportacao, exp, "Local de Despacho", "dbeXLocDespacho", "xLocDespacho");
}

// "Calc. Prec. Venda" beside the edit button; "Etiquetas" hidden.
void TfmdMovimentacaoNFe::MontarBotoesPreco() {
  btnCalcPreco = NovoBotao("btnCalcPreco", "Calc. Prec. Venda");
  btnEtiquetas = NovoBotao("btnEtiquetas", "Etiquetas");
  btnEtiquetas->setVisible(false);
  manutencao_preco::ColocarAoLado(*BtnEdit, *btnCalcPreco);
  Ligar(btnCalcPreco, [this] { manutencao_preco::AbrirManutencaoPreco(windowTitle().toStdString()); });
}

void TfmdMovimentacaoNFe::LigarEventos() {
  // Field keys the documents refuse.
  dbeTelefone->SetNumbersOnly(true);
  // The validator lets digits and the separators through, so a document number can be typed
  // formatted or bare, but not with letters.
  auto* documento = new QRegularExpressionValidator(QRegularExpression("[0-9./-]*"), this);
  for (TDBEditEx* e : {dbeCpfCnpj, dbeRgIe, dbeCEP, dbeCpfCnpjTransp, dbeRgIeTransp}) e->setValidator(documento);
  dbeSerie->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QString::fromUtf8("[^\\t!#$%()*+,\\-./:=?\\[\\\\\\]_{}~@´º]*")), this));

  Ligar(btnAIDF, [this] { btnAIDFClick(); });
  Ligar(btnGerarPercelas, [this] { btnGerarPercelasClick(); });
  Ligar(btnNFRefAdd, [this] { btnNFRefAddClick(); });
  Ligar(btnNFRefEdit, [this] { btnNFRefEditClick(); });
  Ligar(btnNFRefDelete, [this] { btnNFRefDeleteClick(); });
  connect(btnRecolherPessoa, &QToolButton::toggled, this, [this](bool r) { RecolherPessoa(r); });
  connect(btnRecolherTransp, &QToolButton::toggled, this, [this](bool r) { RecolherTransportador(r); });
  form_support::Ligar(dbeChaveNFe, &TDBEditEx::Exit, this, [this] { dbeChaveNFeExit(); });
  // True stands for the button, which opens the look-up even if the field holds a number. The
  // TSaidaCampo filters set up in FormCreate pass false, which tries the typed number as an id
  // first.
  form_support::Ligar(dbeNome, &TDBButtonEditEx::ButtonClick, this, [this] { PesquisarPessoa(true); });
  form_support::Ligar(dbeTransportador, &TDBButtonEditEx::ButtonClick, this, [this] { PesquisarTransportador(true); });
  form_support::Ligar(dbeUF, &TDBButtonEditEx::ButtonClick, this, [this] { PesquisarCidade(); });
  form_support::Ligar(grdNotasReferenciadas, &QAbstractItemView::doubleClicked, this, [this] { btnNFRefEditClick(); });
}

TDBEditEx* TfmdMovimentacaoNFe::Campo(QWidget* pai, QFormLayout* lay, const char* rotulo, const char* nome,
                                      const char* campo, bool somenteLeitura) {
  return NovoCampo<TDBEditEx>(pai, lay, rotulo, nome, campo, somenteLeitura);
}

// "E" means an entry; FormCreate treats anything else as an exit. The value does not come from the
// row, so it is known before a new row has its modoMov.
std::string TfmdMovimentacaoNFe::Modo() const { return TipoListaMovimentacao; }

db::TQueryDataSet& TfmdMovimentacaoNFe::Mov() { return DM1->zqMovimentacao; }

// The order is part of the method: lists are filled before a code is selected in them, defaults of
// a new row come after the selections, and the combos' handlers are connected once the values
// stand.
void TfmdMovimentacaoNFe::FormCreate() {
  TfmdMestreDetalhe::FormCreate();
  Ficha = FichaItem.Create ? FichaItem : FormClass<TfchMovimentacaoNFe>();
  // The right is looked up by object names, so renaming the window or the button changes which
  // right applies.
  btnCalcPreco->setVisible(access_control::ControleLiberado(objectName().toStdString(), "btnCalcPreco"));
  db::TQueryDataSet& m = Mov();
  db::TConnection& conn = m.Connection();
  const std::string modo = Modo();
  auto texto = [&m](const char* campo) { return m.FieldByName(campo).AsString(); };

  Preencher(*cbNatOp, ListaCodigoDescricao(conn, "SELECT idNatOp, descricao FROM nat_op WHERE tipo = :tipo ORDER BY descricao",
                                           "idNatOp", "descricao", "", false, {{"tipo", Variant(modo)}}));
  Preencher(*cbDocProprio, {"[S] Sim", "[N] Não"});
  Preencher(*cbFinalidade, {"[1] Normal", "[2] Complementar", "[3] Ajuste", "[4] Devolução"});
  Preencher(*cbSituacao, {"[M] Montando", "[E] Normal", "[C] Cancelado"});
  Preencher(*cbFrete, {"[0] Contratação por conta do Emitente (CIF)", "[1] Contratação por conta do Destinatário (FOB)",
                       "[2] Contratação por conta de Terceiros", "[3] Transporte Próprio por conta do Emitente",
                       "[4] Transporte Próprio por conta do Destinatário", "[9] Sem frete"});

  // The last argument is the index taken when the row gives no code: the first nature, [1] Normal,
  // [M] Montando and, for freight, index 5, which is [9] Sem frete.
  Selecionar(*cbNatOp, texto("idNatOp"), 0);
  Selecionar(*cbFinalidade, texto("finNFe"), 0);
  Selecionar(*cbFrete, texto("modFrete"), 5);
  Selecionar(*cbSituacao, texto("stMov"), 0);
  // Called directly because its handler is not connected yet; it locks the cancellation reason
  // unless the movement is cancelled.
  cbSituacaoChange();
  cbNatOp->setToolTip(cbNatOp->currentText());

  const bool entrada = modo == "E";
  lblDtMovimentacao->setText(QString::fromStdString(movimentacao_nfe::LegendaDataMovimentacao(modo)));
  setWindowTitle(entrada ? "Nota fiscal de ENTRADA" : "Nota fiscal de SAIDA");
  grpPessoa->setTitle(QString::fromStdString(movimentacao_nfe::LegendaPessoa(modo)));
  if (entrada) {
    cbSituacao->setEnabled(true);
    cbDocProprio->setEnabled(true);
    // An entry without a stored value starts as [N], a document of the supplier; an exit starts as
    // [S], the company's own.
    Selecionar(*cbDocProprio, texto("docProprio"), 1);
  } else {
    dbeChaveNFe->SetReadOnlyEx(true);
    // Tab passes over the key of an exit, while a click still reaches it, for instance to copy the
    // text.
    dbeChaveNFe->setFocusPolicy(Qt::ClickFocus);
    Selecionar(*cbDocProprio, texto("docProprio"), 0);
    // An exit whose species is NFe keeps both combos locked; for other species the user sets
    // status and ownership here.
    const bool naoNFe = UpperCase(texto("especie")) != "NFE";
    cbSituacao->setEnabled(naoNFe);
    cbDocProprio->setEnabled(naoNFe);
  }
  cbDocProprioChange();
  // On an entry this replaces the enabling done above by what tpNota allows; on an exit it returns
  // at once.
  HabilitarSituacaoDocProprio();

  const bool inserindo = m.Active() && m.State() == db::TDataSetState::dsInsert;
  if (inserindo) {
    // The default nature is a setting, NatOpEnt for entries and NatOpSai for exits. Without a
    // setting the code is 0, and the index 0 passed below is the fallback for a code that the list
    // lacks.
    const std::string natureza =
        GetConfig("InfoGeral", entrada ? "NatOpEnt" : "NatOpSai", Variant("0"), conn).AsString();
    cbNatOp->SetIndexByCode(Variant(natureza), 0);
    m.FieldByName("modoMov") = Variant(modo);
    m.FieldByName("tpNota") = Variant("NFe");
    m.FieldByName("dtEmissao") = Variant::Date(Date());
    // An exit leaves now, its date and time from one instant; an entry takes today.
    const TDateTime saida = InstanteSaidaEstoque();
    m.FieldByName("dtMovimentacao") = Variant::Date(entrada ? Date() : DateOf(saida));
    m.FieldByName("hrMovimentacao") = Variant::Time(TimeOf(saida));
    // Written before the radio pair is read from the row, so a new movement opens with SIM
    // checked; only "N" checks NÃO.
    m.FieldByName("somaICMSST") = Variant("S");
  }
  (m.FieldByName("somaICMSST").AsString() == "N" ? rbSomaICMSSTNao : rbSomaICMSSTSim)->setChecked(true);

  const std::string especie = UpperCase(texto("especie"));
  // An exit past Montando with one of these species opens for viewing: the buttons, the item grid
  // and three tabs go away. With BtnOk disabled, FormActivate also leaves the stored totals alone.
  if (texto("modoMov") == "S" && texto("stMov") != "M" &&
      (especie == "NFE" || especie == "NFCE" || especie == "CFE" || especie == "CF")) {
    for (QWidget* w : {static_cast<QWidget*>(BtnPrint), static_cast<QWidget*>(BtnAdd), static_cast<QWidget*>(BtnDelete),
                       static_cast<QWidget*>(BtnEdit), static_cast<QWidget*>(BtnOk), static_cast<QWidget*>(DBGridEx)})
      w->setEnabled(false);
    for (QWidget* aba : {tabValores, tabInfAdicionais, tabParcelamento}) pgcAbas->setTabVisible(pgcAbas->indexOf(aba), false);
    grpTransportador->setVisible(false);
    // The property outlasts this block. Without it, cbFretePropertiesChange, called further down,
    // would show the group again for every freight other than 9.
    grpTransportador->setProperty("oculto", true);
  }

  const std::vector<std::string> ufs = ListaChaveValor(conn, "SELECT DISTINCT uf FROM cidades ORDER BY uf", "uf", "uf", "");
  std::vector<std::string> itensUF;
  // The combos read a code between brackets, so a state becomes an item such as "[SP] ", with the
  // abbreviation as its own code and no description.
  for (const std::string& uf : ufs) itensUF.push_back(Concat("[", ExtrairCodigo(uf), "] "));
  Preencher(*cbUFDesemb, itensUF);
  Preencher(*cbUFSaidaPais, itensUF);
  // The fallback -1 leaves the combo blank, unlike the header combos above, so that a missing
  // value is not replaced by the first state of the list.
  Selecionar(*cbUFDesemb, texto("UFDesemb"), -1);
  Selecionar(*cbUFSaidaPais, texto("UFSaidaPais"), -1);
  Preencher(*cbViaTransp, {"[1] Marítima", "[2] Fluvial", "[3] Lacustre", "[4] Aérea", "[5] Postal", "[6] Ferroviária",
                           "[7] Rodoviária", "[8] Conduto / Rede Transmissão", "[9] Meios Próprios",
                           "[10] Entrada / Saída ficta", "[11] Courier", "[12] Handcarry"});
  Preencher(*cbIntermedio, {"[1] Importação por conta própria", "[2] Importação por conta e ordem",
                            "[3] Importação por encomenda"});
  Selecionar(*cbViaTransp, texto("tpViaTransp"), -1);
  Selecionar(*cbIntermedio, texto("tpIntermedio"), -1);

  Preencher(*cbFormaPagamento, ListaCodigoDescricao(conn, "SELECT codTipoPg, descricao FROM tipo_pg ORDER BY codTipoPg",
                                                    "codTipoPg", "descricao", "", false));
  // Nothing is preselected: the form of payment has to be picked before instalments are generated.
  cbFormaPagamento->setCurrentIndex(-1);
  AbrirContas();
  grdContas->SetDataSet(zqContas.get());

  for (TComboBoxEx2* cb : {cbNatOp, cbDocProprio, cbSituacao, cbFrete}) cb->SetActiveChangeIndex(true);
  // Change, not every index change: opening a combo's list empties its selection for a moment.
  form_support::Ligar(cbNatOp, &TComboBoxEx2::Change, this, [this] { cbNatopChange(); }, windowTitle().toStdString());
  // The index noted on entry lets cbNatopExit tell a changed nature from a mere pass through the
  // combo.
  new TFocoCombo(cbNatOp, [this] { fIndiceNatOpEntrada = cbNatOp->currentIndex(); }, [this] { cbNatopExit(); });
  form_support::Ligar(cbDocProprio, &TComboBoxEx2::Change, this, [this] { cbDocProprioChange(); });
  form_support::Ligar(cbSituacao, &TComboBoxEx2::Change, this, [this] { cbSituacaoChange(); });
  form_support::Ligar(cbFrete, &TComboBoxEx2::Change, this, [this] { cbFretePropertiesChange(); });
  // Watching SIM alone is enough, because choosing NÃO unchecks it and arrives here with sim
  // false. The flag decides what goes into the total, so the totals are computed again at once.
  form_support::Ligar(rbSomaICMSSTSim, &QRadioButton::toggled, this, [this](bool sim) {
    if (!Mov().Editing()) Mov().Edit();
    Mov().FieldByName("somaICMSST") = Variant(sim ? "S" : "N");
    RecalcularTotais();
  });
  // After the field took the typed text, a whole number picks that row.
  new TSaidaCampo(dbeNome, [this] {
    if (NumeroInteiro(dbeNome->text().toStdString())) PesquisarPessoa(false);
  });
  new TSaidaCampo(dbeTransportador, [this] {
    if (NumeroInteiro(dbeTransportador->text().toStdString())) PesquisarTransportador(false);
  });

  AplicarAbasExterior();
  db::TQueryDataSet& refs = DM1->zqNotasReferenciadas;
  if (!refs.Active()) refs.Open();
  cbFretePropertiesChange();
  // Left to the end because AplicarAidf reads cbDocProprio to decide whether series and AIDF are
  // written.
  if (inserindo) SelecionarAIDFPadrao();
}

void TfmdMovimentacaoNFe::FormShow() {
  TfmdMestreDetalhe::FormShow();
  if (db::TQueryDataSet& itens = DM1->zqItens; itens.Active()) {
    RotularCampos(itens, kColunasItens);
    DBGridEx->SetDataSet(&itens);  // the columns as labelled
  }
  grdNotasReferenciadas->SetDataSet(&DM1->zqNotasReferenciadas);
  THelperControl::SetFocusSafe(DBENumReg);
}

void TfmdMovimentacaoNFe::resizeEvent(QResizeEvent* e) {
  TfmdMestreDetalhe::resizeEvent(e);
  // Once the user has dragged the divider, later resizes respect that split.
  if (fDivisorMovido) return;
  // Once the layout placed the divider: the header whole when the window allows it, the rest to the items.
  QTimer::singleShot(0, this, [this] {
    // Tested again because the drag may happen between the resize and the queued call.
    if (fDivisorMovido) return;
    const int total = divisor->height();
    // The header gets the height it asks for, up to a limit. Asking for 500 in a total of 900, it
    // gets 500, as the limit is 750. In 400 the limit is 250, which leaves 150 to the items. In
    // 200 the two halves get 100 each.
    const int cabecalho = std::min(pnlCampos->sizeHint().height(), std::max(total - 150, total / 2));
    divisor->setSizes({cabecalho, std::max(total - cabecalho, 1)});
  });
}

void TfmdMovimentacaoNFe::FormActivate() {
  TfmdMestreDetalhe::FormActivate();
  // Coming back from the item form activates this window, so the header's totals catch up with the
  // items here. A window opened for viewing has BtnOk disabled and must not write to its row.
  if (BtnOk->isEnabled()) RecalcularTotais();
}

void TfmdMovimentacaoNFe::FormClose() {
  // A cell still in edit is posted before the set closes, or its value would be lost. The guard
  // lets the rest of the closing go on if the row is refused.
  form_support::Protegido(
      [this] {
        if (zqContas->Editing()) zqContas->Post();
      },
      windowTitle().toStdString());
  zqContas->Close();
  DM1->zqNotasReferenciadas.Close();
  TfmdMestreDetalhe::FormClose();
}

void TfmdMovimentacaoNFe::RecalcularTotais() {
  // Without a current row there is nowhere to write the totals, so a closed or empty set makes
  // this a silent no-op that callers need not check for.
  if (!Mov().Active() || Mov().IsEmpty()) return;
  movimentacao_nfe::RecalcularTotais(Mov(), DM1->zqItens, Modo());
}

// Collects what the row does not hold, the combos' codes, the visible foreign-trade tabs and the
// number of references, and passes it with the row to the rules in movimentacao_nfe. A failure
// comes back as the object names of a tab and a control. False means the caller must stop.
bool TfmdMovimentacaoNFe::ValidarMovimentacao() {
  movimentacao_nfe::TEscolhasCabecalho e;
  e.Titulo = windowTitle().toStdString();
  e.Natureza = cbNatOp->currentText().toStdString();
  e.DocProprio = Codigo(*cbDocProprio);
  e.Finalidade = Codigo(*cbFinalidade);
  e.Situacao = Codigo(*cbSituacao);
  e.Frete = Codigo(*cbFrete);
  e.AbaImportacao = pgcAbas->isTabVisible(pgcAbas->indexOf(tabImportacao));
  e.AbaExportacao = pgcAbas->isTabVisible(pgcAbas->indexOf(tabExportacao));
  e.UFDesemb = Codigo(*cbUFDesemb);
  e.ViaTransp = Codigo(*cbViaTransp);
  e.Intermedio = Codigo(*cbIntermedio);
  e.UFSaidaPais = Codigo(*cbUFSaidaPais);
  db::TQueryDataSet& refs = DM1->zqNotasReferenciadas;
  // A closed set counts as no references.
  e.NotasReferenciadas = refs.Active() ? refs.RecordCount() : 0;
  movimentacao_nfe::TFalhaValidacao falha;
  if (movimentacao_nfe::ValidarMovimentacao(Mov(), e, falha)) return true;
  // The tab comes to the front first, since a control on a page that is not showing cannot take
  // the focus. Both are found by object name, so a renamed widget is silently not found.
  if (!falha.Aba.empty())
    if (auto* aba = findChild<QWidget*>(QString::fromStdString(falha.Aba))) pgcAbas->setCurrentWidget(aba);
  if (!falha.Controle.empty())
    THelperControl::SetFocusSafe(findChild<QWidget*>(QString::fromStdString(falha.Controle)));
  return false;
}

void TfmdMovimentacaoNFe::cbDocProprioChange() {
  const bool proprio = Codigo(*cbDocProprio) == "S";
  // An own document takes its series and AIDF from AplicarAidf, so the fields are locked; those of
  // somebody else's document are typed or read from the access key.
  for (TDBEditEx* e : {dbeSerie, dbeAidf, dbeNumNF}) e->SetReadOnlyEx(proprio);
}

void TfmdMovimentacaoNFe::cbSituacaoChange() {
  const bool cancelado = Codigo(*cbSituacao) == "C";
  dbeMotivoCancelamento->SetReadOnlyEx(!cancelado);
  // A reason belongs only to a cancelled movement, so leaving that status erases it. The IsNull
  // test keeps a row without a reason from being put into edit just because the window opened.
  if (!cancelado && Mov().Active() && !Mov().IsEmpty() && !Mov().FieldByName("motivoCancelamento").IsNull()) {
    if (!Mov().Editing()) Mov().Edit();
    Mov().FieldByName("motivoCancelamento").Clear();
  }
}

void TfmdMovimentacaoNFe::cbFretePropertiesChange() {
  if (grpTransportador->property("oculto").toBool()) return;
  // Code 9 is "Sem frete", where there is no carrier to fill in.
  grpTransportador->setVisible(Codigo(*cbFrete) != "9");
}

void TfmdMovimentacaoNFe::AplicarAbasExterior() {
  // EX is the state given to a party abroad. The nature's type then picks the tab, "E" import and
  // "S" export, so at most one shows. Anything that changes the state or the nature has to call
  // this again.
  const bool exterior = Mov().Active() && !Mov().IsEmpty() && Mov().FieldByName("uf").AsString() == "EX";
  const std::string tipo = Mov().Active() && !Mov().IsEmpty() ? Mov().FieldByName("tipoNatOp").AsString() : "";
  pgcAbas->setTabVisible(pgcAbas->indexOf(tabImportacao), exterior && tipo == "E");
  pgcAbas->setTabVisible(pgcAbas->indexOf(tabExportacao), exterior && tipo == "S");
}

void TfmdMovimentacaoNFe::HabilitarSituacaoDocProprio() {
  if (Modo() != "E") return;
  const std::string tipo = Mov().FieldByName("tpNota").AsString();
  // For a supplier's NFe on an entry, ownership is locked but the status stays open; for an own
  // NFe both are locked; for an NF1 both are open.
  const bool livre = tipo != "NFe" && tipo != "NFCe";
  cbDocProprio->setEnabled(livre);
  // Only an own electronic note takes its status from SEFAZ; a supplier's is confirmed here, or it never counts
  // in stock.
  cbSituacao->setEnabled(livre || Codigo(*cbDocProprio) != "S");
}

// The arguments run species, id, AIDF, series, which is not the column order of the queries: both
// callers pass fields 1, 0, 3 and 2.
void TfmdMovimentacaoNFe::AplicarAidf(const std::string& especie, const std::string& id, const std::string& aidf,
                                      const std::string& serie) {
  db::TQueryDataSet& m = Mov();
  if (!m.Editing()) m.Edit();
  if (const std::string tipo = TipoDaEspecie(especie); !tipo.empty()) m.FieldByName("tpNota") = Variant(tipo);
  m.FieldByName("idAidf") = Variant(id);
  m.FieldByName("especie") = Variant(especie);
  // This reads tpNota, so it has to come after the line that may have changed it.
  HabilitarSituacaoDocProprio();
  // On somebody else's document the series and AIDF already entered are kept; only the link to the
  // chosen AIDF changes.
  if (Codigo(*cbDocProprio) == "S") {
    m.FieldByName("aidf") = Variant(aidf);
    m.FieldByName("serie") = Variant(serie);
  }
}

void TfmdMovimentacaoNFe::SelecionarAIDFPadrao() {
  db::TQuery q(Mov().Connection(), "SELECT idAidf, especie, serie, aidf FROM aidfs WHERE especie = 'NFe' ORDER BY idAidf LIMIT 1");
  q.Open();
  // With no NFe entry in aidfs the new movement simply has no AIDF yet, and btnAIDF remains the
  // way to choose one.
  if (q.Eof()) return;
  AplicarAidf(q.Field(1).AsString(), q.Field(0).AsString(), q.Field(3).AsString(), q.Field(2).AsString());
}

void TfmdMovimentacaoNFe::btnAIDFClick() {
  TlstAuxiliar dialogo(this);
  dialogo.setWindowTitle("Lista auxiliar de AIDFs");
  // The result is read by position, Field(0) to Field(3), so the order of these columns must not
  // change without the call below.
  dialogo.zrqAuxiliar().SetSQLText(
      "SELECT idAidf AS `Id. AIDF`, especie AS `Espécie`, serie AS `Série`, aidf AS `AIDF`\n"
      "FROM aidfs\n"
      "WHERE " + CondicaoBusca({"idAidf", "especie", "serie"}) + "ORDER BY especie, serie, aidf");
  if (dialogo.exec() != QDialog::Accepted) return;
  db::TQueryDataSet& r = dialogo.zrqAuxiliar();
  AplicarAidf(r.Field(1).AsString(), r.Field(0).AsString(), r.Field(3).AsString(), r.Field(2).AsString());
  // The number belonged to the former AIDF, so it is cleared, and the status returns to index 0,
  // Montando. AplicarAidf has already put the row into edit, which the clearing needs.
  if (!Mov().FieldByName("numNF").IsNull()) Mov().FieldByName("numNF").Clear();
  cbSituacao->setCurrentIndex(0);
}

void TfmdMovimentacaoNFe::dbeChaveNFeExit() {
  db::TQueryDataSet& m = Mov();
  const std::string tipo = m.FieldByName("tpNota").AsString();
  // Only an entry with somebody else's NFe or NFCe takes its header from the key; for any other
  // movement, leaving the field does nothing.
  if ((tipo != "NFe" && tipo != "NFCe") || m.FieldByName("modoMov").AsString() == "S" || Codigo(*cbDocProprio) == "S")
    return;
  const std::string chave = dbeChaveNFe->text().toStdString();
  TValidaChaveNFe valida(chave);
  if (const TReturnBoolean r = valida.GetResultado(); !r.Value) {
    Mensagem(r.Mensage, windowTitle().toStdString(), MB_ICONINFORMATION);
    return;
  }
  // In an access key, model 55 is the NF-e and 65 the NFC-e; the species decides which AIDF is
  // looked up.
  const std::string especie = valida.Modelo() == "55" ? "NFe" : valida.Modelo() == "65" ? "NFCe" : "";
  db::TQuery q(m.Connection(), "SELECT idAidf, especie, aidf FROM aidfs WHERE especie = :especie ORDER BY idAidf LIMIT 1");
  q.ParamByName("especie") = Variant(especie);
  q.Open();
  if (q.Eof()) {
    Mensagem("AIDF " + especie + " não cadastrada.", windowTitle().toStdString(), MB_ICONERROR);
    return;
  }
  // The row is touched only after both the key and the AIDF have been accepted, so a refusal
  // leaves it as it was.
  if (!m.Editing()) m.Edit();
  m.FieldByName("chaveNFe") = Variant(valida.Chave());
  m.FieldByName("cpfCnpj") = Variant(valida.Cnpj());
  // Stored in upper case here but as registered by AplicarAidf, so code that tests especie, like
  // FormCreate, compares it through UpperCase.
  m.FieldByName("especie") = Variant(UpperCase(q.Field(1).AsString()));
  m.FieldByName("idAidf") = q.Field(0);
  m.FieldByName("aidf") = Variant(UpperCase(q.Field(2).AsString()));
  m.FieldByName("serie") = Variant(valida.Serie());
  // A note number in the key has nine digits at most, and 999999999 fits in 32 bits.
  m.FieldByName("numNF") = Variant(static_cast<int32_t>(valida.Numero()));
  // A party already chosen is kept. With the name field empty there is no id to try, so
  // PesquisarPessoa opens its list.
  if (m.FieldByName("nomePessoa").AsString().empty() && !valida.Cnpj().empty()) PesquisarPessoa(false);
}

// Fills the party from the list of suppliers or clients. On leaving the field, a typed id is taken
// without showing the list; otherwise the user chooses, and cancelling leaves the movement
// unchanged.
void TfmdMovimentacaoNFe::PesquisarPessoa(bool peloBotao) {
  const bool entrada = Modo() == "E";
  TlstAuxiliar dialogo(this);
  dialogo.setWindowTitle(entrada ? "Lista auxiliar de Fornecedores" : "Lista auxiliar de Clientes");
  // The aliases are the names by which the chosen row is read below, so renaming one here means
  // changing kCampos, the "RG / IE" read or the Locate as well.
  dialogo.zrqAuxiliar().SetSQLText(
      "SELECT p.idPessoa AS `ID`, p.tipo AS `Tipo`, p.razaoSocial AS `Razão Social`, p.nomeFantasia AS `Nome Fantasia`,\n"
      "  p.cpfCnpj AS `CPF / CNPJ`, p.rgIe AS `RG / IE`, p.suframa AS `Suframa`, c.uf AS `UF`, c.cidade AS `Cidade`,\n"
      "  p.codCidade AS `Cod. Cidade`, p.bairro AS `Bairro`, p.logradouro AS `Logradouro`, p.numero AS `Número`,\n"
      "  p.complemento AS `Complemento`, p.cep AS `cep`, p.tel AS `Telefone`, p.email AS `e-mail`, p.codPais\n"
      "FROM pessoas p\n"
      "LEFT JOIN cidades c ON c.codCidade = p.codCidade\n"
      "WHERE p." + std::string(entrada ? "tpFornecedor" : "tpCliente") + " = 'S'\n  AND " +
      CondicaoBusca({"p.idPessoa", "p.tipo", "p.razaoSocial", "p.nomeFantasia", "p.cpfCnpj", "p.rgIe", "c.uf",
                     "c.cidade", "p.codCidade", "p.bairro", "p.logradouro", "p.numero", "p.complemento", "p.cep",
                     "p.tel", "p.email"}) +
      "ORDER BY p.razaoSocial");
  // The country code is of no use to the eye, but it stays in the result because it is copied to
  // the movement.
  dialogo.SetOcultarCampo("codPais");
  db::TQueryDataSet& r = dialogo.zrqAuxiliar();
  const std::string nome = Trim(dbeNome->text().toStdString());
  bool escolhido = false;
  // The filter searches many columns, so 12 may also match a phone or a street number; Locate then
  // insists on ID 12 itself. If no such id exists, the dialog opens with the filter in place.
  if (!peloBotao && NumeroInteiro(nome)) {
    dialogo.SetFiltro(nome, true);
    escolhido = r.Active() && r.Locate("ID", {Variant(nome)});
  }
  if (!escolhido && dialogo.exec() != QDialog::Accepted) return;
  db::TQueryDataSet& m = Mov();
  if (!m.Editing()) m.Edit();
  // Read before the copy below overwrites it, to tell afterwards whether the party's state
  // changed.
  const std::string ufAntes = m.FieldByName("uf").AsString();
  const std::pair<const char*, const char*> kCampos[] = {
      {"idPessoa", "ID"},          {"nomePessoa", "Razão Social"}, {"cpfCnpj", "CPF / CNPJ"},  {"suframa", "Suframa"},
      {"codcidade", "Cod. Cidade"}, {"codPais", "codPais"},        {"uf", "UF"},               {"cidade", "Cidade"},
      {"bairro", "Bairro"},        {"logradouro", "Logradouro"},  {"numero", "Número"},       {"complemento", "Complemento"},
      {"cep", "cep"},              {"telefone", "Telefone"},      {"emial", "e-mail"}};
  for (const auto& [campo, coluna] : kCampos) m.FieldByName(campo) = r.FieldByName(coluna).Value();
  // The registration is checked against the state just copied, so this must follow the loop. One
  // that does not validate for that state is cleared instead of being kept from the former party.
  const std::string ie = r.FieldByName("RG / IE").AsString();
  if (ValidarIE(ie, m.FieldByName("uf").AsString())) m.FieldByName("rgIe") = Variant(ie);
  else m.FieldByName("rgIe").Clear();
  // Another state re-derives the items; the first party of a new movement changes nothing.
  if (!ufAntes.empty() && ufAntes != m.FieldByName("uf").AsString()) cbNatopChange();
  AplicarAbasExterior();
  THelperControl::SetFocusSafe(BtnAdd);
}

void TfmdMovimentacaoNFe::PesquisarTransportador(bool peloBotao) {
  TlstAuxiliar dialogo(this);
  dialogo.setWindowTitle("Lista auxiliar de Transportadores");
  dialogo.zrqAuxiliar().SetSQLText(
      "SELECT p.idPessoa AS `ID`, p.razaoSocial AS `Razão Social`, p.cpfCnpj AS `CPF / CNPJ`, p.rgIe AS `RG / IE`,\n"
      "  c.uf AS `UF`, c.cidade AS `Cidade`, p.bairro AS `Bairro`, p.logradouro AS `Logradouro`, p.numero AS `Número`,\n"
      "  p.placaVeiculo AS `Placa`, p.ufVeiculo AS `UF Veic.`, p.rntc AS `RNTC`\n"
      "FROM pessoas p\n"
      "LEFT JOIN cidades c ON c.codCidade = p.codCidade\n"
      "WHERE p.tpTransportador = 'S'\n  AND " +
      CondicaoBusca({"p.idPessoa", "p.razaoSocial", "p.cpfCnpj", "p.rgIe", "c.uf", "c.cidade", "p.bairro",
                     "p.logradouro", "p.numero", "p.placaVeiculo", "p.ufVeiculo", "p.rntc"}) +
      "ORDER BY p.razaoSocial");
  db::TQueryDataSet& r = dialogo.zrqAuxiliar();
  const std::string nome = Trim(dbeTransportador->text().toStdString());
  bool escolhido = false;
  // The same shortcut as in PesquisarPessoa: a typed id that exists is taken directly, and
  // anything else goes through the list.
  if (!peloBotao && NumeroInteiro(nome)) {
    dialogo.SetFiltro(nome, true);
    escolhido = r.Active() && r.Locate("ID", {Variant(nome)});
  }
  if (!escolhido && dialogo.exec() != QDialog::Accepted) return;
  db::TQueryDataSet& m = Mov();
  if (!m.Editing()) m.Edit();
  const std::pair<const char*, const char*> kCampos[] = {
      {"IdTransportador", "ID"}, {"nomeTransportador", "Razão Social"}, {"cpfCnpjTransportador", "CPF / CNPJ"},
      {"rgIeTransportador", "RG / IE"}, {"UfTransp", "UF"}, {"cidadeTransp", "Cidade"},
      {"placaVeicTransp", "Placa"}, {"ufVeicTrans", "UF Veic."}, {"RNTC", "RNTC"}};
  for (const auto& [campo, coluna] : kCampos) m.FieldByName(campo) = r.FieldByName(coluna).Value();
  // The carrier's address is a single column, joined as street, district and number: "Rua A",
  // "Centro" and "10" become "Rua A Centro 10".
  m.FieldByName("enderecoTransp") = Variant(r.FieldByName("Logradouro").AsString() + " " +
                                            r.FieldByName("Bairro").AsString() + " " + r.FieldByName("Número").AsString());
  THelperControl::SetFocusSafe(dbePlaca);
}

void TfmdMovimentacaoNFe::PesquisarCidade() {
  TlstAuxiliar dialogo(this);
  dialogo.setWindowTitle("Lista auxiliar de Cidades");
  dialogo.zrqAuxiliar().SetSQLText("SELECT uf AS `UF`, cidade AS `Cidade`, codCidade AS `Cod. Cidade`\nFROM cidades\nWHERE " +
                                   CondicaoBusca({"uf", "cidade", "codCidade"}) + "ORDER BY uf, cidade");
  if (dialogo.exec() != QDialog::Accepted) return;
  db::TQueryDataSet& r = dialogo.zrqAuxiliar();
  db::TQueryDataSet& m = Mov();
  if (!m.Editing()) m.Edit();
  m.FieldByName("codcidade") = r.FieldByName("Cod. Cidade").Value();
  m.FieldByName("uf") = r.FieldByName("UF").Value();
  m.FieldByName("cidade") = r.FieldByName("Cidade").Value();
  // The new city may have moved the party into or out of EX, which decides the import and export
  // tabs.
  AplicarAbasExterior();
}

void TfmdMovimentacaoNFe::BtnAddClick() {
  try {
    if (!Liberado(BtnAdd, "Não é possivel inserir registros")) return;
    if (!ValidarMovimentacao()) return;
    db::TQueryDataSet& m = Mov();
    // The item hangs on the movement, so a pending header is saved first, and a refused save ends
    // the click before any item is appended.
    if (m.Editing() && !sttSalvar(m)) return;
    db::TQueryDataSet& itens = DM1->zqItens;
    if (!itens.Active()) itens.Open();
    // The next number is the highest one plus 1, not the count, so gaps left by deletions cause no
    // duplicates: items 1, 2 and 4 give 5. With no items, -1 gives 0.
    int32_t ultimo = -1;
    const int campo = itens.FieldIndex("idItem");
    for (int r = 1; r <= itens.RecordCount(); ++r) ultimo = std::max(ultimo, itens.RowValue(r, campo).AsInteger());
    SequenciaItem = ultimo + 1;
    // The row is appended before the form is created, because the item form works on the current
    // row of zqItens.
    itens.Append();
    if (!MDI) throw Exception("O registro de janelas não foi criado");
    MDI->CriaForm(Ficha);
  } catch (...) {
    ReraiseWithPrefix("TfmdMestreDetalhe.BtnAddClick\r");
  }
}

void TfmdMovimentacaoNFe::BtnDeleteClick() {
  db::TQueryDataSet& itens = DM1->zqItens;
  if (!Liberado(BtnDelete, "Não é possivel Apagar registros")) return;
  sttApagar(itens);
  // The deleted item no longer counts, so the header's totals are taken again from the remaining
  // ones.
  RecalcularTotais();
}

void TfmdMovimentacaoNFe::BtnLocalizarClick() {
  std::string colunas;
  std::vector<std::string> busca;
  for (const auto& [campo, titulo] : kColunasItens) {
    // Name and NCM come from the product, the other columns from the item: nome gives p.nome AS
    // `Nome`, qtde gives i.qtde AS `Qtde.`. The std::string makes the comparison go by text; two
    // plain char pointers would be compared by address.
    const std::string coluna = std::string(campo == std::string("nome") || campo == std::string("ncm") ? "p." : "i.") + campo;
    colunas += std::string(colunas.empty() ? "  " : ",\n  ") + coluna + " AS `" + titulo + "`";
    busca.push_back(coluna);
  }
  TlstAuxiliar dialogo(this);
  dialogo.setWindowTitle("Busca");
  dialogo.zrqAuxiliar().SetSQLText("SELECT\n" + colunas +
                                   "\nFROM itens i\nLEFT JOIN produtos p ON p.idProduto = i.idProduto\n"
                                   "WHERE i.idMovimentacao = :idMovimentacao\n  AND " +
                                   CondicaoBusca(busca) + "ORDER BY i.idItem");
  dialogo.SetParametro("idMovimentacao", Mov().FieldByName("idMovimentacao").Value());
  if (dialogo.exec() != QDialog::Accepted) return;
  // Field(0) is idItem because kColunasItens starts with it; that entry has to stay first.
  DM1->zqItens.Locate("idItem", {dialogo.zrqAuxiliar().Field(0).Value()});
  THelperControl::SetFocusSafe(DBGridEx);
}

void TfmdMovimentacaoNFe::DBGridExDblClick() {
  // The items of a movement of kind CF are not opened by a double click.
  if (Mov().FieldByName("tpNota").AsString() == "CF") return;
  TfmdMestreDetalhe::DBGridExDblClick();
}

void TfmdMovimentacaoNFe::btnNFRefAddClick() {
  // The header is validated as [1] Normal and only then turned into [4] Devolução. The validation
  // also receives the number of references, which is still 0 when the first one is being added.
  cbFinalidade->setCurrentIndex(0);
  if (!ValidarMovimentacao()) return;
  cbFinalidade->setCurrentIndex(3);
  db::TQueryDataSet& m = Mov();
  m.FieldByName("finNFe") = Variant("4");
  // TfchNFReferenciada copies the movement's id into the reference, so the header must be saved
  // before the form opens.
  if (m.Editing() && !sttSalvar(m)) return;
  db::TQueryDataSet& refs = DM1->zqNotasReferenciadas;
  if (!refs.Active()) refs.Open();
  refs.Append();
  if (!MDI) throw Exception("O registro de janelas não foi criado");
  MDI->CriaForm(FormClass<TfchNFReferenciada>());
}

void TfmdMovimentacaoNFe::btnNFRefEditClick() {
  db::TQueryDataSet& refs = DM1->zqNotasReferenciadas;
  if (!refs.Active() || refs.IsEmpty()) {
    Mensagem("Não existe registro para editar", windowTitle().toStdString(), MB_ICONERROR);
    return;
  }
  // The reference form writes straight into the current row, so the row is put into edit before
  // the form exists.
  refs.Edit();
  if (!MDI) throw Exception("O registro de janelas não foi criado");
  MDI->CriaForm(FormClass<TfchNFReferenciada>());
}

void TfmdMovimentacaoNFe::btnNFRefDeleteClick() {
  db::TQueryDataSet& refs = DM1->zqNotasReferenciadas;
  if (!refs.Active()) return;
  sttApagar(refs);
}

// Collapsing only hides widgets; the fields stay bound and keep their values. Name, documents,
// phone, Suframa, city and state remain visible, which leaves more height for the items.
void TfmdMovimentacaoNFe::RecolherPessoa(bool recolher) {
  for (QWidget* w : {static_cast<QWidget*>(dbePais), static_cast<QWidget*>(dbeBairro), static_cast<QWidget*>(dbeLogradouro),
                     static_cast<QWidget*>(dbeNumero), static_cast<QWidget*>(dbeCEP),
                     static_cast<QWidget*>(dbeComplemento), static_cast<QWidget*>(dbeEmail)})
    Mostrar(grpPessoa, w, !recolher);
  btnRecolherPessoa->setArrowType(recolher ? Qt::RightArrow : Qt::DownArrow);
}

void TfmdMovimentacaoNFe::RecolherTransportador(bool recolher) {
  // Name, CNPJ or CPF, city, states, plate and RNTC stay visible; address, registration, volumes
  // and weights fold away.
  for (QWidget* w : {static_cast<QWidget*>(dbeRgIeTransp), static_cast<QWidget*>(dbeEnderecoTransp),
                     static_cast<QWidget*>(dbeQtdeVolumes), static_cast<QWidget*>(dbeEspecieVolumes),
                     static_cast<QWidget*>(dbeMarcaVolumes), static_cast<QWidget*>(dbeNumeracaoVolumes),
                     static_cast<QWidget*>(dbePesoL), static_cast<QWidget*>(dbePesoB)})
    Mostrar(grpTransportador, w, !recolher);
  btnRecolherTransp->setArrowType(recolher ? Qt::RightArrow : Qt::DownArrow);
}

std::optional<int64_t> TfmdMovimentacaoNFe::NaturezaEscolhida() const {
  // No selection gives nullopt and not 0, so callers can tell "nothing chosen" from a code.
  if (cbNatOp->currentIndex() < 0) return std::nullopt;
  const std::string codigo = Codigo(*cbNatOp);
  // With at most nine digits and nothing else in the text, stoll below can neither throw nor
  // overflow.
  if (!NumeroInteiro(codigo)) return std::nullopt;
  return static_cast<int64_t>(std::stoll(codigo));
}

// Serves the combo and also PesquisarPessoa, which calls it with an unchanged nature when the
// party's state changes, since the items' taxes depend on both.
void TfmdMovimentacaoNFe::cbNatopChange() {
  cbNatOp->setToolTip(cbNatOp->currentText());
  const std::optional<int64_t> natureza = NaturezaEscolhida();
  if (!natureza) return;
  // A change that reached its last item leaves the header totals of the new taxes.
  if (movimentacao_nfe::AlterarNatureza(Mov(), DM1->zqItens, natureza, windowTitle().toStdString()))
    RecalcularTotais();
  // The nature's type in the row may now be another one, and it decides which foreign-trade tab
  // shows.
  AplicarAbasExterior();
}

void TfmdMovimentacaoNFe::CarregarNaturezaOperacao() {
  movimentacao_nfe::CarregarNaturezaOperacao(Mov(), DM1->zqItens, NaturezaEscolhida());
}

void TfmdMovimentacaoNFe::cbNatopExit() {
  // A row being inserted can count as empty, so the insert state is let through; otherwise a new
  // movement would never get past this line.
  if (!Mov().Active() || (Mov().IsEmpty() && Mov().State() != db::TDataSetState::dsInsert)) return;
  const bool alterada = cbNatOp->currentIndex() != fIndiceNatOpEntrada;
  // Status and focus move on only when SairNatureza returns true; otherwise the window stays as it
  // is.
  if (!movimentacao_nfe::SairNatureza(Mov(), DM1->zqItens, NaturezaEscolhida(), alterada)) return;
  HabilitarSituacaoDocProprio();
  cbSituacao->setCurrentIndex(0);
  THelperControl::SetFocusSafe(dbeNome);
}

void TfmdMovimentacaoNFe::AbrirContas() {
  // Without a movement the id is 0, so the query is still opened and the grid gets its captioned
  // columns.
  const Variant id = Mov().Active() && !Mov().IsEmpty() ? Mov().FieldByName("idMovimentacao").Value() : Variant();
  movimentacao_nfe::AbrirContas(*zqContas, id.IsNull() ? 0 : id.AsInt64(), Modo());
  RotularCampos(*zqContas, kColunasContas);
  grdContas->SetDataSet(zqContas.get());  // the columns as labelled
}

// Nothing is replaced until the header is valid, VerificarParcelas accepts the total and the
// choices, the user confirms and none of the listed accounts is settled. Each of these checks ends
// the click on its own.
void TfmdMovimentacaoNFe::btnGerarPercelasClick() {
  if (!ValidarMovimentacao()) return;
  db::TQueryDataSet& m = Mov();
  const std::string titulo = windowTitle().toStdString();
  movimentacao_nfe::TPedidoParcelas pedido;
  pedido.Parcelas = edtQtdeParcelas->value();
  pedido.Entrada = cbEntrada->currentIndex() == 0;
  pedido.FormaPagamento = Codigo(*cbFormaPagamento);
  pedido.Intervalo = edtIntervalo->value();
  pedido.Frete = Codigo(*cbFrete);
  const Currency total = m.FieldByName("totalLiquido").AsCurrency();
  const movimentacao_nfe::TRecusaParcelas recusa = movimentacao_nfe::VerificarParcelas(total, pedido, Modo());
  if (!recusa.Mensagem.empty()) {
    Mensagem(recusa.Mensagem, titulo, MB_ICONINFORMATION);
    if (!recusa.Controle.empty())
      THelperControl::SetFocusSafe(findChild<QWidget*>(QString::fromStdString(recusa.Controle)));
    return;
  }
  if (Mensagem("Deseja gerar as contas movimentação?", titulo, MB_YESNO + MB_ICONQUESTION) != IDYES) return;
  // The accounts hang on the movement's id.
  if (m.State() == db::TDataSetState::dsInsert && !sttSalvar(m)) return;
  // Posts a cell still being edited in the grid, so that the rows read next are complete.
  if (zqContas->Editing()) zqContas->Post();
  // The ids of the accounts listed now serve twice: ContasBaixadas looks for settled ones among
  // them, and GerarContas receives them along with the new plan.
  std::vector<int64_t> ids;
  const int campo = zqContas->FieldIndex("idConta");
  for (int r = 1; r <= zqContas->RecordCount(); ++r) ids.push_back(zqContas->RowValue(r, campo).AsInt64());
  db::TConnection& conn = m.Connection();
  // A settled account keeps its payment: nothing is replaced then.
  if (const std::string baixadas = movimentacao_nfe::ContasBaixadas(conn, ids); !baixadas.empty()) {
    Mensagem(baixadas, titulo, MB_ICONWARNING);
    return;
  }
  // Filled after the save above, since a new movement may get its id there. The total is the one
  // that VerificarParcelas accepted.
  movimentacao_nfe::TMovimentoParcelas mov;
  mov.IdMovimentacao = m.FieldByName("idMovimentacao").AsLargeInt();
  mov.NumNF = m.FieldByName("numNF").AsString();
  mov.IdPessoa = m.FieldByName("idPessoa").AsInteger();
  mov.Total = total;
  movimentacao_nfe::GerarContas(conn, mov, ids, pedido, Modo());
  // Reads the accounts again, so that the grid shows the generated ones.
  AbrirContas();
}

// Checks come first and writing after them: a refusal by the header or by an item returns with the
// window open, before prices, accounts or the header are written.
void TfmdMovimentacaoNFe::BtnOkClick() {
  if (!ValidarMovimentacao()) return;
  db::TQueryDataSet& m = Mov();
  db::TQueryDataSet& itens = DM1->zqItens;
  const std::string titulo = windowTitle().toStdString();
  nfe::TFalhaItem falha;
  {
    // The grid does not follow the walk over the items.
    const bool grade = DBGridEx->isEnabled();
    DBGridEx->setEnabled(false);
    try {
      if (!itens.Active()) itens.Open();
      falha = movimentacao_nfe::VerificarItensSalvar(m, itens);
    } catch (...) {
      DBGridEx->setEnabled(grade);
      throw;
    }
    DBGridEx->setEnabled(grade);
  }
  // An empty message means that the items passed; otherwise Flags brings the icon that suits the
  // failure.
  if (!falha.Mensagem.empty()) {
    Mensagem(falha.Mensagem, titulo, falha.Flags);
    return;
  }
  movimentacao_nfe::AtualizarPrecosProdutos(m, itens, DM1->zqProdutos);
  // Cancelling the movement also cancels the accounts that came from it, found by the movement's
  // id.
  if (Codigo(*cbSituacao) == "C") CancelarContasOrigem(toMovimentacao, true, m.FieldByName("idMovimentacao").AsLargeInt());
  try {
    if (Disponivel(BtnOk, *this)) {
      // Moving the focus to the button makes the field being typed in lose it, and that is when an
      // edit writes its text into the row, so this must come before the save.
      THelperControl::SetFocusSafe(BtnOk);
      // A refused save leaves the window open and skips the commit. The commit also runs when the
      // header had no pending edit.
      if (m.Editing() && !sttSalvar(m)) return;
      m.Connection().Commit();
    }
    Fechar(*this);
  } catch (...) {
    ReraiseWithPrefix("TfmdMestreDetalhe.BtnOkClick\r");
  }
}
