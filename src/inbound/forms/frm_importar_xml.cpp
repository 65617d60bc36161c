/*
 * Fills a checkable list with the notes found in a folder, a given file or a download, shows the
 * details of the current one and imports the checked ones. Each route empties the screen, hands
 * the SEFAZ query to fImportacao, loads into it and then rebuilds the list from it. Row i of
 * clbNotas stands for note i of fImportacao, and that number is what the detail, confirmation and
 * import calls receive, so the list and the loaded notes must be emptied and refilled together.
 * Refusals are told after the list is filled. The nature, CFOP and tax source widgets belong to
 * fEscolhas, which also turns them into the import options.
 */
#include "inbound/forms/frm_importar_xml.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/mdi.h"
#include "base/text_routines.h"
#include "base/value_helpers.h"
#include "database/connection_factory.h"
#include "database/forms/form_support.h"
#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "dfe/text_number.h"
#include "entities/cfop_blo.h"
#include "inbound/forms/escolhas_importacao.h"
#include "inbound/forms/frm_download_xml.h"
#include "inbound/forms/frm_fornecedor_produto.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/ui/qt_text.h"

using ui::Q;

namespace fs = std::filesystem;

namespace {

int32_t IdOperadorAtual() { return THelperString::ToIntegerDef(IdOperador); }

}  // namespace

// Reads the program's globals once, when the window is built: the operator number is kept as a
// copy, so a later change of IdOperador does not reach an open window.
TfrmImportarXML::TfrmImportarXML(QWidget* parent)
    : TfrmImportarXML(TConnectionFactory::GetInstance(), DadosEmpresa.CNPJ, IdOperadorAtual(), parent) {}

// The connection is kept by reference and must outlive the window. fImportacao is created before
// Montar runs, because Montar asks it for the company's CNPJ and empties it through LimparTela.
TfrmImportarXML::TfrmImportarXML(db::TConnection& conector, const std::string& cnpjEmpresa, int32_t idOperador,
                                 QWidget* parent)
    : QWidget(parent),
      fConector(conector),
      fIdOperador(idOperador),
      fImportacao(std::make_unique<inbound::TImportacaoXML>(conector, cnpjEmpresa)) {
  Montar();
}

// Defined here and not in the header, where TEscolhasImportacao is only declared: unique_ptr needs
// the complete type to delete it.
TfrmImportarXML::~TfrmImportarXML() = default;

void TfrmImportarXML::Montar() {
  setWindowTitle("Importar XML");
  edtPasta = new QLineEdit;
  edtPasta->setObjectName("edtPasta");
  edtPasta->setReadOnly(true);
  btnPasta = new QPushButton("...");
  btnPasta->setObjectName("btnPasta");
  btnDownloadXML = new QPushButton("Download XML");
  btnDownloadXML->setObjectName("btnDownloadXML");
  clbNotas = new QListWidget;
  clbNotas->setObjectName("clbNotas");
  BitBtn1 = new QPushButton("Incluir Todos");
  BitBtn1->setObjectName("BitBtn1");
  BitBtn5 = new QPushButton("Remover Todos");
  BitBtn5->setObjectName("BitBtn5");
  // Created before the layouts below, since the window only borrows pointers to the widgets this
  // object makes and then places them.
  fEscolhas = std::make_unique<TEscolhasImportacao>(fConector, fImportacao->CNPJEmpresa(), this);
  labelMsg = fEscolhas->labelMsg;
  cbNatop = fEscolhas->cbNatop;
  cbCFOP = fEscolhas->cbCFOP;
  cbImpCadastro = fEscolhas->cbImpCadastro;
  for (QLabel** l : {&lNatureza, &lSerie, &lNumero, &lEmitDest, &lMovimentacao}) *l = new QLabel;
  lNatureza->setObjectName("lNatureza");
  lSerie->setObjectName("lSerie");
  lNumero->setObjectName("lNumero");
  lEmitDest->setObjectName("lEmitDest");
  lMovimentacao->setObjectName("lMovimentacao");
  MemoProdutos = new QPlainTextEdit;
  MemoProdutos->setObjectName("MemoProdutos");
  MemoProdutos->setReadOnly(true);
  BtnOk = new QPushButton("Importar");
  BtnOk->setObjectName("BtnOk");
  BtnCancel = new QPushButton("Sair");
  BtnCancel->setObjectName("BtnCancel");

  auto* pasta = new QHBoxLayout;
  pasta->addWidget(new QLabel("Pasta:"));
  pasta->addWidget(edtPasta, 1);
  pasta->addWidget(btnPasta);
  pasta->addWidget(btnDownloadXML);
  auto* marcar = new QHBoxLayout;
  marcar->addWidget(BitBtn1);
  marcar->addWidget(BitBtn5);
  auto* escolhas = new QFormLayout;
  escolhas->addRow(labelMsg);
  escolhas->addRow("Natureza de Operação:", cbNatop);
  escolhas->addRow("CFOP:", cbCFOP);
  escolhas->addRow("Imp. do cadastro:", cbImpCadastro);
  auto* detalhe = new QFormLayout;
  detalhe->addRow("Natureza:", lNatureza);
  detalhe->addRow("Série:", lSerie);
  detalhe->addRow("Número:", lNumero);
  detalhe->addRow("Emitente:", lEmitDest);
  detalhe->addRow("Movimentação:", lMovimentacao);
  detalhe->addRow("Produtos:", MemoProdutos);
  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  botoes->addWidget(BtnOk);
  botoes->addWidget(BtnCancel);
  auto* esquerda = new QVBoxLayout;
  esquerda->addLayout(pasta);
  esquerda->addWidget(clbNotas, 1);
  esquerda->addLayout(marcar);
  auto* direita = new QVBoxLayout;
  direita->addLayout(escolhas);
  direita->addLayout(detalhe, 1);
  auto* colunas = new QHBoxLayout;
  colunas->addLayout(esquerda, 1);
  colunas->addLayout(direita, 1);
  // Installing this layout on the window makes it the parent, and so the owner, of the widgets
  // created above without one.
  auto* raiz = new QVBoxLayout(this);
  raiz->addLayout(colunas, 1);
  raiz->addLayout(botoes);

  // Every handler reaches the database: a lost connection is told in its box and here, never past the window.
  const std::string titulo = windowTitle().toStdString();
  form_support::Ligar(
      btnPasta, &QPushButton::clicked, this, [this] { btnPastaClick(); }, titulo);
  form_support::Ligar(
      btnDownloadXML, &QPushButton::clicked, this, [this] { btnDownloadXMLClick(); }, titulo);
  // The two mark buttons only change check boxes already in memory, so they use a plain connect
  // without the failure handling of Ligar.
  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    for (int i = 0; i < clbNotas->count(); ++i) clbNotas->item(i)->setCheckState(Qt::Checked);
  });
  connect(BitBtn5, &QPushButton::clicked, this, [this] {
    for (int i = 0; i < clbNotas->count(); ++i) clbNotas->item(i)->setCheckState(Qt::Unchecked);
  });
  form_support::Ligar(
      clbNotas, &QListWidget::currentRowChanged, this,
      [this](int linha) {
        // Emptying the list reports row -1, which must not reach MostrarNota as a note index.
        if (linha >= 0 && linha < clbNotas->count()) MostrarNota(linha);
      },
      titulo);
  form_support::Ligar(
      cbImpCadastro, &QComboBox::currentIndexChanged, this, [this] { fEscolhas->cbNatopChange(); }, titulo);
  form_support::Ligar(
      BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); }, titulo);
  connect(BtnCancel, &QPushButton::clicked, this, &QWidget::close);
  // Comes last because LimparTela touches the widgets, fImportacao and fEscolhas, which must all
  // exist by then.
  LimparTela(true);
}

// With false the folder text stays, as CarregarPasta needs: btnPastaClick has just written it. The
// enabled state of btnPasta is not reset here; that is left to BtnOkClick.
void TfrmImportarXML::LimparTela(bool limparPasta) {
  if (limparPasta) edtPasta->clear();
  clbNotas->clear();
  fImportacao->Limpar();
  fEscolhas->Limpar();
  for (QLabel* l : {lNatureza, lSerie, lNumero, lEmitDest, lMovimentacao}) l->clear();
  MemoProdutos->clear();
}

// Adds the notes in index order, without sorting or skipping, which keeps row and note numbers
// equal. A note with a remark shows as its key followed by the remark in parentheses; one without
// shows the key alone.
void TfrmImportarXML::PreencherLista() {
  clbNotas->clear();
  for (int i = 0; i < fImportacao->Count(); ++i) {
    const std::string& ressalva = fImportacao->Ressalva(i);
    // Passing clbNotas to the constructor both appends the item and gives the list its ownership.
    auto* item = new QListWidgetItem(Q(fImportacao->Chave(i) + (ressalva.empty() ? "" : " (" + ressalva + ")")), clbNotas);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
}

void TfrmImportarXML::MostrarRecusas(const std::vector<inbound::TRecusa>& recusas) {
  // The unverified chain is said once, ahead of the refused files.
  std::string texto = fImportacao->AvisoCadeia();
  const std::string lista = inbound::TImportacaoXML::TextoRecusas(recusas);
  // The blank line is added only when both parts exist; with neither, no box is shown.
  if (!lista.empty()) texto += (texto.empty() ? "" : "\n\n") + lista;
  if (!texto.empty()) Mensagem(texto, windowTitle().toStdString(), MB_ICONINFORMATION);
}

void TfrmImportarXML::CarregarPasta(const std::string& pasta) {
  LimparTela(false);
  std::vector<inbound::TRecusa> recusas;
  fImportacao->SetConsulta(inbound::ConsultaPeloEmissor(fConector));
  fImportacao->CarregarPasta(pasta, recusas);
  PreencherLista();
  MostrarRecusas(recusas);
}

void TfrmImportarXML::btnPastaClick() {
  std::string pasta = edtPasta->text().toStdString();
  // Cancelled: the folder stays and nothing is scanned.
  if (!EscolherPasta("Selecione a pasta de XMLs para importar.", pasta)) return;
  // Keeps the folder text ending in a slash: "/dados/xml" becomes "/dados/xml/", and a path that
  // already ends in one is unchanged.
  if (pasta.empty() || pasta.back() != '/') pasta += '/';
  edtPasta->setText(Q(pasta));
  // With an error_code, is_directory answers false instead of throwing, so a path that cannot be
  // examined also ends in the message below.
  std::error_code erro;
  if (fs::is_directory(pasta, erro))
    CarregarPasta(pasta);
  else
    Mensagem("A pasta informada não foi encontrada.", windowTitle().toStdString(), MB_ICONINFORMATION);
}

void TfrmImportarXML::SetXML(const std::string& arquivo) {
  std::error_code erro;
  // Tested before LimparTela, so a missing file leaves the present list and folder untouched.
  if (!fs::is_regular_file(arquivo, erro)) return;
  LimparTela(true);
  std::string pasta = fs::path(arquivo).parent_path().string();
  if (pasta.empty() || pasta.back() != '/') pasta += '/';
  CarregarUm(pasta, arquivo);
}

// Does not empty the screen itself: SetXML and btnDownloadXMLClick call LimparTela first, so the
// single file becomes row 0.
void TfrmImportarXML::CarregarUm(const std::string& pasta, const std::string& arquivo) {
  edtPasta->setText(Q(pasta));
  std::vector<inbound::TRecusa> recusas;
  fImportacao->SetConsulta(inbound::ConsultaPeloEmissor(fConector));
  fImportacao->CarregarXML(arquivo, recusas);
  PreencherLista();
  // A refused file leaves the list empty, and item(0) would then be null.
  if (clbNotas->count() > 0) clbNotas->item(0)->setCheckState(Qt::Checked);
  btnPasta->setEnabled(false);
  MostrarRecusas(recusas);
}

void TfrmImportarXML::btnDownloadXMLClick() {
  // Emptied before the dialog opens, so leaving the download without accepting it also leaves the
  // window empty.
  LimparTela(true);
  TfrmDownloadXML download(fConector, this);
  if (download.exec() != QDialog::Accepted) return;
  // The two parts are joined as they are, so Pasta has to bring its own final separator.
  CarregarUm(download.Pasta, download.Pasta + download.Arquivo);
}

void TfrmImportarXML::MostrarNota(int index) {
  const inbound::TDetalheNota d = fImportacao->Detalhe(index);
  lNatureza->setText(Q(d.Natureza));
  lSerie->setText(Q(d.Serie));
  lNumero->setText(Q(d.Numero));
  lEmitDest->setText(Q(d.EmitDest));
  lMovimentacao->setText(Q(d.Movimentacao));
  QStringList linhas;
  for (const std::string& p : d.Produtos) linhas << Q(p);
  MemoProdutos->setPlainText(linhas.join('\n'));
}

void TfrmImportarXML::BtnOkClick() {
  // Collects row numbers, which are note indexes: with rows 0 and 2 checked out of three, the
  // vector is {0, 2}.
  std::vector<int> marcadas;
  for (int i = 0; i < clbNotas->count(); ++i)
    if (clbNotas->item(i)->checkState() == Qt::Checked) marcadas.push_back(i);
  // A note SEFAZ could not confirm is imported only on the operator's word.
  if (const std::string sem = fImportacao->SemConfirmacao(marcadas); !sem.empty() &&
      Mensagem("As NF-e abaixo não foram confirmadas pela SEFAZ:\n" + sem + "\nImportar assim mesmo?",
               windowTitle().toStdString(), MB_YESNO + MB_ICONQUESTION) != IDYES)
    return;
  const inbound::TOpcoesImportacao opcoes = fEscolhas->Opcoes(fIdOperador);
  // Importar calls the lambda back with the supplier items that need links. The links form runs
  // modally inside that call, and its true or false tells the import whether the operator
  // completed them.
  const inbound::TResultadoImportacao r =
      fImportacao->Importar(marcadas, opcoes, [this](const std::vector<inbound::TFornecedorProduto>& itens) {
        TfrmFornecedorProduto vinculos(fConector, this);
        vinculos.Execute(itens);
        return vinculos.exec() == QDialog::Accepted;
      });
  if (!r.Mensagem.empty()) Mensagem(r.Mensagem, windowTitle().toStdString(), MB_ICONINFORMATION);
  fEscolhas->Focar(r.Foco);
  // Undoes the disabling done by CarregarUm, and only for a completed import; otherwise the button
  // stays as it was.
  if (r.Concluida) btnPasta->setEnabled(true);
}

void TfrmImportarXML::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The maximized state goes to the parent, the frame that holds this window, and is added to its
  // other state flags. Without a parent nothing is changed.
  if (QWidget* janela = parentWidget()) janela->setWindowState(janela->windowState() | Qt::WindowMaximized);
}

void TfrmImportarXML::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // A plain QWidget does not close on Esc as a QDialog does. Going through close() makes
    // closeEvent run, as with the "Sair" button.
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TfrmImportarXML::closeEvent(QCloseEvent* event) {
  event->accept();
  // MDI is tested because the window can also run without the main window; when there is one, it
  // is told that this form is closing.
  if (MDI) MDI->ApagaForm(this);
}
