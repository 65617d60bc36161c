/*
 * Builds the counter-sale screen and routes its keys, buttons and typed codes. Enter in the code
 * field leads through FormKeyDown to ExecutarLancamento, which runs a letter command or hands the
 * text to fLancamento; closing goes through fFinalizar. Both helpers hold a reference to the
 * window and work on its fields through small accessors. fVenda holds the sale, and cdsItens shows
 * its items, each row keeping the item's position. bVendaAberta and the global VendaEmAndamento
 * are raised together by IniciarVenda and lowered together by LimparTela, closeEvent or the
 * destructor.
 */
#include "sale/forms/frm_venda_balcao.h"

#include <QCloseEvent>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "base/config_ini.h"
#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/forms/edit_ex.h"
#include "base/text_routines.h"
#include "base/value_helpers.h"
#include "database/data_module.h"
#include "database/forms/form_support.h"
#include "database/sql_helpers.h"
#include "devices/scales/scale_service.h"
#include "entities/venda_dto.h"
#include "sat/sat_config.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "sale/forms/escolhedor_qt.h"
#include "sale/delivery/despachar_status.h"
#include "sale/forms/frm_entrada_manual.h"
#include "sale/forms/frm_finaliza_venda_balcao.h"
#include "sale/venda.h"

// The window lives in a static library: its picture is registered before first use.
static void RegistrarFundo() { Q_INIT_RESOURCE(fundo); }

namespace {

constexpr int kCorAzul = 12279812, kCorAzulEscuro = 6562560, kCorVerde = 3330927, kCorVerdeEscuro = 96044;
// The colour of a locked customer field.
constexpr int kCorBloqueado = 15918295;
constexpr int kAlturaLinhaItens = 35;

std::string Numero(Currency valor, int decimais) { return THelperFloat::ToStringF(valor, TFloatFormat::ffNumber, decimais); }

// A whole number written in digits only, within 32 bits.
bool Inteiro(const std::string& texto, int& valor) {
  // Nine digits at most keep std::stoi within range: 999999999 fits in 32 bits, while a ten-digit
  // text such as 9999999999 would make it throw. Signs, blanks and the empty text are refused, so
  // valor is written only on success.
  if (texto.empty() || texto.size() > 9 || texto.find_first_not_of("0123456789") != std::string::npos) return false;
  valor = std::stoi(texto);
  return true;
}

QLabel* Rotulo(const QString& texto, QWidget* pai, Qt::Alignment alinhamento = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* l = new QLabel(texto, pai);
  l->setAlignment(alinhamento);
  return l;
}

// Every digit as wide as "0", alone and side by side (no pair kerned): a figure's width then depends only on
// where its digits are. Read in fractions of a pixel, as a row's text is laid out: whole pixels round each digit.
bool DigitosIguais(const QFontMetricsF& fm) {
  const qreal zero = fm.horizontalAdvance(u'0');
  for (char16_t d = u'1'; d <= u'9'; ++d)
    if (!qFuzzyCompare(fm.horizontalAdvance(QChar(d)), zero)) return false;
  // Equal single widths do not rule out kerning between neighbours. If "0" is 7.25 wide, the ten
  // digits together must measure 72.5; a smaller sum means that some pair is drawn closer.
  return qFuzzyCompare(fm.horizontalAdvance(QStringLiteral("0123456789")), 10 * zero);
}

// The panel is both stored in the caller's member and returned, so that a call can be nested
// directly in Titular.
TPanel* NovoPainel(TPanel*& p, const char* nome, QWidget* pai) {
  p = new TPanel(pai);
  p->setObjectName(nome);
  return p;
}

// The panel's caption, named after the panel, heads its column.
QVBoxLayout* Titular(TPanel* p, const char* texto) {
  auto* v = new QVBoxLayout(p);
  auto* t = Rotulo(QString::fromUtf8(texto), p);
  // The suffix is part of a contract: the column builders find this label again with findChild, by
  // names such as "pnlCodigoTitulo", and use the result without a null check.
  t->setObjectName(p->objectName() + "Titulo");
  v->addWidget(t);
  return v;
}

// A figure's panel: its caption over the right-aligned value.
void PainelValor(QWidget* corpo, TPanel*& p, const char* nome, const char* textoTitulo, QLabel*& l,
                 const char* nomeValor) {
  NovoPainel(p, nome, corpo);
  QVBoxLayout* v = Titular(p, textoTitulo);
  l = Rotulo("0,00", p, Qt::AlignRight | Qt::AlignVCenter);
  l->setObjectName(nomeValor);
  v->addWidget(l);
}

}  // namespace

// The strike-out is decided per row, not per cell: each cell looks up the mark in the hidden
// ciCancelado column of its own row. btnCancItemClick sets that mark, so cancelling an item
// changes the drawing of the whole row.
void TItemCanceladoDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const QModelIndex cancelado = index.siblingAtColumn(TfrmVendaBalcao::ciCancelado);
  if (cancelado.data(Qt::UserRole).toBool()) option->font.setStrikeOut(true);
}

TfrmVendaBalcao::TfrmVendaBalcao(QWidget* parent) : QWidget(parent) {
  setObjectName("TfrmVendaBalcao");
  setWindowTitle("Venda Balcão");
  MontarTela();
  // The helpers come after MontarTela because they work on the window's fields, and before the
  // connection below, whose handler dereferences fLancamento.
  fLancamento = std::make_unique<TLancamentoProduto>(*this, TConnectionFactory::GetInstance());
  fFinalizar = std::make_unique<TFinalizarVendaBalcao>(*this, TConnectionFactory::GetInstance());
  form_support::Ligar(edtQtde, &QLineEdit::textChanged, this, [this] {
    // Text the program puts into the quantity field through SetTextoQuantidade raises the same
    // signal as typing. The flag separates the two, so only other changes are reported as a new
    // quantity.
    if (!fMudandoQuantidade) fLancamento->QuantidadeAlterada();
  });
  // The preview offers a key to FormKeyDown together with the focused control. The returned value
  // says whether the key was used up; it starts as false, so an unhandled key goes on to the
  // control.
  fTeclas = new form_support::TKeyPreview(*this, [this](QKeyEvent& key, QWidget* focado) {
    bool usada = false;
    form_support::Protegido([&] { usada = FormKeyDown(key, focado); });
    return usada;
  });
  Criar();
}

TfrmVendaBalcao::~TfrmVendaBalcao() {
  // A window destroyed with its sale still open must lower the program-wide flag, or the program
  // would go on believing a sale is running. After a normal close bVendaAberta is already false
  // and the flag is left alone.
  if (bVendaAberta) VendaEmAndamento = false;
}

// The window takes ownership and the sale held before is destroyed, so references obtained from
// Venda() must not be kept across this call.
void TfrmVendaBalcao::SetVenda(std::unique_ptr<TVenda> venda) { fVenda = std::move(venda); }

TVenda& TfrmVendaBalcao::Venda() {
  // For callers that cannot work without a sale. Code that may run with none, such as closeEvent
  // or AtualizarTotais, tests fVenda itself instead.
  if (!fVenda) throw EPropertyError("Selecione uma venda.");
  return *fVenda;
}

std::string TfrmVendaBalcao::Caption() const { return windowTitle().toStdString(); }

void TfrmVendaBalcao::MontarTela() {
  auto* principal = new QVBoxLayout(this);
  principal->setContentsMargins(0, 0, 0, 0);
  principal->setSpacing(0);
  MontarCabecalho(*principal);

  // Body over the background picture.
  auto* corpo = new QWidget(this);
  corpo->setObjectName("pnlCorpo");
  imgFundo = new QLabel(corpo);
  imgFundo->setObjectName("imgFundo");
  imgFundo->setAlignment(Qt::AlignCenter);
  // The picture belongs to no layout. It stays beneath the panels as the lowest sibling, and
  // resizeEvent gives it the body's full area.
  imgFundo->lower();
  auto* colunas = new QHBoxLayout(corpo);
  principal->addWidget(corpo, 1);
  MontarColunaEsquerda(corpo, colunas);
  MontarColunaDireita(corpo, colunas);
  corpo->installEventFilter(this);
  MontarMenus();
  // This step comes last because it connects buttons and filters fields that the steps above
  // create.
  LigarEventos();
}

// Header: picture and customer fields.
void TfrmVendaBalcao::MontarCabecalho(QVBoxLayout& principal) {
  auto* cabecalho = new QWidget(this);
  cabecalho->setObjectName("pnlCabecalho");
  auto* grade = new QGridLayout(cabecalho);
  imgLogo = new QLabel(cabecalho);
  imgLogo->setObjectName("imgLogo");
  grade->addWidget(imgLogo, 0, 0, 4, 1);
  // A field takes two grid rows, label over box: field row 0 uses grid rows 0 and 1, field row 1
  // uses 2 and 3, and the logo spans those four. A size of 0 sets no length limit.
  auto campo = [&](TEditEx*& edt, const char* nome, const char* dica, int tamanho, int linha, int coluna,
                   int largura = 1) {
    edt = new TEditEx(cabecalho);
    edt->setObjectName(nome);
    edt->setPlaceholderText(QString::fromUtf8(dica));
    edt->setToolTip(QString::fromUtf8(dica));
    edt->SetCharCase(TEditCharCase::ecUpperCase);
    if (tamanho > 0) edt->setMaxLength(tamanho);
    // The label names its field for the screen readers and the keyboard.
    QLabel* rotulo = Rotulo(QString::fromUtf8(dica), cabecalho);
    rotulo->setBuddy(edt);
    grade->addWidget(rotulo, linha * 2, coluna, 1, largura);
    grade->addWidget(edt, linha * 2 + 1, coluna, 1, largura);
  };
  campo(edtNome, "edtNome", "Nome", 45, 0, 1, 3);
  // Fourteen characters hold a CNPJ written without punctuation; a CPF needs eleven.
  campo(edtCpfCnpj, "edtCpfCnpj", "CPF/CNPJ", 14, 0, 4);
  campo(edtCidade, "edtCidade", "Cidade", 0, 0, 5);
  campo(edtUF, "edtUF", "UF", 2, 0, 7);
  campo(EdtBairro, "EdtBairro", "Bairro", 30, 1, 1);
  campo(edtLogradouro, "edtLogradouro", "Logradouro", 40, 1, 2, 2);
  campo(edtNumero, "edtNumero", "Núm.", 5, 1, 4);
  campo(edtVale, "edtVale", "Vale N°", 30, 1, 5);
  campo(edtObservacao, "edtObservacao", "Observação", 30, 1, 6);
  campo(edtPlaca, "edtPlaca", "Placa", 0, 1, 7);
  campo(edtKm, "edtKm", "KM", 0, 1, 8);
  // City and state come only from the city list: no tab stop, so that the focus never lands there.
  for (TEditEx* e : {edtCidade, edtUF}) {
    e->SetReadOnlyEx(true);
    e->setFocusPolicy(Qt::NoFocus);
  }
  btnCidade = new QPushButton("...", cabecalho);
  btnCidade->setObjectName("btnCidade");
  grade->addWidget(btnCidade, 1, 6);
  principal.addWidget(cabecalho);
}

// Left column: entry panels and buttons.
void TfrmVendaBalcao::MontarColunaEsquerda(QWidget* corpo, QHBoxLayout* colunas) {
  auto* esquerda = new QVBoxLayout;
  colunas->addLayout(esquerda, 1);
  Titular(NovoPainel(pnlCodigo, "pnlCodigo", corpo), "CÓDIGO");
  edtLancamento = new TEditEx(pnlCodigo);
  edtLancamento->setObjectName("edtLancamento");
  edtLancamento->SetCharCase(TEditCharCase::ecUpperCase);
  // Codes are digits and capitals, laid out again with every key a scanner sends: they are drawn without the
  // text shaper, which Latin text only needs for ligatures.
  QFont fonteCodigo = edtLancamento->font();
  fonteCodigo.setStyleStrategy(QFont::PreferNoShaping);
  edtLancamento->setFont(fonteCodigo);
  // The cast is valid because Titular has given the panel a QVBoxLayout; a panel with another kind
  // of layout could not be filled this way.
  static_cast<QVBoxLayout*>(pnlCodigo->layout())->addWidget(edtLancamento);
  pnlCodigo->findChild<QLabel*>("pnlCodigoTitulo")->setBuddy(edtLancamento);
  esquerda->addWidget(pnlCodigo);
  Titular(NovoPainel(pnlQtde, "pnlQtde", corpo), "QUANTIDADE");
  edtQtde = new TEditEx(pnlQtde);
  edtQtde->setObjectName("edtQtde");
  edtQtde->setMaxLength(7);
  static_cast<QVBoxLayout*>(pnlQtde->layout())->addWidget(edtQtde);
  pnlQtde->findChild<QLabel*>("pnlQtdeTitulo")->setBuddy(edtQtde);
  esquerda->addWidget(pnlQtde);
  PainelValor(corpo, pnlValorUn, "pnlValorUn", "VALOR UN", lbValorUn, "lbValorUn");
  esquerda->addWidget(pnlValorUn);
  PainelValor(corpo, pnlTotalItem, "pnlTotalItem", "TOTAL DO ITEM", lbTotalItem, "lbTotalItem");
  esquerda->addWidget(pnlTotalItem);

  auto* botoes = new QGridLayout;
  esquerda->addLayout(botoes);
  auto botao = [&](QPushButton*& b, const char* nome, const char* texto, const char* dica, int linha, int coluna) {
    b = new QPushButton(QString::fromUtf8(texto), corpo);
    b->setObjectName(nome);
    if (dica) b->setToolTip(QString::fromUtf8(dica));
    // A mouse click on these buttons leaves the focus in the entry field, so the next scanned or
    // typed code still arrives there.
    b->setFocusPolicy(Qt::NoFocus);
    botoes->addWidget(b, linha, coluna);
  };
  botao(btnFinalizar, "btnFinalizar", "Finalizar", "F6 Finalizar Venda", 0, 0);
  botao(btnCancItem, "btnCancItem", "Can Item", "F7 Cancelar Item", 0, 1);
  botao(btnCancVenda, "btnCancVenda", "Can Venda", "F8 Cancelar Venda", 0, 2);
  botao(btnClientes, "btnClientes", "Clientes", "F5 Selecionar Cliente", 1, 0);
  botao(btnProdutos, "btnProdutos", "Produtos", "F3 Selecionar Produto", 1, 1);
  botao(btnVendas, "btnVendas", "Vendas", "F4 Selecionar Venda", 1, 2);
  botao(btnTabPreco, "btnTabPreco", "Tab. Preço", "F2 Selecionar Tabela de Preço", 2, 0);
  botao(btnADM, "btnADM", "ADM", "F9 Funções ADM", 2, 1);
  botao(btnTEF, "btnTEF", "TEF", "F10 TEF", 2, 2);
  botao(btnGravar, "btnGravar", "Gravar", "F11 Gravar", 3, 0);
  botao(btnMedicamentos, "btnMedicamentos", "Gravar", "F11 Gravar", 3, 1);
  botao(btnSair, "btnSair", "Sair", nullptr, 3, 2);
  esquerda->addStretch(1);
}

// Right column: product, notices, item list and totals.
void TfrmVendaBalcao::MontarColunaDireita(QWidget* corpo, QHBoxLayout* colunas) {
  auto* direita = new QVBoxLayout;
  colunas->addLayout(direita, 3);
  auto* vProduto = Titular(NovoPainel(pnlProduto, "pnlProduto", corpo), "PRODUTO");
  lbProduto = Rotulo("", pnlProduto, Qt::AlignCenter);
  lbProduto->setObjectName("lbProduto");
  vProduto->addWidget(lbProduto);
  direita->addWidget(pnlProduto);
  auto* lado = new QHBoxLayout;
  direita->addLayout(lado, 1);
  auto* vAvisos = Titular(NovoPainel(pnlAvisos, "pnlAvisos", corpo), "AVISOS");
  lblAviso = Rotulo("", pnlAvisos, Qt::AlignCenter);
  lblAviso->setObjectName("lblAviso");
  lblAviso->setWordWrap(true);
  vAvisos->addWidget(lblAviso);
  lado->addWidget(pnlAvisos);
  auto* lista = new QVBoxLayout;
  lado->addLayout(lista, 4);
  MontarListaItens(corpo, lista);

  PainelValor(corpo, pnlSubtotal, "pnlSubtotal", "SUBTOTAL", lbSubtotal, "lbSubtotal");
  lista->addWidget(pnlSubtotal);
  auto* taxas = new QHBoxLayout;
  lista->addLayout(taxas);
  PainelValor(corpo, pnlTaxas, "pnlTaxas", "TAXAS", lbTaxas, "lbTaxas");
  lbTituloTaxas = pnlTaxas->findChild<QLabel*>("pnlTaxasTitulo");
  taxas->addWidget(pnlTaxas);
  PainelValor(corpo, pnlPgtoAntecipado, "pnlPgtoAntecipado", "PGTO. ANTECIPADO", lbPgtoAntecipado,
              "lbPgtoAntecipado");
  taxas->addWidget(pnlPgtoAntecipado);
  PainelValor(corpo, pnlTotal, "pnlTotal", "TOTAL", LabelTotal, "LabelTotal");
  lista->addWidget(pnlTotal);
}

// The sale's items, drawn struck out when cancelled.
void TfrmVendaBalcao::MontarListaItens(QWidget* corpo, QVBoxLayout* lista) {
  NovoPainel(pnlItens, "pnlItens", corpo);
  auto* vItens = new QVBoxLayout(pnlItens);
  // The nine columns must stay in the order of the ci enumerators, because AdicionarLinha appends
  // its cells in that order and the other methods address them by enumerator.
  cdsItens = new QStandardItemModel(0, 9, this);
  cdsItens->setObjectName("cdsItens");
  cdsItens->setHorizontalHeaderLabels({"ITEM", "Produto", "Qtde. Unid.", "Valor Un.", "Acréscimo", "Desconto",
                                       "Total Item", "Index", "Cancelado"});
  dbcgItens = new QTableView(pnlItens);
  dbcgItens->setObjectName("dbcgItens");
  dbcgItens->setModel(cdsItens);
  dbcgItens->setItemDelegate(new TItemCanceladoDelegate(dbcgItens));
  dbcgItens->setEditTriggers(QAbstractItemView::NoEditTriggers);
  dbcgItens->setSelectionBehavior(QAbstractItemView::SelectRows);
  dbcgItens->setFocusPolicy(Qt::NoFocus);
  dbcgItens->verticalHeader()->hide();
  // The hidden columns carry data, not text for the operator: ciIndex the item's position in the
  // sale and ciCancelado the mark that the delegate draws from.
  dbcgItens->setColumnHidden(ciIndex, true);
  dbcgItens->setColumnHidden(ciCancelado, true);
  // The product's name takes the width the figures leave (each row widens them to fit, AdicionarLinha).
  dbcgItens->horizontalHeader()->setSectionResizeMode(ciNome, QHeaderView::Stretch);
  dbcgItens->installEventFilter(this);
  // The viewport, not the table, receives mouse clicks on the rows, so it needs its own filter.
  // The table is watched for size and font, and the header for the font of the titles.
  dbcgItens->viewport()->installEventFilter(this);
  dbcgItens->horizontalHeader()->installEventFilter(this);
  vItens->addWidget(dbcgItens);
  lista->addWidget(pnlItens, 1);
}

// Menus opened under their buttons.
void TfrmVendaBalcao::MontarMenus() {
  pFuncoesADM = new QMenu(this);
  pFuncoesADM->setObjectName("pFuncoesADM");
  for (const char* entrada : {"Abertura de Caixa", "Fechamento de Caixa", "Visualizar Caixa", "Suprimento", "Sangria",
                              "Despesa"})
    pFuncoesADM->addAction(QString::fromUtf8(entrada));
  ReimprimirVenda1 = pFuncoesADM->addAction("Reimprimir Venda");
  ReimprimirVenda1->setObjectName("ReimprimirVenda1");
  // The command is announced before the guarded reprint runs.
  connect(ReimprimirVenda1, &QAction::triggered, this, [this] { emit Comando("Reimprimir Venda", {}); });
  form_support::Ligar(ReimprimirVenda1, &QAction::triggered, this, [this] { ReimprimirVenda1Click(); });
  LeituraX1 = pFuncoesADM->addAction("Leitura &X");
  ReducaoZ1 = pFuncoesADM->addAction("Redução &Z");
  SeparadorADM = pFuncoesADM->addSeparator();
  ReimprimirSuprimentoSangria1 = pFuncoesADM->addAction("Reimprimir Suprimento/Sangria");
  pTef = new QMenu(this);
  pTef->setObjectName("pTef");
  connect(pTef->addAction(QString::fromUtf8("Reimprimir Transação")), &QAction::triggered, this,
          [this] { ReimprimirTransacao1Click(); });
  connect(pTef->addAction(QString::fromUtf8("Resgate de Prêmio")), &QAction::triggered, this,
          [this] { ResgatePremio1Click(); });
  connect(pTef->addAction(QString::fromUtf8("Cancelar Transação")), &QAction::triggered, this,
          [this] { CancelarTransacao1Click(); });
  pTabelaPreco = new QMenu(this);
  pTabelaPreco->setObjectName("pTabelaPreco");
  TimerSefaz = new QTimer(this);
  TimerSefaz->setObjectName("TimerSefaz");
  // The timer fires once, half a second after the first show starts it, and closeEvent stops it if
  // the window closes before that.
  TimerSefaz->setSingleShot(true);
  TimerSefaz->setInterval(500);
  connect(TimerSefaz, &QTimer::timeout, this, [this] { TimerSefazTimer(); });
}

// Buttons and shortcut keys end in the same click handlers. Qt itself withholds clicks from a
// disabled or hidden button; the keyboard paths have no such protection and ask Liberado first
// where a button can be locked.
void TfrmVendaBalcao::LigarEventos() {
  form_support::Ligar(btnFinalizar, &QPushButton::clicked, this, [this] { btnFinalizarClick(); });
  form_support::Ligar(btnCancItem, &QPushButton::clicked, this, [this] { btnCancItemClick(); });
  form_support::Ligar(btnCancVenda, &QPushButton::clicked, this, [this] { btnCancVendaClick(); });
  form_support::Ligar(btnClientes, &QPushButton::clicked, this, [this] { btnClientesClick(); });
  form_support::Ligar(btnProdutos, &QPushButton::clicked, this, [this] { btnProdutosClick(); });
  form_support::Ligar(btnVendas, &QPushButton::clicked, this, [this] { btnVendasClick(); });
  form_support::Ligar(btnTabPreco, &QPushButton::clicked, this, [this] { btnTabPrecoClick(); });
  form_support::Ligar(btnADM, &QPushButton::clicked, this, [this] { btnADMClick(); });
  form_support::Ligar(btnTEF, &QPushButton::clicked, this, [this] { btnTEFClick(); });
  form_support::Ligar(btnGravar, &QPushButton::clicked, this, [this] { btnGravarClick(); });
  form_support::Ligar(btnMedicamentos, &QPushButton::clicked, this, [this] { btnGravarClick(); });
  connect(btnSair, &QPushButton::clicked, this, [this] { btnSairClick(); });
  form_support::Ligar(btnCidade, &QPushButton::clicked, this, [this] { btnCidadeClick(); });

  // Every entry control records itself as the one the focus goes back to.
  for (TEditEx* e : {edtNome, edtCpfCnpj, edtCidade, edtUF, EdtBairro, edtLogradouro, edtNumero, edtVale,
                     edtObservacao, edtPlaca, edtKm, edtLancamento, edtQtde})
    e->installEventFilter(this);
  btnCidade->installEventFilter(this);
}

void TfrmVendaBalcao::Criar() {
  // With no control recorded yet, FocarEntrada falls back to the code field.
  fEdtFocusControl = nullptr;
  for (TPanel* p : {pnlProduto, pnlAvisos, pnlSubtotal, pnlTaxas, pnlPgtoAntecipado}) {
    p->SetColor1(kCorAzul);
    p->SetColor2(kCorAzulEscuro);
    p->SetGradiente(true);
    p->SetArrendondar(true);
    // Black text on the blue gradient cannot be read: its titles and values are white.
    QPalette paleta = p->palette();
    paleta.setColor(QPalette::WindowText, Qt::white);
    p->setPalette(paleta);
  }
  pnlTotal->SetColor1(kCorVerde);
  pnlTotal->SetColor2(kCorVerdeEscuro);
  pnlTotal->SetGradiente(true);
  pnlTotal->SetArrendondar(true);
  for (TPanel* p : {pnlCodigo, pnlQtde, pnlValorUn, pnlTotalItem, pnlItens}) {
    p->SetGradiente(false);
    p->SetArrendondar(true);
  }
  RegistrarFundo();
  QFile fundo(":/fundo");
  // The picture is optional: a missing, empty or unreadable resource leaves the body without a
  // background and does not stop the window.
  if (fundo.exists() && fundo.size() > 0) {
    QPixmap figura(":/fundo", "PNG");
    if (!figura.isNull()) imgFundo->setPixmap(figura);
  }
  // No desktop-wide hot key: the close request, Alt+F4 included, meets the closing rule instead.

  Configuracoes = &TConfigSATBlo::GetInstance();
  db::TConnection& conexao = TConnectionFactory::GetInstance();
  const int equipamento = Configuracoes->Sat().EquipamentoSAT();
  const bool sat = equipamento != 0;
  // Equipment 2 sets the flag in any state; equipment 1 sets it only when the company's state is
  // CE, compared without regard to case. So 1 with "ce" gives true, and 1 with "SP" gives false.
  bMFE = equipamento == 2 || (equipamento == 1 && UpperCase(DadosEmpresa.UF) == "CE");
  const bool nfce = GetConfig("NFCe", "ativado", false, conexao).AsBoolean();
  // The later assignment wins: with both SAT equipment and NFCe active the sale is issued as NFCe,
  // and with neither it stays non-fiscal.
  fTipoEmissao = dNaoFiscal;
  if (sat) fTipoEmissao = CFe;
  if (nfce) fTipoEmissao = NFCe;

  bVendaAberta = false;
  bTelaCheia = false;
  TipoComissao = TTipoComissao::Normal;
  AutoFechar = false;
  IdQmc = 0;
  Delivery = false;
  IdEntregador = 0;
  ValorTaxa = Currency();
  PercentTaxa = Currency();
  TaxaServico = false;
  // The window starts with the customer fields locked; IniciarVenda opens them when a sale begins
  // without a registered customer.
  BloquearCamposCliente(true, true);

  const bool fiscal = nfce || sat;
  ReimprimirVenda1->setVisible(fiscal);
  for (QAction* a : {LeituraX1, ReducaoZ1, SeparadorADM, ReimprimirSuprimentoSangria1}) a->setVisible(false);
  btnADM->setVisible(fiscal);
  btnTabPreco->setVisible(true);
  btnVendas->setVisible(true);
  btnMedicamentos->setVisible(false);
  btnTEF->setVisible(TefAtivo());
  edtVale->setVisible(false);
  edtObservacao->setVisible(false);
  btnGravar->setVisible(false);
  // MontarCabecalho keeps no pointer to the labels, so those of the hidden fields are found by
  // their text. Renaming one there without changing it here would leave a label standing over
  // nothing.
  for (QLabel* l : findChildren<QLabel*>())
    if (l->text() == QString::fromUtf8("Vale N°") || l->text() == QString::fromUtf8("Observação") ||
        l->text() == "Placa" || l->text() == "KM")
      l->setVisible(false);
  // These three panels are only hidden. AtualizarTotais goes on writing their values, so showing
  // one later needs no extra refresh.
  pnlSubtotal->setVisible(false);
  pnlTaxas->setVisible(false);
  pnlPgtoAntecipado->setVisible(false);

  btnFinalizar->setEnabled(!TConfigIni::GetInstance().BloquearFinalizacao());

  BalancaDAZo = &TBalancaDAZo::GetInstance(true);
  // The scale is connected only when one has been configured; closeEvent disconnects it again.
  if (BalancaDAZo->GetSituacao() != TTipoSituacao::tsNaoConfigurado) BalancaDAZo->Conectar();
  AtualizarAviso();
}

// True only when TEF is enabled in the settings and the service object exists, so code that has
// passed this test may use ServicoTef directly, as LimparTef does.
bool TfrmVendaBalcao::TefAtivo() const { return TConfigIni::GetInstance().TEF().AtivarTEF() && ServicoTef; }

void TfrmVendaBalcao::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A show event also comes when a hidden window is shown again. Rights, the timer and the
  // activation link are set up the first time only; a repeat would connect the signal twice.
  if (!fCriada) {
    fCriada = true;
    form_support::AplicarDireitos(*this, "Venda Balcão");
    // Rights may have disabled the finish button; the lock of the settings stays either way.
    if (TConfigIni::GetInstance().BloquearFinalizacao()) btnFinalizar->setEnabled(false);
    AtualizarAviso();
    lbProduto->clear();
    TimerSefaz->start();
    // Inside an MDI area, switching back to this window need not raise a show event, so Ativar is
    // also tied to the area's activation signal. That signal carries null when no subwindow is
    // active, which cannot equal frame.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
      if (QMdiArea* area = frame->mdiArea())
        connect(area, &QMdiArea::subWindowActivated, this, [this, frame](QMdiSubWindow* ativa) {
          if (ativa == frame) Ativar();
        });
  }
  Ativar();
}

void TfrmVendaBalcao::Ativar() {
  form_support::Maximizar(*this);
  QWidget* foco = form_support::ControleFocado(*this);
  // A read-only field is no entry control: typing there would lose the keys.
  const auto* campo = qobject_cast<TEditEx*>(foco);
  // A writable field or the city button keeps the focus it had, so returning to the window does
  // not interrupt an entry. In other cases the focus goes to the code field, ready for a scan.
  const bool entrada = foco && ((campo && !campo->isReadOnly()) || foco == btnCidade);
  if (!entrada) edtLancamento->setFocus();
}

void TfrmVendaBalcao::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  for (TPanel* p : findChildren<TPanel*>()) p->MakeRounded();
  imgFundo->setGeometry(imgFundo->parentWidget()->rect());
}

bool TfrmVendaBalcao::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::FocusIn) {
    // The last entry control is remembered here for FocarEntrada. The item list is left out, since
    // returning the focus to it would lose the keys typed next.
    if (auto* w = qobject_cast<QWidget*>(watched); w && w != dbcgItens) fEdtFocusControl = w;
  } else if (e->type() == QEvent::MouseButtonPress) {
    // Clicking the list or the empty body is no change of entry: the focus is sent back to the
    // control last used.
    if (watched == dbcgItens->viewport() || watched == dbcgItens || watched->objectName() == "pnlCorpo") FocarEntrada();
  } else if ((e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) &&
             (watched == dbcgItens || watched == dbcgItens->horizontalHeader())) {
    // Another font or style measures the figures and the titles anew.
    fMedidasValidas = false;
  } else if (e->type() == QEvent::Resize && watched == dbcgItens) {
    // Whole rows of 35 pixels share the list's height.
    dbcgItens->verticalHeader()->setMinimumSectionSize(1);
    // With a height of 400, LinhasVisiveis gives 400 / 35 = 11 rows and each becomes 400 / 11 = 36
    // pixels high, which uses up the space better than fixed rows. The minimum of 1 set before
    // keeps the style's own minimum from overriding the result.
    dbcgItens->verticalHeader()->setDefaultSectionSize(dbcgItens->height() / LinhasVisiveis());
  }
  return QWidget::eventFilter(watched, e);
}

// A list lower than 35 pixels would divide to 0; the floor of 1 protects the caller, which divides
// by this count.
int TfrmVendaBalcao::LinhasVisiveis() const { return std::max(1, dbcgItens->height() / kAlturaLinhaItens); }

void TfrmVendaBalcao::FocarEntrada() {
  QWidget* alvo = fEdtFocusControl ? fEdtFocusControl.data() : edtLancamento;
  alvo->setFocus();
}

// Visibility is asked relative to this window, so a button hidden by Criar is refused, while a
// hidden parent of the window makes no difference. Some commands need only an enabled button and
// leave exigeVisivel at its default.
bool TfrmVendaBalcao::Liberado(const QPushButton* botao, bool exigeVisivel) const {
  return botao->isEnabled() && (!exigeVisivel || botao->isVisibleTo(this));
}

// Returning true swallows the key, false lets the focused control have it. The order matters:
// commands first, then keys without a printable character, then the character rules of the single
// fields.
bool TfrmVendaBalcao::FormKeyDown(QKeyEvent& key, QWidget* focado) {
  if (key.type() != QEvent::KeyPress) return false;
  switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter depends on the focus: in the code field it runs the text, in the quantity field it
      // confirms the quantity, and elsewhere it only returns to the code field.
      if (focado == edtLancamento) {
        ExecutarLancamento();
      } else if (focado == edtQtde) {
        fLancamento->QuantidadeEnter();
      } else {
        edtLancamento->setFocus();
      }
      return true;
    case Qt::Key_Escape: btnSairClick(); return true;
    // A function key counts as used even when its button is locked, so it does nothing at all in
    // that case. F11, for example, is swallowed while btnGravar is hidden.
    case Qt::Key_F2: if (Liberado(btnTabPreco, true)) btnTabPrecoClick(); return true;
    case Qt::Key_F3: btnProdutosClick(); return true;
    case Qt::Key_F4: if (Liberado(btnVendas, true)) btnVendasClick(); return true;
    case Qt::Key_F5: if (Liberado(btnClientes)) btnClientesClick(); return true;
    case Qt::Key_F6: if (Liberado(btnFinalizar)) btnFinalizarClick(); return true;
    case Qt::Key_F7: if (Liberado(btnCancItem)) btnCancItemClick(); return true;
    case Qt::Key_F8: if (Liberado(btnCancVenda)) btnCancVendaClick(); return true;
    case Qt::Key_F9: if (Liberado(btnADM, true)) btnADMClick(); return true;
    case Qt::Key_F10: if (Liberado(btnTEF, true)) btnTEFClick(); return true;
    case Qt::Key_F11: if (Liberado(btnGravar, true)) btnGravarClick(); return true;
    case Qt::Key_Backspace: return false;
    default: break;
  }
  const QString texto = key.text();
  // Arrows, Tab, Delete and control combinations carry no single printable character, so they pass
  // untouched and editing in the fields works as usual.
  if (texto.size() != 1 || !texto[0].isPrint()) return false;
  // The rules below compare capitals, so "a" counts as "A". In the code field the digits, three
  // signs and the command letters pass; a "b" is swallowed and does not appear.
  const QChar c = texto[0].toUpper();
  // "T" is typed too: the exchange of goods has no other way in.
  if (focado == edtLancamento) return !(c.isDigit() || QStringView(u"*,/ACEFGIPTV").contains(c));
  // Goods sold by the unit "UN" take whole quantities, so the comma is refused; with another unit
  // 1,5 can be typed. fUnidade comes from SetUnidade, so it must be kept in step with the product
  // shown.
  if (focado == edtQtde) return c == ',' && fUnidade == "UN";
  if (focado == edtCpfCnpj) return !(c.isDigit() || c == ',');
  if (focado == edtNumero) return !(c.isDigit() || c == '-');
  return false;
}

void TfrmVendaBalcao::ExecutarLancamento() {
  const std::string texto = Trim(UpperCase(edtLancamento->text().toStdString()));
  // The field is emptied before the command runs, so that a dialog or error leaves it ready for
  // the next code. Text beginning with "E", such as "E15", stays in the box while the customers
  // command runs.
  if (texto.rfind("E", 0) != 0) edtLancamento->clear();
  LimparProduto();
  // Commands match the whole text except "E", which matches as a prefix. So "0" finishes the sale
  // but "10" goes on to LancaProduto, and an empty text opens the manual entry. Adding a letter
  // here also requires allowing it in FormKeyDown.
  if (texto == "A") {
    if (Liberado(btnADM, true)) btnADMClick();
  } else if (texto == "P") {
    btnProdutosClick();
  } else if (texto == "V") {
    if (Liberado(btnVendas, true)) btnVendasClick();
  } else if (texto.rfind("E", 0) == 0) {
    if (Liberado(btnClientes)) btnClientesClick();
  } else if (texto == "F" || texto == "0") {
    if (Liberado(btnFinalizar)) btnFinalizarClick();
  } else if (texto == "I") {
    if (Liberado(btnCancItem)) btnCancItemClick();
  } else if (texto == "C") {
    if (Liberado(btnCancVenda)) btnCancVendaClick();
  } else if (texto == "G") {
    if (Liberado(btnGravar, true)) btnGravarClick();
  } else if (texto == "M") {
  } else if (texto == "T") {
    Troca();
  } else if (texto.empty()) {
    LancaProdutoManual();
  } else {
    LancaProduto(texto);
  }
}

void TfrmVendaBalcao::btnFinalizarClick() {
  emit Comando("Finalizar", {});
  fFinalizar->btnFinalizarVendaClick();
}

// Gathers the window's closing options into one value, which FecharVenda later unpacks into the
// dialog. DescontoCliente is not set here and is optional there.
TPedidoFechamento TfrmVendaBalcao::Fechamento() const {
  TPedidoFechamento p;
  p.IdEntregador = IdEntregador;
  p.Delivery = Delivery;
  p.PercentTaxa = PercentTaxa;
  p.ValorTaxa = ValorTaxa;
  p.TaxaServico = TaxaServico;
  p.TipoComissao = TipoComissao;
  p.MFe = bMFE;
  return p;
}

TCamposConsumidor TfrmVendaBalcao::CamposConsumidor() const {
  auto t = [](const TEditEx* e) { return e->text().toStdString(); };
  // The values are matched to the members of TCamposConsumidor by position alone, and all are
  // texts, so a changed order would compile and silently swap fields.
  return {t(edtNome), t(edtCpfCnpj), t(EdtBairro), t(edtLogradouro), t(edtNumero), t(edtObservacao), t(edtVale)};
}

void TfrmVendaBalcao::FocarCampo(TCampoConsumidor campo) {
  switch (campo) {
    case TCampoConsumidor::CpfCnpj: edtCpfCnpj->setFocus(); break;
    case TCampoConsumidor::Bairro: EdtBairro->setFocus(); break;
    case TCampoConsumidor::Logradouro: edtLogradouro->setFocus(); break;
    case TCampoConsumidor::Numero: edtNumero->setFocus(); break;
  }
}

std::unique_ptr<TListaFormaPgto> TfrmVendaBalcao::FecharVenda(const TPedidoFechamento& pedido) {
  // The dialog lives only for this call. Its payment list is therefore taken out before returning,
  // and a null result tells the caller that the sale was not closed.
  TfrmFinalizaVendaBalcao dialogo(this, &TConnectionFactory::GetInstance());
  dialogo.SetIdEntregador(pedido.IdEntregador);
  dialogo.SetDelivery(pedido.Delivery);
  dialogo.SetPercentTaxa(pedido.PercentTaxa);
  dialogo.SetValorTaxa(pedido.ValorTaxa);
  dialogo.SetTaxaServico(pedido.TaxaServico);
  dialogo.SetTipoComissao(pedido.TipoComissao);
  dialogo.SetMFe(pedido.MFe);
  // Venda() throws when no sale is selected, so the dialog is not opened without one.
  dialogo.SetVenda(Venda());
  if (pedido.DescontoCliente) dialogo.SetDescontoCliente(*pedido.DescontoCliente);
  if (dialogo.exec() != QDialog::Accepted) {
    // An empty error text means that the operator simply backed out, which needs no message.
    if (!dialogo.Erro().empty()) Mensagem(dialogo.Erro(), Caption(), MB_ICONERROR);
    return nullptr;
  }
  return dialogo.TakeListaFormaPgto();
}

void TfrmVendaBalcao::DespacharStatusDelivery(int tipoDelivery, const std::string& id, TReturnBoolean& result) {
  delivery::DespacharStatusDelivery(tipoDelivery, id, result, delivery::TStatusOrder::soDelivered);
}

void TfrmVendaBalcao::AbrirMenu(QMenu* menu, QPushButton* botao) {
  // popup() returns at once and does not wait for a choice, so code after this call runs while the
  // menu is still open. The point is the button's lower edge, which places the menu under it.
  menu->popup(botao->mapToGlobal(QPoint(1, botao->height())));
}

void TfrmVendaBalcao::btnTabPrecoClick() { AbrirMenu(pTabelaPreco, btnTabPreco); }
void TfrmVendaBalcao::btnADMClick() { AbrirMenu(pFuncoesADM, btnADM); }
void TfrmVendaBalcao::btnTEFClick() { AbrirMenu(pTef, btnTEF); }

void TfrmVendaBalcao::btnSairClick() { form_support::Fechar(*this); }

void TfrmVendaBalcao::closeEvent(QCloseEvent* e) {
  // A sale with items blocks closing, except when IdQmc is set. An opened sale without items does
  // not block; it is discarded below.
  if (fVenda && fVenda->GetDados().Itens.Count() > 0 && IdQmc == 0) {
    Mensagem("Existe uma venda em aberto. Finalize a venda ou cancele antes de sair.", Caption(), MB_ICONINFORMATION);
    e->ignore();
    return;
  }
  e->accept();
  // Inside this window F8 cancels the sale and F11 saves it; on closing, the two keys are assigned
  // to the menu entries, which may be absent.
  if (MenuProcesso) MenuProcesso->setShortcut(QKeySequence(Qt::Key_F8));
  if (MenuContas) MenuContas->setShortcut(QKeySequence(Qt::Key_F11));
  form_support::Protegido([this] {
    if (BalancaDAZo) BalancaDAZo->Desconectar();
  });
  // The sale object goes first, then the shared connection is rolled back, so work not yet
  // committed on it is undone with the window.
  fVenda.reset();
  form_support::Protegido([] { TConnectionFactory::GetInstance().Rollback(); });
  if (bVendaAberta) {
    // Lowering both flags here means that the destructor, which may run later, will not touch
    // VendaEmAndamento again.
    bVendaAberta = false;
    VendaEmAndamento = false;
  }
  TimerSefaz->stop();
  form_support::Liberar(*this);
  if (bTelaCheia) form_support::Protegido([this] { SairTelaCheia(); });
}

// Three outcomes: no checked entry gives 0, a checked entry with a numeric code gives that code,
// and one with an unreadable code gives padrao. With padrao 3, a code "12" returns 12 and "A1"
// returns 3. Only the first checked entry counts.
int32_t TfrmVendaBalcao::TabelaPrecoPadrao(int32_t padrao) {
  for (QAction* a : pTabelaPreco->actions()) {
    if (!a->isChecked()) continue;
    const std::string codigo = ExtrairCodigo(a->text().toStdString());
    int valor = 0;
    return Inteiro(Trim(codigo), valor) ? valor : padrao;
  }
  return 0;
}

// City and state are missing from the list because they stay read-only; their lock is the city
// button. A locked field also loses its focus policy, so Tab and the mouse pass over it.
void TfrmVendaBalcao::BloquearCamposCliente(bool cliente, bool veiculo) {
  for (TEditEx* e : {edtNome, edtCpfCnpj, EdtBairro, edtLogradouro, edtNumero}) {
    e->setReadOnly(cliente);
    e->SetColor(cliente ? TPanel::Cor(kCorBloqueado) : palette().color(QPalette::Base));
    e->setFocusPolicy(cliente ? Qt::NoFocus : Qt::StrongFocus);
    e->setFrame(!cliente);
  }
  btnCidade->setEnabled(!cliente);
  // Plate and mileage are hidden whichever value is passed; veiculo decides only whether they are
  // read-only. Criar relies on this call to hide them.
  for (TEditEx* e : {edtPlaca, edtKm}) {
    e->setReadOnly(veiculo);
    e->setVisible(false);
  }
}

void TfrmVendaBalcao::AtualizarAviso() { lblAviso->setText(bVendaAberta ? "VENDA" : "CAIXA ABERTO"); }

bool TfrmVendaBalcao::ClienteRegistrado() const {
  // The order of the tests protects the pointers: first the sale, then its customer. A customer
  // with id 0, such as one merely typed into the fields, does not count as registered.
  return fVenda && fVenda->GetDados().Cliente && fVenda->GetDados().Cliente->Idpessoa() > 0;
}

void TfrmVendaBalcao::LimparTef(bool finalizar) {
  if (!TefAtivo()) return;
  // The service answers with the payments still unconfirmed, or an empty text. The operator is
  // told, but the caller goes on with opening or clearing the sale either way.
  const std::string naoConfirmados = ServicoTef->LiberarParaNovaVenda(finalizar);
  if (!naoConfirmados.empty()) Mensagem(ATEF::AvisoPagamentosNaoConfirmados(naoConfirmados), Caption(), MB_ICONERROR);
}

void TfrmVendaBalcao::IniciarVenda() {
  // May be called again while a sale is open: after the first call it does nothing, so TEF is not
  // reset in mid-sale. A registered customer's fields stay locked.
  if (!bVendaAberta) {
    LimparTef(false);
    if (!ClienteRegistrado()) BloquearCamposCliente(false, false);
    bVendaAberta = true;
    VendaEmAndamento = true;
    AtualizarAviso();
  }
}

void TfrmVendaBalcao::AdicionarItem(std::unique_ptr<TItemVendaDto> item) {
  fLancamento->AdicionarItem(std::move(item));
}

// indice must be the item's position in the sale's list, because btnCancItemClick uses it to fetch
// the item. Rows are therefore not removed one by one when an item is cancelled; they are only
// marked.
void TfrmVendaBalcao::AdicionarLinha(const TItemVendaDto& adicionado, int32_t indice) {
  std::string nome = std::to_string(adicionado.IdProduto) + " - " + adicionado.Nome;
  if (adicionado.IdGrade > 0 || !adicionado.Grade.empty()) nome += " - " + adicionado.Grade;
  char numero[16];
  // Item 7 is written "007". btnCancItemClick builds the same three-digit text to find the row, so
  // both formats must change together.
  std::snprintf(numero, sizeof numero, "%03d", adicionado.IdItem);
  QList<QStandardItem*> linha;
  linha.reserve(ciCancelado + 1);
  auto texto = [](const std::string& s) { return new QStandardItem(QString::fromStdString(s)); };
  linha << texto(numero) << new QStandardItem(QString::fromStdString(nome).left(50)) << texto(Numero(adicionado.Qtde, 3))
        << texto(Numero(adicionado.ValUn, 2)) << texto(Numero(adicionado.VAcrescimo, 2))
        << texto(Numero(adicionado.VDesconto, 2)) << texto(Numero(adicionado.GetTotal(true), 2));
  auto* posicao = new QStandardItem(QString::number(indice));
  // The position is stored as a number beside its text, so it is read back without parsing; the
  // cancelled mark below is likewise kept as a boolean for the delegate.
  posicao->setData(indice, Qt::UserRole);
  auto* cancelado = new QStandardItem("N");
  cancelado->setData(false, Qt::UserRole);
  linha << posicao << cancelado;
  for (int c = ciQtde; c <= ciTotal; ++c) linha[c]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  cdsItens->appendRow(linha);
  // Only the new row can widen a figure column: measuring every row again would cost each item the whole grid.
  // The first row of a sale fits the columns to itself and the titles, as the old rows are gone.
  const int nova = cdsItens->rowCount() - 1;
  QHeaderView* cabecalho = dbcgItens->horizontalHeader();
  constexpr int kFiguras[] = {ciItem, ciQtde, ciValorUn, ciVAcrescimo, ciVDesconto, ciTotal};
  // Cached widths are dropped when the font or style has changed. They are also dropped at a
  // sale's first row if digits differ in width, since then nearly every figure needs its own entry
  // and the cache would keep growing from sale to sale.
  if (!fMedidasValidas || (nova == 0 && !fDigitosIguais))
    for (QHash<QString, int>& medidas : fLargurasMedidas) medidas.clear();
  if (!fMedidasValidas) {
    fDigitosIguais = DigitosIguais(QFontMetricsF(dbcgItens->font()));
    for (int c : kFiguras) fLargurasTitulos[static_cast<size_t>(c)] = cabecalho->sectionSizeHint(c);
    fMedidasValidas = true;
  }
  for (int c : kFiguras) {
    QHash<QString, int>& medidas = fLargurasMedidas[static_cast<size_t>(c)];
    QString texto = linha[c]->text();
    // With equal digits, "12,50" and "37,90" both become "00,00" and share one measurement.
    // Separators stay as they are, because they affect the width.
    if (fDigitosIguais)
      for (QChar& ch : texto)
        if (ch.isDigit()) ch = u'0';
    auto medida = medidas.constFind(texto);
    if (medida == medidas.constEnd())
      medida = medidas.insert(texto, dbcgItens->sizeHintForIndex(cdsItens->index(nova, c)).width());
    int largura = *medida + (dbcgItens->showGrid() ? 1 : 0);
    // The first row starts from the title's width and later rows from the current one, so columns
    // only widen during a sale. With a title of 60, a figure of 48 gives 60, a later one of 72
    // gives 72, and another of 48 leaves 72.
    largura = std::max(largura, nova == 0 ? fLargurasTitulos[static_cast<size_t>(c)] : cabecalho->sectionSize(c));
    if (largura != cabecalho->sectionSize(c)) cabecalho->resizeSection(c, largura);
  }
  // The new row's layout once, then the last row in view: scrollToBottom would lay the grid's geometry out a
  // second time right after its pending layout.
  dbcgItens->doItemsLayout();
  // The scroll range must already include the new row, which the layout call above ensures; read
  // before it, the maximum could still be that of the previous rows.
  dbcgItens->verticalScrollBar()->setValue(dbcgItens->verticalScrollBar()->maximum());
}

void TfrmVendaBalcao::btnCancItemClick() {
  if (!fVenda || fVenda->GetDados().Itens.Count() == 0) return;
  int numero = 0;
  // Asks until a positive whole number is given: "abc" or "0" brings the question back, while
  // cancelling the dialog or leaving it empty ends the command with nothing changed.
  for (;;) {
    std::string resposta;
    if (!DialogProvider().InputQueryNumero("Cancelar Item", "Digite o numero do Item", resposta)) return;
    resposta = Trim(resposta);
    if (resposta.empty()) return;
    if (Inteiro(resposta, numero) && numero > 0) break;
  }
  char chave[16];
  std::snprintf(chave, sizeof chave, "%03d", numero);
  for (int linha = 0; linha < cdsItens->rowCount(); ++linha) {
    if (cdsItens->item(linha, ciItem)->text() != chave) continue;
    QStandardItem* cancelado = cdsItens->item(linha, ciCancelado);
    cancelado->setText("S");
    cancelado->setData(true, Qt::UserRole);
    // The number typed is the item's printed number, not its place in the list; the hidden column
    // translates the row found into the position the sale expects.
    const int indice = cdsItens->item(linha, ciIndex)->data(Qt::UserRole).toInt();
    fVenda->CancelItem(fVenda->GetDados().Itens[indice]);
    // The mark changed in a hidden column, yet the visible cells draw from it, so the whole view
    // is asked to repaint.
    dbcgItens->viewport()->update();
    AtualizarTotais();
    return;
  }
  Mensagem("O item " + std::to_string(numero) + " não foi encontrado", Caption(), MB_ICONERROR);
}

void TfrmVendaBalcao::AtualizarTotais() {
  if (!fVenda) return;
  const TVendaDto& venda = fVenda->GetDados();
  // Values and labels are paired by index, so both arrays must keep the same order. The fee is
  // added to the total here: a sale total of 50,00 with a ValorTaxa of 5,00 shows 55,00.
  const Currency valores[] = {venda.GetSubTotal(true), ValorTaxa, venda.GetTotalPagoAntecipado(),
                              venda.GetTotal(true, true, true) + ValorTaxa};
  QLabel* const rotulos[] = {lbSubtotal, lbTaxas, lbPgtoAntecipado, LabelTotal};
  // Each add sets all four, most of them to the figure they show: written again only when it changed.
  for (size_t i = 0; i < std::size(rotulos); ++i) {
    if (fTotaisMostrados[i] == valores[i]) continue;
    fTotaisMostrados[i] = valores[i];
    rotulos[i]->setText(QString::fromStdString(Numero(valores[i], 2)));
  }
}

void TfrmVendaBalcao::LimparTela(bool limparVenda) {
  // With limparVenda false only the screen is emptied and the sale object keeps its data.
  if (limparVenda && fVenda) {
    fVenda->Clear();
    // A sale let go is bound to no CF-e any more, and its payment lines go with it.
    if (fFinalizar) fFinalizar->Esquecer();
  }
  cdsItens->removeRows(0, cdsItens->rowCount());
  bVendaAberta = false;
  VendaEmAndamento = false;
  BloquearCamposCliente(true, true);
  for (TEditEx* e : {edtLancamento, edtQtde, edtNome, edtCpfCnpj, edtCidade, edtUF, EdtBairro, edtLogradouro,
                     edtNumero, edtVale, edtObservacao})
    e->clear();
  lbProduto->clear();
  for (QLabel* l : {lbValorUn, lbTotalItem, lbSubtotal, lbTaxas, lbPgtoAntecipado, LabelTotal}) l->setText("0,00");
  // The labels were just set to "0,00" directly, so the remembered figures no longer match them.
  // Without this reset, a next sale beginning with the same total, say 12,50, would be skipped as
  // unchanged and still show 0,00.
  fTotaisMostrados.fill(std::nullopt);
  fPercentDesconto = Currency();
  LimparTef(true);
  edtLancamento->setFocus();
  AtualizarAviso();
  LimparProduto();
}

void TfrmVendaBalcao::LimparProduto() { fLancamento->LimparProduto(); }

void TfrmVendaBalcao::LancaProduto(const std::string& texto) { fLancamento->LancaProduto(texto); }

bool TfrmVendaBalcao::LancaProdutoManual() { return fLancamento->LancaProdutoManual(); }

void TfrmVendaBalcao::btnProdutosClick() { fLancamento->PesquisarProduto(); }

TDonoJanela* TfrmVendaBalcao::Dono() { return DonoJanela(this); }
std::string TfrmVendaBalcao::TextoCodigo() const { return edtLancamento->text().toStdString(); }
void TfrmVendaBalcao::SetTextoCodigo(const std::string& texto) { edtLancamento->setText(QString::fromStdString(texto)); }
std::string TfrmVendaBalcao::TextoQuantidade() const { return edtQtde->text().toStdString(); }

void TfrmVendaBalcao::SetTextoQuantidade(const std::string& texto) {
  // Raised around the assignment because setText emits textChanged at once, within the call;
  // otherwise fLancamento would be told of a change that it made itself.
  fMudandoQuantidade = true;
  edtQtde->setText(QString::fromStdString(texto));
  fMudandoQuantidade = false;
}

void TfrmVendaBalcao::SetNomeProduto(const std::string& texto) { lbProduto->setText(QString::fromStdString(texto)); }
void TfrmVendaBalcao::SetValorUn(const std::string& texto) { lbValorUn->setText(QString::fromStdString(texto)); }
void TfrmVendaBalcao::SetTotalItem(const std::string& texto) { lbTotalItem->setText(QString::fromStdString(texto)); }
// Nothing is displayed here: the unit is kept for FormKeyDown, which decides by it whether the
// quantity accepts a comma.
void TfrmVendaBalcao::SetUnidade(const std::string& un) { fUnidade = un; }
void TfrmVendaBalcao::FocarCodigo() { edtLancamento->setFocus(); }
// Selected even when the field already had the focus (as when the product list closes before the window is
// active again): the quantity typed replaces the one shown.
void TfrmVendaBalcao::FocarQuantidade() {
  edtQtde->setFocus();
  edtQtde->selectAll();
}

std::optional<TEntradaManual> TfrmVendaBalcao::EntradaManual(const TPedidoEntradaManual& pedido) {
  TfrmEntradaManual dialogo(this);
  if (pedido.Conector) dialogo.SetConector(*pedido.Conector);
  dialogo.SetVenda(pedido.Venda);
  dialogo.SetTabelaPreco(pedido.TabelaPreco);
  dialogo.SetTipoEmissao(pedido.TipoEmissao);
  dialogo.SetAlterarValor(pedido.AlterarValor);
  // An accepted dialog without a product counts as no entry, so the caller has just one empty
  // result to handle.
  if (dialogo.exec() != QDialog::Accepted || !dialogo.Produto()) return std::nullopt;
  TEntradaManual r;
  // The dialog is destroyed on return and its product is only borrowed here, so the result carries
  // a clone of its own.
  r.Produto = dialogo.Produto()->Clone();
  r.ValorAcrescimo = dialogo.ValorAcrecimo();
  r.ValorDesconto = dialogo.ValorDesconto();
  return r;
}
