/*
 * Drives a two-tab screen: one exports a period's fiscal records, the other builds an inventory
 * file for a date. Montar creates the widgets and Execute loads the remembered choices. On the
 * first tab, BtnOkClick validates, saves the choices, exports and hands the result to delivery. On
 * the second, btnFiltrarClick loads the product lines into a grid model, which the operator may
 * trim or adjust before btnIIVClick turns them into items for the file. Both tabs share the stored
 * end date, company code and folder.
 */
#include "accounting/forms/frm_fortes.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QVBoxLayout>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "accounting/dto_iiv.h"
#include "accounting/estoque_fortes.h"
#include "accounting/forms/modelo_inventario.h"
#include "accounting/fortes.h"
#include "accounting/inventario_fortes.h"
#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/file_routines.h"
#include "base/forms/date_edit_ex.h"
#include "base/forms/mdi.h"
#include "base/text_routines.h"
#include "database/connection_factory.h"
#include "database/email_contador.h"
#include "database/forms/form_support.h"
#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "dfe/date_encoding.h"
#include "platform/access/rights.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/calendar_month.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"
#include "platform/ui/qt_text.h"
#include "registry/correcoes.h"
#include "sped/entrega_arquivos.h"

using ui::Q;

namespace {

const char* const kTitulo = "Exportação para o Fortes - Leiaute 120";
const char* const kPastaInvalida = "Selecione uma pasta de destino válida!";
const char* const kPeriodoInvertido = "A data final do período é anterior à data inicial.";
const char* const kTituloPasta = "Selecionar pasta para geração do Fortes.";

// The bracketed code is data, not decoration: btnFiltrarClick passes the text of ticked entries to
// ExtrairCodigo to build the filter. This list is shown for CRT 3, kCsosns for the others.
const char* const kCsts[] = {"[000] Tributada integralmente",
                             "[010] Tributada e com cobrança do ICMS por substituição tributária",
                             "[020] Com redução de base de cálculo",
                             "[030] Isenta ou não tributada e com cobrança do ICMS por substituição tributária",
                             "[040] Isenta",
                             "[041] Não tributa",
                             "[050] Suspensão",
                             "[060] Cobrado anteriormente por substituição tributária",
                             "[070] Com redução de base de cálculo e cobrança do ICMS por substituição tributária",
                             "[090] Outros"};
const char* const kCsosns[] = {
    "[101] Tributada pelo Simples Nacional com permissão de crédito",
    "[102] Tributada pelo Simples Nacional sem permissão de crédito",
    "[103] Isenção do Simples Nacional para faixa de receita bruta",
    "[201] Tributada pelo Simples Nacional com permissão de crédito e com cobrança do ICMS por Substituição "
    "Tributária",
    "[202] Tributada pelo Simples Nacional sem permissão de crédito e com cobrança do ICMS por Substituição "
    "Tributária",
    "[203] Isenção do Simples Nacional para faixa de receita bruta e com cobrança do ICMS por Substituição Tributária",
    "[300] Imune",
    "[400] Não tributada pelo Simples Nacional",
    "[500] ICMS cobrado anteriormente por substituição tributária (substituido) ou por antecipação",
    "[900] Outros"};
// The position of a reason is its radio button's id, and MotivoIIV indexes this array with that
// id. MontarInventario creates exactly five buttons, so a new reason needs that loop changed too.
const char* const kMotivos[] = {
    "[01] No final do período", "[02] Na mudança de forma de tributação da mercadoria (ICMS)",
    "[03] Na solicitação da baixa cadastral, paralisação temporária e outras situações ",
    "[04] Na alteração de regime de pagamento – condição do contribuinte", "[05] Por determinação dos fiscos"};

// The branch number: characters 9 to 12 of the company's CNPJ digits.
std::string Filial() {
  // The digits 12345678000100 give "0001". With eight digits or fewer the result is empty, and the
  // size test keeps substr from throwing.
  const std::string cnpj = SomenteNumeros(DadosEmpresa.CNPJ);
  return cnpj.size() > 8 ? cnpj.substr(8, 4) : std::string();
}

// A remembered date ("yyyy-mm-dd", or "dd/mm/yyyy" of older installations); padrao when it is none.
TDateTime DataLembrada(const std::string& texto, TDateTime padrao) {
  int a = 0, b = 0, c = 0;
  TDateTime data;
  // An old "31/01/2024" stops at the first slash here and goes on to the next pattern. An
  // impossible date such as "2024-02-30" is turned down by TryEncodeDate, fails the second pattern
  // and ends as padrao.
  if (std::sscanf(texto.c_str(), "%4d-%2d-%2d", &a, &b, &c) == 3 && TryEncodeDate(a, b, c, data)) return data;
  if (std::sscanf(texto.c_str(), "%2d/%2d/%4d", &a, &b, &c) == 3 && TryEncodeDate(c, b, a, data)) return data;
  return padrao;
}

bool PastaValida(const std::string& pasta) {
  std::error_code erro;
  // The minimum of three characters refuses the lone "/" left by a cancelled folder choice,
  // although that is a directory on some systems. The error_code overload reports a bad path as
  // false instead of throwing.
  return Utf8Length(pasta) >= 3 && std::filesystem::is_directory(pasta, erro);
}

// Keeps a line edit in upper case as the operator types.
void Maiusculas(QLineEdit* edit) {
  // textEdited is emitted for the operator's edits but not for setText, so the handler does not
  // call itself. setText moves the cursor to the end, so the position is put back to let typing
  // continue mid-word.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& texto) {
    const QString maiusculo = texto.toUpper();
    if (maiusculo == texto) return;
    const int posicao = edit->cursorPosition();
    edit->setText(maiusculo);
    edit->setCursorPosition(posicao);
  });
}

}  // namespace

// The log as the assembler writes it: each line one paragraph in the current colour and weight. A correction
// notice shows the field's caption; the line with its link is kept for the click.
class TfrmFortes::TLog : public fortes::ILogExportacao {
 public:
  explicit TLog(QPlainTextEdit* edit) : fEdit(edit) {}
  // Text and map go together, because the map is keyed by paragraph number and old entries would
  // be matched to new paragraphs.
  void Limpar() override {
    fEdit->clear();
    fLinhas.clear();
  }
  void SetFonte(const fortes::TFonteLog& fonte) override {
    // Starts from an empty format, so colour, weight or size of the previous font does not carry
    // over. A size of 0 or less keeps the edit's own size.
    fFormato = QTextCharFormat();
    if (!fonte.CorPadrao) fFormato.setForeground(QColor::fromRgb(static_cast<QRgb>(fonte.Cor)));
    if (fonte.Negrito) fFormato.setFontWeight(QFont::Bold);
    if (fonte.Pontos > 0) fFormato.setFontPointSize(fonte.Pontos);
  }
  void Adicionar(const std::string& linha) override {
    QTextCursor c(fEdit->document());
    c.movePosition(QTextCursor::End);
    // An empty document already has one paragraph, which the first line uses. Inserting a block
    // there would leave a blank line at the top.
    if (!fEdit->document()->isEmpty()) c.insertBlock();
    c.insertText(Q(TCorrecao::TextoLegivel(linha)), fFormato);
    // The raw line is stored because the readable text on screen may lack what AbrirTela needs to
    // open the right screen.
    fLinhas[c.blockNumber()] = linha;
  }
  // The line written into that paragraph; the paragraph's text when the log did not write it.
  std::string Linha(int bloco) const {
    const auto it = fLinhas.find(bloco);
    if (it != fLinhas.end()) return it->second;
    return fEdit->document()->findBlockByNumber(bloco).text().toStdString();
  }

 private:
  QPlainTextEdit* fEdit;
  QTextCharFormat fFormato;
  std::map<int, std::string> fLinhas;
};

// Lets the exporter move a progress bar without knowing Qt. The bar belongs to the form's widget
// tree and is not deleted here.
class TfrmFortes::TBarra : public fortes::IBarraProgresso {
 public:
  explicit TBarra(QProgressBar* barra) : fBarra(barra) {}
  void SetMaximo(int maximo) override { fBarra->setMaximum(maximo); }
  int Maximo() const override { return fBarra->maximum(); }
  void SetPosicao(int posicao) override { fBarra->setValue(posicao); }
  // Qt ignores a value above the bar's maximum, so a step too many leaves the bar where it is.
  void Avancar() override { fBarra->setValue(fBarra->value() + 1); }

 private:
  QProgressBar* fBarra;
};

TfrmFortes::TfrmFortes(QWidget* parent) : TfrmFortes(TConnectionFactory::GetInstance(), parent) {}

TfrmFortes::TfrmFortes(db::TConnection& conexao, QWidget* parent) : QWidget(parent), fConexao(conexao) { Montar(); }

// Defined here because TLog and TBarra are complete only in this file, and destroying the pointers
// to them needs the full types.
TfrmFortes::~TfrmFortes() = default;

// Builds the whole screen once, from the constructor. The two pages come first, since the adapters
// and connections below use the widgets they create.
void TfrmFortes::Montar() {
  setWindowTitle(Q(kTitulo));
  auto* raiz = new QVBoxLayout(this);
  pgcFortes = new QTabWidget;
  pgcFortes->setObjectName("pgcFortes");
  pgcFortes->addTab(MontarExportacao(), "Exportação para o Fortes");
  pgcFortes->addTab(MontarInventario(), Q("Inventário"));
  raiz->addWidget(pgcFortes);
  auto* barra = new QHBoxLayout;
  BtnSair = new QPushButton("Sair");
  BtnSair->setObjectName("BtnSair");
  BtnSair->setToolTip("Cancelar e Sair");
  barra->addStretch();
  barra->addWidget(BtnSair);
  raiz->addLayout(barra);

  // These adapters wrap widgets made by MontarExportacao and are what Exportar later hands to the
  // exporter.
  fLog = std::make_unique<TLog>(RichEdit1);
  fBarraRegistros = std::make_unique<TBarra>(pbRegistros);
  fBarraItens = std::make_unique<TBarra>(pbItens);

  // The previous month.
  const TDateTime inicio = IncMonth(EncodeDate(DecodeDate(Now()).year, DecodeDate(Now()).month, 1), -1);
  dtpInicio->SetDate(inicio);
  // The day before the next month starts, which copes with months of different length: opened in
  // March 2024, the period is 1 to 29 February.
  dtpFim->SetDate(IncMonth(inicio, 1) - 1);

  auto* ajuste = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F7), this);
  // Limits the shortcut to moments when the focus is in this form or one of its children, so other
  // open windows do not trigger the stock adjustment.
  ajuste->setContext(Qt::WidgetWithChildrenShortcut);
  connect(ajuste, &QShortcut::activated, this, [this] { AjustarInventario(); });
  form_support::Ligar(
      BtnOK, &QPushButton::clicked, this, [this] { BtnOkClick(); }, kTitulo);
  form_support::Ligar(
      btnFiltrar, &QPushButton::clicked, this, [this] { btnFiltrarClick(); }, kTitulo);
  form_support::Ligar(
      btnIIV, &QPushButton::clicked, this, [this] { btnIIVClick(); }, kTitulo);
  connect(btnLocal, &QPushButton::clicked, this, [this] { edtLocalPropertiesButtonClick(); });
  connect(btnLocalIIV, &QPushButton::clicked, this, [this] { edtLocalIIVPropertiesButtonClick(); });
  connect(cbSaidasNF, &QCheckBox::toggled, this, [this] { cbSaidasNFPropertiesEditValueChanged(); });
  connect(BtnSair, &QPushButton::clicked, this, &QWidget::close);
  connect(btnApagarLinha, &QPushButton::clicked, this, [this] {
    // With an empty grid or no current row the index is invalid, and the button then does nothing.
    const QModelIndex atual = grdInventario->currentIndex();
    if (atual.isValid()) cdsInventario->removeRows(atual.row(), 1);
  });
  connect(cdsInventario, &TModeloInventario::TotalAlterado, this, [this] { AtualizarTotal(); });
  // A scrolling edit receives its mouse events on the viewport, so a filter on RichEdit1 itself
  // would miss the clicks on log lines.
  RichEdit1->viewport()->installEventFilter(this);
}

// Builds the export page. The widgets are created without a parent and get one through the layouts
// and the tab widget. The origin list, dates and ticks are filled in later by Execute.
QWidget* TfrmFortes::MontarExportacao() {
  auto* pagina = new QWidget;
  pagina->setObjectName("tsExportacao");
  auto* layout = new QVBoxLayout(pagina);
  auto* grupo = new QGroupBox("Exportação para o Fortes");
  auto* campos = new QFormLayout(grupo);
  dtpInicio = new TDateEditEx;
  dtpInicio->setObjectName("dtpInicio");
  dtpFim = new TDateEditEx;
  dtpFim->setObjectName("dtpFim");
  edtCodigo = new QLineEdit;
  edtCodigo->setObjectName("edtCodigo");
  Maiusculas(edtCodigo);
  edtEstabelecimento = new QLineEdit;
  edtEstabelecimento->setObjectName("edtEstabelecimento");
  Maiusculas(edtEstabelecimento);
  cbCSTs = new QComboBox;
  cbCSTs->setObjectName("cbCSTs");
  edtLocal = new QLineEdit;
  edtLocal->setObjectName("edtLocal");
  // The path cannot be typed: it comes from the folder button or from the remembered setting.
  edtLocal->setReadOnly(true);
  btnLocal = new QPushButton("...");
  btnLocal->setObjectName("btnLocal");
  auto* local = new QHBoxLayout;
  local->addWidget(edtLocal);
  local->addWidget(btnLocal);
  campos->addRow("Data Inicio", dtpInicio);
  campos->addRow("Data Fim", dtpFim);
  campos->addRow(Q("Cód Empresa"), edtCodigo);
  campos->addRow("Estabelecimento", edtEstabelecimento);
  campos->addRow("Origem CST's", cbCSTs);
  // A row of a field and its button: the caption names the field.
  auto* rotuloLocal = new QLabel("Local do arquivo");
  rotuloLocal->setBuddy(edtLocal);
  campos->addRow(rotuloLocal, local);
  layout->addWidget(grupo);

  auto* arquivos = new QGroupBox(Q("Arquivos para Exportação"));
  arquivos->setObjectName("gbArquivos");
  auto* caixas = new QGridLayout(arquivos);
  // Creates a box, names it and places it by row and column. Captures by reference, which is fine
  // because it is used while the grid layout is still in scope.
  auto caixa = [&](const char* nome, const char* texto, int linha, int coluna) {
    auto* c = new QCheckBox(Q(texto));
    c->setObjectName(nome);
    caixas->addWidget(c, linha, coluna);
    return c;
  };
  cbEntradasNF = caixa("cbEntradasNF", "NFs de Entrada", 0, 0);
  cbSaidasNF = caixa("cbSaidasNF", "NFs de Saída", 1, 0);
  cbEntradaISS = caixa("cbEntradaISS", "ISS de Entrada", 0, 1);
  cbSaidaISS = caixa("cbSaidaISS", "ISS de Saída", 1, 1);
  cbCTCs = caixa("cbCTCs", "CTCs", 0, 2);
  cbLMC = caixa("cbLMC", "LMC", 1, 2);
  cbSaidasCF = caixa("cbSaidasCF", "Cupons Fiscais", 0, 3);
  layout->addWidget(arquivos);
  gbDetalhamento = new QGroupBox(Q("Detalhamento de Saída"));
  gbDetalhamento->setObjectName("gbDetalhamento");
  auto* detalhe = new QHBoxLayout(gbDetalhamento);
  cbProducao = new QCheckBox(Q("Produção (Bloco K)"));
  cbProducao->setObjectName("cbProducao");
  detalhe->addWidget(cbProducao);
  layout->addWidget(gbDetalhamento);

  auto* barras = new QFormLayout;
  pbRegistros = new QProgressBar;
  pbRegistros->setObjectName("pbRegistros");
  pbItens = new QProgressBar;
  pbItens->setObjectName("pbItens");
  barras->addRow("Registros", pbRegistros);
  barras->addRow("Linhas", pbItens);
  layout->addLayout(barras);
  auto* gerar = new QHBoxLayout;
  BtnOK = new QPushButton("Gerar");
  BtnOK->setObjectName("BtnOK");
  BtnOK->setToolTip("Salvar e Sair");
  gerar->addStretch();
  gerar->addWidget(BtnOK);
  layout->addLayout(gerar);
  RichEdit1 = new QPlainTextEdit;
  RichEdit1->setObjectName("RichEdit1");
  RichEdit1->setAccessibleName(Q("Mensagens da exportação"));
  RichEdit1->setReadOnly(true);
  RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
  RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(RichEdit1, 1);
  return pagina;
}

// Builds the inventory page. The situation list stays empty until PrepararInventario, because its
// contents depend on the company's CRT.
QWidget* TfrmFortes::MontarInventario() {
  auto* pagina = new QWidget;
  pagina->setObjectName("tsInventario");
  auto* layout = new QVBoxLayout(pagina);
  auto* topo = new QHBoxLayout;
  auto* campos = new QFormLayout;
  dtpFimIIV = new TDateEditEx;
  dtpFimIIV->setObjectName("dtpFimIIV");
  edtCodigoIIV = new QLineEdit;
  edtCodigoIIV->setObjectName("edtCodigoIIV");
  Maiusculas(edtCodigoIIV);
  edtLocalIIV = new QLineEdit;
  edtLocalIIV->setObjectName("edtLocalIIV");
  edtLocalIIV->setReadOnly(true);
  btnLocalIIV = new QPushButton("...");
  btnLocalIIV->setObjectName("btnLocalIIV");
  auto* local = new QHBoxLayout;
  local->addWidget(edtLocalIIV);
  local->addWidget(btnLocalIIV);
  campos->addRow("Data Estoque", dtpFimIIV);
  campos->addRow(Q("Código Empresa"), edtCodigoIIV);
  auto* rotuloLocal = new QLabel("Local Arquivo");
  rotuloLocal->setBuddy(edtLocalIIV);
  campos->addRow(rotuloLocal, local);
  topo->addLayout(campos);
  rgMotivoIIV = new QGroupBox(Q("Motivo do Inventário "));
  rgMotivoIIV->setObjectName("rgMotivoIIV");
  grupoMotivoIIV = new QButtonGroup(rgMotivoIIV);
  auto* motivos = new QVBoxLayout(rgMotivoIIV);
  for (int i = 0; i < 5; ++i) {
    auto* r = new QRadioButton(Q(kMotivos[i]));
    // The id i is also the index into kMotivos, which MotivoIIV relies on.
    grupoMotivoIIV->addButton(r, i);
    motivos->addWidget(r);
  }
  // One reason is chosen from the start, and the button group is exclusive, so a choice remains as
  // the operator switches between them.
  grupoMotivoIIV->button(0)->setChecked(true);
  topo->addWidget(rgMotivoIIV);
  layout->addLayout(topo);

  auto* meio = new QHBoxLayout;
  gbCST = new QGroupBox("CST");
  gbCST->setObjectName("gbCST");
  auto* lista = new QVBoxLayout(gbCST);
  clbCST = new QListWidget;
  clbCST->setObjectName("clbCST");
  clbCST->setViewMode(QListView::ListMode);
  clbCST->setFlow(QListView::TopToBottom);
  // With a top-to-bottom flow, entries that do not fit the height continue in a further column.
  clbCST->setWrapping(true);
  clbCST->setResizeMode(QListView::Adjust);
  lista->addWidget(clbCST);
  meio->addWidget(gbCST, 1);
  auto* opcoes = new QVBoxLayout;
  cbPrecoCusto = new QCheckBox(Q("Utilizar preço de Custo"));
  cbPrecoCusto->setObjectName("cbPrecoCusto");
  cbUtilizarCSTCadastro = new QCheckBox("Utilizar CST do Cadastro");
  cbUtilizarCSTCadastro->setObjectName("cbUtilizarCSTCadastro");
  cbSomenteAtivos = new QCheckBox("Somente Produtos Ativos");
  cbSomenteAtivos->setObjectName("cbSomenteAtivos");
  btnFiltrar = new QPushButton("Filtrar");
  btnFiltrar->setObjectName("btnFiltrar");
  for (QWidget* w : std::initializer_list<QWidget*>{cbPrecoCusto, cbUtilizarCSTCadastro, cbSomenteAtivos, btnFiltrar})
    opcoes->addWidget(w);
  opcoes->addStretch();
  meio->addLayout(opcoes);
  layout->addLayout(meio);
  lbCst = new QLabel;
  lbCst->setObjectName("lbCst");
  layout->addWidget(lbCst);
  auto* aviso1 = new QLabel(
      Q("Qualquer produto com estoque positivo até a data estipulada deve ser  listado para a geração do inventário"));
  auto* aviso2 =
      new QLabel(Q("É possível remover produtos inativos da lista do inventário, porem essa opção é de "
                   "INTEIRA RESPONSABILIDADE do operador"));
  layout->addWidget(aviso1);
  layout->addWidget(aviso2);

  cdsInventario = new TModeloInventario(this);
  grdInventario = new QTableView;
  grdInventario->setObjectName("grdInventario");
  grdInventario->setModel(cdsInventario);
  grdInventario->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdInventario->setSelectionMode(QAbstractItemView::SingleSelection);
  grdInventario->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(grdInventario, 1);
  auto* rodape = new QHBoxLayout;
  btnApagarLinha = new QPushButton("Apagar");
  btnApagarLinha->setObjectName("btnApagarLinha");
  lbTotal = new QLabel("Total: R$ 0,00");
  lbTotal->setObjectName("lbTotal");
  btnIIV = new QPushButton("Gerar");
  btnIIV->setObjectName("btnIIV");
  rodape->addWidget(btnApagarLinha);
  rodape->addStretch();
  rodape->addWidget(lbTotal);
  rodape->addWidget(btnIIV);
  layout->addLayout(rodape);
  return pagina;
}

// Loads the remembered choices into both tabs, replacing what the widgets show. Values without a
// stored setting fall back to the previous month, the company's own branch number and ticked
// boxes.
void TfrmFortes::Execute() {
  fPreenchendo = true;
  const auto config = [this](const char* chave, const Variant& padrao) {
    return GetConfig("fortes", chave, padrao, fConexao);
  };
  const TDateTime inicioPadrao = IncMonth(EncodeDate(DecodeDate(Now()).year, DecodeDate(Now()).month, 1), -1);
  const TDateTime fimPadrao = IncMonth(inicioPadrao, 1) - 1;
  // The empty default is no date for DataLembrada, so a first use shows inicioPadrao.
  dtpInicio->SetDate(DataLembrada(config("dtInicio", Variant(std::string())).AsString(), inicioPadrao));
  dtpFim->SetDate(DataLembrada(config("dtFim", Variant(std::string())).AsString(), fimPadrao));
  // The stock date starts as the end of the period; the two can then be changed separately.
  dtpFimIIV->SetDate(dtpFim->Date());
  const std::string codigo = config("codigo", Variant(std::string())).AsString();
  edtCodigo->setText(Q(codigo));
  edtCodigoIIV->setText(Q(codigo));
  edtEstabelecimento->setText(Q(config("estabele", Variant(Filial())).AsString()));
  const std::string local = config("local", Variant(std::string())).AsString();
  edtLocal->setText(Q(local));
  edtLocalIIV->setText(Q(local));

  cbCSTs->clear();
  cbCSTs->addItems({"[0] Cadastro", Q("[1] Movimentação")});
  // Stored as the index in text form. Anything other than "1" after trimming, an empty value
  // included, selects the first entry.
  cbCSTs->setCurrentIndex(Trim(config("OrigemCSTs", Variant(std::string("0"))).AsString()) == "1" ? 1 : 0);

  // Defaults to true, so on a first use the boxes start ticked unless one of the conditions below
  // rules them out.
  const auto lembrado = [&](const char* chave) { return config(chave, Variant(true)).AsBoolean(); };
  cbEntradasNF->setChecked(lembrado("nfEntrada"));
  cbSaidasNF->setChecked(lembrado("nfSaida"));
  cbProducao->setChecked(lembrado("producao"));
  cbSaidasCF->setChecked(lembrado("CupomFiscal"));
  // A box that will be hidden must also be unticked, because Validar and Exportar read the tick
  // without looking at visibility. SalvarEscolhas then stores it as false, so the earlier choice
  // is not kept.
  cbEntradaISS->setChecked(lembrado("issEntrada") && !fVLMR);
  cbSaidaISS->setChecked(lembrado("issSaida") && !fVLMR);
  cbCTCs->setChecked(lembrado("ctc") && !fVLMR && !fQDNX);
  cbLMC->setChecked(lembrado("LMC") && fBWTK);
  // Called directly because toggled is emitted only on a change: if the box already had the loaded
  // value, the detail group would not be updated.
  cbSaidasNFPropertiesEditValueChanged();
  cbSaidasCF->setVisible(true);
  cbEntradaISS->setVisible(!fVLMR);
  cbSaidaISS->setVisible(!fVLMR);
  cbCTCs->setVisible(!fVLMR && !fQDNX);
  cbLMC->setVisible(fBWTK);
  PrepararInventario();
}

// Resets the inventory filter for the company's regime: CST entries for CRT 3, CSOSN entries
// otherwise. The list is rebuilt with everything ticked, so a further call discards the operator's
// unticked entries.
void TfrmFortes::PrepararInventario() {
  cbUtilizarCSTCadastro->setChecked(true);
  const bool normal = DadosEmpresa.CRT == 3;
  const QString titulo = normal ? "CST" : "CSOSN";
  gbCST->setTitle(titulo);
  clbCST->clear();
  for (const char* item : normal ? std::vector<const char*>(std::begin(kCsts), std::end(kCsts))
                                 : std::vector<const char*>(std::begin(kCsosns), std::end(kCsosns))) {
    auto* i = new QListWidgetItem(Q(item), clbCST);
    i->setFlags(i->flags() | Qt::ItemIsUserCheckable);
    i->setCheckState(Qt::Checked);
  }
  lbCst->setText(titulo + Q(": Desmarque os ") + titulo + Q("s que NÃO deseja incluir no inventário"));
}

// Changes visibility alone. cbProducao keeps its tick while hidden, and Exportar passes that value
// on.
void TfrmFortes::cbSaidasNFPropertiesEditValueChanged() { gbDetalhamento->setVisible(cbSaidasNF->isChecked()); }

void TfrmFortes::edtLocalPropertiesButtonClick() {
  std::string pasta;
  // A cancelled choice ends as "/" in the field, dropping the earlier path; PastaValida then
  // refuses it as too short. The separator is added here because the export joins folder and file
  // name directly.
  if (!EscolherPasta(kTituloPasta, pasta)) pasta.clear();
  edtLocal->setText(Q(pasta + "/"));
}

void TfrmFortes::edtLocalIIVPropertiesButtonClick() {
  std::string pasta;
  if (!EscolherPasta(kTituloPasta, pasta)) pasta.clear();
  edtLocalIIV->setText(Q(pasta + "/"));
}

// Checks run in order and stop at the first refusal, with a message and, where a field is to
// blame, the focus on it. BtnOkClick saves the choices only after this returns true, so a refused
// form does not change the stored settings.
bool TfrmFortes::Validar() {
  // Returns false so that a check can show its message, move the focus and leave in one return
  // statement. foco is null when the cause lies in the company settings and no field here can
  // correct it.
  const auto recusa = [this](const char* texto, QWidget* foco) {
    Mensagem(texto, kTitulo, MB_ICONINFORMATION);
    if (foco) foco->setFocus();
    return false;
  };
  if (Trim(edtCodigo->text().toStdString()).empty()) return recusa("Informe o código da empresa.", edtCodigo);
  if (!PastaValida(edtLocal->text().toStdString())) return recusa(kPastaInvalida, edtLocal);
  // A period that ends before it starts would still give files, with nothing in them.
  if (DateOf(dtpFim->Date()) < DateOf(dtpInicio->Date())) return recusa(kPeriodoInvertido, dtpFim);
  if (DadosEmpresa.CRT < 1 || DadosEmpresa.CRT > 3)
    return recusa(
        "Selecione o regime tributario em: Manutenção >> Configurações >> aba Cadastro Empresa >> Código do regitro "
        "tributário",
        nullptr);
  if (DadosEmpresa.Ambiente < 1 || DadosEmpresa.Ambiente > 2)
    return recusa("Selecione o tipo de emviente em: Manutenção >> Configurações >> aba NF-e/ NFC-e/MDF-e >> Anbiente",
                  nullptr);
  bool algum = false;
  // cbProducao is not counted, as it is a detail of the outgoing notes: ticking it alone is
  // refused.
  for (const QCheckBox* c : {cbEntradasNF, cbSaidasNF, cbEntradaISS, cbSaidaISS, cbCTCs, cbLMC, cbSaidasCF})
    algum = algum || c->isChecked();
  if (!algum) {
    DialogProvider().MensagemSimples("Selecione pelo menos um arquivo para exportação");
    cbEntradasNF->setFocus();
    return false;
  }
  // Asked last, so the operator is not questioned about the e-mail for an export that another
  // check would stop. The commit ends this step's work on the connection before the choices are
  // saved.
  if (!PedirEmailContador(fConexao, kTitulo)) return false;
  fConexao.Commit();
  return true;
}

// Stores the export tab under the same keys that Execute reads; a key renamed in one place alone
// would lose the remembered value. The single commit at the end covers the whole group.
void TfrmFortes::SalvarEscolhas() {
  const auto salvar = [this](const char* chave, const Variant& valor) {
    SetConfig("fortes", chave, valor, fConexao, false);
  };
  salvar("dtInicio", Variant::Date(dtpInicio->Date()));
  salvar("dtFim", Variant::Date(dtpFim->Date()));
  salvar("codigo", Variant(edtCodigo->text().toStdString()));
  salvar("estabele", Variant(edtEstabelecimento->text().toStdString()));
  salvar("local", Variant(edtLocal->text().toStdString()));
  // Writes "0" or "1", the form that Execute compares when it restores the selection.
  salvar("OrigemCSTs", Variant(std::to_string(cbCSTs->currentIndex())));
  salvar("nfEntrada", Variant(cbEntradasNF->isChecked()));
  salvar("nfSaida", Variant(cbSaidasNF->isChecked()));
  salvar("producao", Variant(cbProducao->isChecked()));
  salvar("CupomFiscal", Variant(cbSaidasCF->isChecked()));
  salvar("issEntrada", Variant(cbEntradaISS->isChecked()));
  salvar("issSaida", Variant(cbSaidaISS->isChecked()));
  salvar("ctc", Variant(cbCTCs->isChecked()));
  salvar("LMC", Variant(cbLMC->isChecked()));
  fConexao.Commit();
}

void TfrmFortes::BtnOkClick() {
  // The button comes back on every way out, the hourglass too.
  struct TReativar {
    QPushButton* botao;
    ~TReativar() { botao->setEnabled(true); }
  } reativar{BtnOK};
  // Blocks a second click while the export runs. The guard above is already in place, so a refusal
  // or an exception also enables the button again.
  BtnOK->setEnabled(false);
  TBusyCursor cursor;
  if (!Validar()) return;
  // Saved and committed before the export starts, so the choices are remembered even if the export
  // fails.
  SalvarEscolhas();
  Exportar();
}

// Runs the export with the form's choices and then the delivery of its files. Expects Validar to
// have accepted the form, since it does not check folder, code or period again.
void TfrmFortes::Exportar() {
  // A blank or all-space field falls back to the company's branch number; otherwise the text is
  // used as typed, without trimming.
  const std::string estabelecimento =
      Trim(edtEstabelecimento->text().toStdString()).empty() ? Filial() : edtEstabelecimento->text().toStdString();
  // Folder and dates are read once, so the export and the delivery below work with the same
  // values.
  const std::string local = edtLocal->text().toStdString();
  const TDateTime inicio = dtpInicio->Date(), fim = dtpFim->Date();
  fortes::TFortes exportacao(fConexao);
  exportacao.ProgressRegistros = fBarraRegistros.get();
  exportacao.ProgressItens = fBarraItens.get();
  exportacao.Text = fLog.get();
  exportacao.NomeSistemaOrigem = std::filesystem::path(ApplicationFile()).filename().string();
  exportacao.CodigoFortes = edtCodigo->text().toStdString();
  exportacao.Estabelecimento = estabelecimento;
  exportacao.RazaoSocial = DadosEmpresa.RazaoSocial;
  exportacao.DataInicio = inicio;
  exportacao.DataFim = fim;
  exportacao.GerarEntradas = cbEntradasNF->isChecked();
  exportacao.GerarSaidasNF = cbSaidasNF->isChecked();
  exportacao.GerarProducao = cbProducao->isChecked();
  exportacao.GerarISSEntradas = cbEntradaISS->isChecked();
  exportacao.GerarISSSaidas = cbSaidaISS->isChecked();
  exportacao.GerarCTCs = cbCTCs->isChecked();
  exportacao.GerarLMC = cbLMC->isChecked();
  exportacao.VLMR = fVLMR;
  exportacao.QDNX = fQDNX;
  exportacao.Comentario = "Versão: " + GetFileVersion(ApplicationFile());
  std::string saida;
  exportacao.Salvar(local, saida);
  // saida starts empty, and an empty value after Salvar means there is nothing to deliver.
  if (!saida.empty()) {
    TEntregaArquivos entrega(fConexao);
    entrega.Arquivos = exportacao.ArqGerados;
    entrega.DataInicio = inicio;
    entrega.DataFim = fim;
    // Named after the month of the end date: a period ending on 31 January 2024 gives
    // "FORTES_01_2024.zip" and "XML_01_2024.zip", so another export of that month uses the same
    // names.
    const std::string mes = FormatarDataBR(fim, "MM_YYYY");
    entrega.ArquivoCompactado = local + "FORTES_" + mes + ".zip";
    entrega.ArquivoXML = local + "XML_" + mes + ".zip";
    entrega.AberturaFalha = "Falha ao enviar o arquivo Fortes.\r";
    entrega.Titulo = kTitulo;
    // Captures the exporter by reference, so the delivery must not outlive this method. Executar
    // is called below while both objects are still in scope.
    entrega.EnviarEmail = [&exportacao](const std::string& arquivo, const std::string& arquivoXml) {
      exportacao.EnvEmail(arquivo, arquivoXml);
    };
    // The optional hook comes after the fields are set and before Executar, so it can replace any
    // of the values above.
    if (PrepararEntrega) PrepararEntrega(entrega, exportacao);
    entrega.Executar();
  }
  fConexao.Commit();
}

int TfrmFortes::LinhaDoLog(const QPoint& ponto) const {
  QTextCursor fim(RichEdit1->document());
  fim.movePosition(QTextCursor::End);
  // cursorForPosition returns the nearest text, so a click in the blank area below would count as
  // the last line. The bottom edge of the last line is compared first and -1 returned instead.
  // Both positions are in viewport coordinates.
  if (ponto.y() > RichEdit1->cursorRect(fim).bottom()) return -1;
  return RichEdit1->cursorForPosition(ponto).blockNumber();
}

void TfrmFortes::RichEdit1Click(int linha) {
  // The call arrives through the event queue, so the log may have been cleared since the click.
  // The range test also drops the -1 of a click below the text.
  if (linha < 0 || linha >= RichEdit1->document()->blockCount()) return;
  // Takes the raw line kept by the log, not the text on screen.
  const std::string texto = fLog->Linha(linha);
  try {
    TCorrecao::AbrirTela(texto);
  } catch (...) {
    // A line that is no notice, or a screen that cannot open, does nothing visible.
  }
}

// Watches left-button releases on the log without consuming them: the event goes on to the base
// class, so selecting text in the edit still works.
bool TfrmFortes::eventFilter(QObject* objeto, QEvent* evento) {
  if (objeto == RichEdit1->viewport() && evento->type() == QEvent::MouseButtonRelease) {
    const auto* clique = static_cast<QMouseEvent*>(evento);
    if (clique->button() == Qt::LeftButton) {
      // The paragraph is worked out now, while the click position still matches the scroll state,
      // and the number is carried to the delayed call.
      const int linha = LinhaDoLog(clique->position().toPoint());
      // After the release, so that the edit has finished with the click before another window opens.
      QMetaObject::invokeMethod(
          this, [this, linha] { RichEdit1Click(linha); }, Qt::QueuedConnection);
    }
  }
  return QWidget::eventFilter(objeto, evento);
}

void TfrmFortes::AtualizarTotal() { lbTotal->setText("Total: " + MoedaBR(cdsInventario->Total(), 2)); }

void TfrmFortes::btnFiltrarClick() {
  // Anything but a yes leaves the method before the query, so the grid keeps its present lines.
  if (cbSomenteAtivos->isChecked() &&
      Mensagem("!!!AVISO!!!\rEssa opção irá listar para inventário somente produtos ativos, ignorando produtos "
               "inativos.\rDeseja continuar mesmo assim?",
               kTitulo, MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  fortes::TFiltroInventario filtro;
  filtro.Data = dtpFimIIV->Date();
  // Turns the ticked entries into their bare codes, in list order. These are CST or CSOSN codes
  // depending on what PrepararInventario loaded.
  for (int i = 0; i < clbCST->count(); ++i)
    if (clbCST->item(i)->checkState() == Qt::Checked)
      filtro.Csts.push_back(ExtrairCodigo(clbCST->item(i)->text().toStdString()));
  filtro.PrecoCusto = cbPrecoCusto->isChecked();
  filtro.CstCadastro = cbUtilizarCSTCadastro->isChecked();
  filtro.SomenteAtivos = cbSomenteAtivos->isChecked();
  std::vector<fortes::TLinhaInventario> linhas;
  {
    TBusyCursor cursor;
    fPreenchendo = true;
    try {
      // The result goes to a local first, so a failed query leaves the grid's earlier lines in
      // place. The handler resets the flag and lets the error go on to the caller.
      linhas = fortes::ConsultarInventario(fConexao, filtro);
    } catch (...) {
      fPreenchendo = false;
      throw;
    }
    cdsInventario->Preencher(std::move(linhas));
    fPreenchendo = false;
  }
  if (cdsInventario->rowCount() > 0) grdInventario->setCurrentIndex(cdsInventario->index(0, 0));
  AtualizarTotal();
}

std::string TfrmFortes::MotivoIIV() const {
  // checkedId is -1 when no button is selected; max turns that into 0, the first reason, and keeps
  // the array index valid.
  const int i = std::max(0, grupoMotivoIIV->checkedId());
  return ExtrairCodigo(kMotivos[i]);
}

// Writes the inventory file from the lines now in the grid, including rows removed or stocks
// adjusted since the filter ran. It does not query the products again.
void TfrmFortes::btnIIVClick() {
  const std::string local = edtLocalIIV->text().toStdString();
  if (!PastaValida(local)) {
    Mensagem(kPastaInvalida, kTitulo, MB_ICONINFORMATION);
    edtLocalIIV->setFocus();
    return;
  }
  if (cdsInventario->rowCount() == 0) {
    Mensagem("Flitre os produtos que devem constar no inventário", kTitulo, MB_ICONINFORMATION);
    btnFiltrar->setFocus();
    return;
  }
  const TDateTime data = dtpFimIIV->Date();
  // These are the export tab's keys as well, so the date, code and folder used here appear on both
  // tabs at the next Execute. They are committed before the lines are checked, so a refused
  // product does not undo them.
  SetConfig("fortes", "dtFim", Variant::Date(data), fConexao, false);
  SetConfig("fortes", "codigo", Variant(edtCodigoIIV->text().toStdString()), fConexao, false);
  SetConfig("fortes", "local", Variant(local), fConexao, false);
  SetConfig("fortes", "motivo", Variant(MotivoIIV()), fConexao, false);
  fConexao.Commit();

  std::vector<std::unique_ptr<fortes::TIivDto>> itens;
  for (const fortes::TLinhaInventario& l : cdsInventario->Linhas()) {
    // The price is tested first, so a product with price 0 and stock 0 is reported for its price.
    // One such line stops the whole file; nothing is skipped silently.
    const char* recusa = l.ValorUn <= Currency()   ? "O valor unitário do produto "
                         : l.Estoque <= Currency() ? "O estoque do produto "
                                                   : nullptr;
    if (recusa) {
      Mensagem(recusa + l.Nome + " deve ser maior que zero.", kTitulo, MB_ICONERROR);
      grdInventario->setFocus();
      return;
    }
    itens.push_back(fortes::ItemInventario(l, Filial(), DadosEmpresa.CRT != 3, data, MotivoIIV()));
  }
  // The exporter takes plain pointers, while itens keeps ownership. Both vectors are locals
  // declared before the exporter, so they outlive Salvar as it requires.
  std::vector<const fortes::TIivDto*> lista;
  for (const auto& i : itens) lista.push_back(i.get());
  fortes::TEstoqueFortes estoque(fConexao);
  estoque.NomeSistemaOrigem = std::filesystem::path(ApplicationFile()).filename().string();
  estoque.CodigoFortes = edtCodigoIIV->text().toStdString();
  estoque.Estabelecimento = RemoverCaracteresEspeciais(Filial(), true);
  // An inventory is taken on one day, so the header's period starts and ends on the same date.
  estoque.DataInicio = data;
  estoque.DataFim = data;
  estoque.Comentario = "Sem comentarios.";
  estoque.SetListaIIV(&lista);
  estoque.PrecoCusto = cbPrecoCusto->isChecked();
  std::string saida;
  // saida is not used afterwards, because Salvar itself tells the operator the outcome and offers
  // to open the folder.
  estoque.Salvar(local, saida);
}

// Changes the stock of the listed lines by a percentage, reached through the keyboard shortcut.
// The order matters: access right, confirmation, percentage, log entry, then the change. Leaving
// at one of the first three steps alters nothing.
void TfrmFortes::AjustarInventario() {
  if (!access_control::ControleLiberado("frmFortes", "AjusteInventario")) return;
  if (Mensagem("!!!AVISO!!!\rEssa opção irá alterar o estoque somente do inventário para que o mesmo se adeque as "
               "necessidades do cliente.\rÉ de sua inteira responsabilidade executa-la ou não\r\rDeseja continuar?",
               kTitulo, MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // The percentage is read the Brazilian way, with a decimal comma: "2,5" is 2.5.
  const QLocale brasil(QLocale::Portuguese, QLocale::Brazil);
  std::string texto;
  double percentual = 0;
  // Asks again while the text is no number or is zero, so "abc" and "0" repeat the question while
  // "10" and "-5" are accepted. Cancelling or leaving it blank gives an empty text, which ends the
  // loop.
  do {
    texto.clear();
    if (!InputQuery(kTitulo, "Informe o percentual de ajuste.", texto)) texto.clear();
    texto = Trim(texto);
    bool ok = false;
    percentual = brasil.toDouble(Q(texto), &ok);
    if (!ok) percentual = 0;
  } while (!texto.empty() && percentual == 0);
  if (texto.empty()) return;
  // Logged before the change, so the operator, the percentage and the number of lines are on
  // record even if the adjustment fails midway.
  AcrescentarLog("AjusteInventario.txt", FormatarDataHoraBR(Now()) + "  Operador " + IdOperador + " - " + NomeOperador +
                                             "  Percentual: " + texto +
                                             "%  Itens: " + std::to_string(cdsInventario->rowCount()));
  const Currency p = Currency::FromDouble(percentual);
  // Painting is held back while the stocks change, so the grid is redrawn once at the end.
  grdInventario->setUpdatesEnabled(false);
  // Passes each stock through AjustarEstoqueInventario with the percentage captured by value.
  cdsInventario->AjustarEstoques([p](Currency estoque) { return fortes::AjustarEstoqueInventario(estoque, p); });
  if (cdsInventario->rowCount() > 0) grdInventario->setCurrentIndex(cdsInventario->index(0, 0));
  grdInventario->setUpdatesEnabled(true);
}

void TfrmFortes::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // It is the surrounding window that gets maximised, not this widget, and a form shown without a
  // parent keeps its size. The flag is added to the current state so that other state bits
  // survive.
  if (QWidget* janela = parentWidget()) janela->setWindowState(janela->windowState() | Qt::WindowMaximized);
}

void TfrmFortes::keyPressEvent(QKeyEvent* event) {
  // Goes through the button so that Escape and a click on it share one way out. The key is not
  // passed to the base class.
  if (event->key() == Qt::Key_Escape) {
    BtnSair->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TfrmFortes::closeEvent(QCloseEvent* event) {
  // Closing is accepted without conditions, and the main window is then told to drop the form. MDI
  // is tested because the form can also run without a main window.
  event->accept();
  if (MDI) MDI->ApagaForm(this);
}
