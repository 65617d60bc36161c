/*
 * Builds and runs the modal window that fills one item row of the shared dataset DM1->zqItens for
 * an outgoing note. Edits are bound to the row and write to it directly, while the combo boxes are
 * unbound: FormCreate and SelecionarCSTs load them from the row, and ValidarItem writes their
 * codes back. Choosing a product, changing the CFOP or leaving a value field updates the row and
 * ends in CalcularImpostos, which needs the dataset in insert or edit state. Adding runs in a
 * fixed order: missing taxes, validation, stock, computation, item number, save, commit. A kit
 * takes a shorter path, in which its components are recorded at once and the window closes.
 * Whichever way the window closes, done() cancels a row still being edited.
 */
#include "movements/forms/fch_adicao_item_nfe.h"

#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/control_helpers.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "base/text_routines.h"
#include "base/value_helpers.h"
#include "database/data_module.h"
#include "database/forms/form_support.h"
#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "dfe/text_number.h"
#include "entities/constantes.h"
#include "entities/cst.h"
#include "movements/forms/combos_movimentacao.h"
#include "movements/item_movimentacao.h"
#include "movements/item_nfe_assistente.h"
#include "sale/estoque.h"
#include "sale/forms/escolhedor_qt.h"

using namespace movimentacao_forms;
using namespace movimentacao_nfe;

namespace {

// The active card's header.
const QColor kCorAtiva(0x00, 0x4B, 0xCC);

// Decides which ICMS code family the window works with: CST when CRT is 3, CSOSN otherwise. It
// affects the label, the fallback selection and how the code is stored.
bool RegimeNormal() { return DadosEmpresa.CRT == 3; }

// The CST ICMS box's code: characters 2 and 3 of the stored value under the normal regime.
std::string CodigoIcms(const std::string& cst) { return RegimeNormal() && cst.size() >= 3 ? cst.substr(1, 2) : cst; }

// The -1 handed over as fallback keeps text without a number apart from 00, which is a real ICMS
// code.
int CodigoInteiro(const std::string& codigo) { return static_cast<int>(TextoParaFloatPadrao(codigo, -1)); }

// Date counterpart of NovoCampo: the edit is bound to a column of the shared items, so what is
// typed goes to the row without passing through ValidarItem.
TDBDateEditEx* NovaData(QWidget* pai, QFormLayout* lay, const char* rotulo, const char* nome, const char* campo) {
  auto* e = new TDBDateEditEx(pai);
  e->setObjectName(nome);
  e->SetDataBinding(&DM1->zqItens, campo);
  lay->addRow(QString::fromUtf8(rotulo), e);
  return e;
}

// Hands back the card and, through lay, the form layout its rows go into. The stacked widget owns
// the card, and cards are later chosen by pointer, so the order of creation does not matter to the
// switching.
QWidget* NovoCartao(QStackedWidget* painel, const char* nome, QFormLayout*& lay) {
  auto* c = new QWidget(painel);
  c->setObjectName(nome);
  lay = new QFormLayout(c);
  painel->addWidget(c);
  return c;
}

}  // namespace

// The order matters. DM1 must exist because the edits bind to its dataset while the cards are
// built, LigarEventos connects controls that must already have been created, and FormCreate comes
// last because it fills and selects in all of them.
TfchAdicaoItemNfe::TfchAdicaoItemNfe(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  if (!DM1) throw Exception("O módulo de dados não foi criado.");
  setObjectName("fchAdicaoItemNfe");
  setWindowTitle(QString::fromUtf8("Adição do itens"));
  setModal(true);
  auto* principal = new QVBoxLayout(this);
  MontarCabecalhos(*principal);
  CardPanel1 = new QStackedWidget(this);
  CardPanel1->setObjectName("CardPanel1");
  principal->addWidget(CardPanel1, 1);
  MontarCartaoProdutos();
  MontarCartaoImpostos();
  MontarCartaoCombustivel();
  MontarCartaoMedicamento();
  MontarBotoes(*principal);
  LigarEventos();
  FormCreate();
}

// The bold title over the header panels that switch the cards.
void TfchAdicaoItemNfe::MontarCabecalhos(QVBoxLayout& principal) {
  auto* titulo = new QLabel(QString::fromUtf8("Adição dos itens da NF-e"), this);
  titulo->setObjectName("lblTitulo");
  QFont fonte = titulo->font();
  fonte.setBold(true);
  fonte.setPointSize(fonte.pointSize() + 4);
  titulo->setFont(fonte);
  principal.addWidget(titulo);

  auto* cabecalhos = new QHBoxLayout();
  // Makes one clickable header. A QLabel has no click signal, so the window installs itself as
  // event filter and recognises the label in eventFilter. The underline is returned by reference
  // because it is shown, hidden and coloured apart from its label.
  auto cabecalho = [&](const char* nome, const char* texto, QFrame*& sublinhado) {
    auto* coluna = new QVBoxLayout();
    auto* rotulo = new QLabel(QString::fromUtf8(texto), this);
    rotulo->setObjectName(nome);
    rotulo->setCursor(Qt::PointingHandCursor);
    rotulo->installEventFilter(this);
    sublinhado = new QFrame(this);
    sublinhado->setObjectName(QString(nome) + "Sublinhado");
    sublinhado->setFixedHeight(3);
    // Without this the frame would not paint its Window colour, which is what DestacarCabecalho
    // changes to mark the active card.
    sublinhado->setAutoFillBackground(true);
    coluna->addWidget(rotulo);
    coluna->addWidget(sublinhado);
    cabecalhos->addLayout(coluna);
    return rotulo;
  };
  pnlProdutos = cabecalho("pnlProdutos", "Produto", sublinhadoProdutos);
  pnlImpostos = cabecalho("pnlImpostos", "Impostos", sublinhadoImpostos);
  pnlCombustivel = cabecalho("pnlCombustivel", "Combustível", sublinhadoCombustivel);
  pnlMedicamento = cabecalho("pnlMedicamento", "Medicamento", sublinhadoMedicamento);
  cabecalhos->addStretch(1);
  principal.addLayout(cabecalhos);
}

// The edits here write straight to the row. The total, the stock location and the CFOP do not:
// CalcularImpostos fills the total, and the two boxes reach the row in ValidarItem.
void TfchAdicaoItemNfe::MontarCartaoProdutos() {
  QFormLayout* lay = nullptr;
  crdProdutos = NovoCartao(CardPanel1, "crdProdutos", lay);
  auto* produto = new QHBoxLayout();
  dbeNome = new TDBEditEx(crdProdutos);
  dbeNome->setObjectName("dbeNome");
  dbeNome->SetDataBinding(&DM1->zqItens, "nome");
  dbeNome->SetReadOnlyEx(true);
  btnAddProduto = new QPushButton("...", crdProdutos);
  btnAddProduto->setObjectName("btnAddProduto");
  // Push buttons in a QDialog are auto-default, so Enter pressed in an edit could otherwise open
  // the product look-up.
  btnAddProduto->setAutoDefault(false);
  produto->addWidget(dbeNome, 1);
  produto->addWidget(btnAddProduto);
  lay->addRow("Produto", produto);
  // A row holding a layout gets a label without a buddy: the product's name is the field it names.
  if (auto* rotulo = qobject_cast<QLabel*>(lay->labelForField(produto))) rotulo->setBuddy(dbeNome);
  dbeUn = NovoCampo(crdProdutos, lay, "Unidade", "dbeUn", "un", -1, true);
  dbEdtQtde = NovoCampo(crdProdutos, lay, "Quantidade", "dbEdtQtde", "qtde", 3);
  dbeValUn = NovoCampo(crdProdutos, lay, "Valor Unitário", "dbeValUn", "valUn", 3);
  dbeSubTotal = NovoCampo(crdProdutos, lay, "SubTotal", "dbeSubTotal", "subTotal", 2);
  dbeDesconto = NovoCampo(crdProdutos, lay, "Desconto", "dbeDesconto", "valDesconto", 2);
  dbeFrete = NovoCampo(crdProdutos, lay, "Frete", "dbeFrete", "valFrete", 2);
  dbeOutrDesp = NovoCampo(crdProdutos, lay, "Outras Despesas", "dbeOutrDesp", "valOutrasDespesas", 2);
  edtTotal = new QLineEdit(crdProdutos);
  edtTotal->setObjectName("edtTotal");
  edtTotal->setReadOnly(true);
  lay->addRow("Total", edtTotal);
  cbEstoquePadraoEntrada = NovoCombo(crdProdutos, "cbEstoquePadraoEntrada");
  lay->addRow("Local do estoque", cbEstoquePadraoEntrada);
  cbCFOP = NovoCombo(crdProdutos, "cbCFOP");
  lay->addRow("CFOP", cbCFOP);
}

// None of these boxes is bound to the row. Code that changes the tax columns must call
// SelecionarCSTs afterwards, or ValidarItem will overwrite the new values with the old selection.
void TfchAdicaoItemNfe::MontarCartaoImpostos() {
  QFormLayout* lay = nullptr;
  crdImpostos = NovoCartao(CardPanel1, "crdImpostos", lay);
  cbOrigem = NovoCombo(crdImpostos, "cbOrigem");
  lay->addRow("Origem", cbOrigem);
  cbCST_ICMS = NovoCombo(crdImpostos, "cbCST_ICMS");
  lay->addRow("CST ICMS", cbCST_ICMS);
  cbCST_PIS = NovoCombo(crdImpostos, "cbCST_PIS");
  lay->addRow("CST PIS", cbCST_PIS);
  cbCST_COFINS = NovoCombo(crdImpostos, "cbCST_COFINS");
  lay->addRow("CST COFINS", cbCST_COFINS);
  cbCST_IPI = NovoCombo(crdImpostos, "cbCST_IPI");
  lay->addRow("CST IPI", cbCST_IPI);
}

void TfchAdicaoItemNfe::MontarCartaoCombustivel() {
  QFormLayout* lay = nullptr;
  crdCombustivel = NovoCartao(CardPanel1, "crdCombustivel", lay);
  // The tank row is created for every item; ConfigurarCombustivel hides the box and its label when
  // the item is not of kind C.
  cbTanque = NovoCombo(crdCombustivel, "cbTanque");
  lay->addRow("Tanque", cbTanque);
  comb_cProdANP = NovoCampo(crdCombustivel, lay, "Código ANP", "comb_cProdANP", "comb_cProdANP");
  comb_pGLP = NovoCampo(crdCombustivel, lay, "% GLP", "comb_pGLP", "comb_pGLP", 4);
  comb_pGNn = NovoCampo(crdCombustivel, lay, "% GNN", "comb_pGNn", "comb_pGNn", 4);
  comb_pGNi = NovoCampo(crdCombustivel, lay, "% GNI", "comb_pGNi", "comb_pGNi", 4);
}

void TfchAdicaoItemNfe::MontarCartaoMedicamento() {
  QFormLayout* lay = nullptr;
  crdMedicamento = NovoCartao(CardPanel1, "crdMedicamento", lay);
  med_nLote = NovoCampo(crdMedicamento, lay, "Número Lote", "med_nLote", "med_nLote");
  med_qLote = NovoCampo(crdMedicamento, lay, "Quantidade Lote", "med_qLote", "med_qLote", 3);
  med_dFab = NovaData(crdMedicamento, lay, "Data Fabricação", "med_dFab", "med_dFab");
  med_dVal = NovaData(crdMedicamento, lay, "Data Validade", "med_dVal", "med_dVal");
  med_vPMC = NovoCampo(crdMedicamento, lay, "P.M.C", "med_vPMC", "med_vPMC", 2);
}

void TfchAdicaoItemNfe::MontarBotoes(QVBoxLayout& principal) {
  auto* botoes = new QHBoxLayout();
  botoes->addStretch(1);
  btnAdd = new QPushButton("ADICIONAR", this);
  btnAdd->setObjectName("btnAdd");
  btnCancelar = new QPushButton("CANCELAR", this);
  btnCancelar->setObjectName("btnCancelar");
  // With auto-default off, Enter in a field neither saves nor cancels the item.
  for (QPushButton* b : {btnAdd, btnCancelar}) {
    b->setAutoDefault(false);
    botoes->addWidget(b);
  }
  principal.addLayout(botoes);
}

void TfchAdicaoItemNfe::LigarEventos() {
  const std::string titulo = windowTitle().toStdString();
  form_support::Ligar(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); }, titulo);
  form_support::Ligar(btnCancelar, &QPushButton::clicked, this, [this] { btnCancelarClick(); }, titulo);
  form_support::Ligar(btnAddProduto, &QPushButton::clicked, this, [this] { btnAddProdutoClick(); }, titulo);
  // These fields share one handler that rereads the price and recomputes. Subtotal and discount
  // have their own, because a typed subtotal first has to change the unit value and a discount has
  // to be checked against the subtotal.
  for (TDBEditEx* e : {dbEdtQtde, dbeValUn, dbeOutrDesp, dbeFrete, comb_pGLP, comb_pGNn, comb_pGNi, comb_cProdANP,
                       med_nLote, med_qLote, med_vPMC})
    form_support::Ligar(e, &TDBEditEx::Exit, this, [this] { dbEdtQtdeExit(); }, titulo);
  form_support::Ligar(dbeSubTotal, &TDBEditEx::Exit, this, [this] { dbeSubTotalExit(); }, titulo);
  form_support::Ligar(dbeDesconto, &TDBEditEx::Exit, this, [this] { dbeDescontoExit(); }, titulo);
  // Whole units take no decimal comma.
  for (TDBEditEx* e : {dbEdtQtde, dbeValUn})
    connect(e, &QLineEdit::textEdited, this, [this, e](const QString& texto) {
      // Produto is null until a product is chosen in this window, so a row opened for editing is
      // not filtered. For unit UN, typing a comma after 12 gives "12," with the cursor at 3; the
      // text becomes "12" and the cursor goes to 2. setText does not emit textEdited, so the
      // handler does not call itself.
      if (Produto && Produto->un == "UN" && texto.contains(',')) {
        const int pos = e->cursorPosition();
        e->setText(QString(texto).remove(','));
        e->setCursorPosition(std::max(0, pos - 1));
      }
    });
}

TfchAdicaoItemNfe::~TfchAdicaoItemNfe() = default;

db::TQueryDataSet& TfchAdicaoItemNfe::Itens() { return DM1->zqItens; }

// The kind of the item decides the optional cards: C and G show the fuel header, C also the tank,
// and M the medicine header.
std::string TfchAdicaoItemNfe::Tipo() { return Itens().FieldByName("tipo").AsString(); }

// Expects the caller to have positioned the items on the row to fill. Each list is filled before
// its selection, since Selecionar searches the items already in the box.
void TfchAdicaoItemNfe::FormCreate() {
  db::TQueryDataSet& i = Itens();
  db::TQueryDataSet& m = DM1->zqMovimentacao;
  db::TConnection& conn = i.Connection();
  auto texto = [&i](const char* campo) { return i.FieldByName(campo).AsString(); };
  // Taken before the Edit at the end of this method, so State tells how the row arrived, for
  // instance dsInsert for an appended one.
  State = i.State();

  Preencher(*cbOrigem, TCst::Origem());
  Selecionar(*cbOrigem, texto("orig"), 0);
  // The choices depend on the note's operation nature and on the two states involved, the
  // recipient's and the company's. A code not in this list falls back to the first entry.
  Preencher(*cbCFOP,
            ListaCfops(conn, m.FieldByName("idNatOp").Value(), m.FieldByName("uf").AsString(), DadosEmpresa.UF));
  Selecionar(*cbCFOP, texto("codCfop"), 0);
  Preencher(*cbCST_ICMS, TCst::Icms());
  if (auto* rotulo = qobject_cast<QLabel*>(static_cast<QFormLayout*>(crdImpostos->layout())->labelForField(cbCST_ICMS)))
    rotulo->setText(RegimeNormal() ? "CST ICMS" : "CSOSN");
  // An outgoing note: the exit lists whatever the last stock window was.
  Preencher(*cbCST_PIS, TCst::CstPisCofinsSaida());
  Preencher(*cbCST_COFINS, TCst::CstPisCofinsSaida());
  Preencher(*cbCST_IPI, TCst::CstIpiSaida());
  SelecionarCSTs();

  Preencher(*cbEstoquePadraoEntrada,
            ListaCodigoDescricao(conn, "SELECT idEstoque, descricao FROM estoque WHERE status = 'A' ORDER BY idEstoque",
                                 "idEstoque", "descricao"));
  // Selected in two steps: first the configured exit stock, then the row's own stock if it has
  // one. The second call passes the current index as fallback, so a stock missing from the active
  // list leaves the configured one selected.
  Selecionar(*cbEstoquePadraoEntrada,
             GetConfig("InfoGeral", "EstoquePadraoSaida", Variant(int32_t{0}), conn).AsString(), 0);
  if (!i.FieldByName("idEstoque").IsNull())
    Selecionar(*cbEstoquePadraoEntrada, texto("idEstoque"), cbEstoquePadraoEntrada->currentIndex());

  // The optional headers are shown or hidden before SelecionarCartao, because the recolouring
  // skips hidden ones.
  ConfigurarCombustivel();
  const bool medicamento = Tipo() == "M";
  pnlMedicamento->setVisible(medicamento);
  sublinhadoMedicamento->setVisible(medicamento);
  SelecionarCartao(crdProdutos);

  // Connected after everything is filled and selected, so that opening the window cannot apply the
  // CFOP rule and replace the taxes already on the row.
  cbCFOP->SetActiveChangeIndex(true);
  form_support::Ligar(cbCFOP, &QComboBox::currentIndexChanged, this, [this] { cbCFOPPropertiesChange(); },
                      windowTitle().toStdString());
  // The handlers return early unless the row is being edited, so a row that arrived in browse
  // state is put into edit here.
  if (i.Active() && !i.Editing()) i.Edit();
}

// Shows the row's tax codes in the boxes. Under the normal regime the stored ICMS value begins
// with the origin, so "060" selects the item coded 60. The last arguments are list positions, not
// codes: reordering the TCst lists would change which entry a blank or unknown code selects.
void TfchAdicaoItemNfe::SelecionarCSTs() {
  db::TQueryDataSet& i = Itens();
  Selecionar(*cbCST_ICMS, CodigoIcms(i.FieldByName("cstICMS").AsString()), RegimeNormal() ? 4 : 7);
  Selecionar(*cbCST_PIS, i.FieldByName("cstPIS").AsString(), 4);
  Selecionar(*cbCST_COFINS, i.FieldByName("cstCOFINS").AsString(), 4);
  Selecionar(*cbCST_IPI, i.FieldByName("cstIPI").AsString(), 6);
}

// Runs on opening and again after each product choice, since the new product may be of another
// kind. The tank list belongs to the product and is read again each time.
void TfchAdicaoItemNfe::ConfigurarCombustivel() {
  const std::string tipo = Tipo();
  const bool combustivel = tipo == "C" || tipo == "G";
  pnlCombustivel->setVisible(combustivel);
  sublinhadoCombustivel->setVisible(combustivel);
  const bool tanque = combustivel && tipo == "C";
  cbTanque->setVisible(tanque);
  // A form layout keeps the label of a hidden field visible, so the label has to follow the box.
  if (auto* rotulo = static_cast<QFormLayout*>(crdCombustivel->layout())->labelForField(cbTanque))
    rotulo->setVisible(tanque);
  if (!tanque) return;
  db::TQueryDataSet& i = Itens();
  Preencher(*cbTanque, ListaTanques(i.Connection(), i.FieldByName("idProduto").AsLargeInt()));
  // The row's tank number is padded to two digits to match the list's codes: 3 is looked up as
  // "03". An unknown tank leaves nothing selected instead of quietly taking the first.
  Selecionar(*cbTanque, CompletarEsquerda(i.FieldByName("idTanque").AsString(), "0", 2), -1);
}

// Any card other than the three named ones counts as the product card, the same default
// pnlProdutosClick uses in the opposite direction.
void TfchAdicaoItemNfe::SelecionarCartao(QWidget* cartao) {
  CardPanel1->setCurrentWidget(cartao);
  QLabel* ativo = cartao == crdImpostos      ? pnlImpostos
                  : cartao == crdCombustivel ? pnlCombustivel
                  : cartao == crdMedicamento ? pnlMedicamento
                                             : pnlProdutos;
  DestacarCabecalho(ativo);
}

void TfchAdicaoItemNfe::DestacarCabecalho(QLabel* ativo) {
  const QColor sombra = palette().color(QPalette::Shadow);
  const std::pair<QLabel*, QFrame*> cabecalhos[] = {{pnlProdutos, sublinhadoProdutos},
                                                    {pnlImpostos, sublinhadoImpostos},
                                                    {pnlCombustivel, sublinhadoCombustivel},
                                                    {pnlMedicamento, sublinhadoMedicamento}};
  for (const auto& [rotulo, sublinhado] : cabecalhos) {
    // isHidden is true only after an explicit hide. isVisible would be false for every header
    // while the constructor is still running, as the window has not been shown yet, and no
    // inactive header would get its colour.
    if (rotulo != ativo && rotulo->isHidden()) continue;
    const QColor cor = rotulo == ativo ? kCorAtiva : sombra;
    QPalette p = rotulo->palette();
    p.setColor(QPalette::WindowText, cor);
    rotulo->setPalette(p);
    QPalette b = sublinhado->palette();
    b.setColor(QPalette::Window, rotulo == ativo ? kCorAtiva : QColor(Qt::white));
    sublinhado->setPalette(b);
  }
}

void TfchAdicaoItemNfe::pnlProdutosClick(QLabel* painel) {
  SelecionarCartao(painel == pnlImpostos      ? crdImpostos
                   : painel == pnlCombustivel ? crdCombustivel
                   : painel == pnlMedicamento ? crdMedicamento
                                              : crdProdutos);
}

// Returning true consumes the press on a header; everything else goes on to QDialog.
bool TfchAdicaoItemNfe::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress)
    for (QLabel* painel : {pnlProdutos, pnlImpostos, pnlCombustivel, pnlMedicamento})
      if (watched == painel) {
        form_support::Protegido([this, painel] { pnlProdutosClick(painel); }, windowTitle().toStdString());
        return true;
      }
  return QDialog::eventFilter(watched, event);
}

void TfchAdicaoItemNfe::keyPressEvent(QKeyEvent* event) {
  // QDialog would reject on Esc without asking. Sending the key to the cancel handler keeps the
  // confirmation.
  if (event->key() == Qt::Key_Escape) {
    form_support::Protegido([this] { btnCancelarClick(); }, windowTitle().toStdString());
    return;
  }
  QDialog::keyPressEvent(event);
}

// Returns false only when the shared computation fails, which makes btnAddClick stop before
// saving. With no row being edited there is nothing to compute and the answer is true. For mode E
// it returns before the total and the clearing of taxes.
bool TfchAdicaoItemNfe::CalcularImpostos() {
  db::TQueryDataSet& i = Itens();
  if (!i.Editing()) return true;
  const std::string modo = DM1->zqMovimentacao.FieldByName("modoMov").AsString();
  // No tax edits here: nothing is cleared for being read-only; the situation codes clear instead.
  const bool ok = movimentacao_nfe::CalcularImpostos(
      i, modo, DM1->zqMovimentacao.FieldByName("modFrete").AsInteger(), LerImpostosManuais(i.Connection()),
      [](int) { return false; }, windowTitle().toStdString());
  if (!ok || modo == "E") return ok;
  auto valor = [&i](const char* c) { return i.FieldByName(c).AsCurrency(); };
  // For example, a subtotal of 100.00, discount 10.00, other expenses 5.00 and freight 8.00 give
  // 103.00. The value is only displayed; it is not stored in the row.
  const Currency total = valor("subTotal") - valor("valDesconto") + valor("valOutrasDespesas") + valor("valFrete");
  edtTotal->setText(QString::fromStdString(THelperFloat::ToStringF(total, TFloatFormat::ffCurrency, 2)));
  // While any of the four boxes is blank no tax is cleared, because the clearing needs all the
  // codes.
  const TComboBoxEx2* caixas[] = {cbCST_ICMS, cbCST_PIS, cbCST_IPI, cbCST_COFINS};
  for (const TComboBoxEx2* cb : caixas)
    if (cb->currentText().isEmpty()) return ok;
  ZerarImpostosPorCST(i, CodigoInteiro(Codigo(*cbCST_ICMS)), CodigoInteiro(Codigo(*cbCST_PIS)),
                      CodigoInteiro(Codigo(*cbCST_IPI)), CodigoInteiro(Codigo(*cbCST_COFINS)));
  return ok;
}

// Also called directly after a product choice, when the box itself has not changed. Without a
// product or an editable row there is nothing for the rule to act on.
void TfchAdicaoItemNfe::cbCFOPPropertiesChange() {
  db::TQueryDataSet& i = Itens();
  if (cbCFOP->currentText().isEmpty() || i.FieldByName("idProduto").AsLargeInt() <= 0 || !i.Editing()) return;
  std::string erro;
  // The rule applies without an origin of its own, and leaves the item's origin alone.
  if (!AplicarRegraCfop(i, Codigo(*cbCFOP), false, erro)) {
    // The rule can decline without a text; then the row keeps its taxes and no message appears.
    if (!erro.empty()) Mensagem(erro, windowTitle().toStdString(), MB_ICONINFORMATION);
    return;
  }
  // The rule works on the row, so the boxes are reloaded from it before computing;
  // CalcularImpostos reads the codes from the boxes.
  SelecionarCSTs();
  CalcularImpostos();
}

// Closing the look-up without a choice, or getting an empty list, leaves the row as it was. An
// ordinary product fills the current row and the window stays open, whereas a kit is recorded
// through its components and ends the window.
void TfchAdicaoItemNfe::btnAddProdutoClick() {
  db::TQueryDataSet& i = Itens();
  db::TQueryDataSet& m = DM1->zqMovimentacao;
  db::TConnection& conn = i.Connection();
  const int64_t idMov = m.FieldByName("idMovimentacao").AsLargeInt();
  TEstoque& estoque = TEstoque::GetInstance(DonoJanela(this), conn);
  estoque.ExibirFracionados = true;
  estoque.ExibirRestaurante = true;
  estoque.IdOperacao = idMov;
  // The wizard issues outgoing notes: the exit look-up, and kits split as on exits.
  std::unique_ptr<TProdutoDto> produto = estoque.GetSaida("");
  if (!produto || produto->ID == 0) return;
  // The choice starts at one unit, set before GetKit so that the list is built from that quantity.
  produto->Quantidade = Currency(1);
  std::unique_ptr<TListaProdutosDto> lista = estoque.GetKit(*produto, mmSaida);
  if (!lista || lista->Count() == 0) return;
  const std::string titulo = windowTitle().toStdString();
  if (produto->Manufatura == "K") {
    const TReturnBoolean r = GravarComponentesKit(
        i, *lista, *produto, idMov, m.FieldByName("modoMov").AsString(), m.FieldByName("modFrete").AsInteger(),
        m.FieldByName("docProprio").AsString() == "S", Codigo(*cbCFOP), AutoCommit, titulo);
    if (!r.Value) {
      if (!r.Mensage.empty()) Mensagem(r.Mensage, titulo, MB_ICONERROR);
      return;
    }
    // The components are already recorded, so the row this window was opened on is not saved:
    // accept() leads to done(), which cancels it if it is still pending.
    State = db::TDataSetState::dsBrowse;
    accept();
    return;
  }
  // The window takes ownership here, before the loop that reads *Produto. From this line on the
  // local pointer is null.
  Produto = std::move(produto);
  for (const TProdutoDto* elemento : *lista) {
    PreencherItemDoProduto(i, *elemento, *Produto, idMov, SequenciaItem, false, false, TOrigemEscolha::BuscaRapida);
    // Clears amounts typed for a previously chosen product, so they do not carry over to the new
    // one.
    for (const char* zero : {"valDesconto", "valFrete", "valOutrasDespesas"}) i.FieldByName(zero) = Variant(Currency());
  }
  Selecionar(*cbOrigem, i.FieldByName("orig").AsString(), -1);
  // The new product brings its own codes and kind, so the boxes and optional headers are refreshed
  // before the computation reads them.
  SelecionarCSTs();
  const bool medicamento = Tipo() == "M";
  pnlMedicamento->setVisible(medicamento);
  sublinhadoMedicamento->setVisible(medicamento);
  ConfigurarCombustivel();
  DestacarCabecalho(pnlProdutos);
  CalcularImpostos();
  // The CFOP box did not change, so its signal does not fire. The call applies the selected CFOP's
  // rule to the new product and, if it takes effect, computes again.
  cbCFOPPropertiesChange();
}

// The wholesale price can depend on the quantity, so the price is reread before the taxes are
// computed. For a row opened for editing with no new choice, the product passed is null.
void TfchAdicaoItemNfe::dbEdtQtdeExit() {
  db::TQueryDataSet& i = Itens();
  if (!i.Editing()) return;
  RelerPrecoAtacado(i, Produto.get(), NaturezaTransferencia);
  CalcularImpostos();
}

// Works backwards from the typed subtotal to the unit value, and recomputes only if that step
// reports success.
void TfchAdicaoItemNfe::dbeSubTotalExit() {
  db::TQueryDataSet& i = Itens();
  if (i.Editing() && ValorUnitarioDoSubtotal(i)) CalcularImpostos();
}

void TfchAdicaoItemNfe::dbeDescontoExit() {
  db::TQueryDataSet& i = Itens();
  if (!i.Editing()) return;
  // Checked before computing, so the taxes are not worked out from a discount larger than the
  // subtotal.
  if (DescontoAcimaDoSubtotal(i)) {
    Mensagem(kDescontoAcimaDoSubtotal, windowTitle().toStdString(), MB_ICONINFORMATION);
    return;
  }
  CalcularImpostos();
}

// Despite being a question, it may change the row: at the first blank tax box it tries the product
// group's rule and reloads the boxes. True means that a box was blank and the group had no rule to
// apply, which leads the caller to offer the default taxes. False does not promise that every box
// is filled; ValidarItem checks that.
bool TfchAdicaoItemNfe::SemImpostos() {
  for (const TComboBoxEx2* cb : {cbCST_ICMS, cbCST_PIS, cbCST_COFINS, cbCST_IPI})
    if (cb->currentText().isEmpty()) {
      // The outgoing note takes the group's exit rule.
      if (!AplicarImpostosDoGrupo(Itens(), "S")) return true;
      Selecionar(*cbOrigem, Itens().FieldByName("orig").AsString(), 0);
      SelecionarCSTs();
      return false;
    }
  return false;
}

// Copies the boxes to the row first and validates the row afterwards, so the checks see exactly
// what will be saved. The first failure shows its message and ends the check, and the values
// already copied stay in the row.
bool TfchAdicaoItemNfe::ValidarItem() {
  db::TQueryDataSet& i = Itens();
  const std::string titulo = windowTitle().toStdString();
  // No selection is stored as null, not as empty text.
  i.FieldByName("idEstoque") =
      Codigo(*cbEstoquePadraoEntrada).empty() ? Variant() : Variant(Codigo(*cbEstoquePadraoEntrada));
  i.FieldByName("codCfop") = Variant(Codigo(*cbCFOP));
  i.FieldByName("orig") = Variant(Codigo(*cbOrigem));
  // Reverse of CodigoIcms: under the normal regime origin 0 and code 60 are stored as "060", while
  // a CSOSN such as 102 is stored unchanged. A blank code stays blank without the origin in front,
  // otherwise the check for a missing ICMS code would not catch it.
  i.FieldByName("cstICMS") = Variant(
      RegimeNormal() && !Codigo(*cbCST_ICMS).empty() ? Codigo(*cbOrigem) + Codigo(*cbCST_ICMS) : Codigo(*cbCST_ICMS));
  i.FieldByName("cstIPI") = Variant(Codigo(*cbCST_IPI));
  i.FieldByName("cstPIS") = Variant(Codigo(*cbCST_PIS));
  i.FieldByName("cstCOFINS") = Variant(Codigo(*cbCST_COFINS));
  const std::string tipo = Tipo();
  if (tipo == "C" && !Codigo(*cbTanque).empty()) i.FieldByName("idTanque") = Variant(Codigo(*cbTanque));
  // Returns false so that each check can report and leave in one statement.
  auto falha = [&](const char* texto, int icone = MB_ICONINFORMATION, QWidget* foco = nullptr) {
    Mensagem(texto, titulo, icone);
    if (foco) THelperControl::SetFocusSafe(foco);
    return false;
  };
  auto texto = [&i](const char* c) { return i.FieldByName(c).AsString(); };
  if (texto("idProduto").empty()) return falha("Selecione um produto.");
  if (i.FieldByName("qtde").AsCurrency() <= Currency()) return falha("Informe a quantidade.");
  if (i.FieldByName("valUn").AsCurrency() <= Currency()) return falha("Informe o valor.");
  if (texto("codCfop").empty()) return falha("Selecione um CFOP.", MB_ICONINFORMATION, cbCFOP);
  if (texto("cstICMS").empty()) return falha("Selecione o CST do ICMS.");
  if (texto("cstIPI").empty()) return falha("Selecione o CST do IPI.");
  if (texto("cstPIS").empty()) return falha("Selecione o CST do PIS.");
  if (texto("cstCOFINS").empty()) return falha("Selecione o CST do COFINS.");
  if (tipo == "C" && cbTanque->isVisibleTo(this) && texto("idTanque").empty()) return falha("Selecione o Tanque.");
  if (tipo == "G" && texto("comb_cProdANP") == "210203001") {
    // The net weight has no field in this window, so the message sends the user to the product
    // registration.
    if (i.FieldByName("pesoLiquido").AsCurrency() == Currency())
      return falha("Informe o peso liquido unitário no cadastro de produtos", MB_ICONERROR);
    const Currency soma = i.FieldByName("comb_pGLP").AsCurrency() + i.FieldByName("comb_pGNn").AsCurrency() +
                          i.FieldByName("comb_pGNi").AsCurrency();
    // The sum must be exact: 60 + 25 + 15 is accepted, 60 + 25 + 14.5 is refused.
    if (soma != Currency(100)) return falha("A soma dos campos %GLP + %GNn + %GNi deve ser igual a 100", MB_ICONERROR);
  }
  return true;
}

// Shows the reason itself, so btnAddClick only has to return the focus to the quantity.
bool TfchAdicaoItemNfe::VerificarEstoque() {
  db::TQueryDataSet& i = Itens();
  db::TQueryDataSet& m = DM1->zqMovimentacao;
  const TReturnBoolean r = movimentacao_nfe::VerificarEstoque(
      i.Connection(), {m.FieldByName("idMovimentacao").AsLargeInt(), i.FieldByName("idItem").AsInteger(),
                       i.FieldByName("idProduto").AsLargeInt(), i.FieldByName("qtde").AsCurrency(),
                       m.FieldByName("modoMov").AsString()});
  if (!r.Value) Mensagem(r.Mensage, windowTitle().toStdString(), MB_ICONERROR);
  return r.Value;
}

void TfchAdicaoItemNfe::btnAddClick() {
  db::TQueryDataSet& i = Itens();
  db::TConnection& conn = i.Connection();
  const std::string titulo = windowTitle().toStdString();
  if (!i.Editing()) return;
  // Takes the quantity from the text on screen, in case the edit has not passed it to the row yet.
  // Unreadable text becomes 0, which ValidarItem refuses.
  i.FieldByName("qtde") = Variant(Currency::FromDouble(TextoParaFloatPadrao(dbEdtQtde->text().toStdString(), 0)));
  // The question is asked only if SemImpostos found a blank box that the product group could not
  // fill.
  if (SemImpostos() && Mensagem(PerguntaImpostosPadrao(), titulo, MB_ICONQUESTION + MB_YESNO) == IDYES)
    if (const auto padrao = ImpostosPadrao(DadosEmpresa.CRT, true)) {
      i.FieldByName("orig") = Variant(padrao->Origem);
      i.FieldByName("cstICMS") = Variant(padrao->CstICMS);
      i.FieldByName("cstPIS") = Variant(padrao->CstPIS);
      i.FieldByName("cstCOFINS") = Variant(padrao->CstCOFINS);
      i.FieldByName("cstIPI") = Variant(padrao->CstIPI);
      // The boxes must receive the defaults as well as the row, because ValidarItem copies the
      // boxes over the row right after this.
      Selecionar(*cbOrigem, std::to_string(padrao->Origem), 0);
      Selecionar(*cbCST_ICMS, CodigoIcms(padrao->CstICMS), -1);
      Selecionar(*cbCST_PIS, padrao->CstPIS, -1);
      Selecionar(*cbCST_COFINS, padrao->CstCOFINS, -1);
      Selecionar(*cbCST_IPI, padrao->CstIPI, -1);
    }
  if (!ValidarItem()) return;
  if (!VerificarEstoque()) {
    THelperControl::SetFocusSafe(dbEdtQtde);
    return;
  }
  const bool inserindo = i.State() == db::TDataSetState::dsInsert;
  if (inserindo) i.FieldByName("cancelado") = Variant("N");
  // Computed again although leaving the fields already did so: ValidarItem may just have changed
  // the codes in the row. A failure stops here, before anything is saved.
  if (!CalcularImpostos()) return;
  // A new item takes the wizard's next number; an edited one keeps its own.
  if (inserindo) i.FieldByName("idItem") = Variant(SequenciaItem);
  // If the save fails nothing is committed and the window stays open with the row.
  if (!form_support::Disponivel(btnAdd, *this) || !sttSalvar(i)) return;
  // Committed before the question, so the saved item is kept whatever the answer.
  conn.Commit();
  if (Mensagem("Deseja inserir outro registro?", titulo, MB_ICONQUESTION + MB_YESNO) == IDYES) {
    edtTotal->clear();
    // Append needs an open dataset, so it is reopened if saving or committing left it closed.
    if (!i.Active()) i.Open();
    // Raised after the save, so the next inserted item gets a new number.
    ++SequenciaItem;
    i.Append();
    State = db::TDataSetState::dsInsert;
    return;
  }
  State = db::TDataSetState::dsBrowse;
  accept();
}

void TfchAdicaoItemNfe::btnCancelarClick() {
  // Only an explicit No keeps the window open.
  if (Mensagem("Deseja sair sem salvar as alterações?", windowTitle().toStdString(), MB_ICONQUESTION + MB_YESNO) ==
      IDNO)
    return;
  if (Itens().Editing()) Itens().Cancel();
  reject();
}

// QDialog's accept and reject both end here. After a successful save the row is no longer being
// edited, so nothing is cancelled. DM1 is tested first because Itens() dereferences it.
void TfchAdicaoItemNfe::done(int r) {
  // However the form goes, no half-filled row stays pending in the shared items.
  if (DM1 && Itens().Editing()) Itens().Cancel();
  QDialog::done(r);
}
