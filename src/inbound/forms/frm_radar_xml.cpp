// The emitter's headers before Qt's, whose emit macro would rewrite a member of the distribution records.
#include "emission/emissor_nfe_factory.h"
#include "inbound/forms/frm_radar_xml.h"

#include <QApplication>
#include <QBrush>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/text_routines.h"
#include "base/value_helpers.h"
#include "database/connection_factory.h"
#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "entities/cfop_blo.h"
#include "inbound/forms/escolhas_importacao.h"
#include "inbound/forms/frm_fornecedor_produto.h"
#include "dfe/text_number.h"
#include "platform/rtl/message_box_codes.h"
#include "dfe/date_encoding.h"
#include "platform/rtl/text.h"
#include "platform/ui/qt_text.h"

using ui::Q;

// The factory's failure is not shown on its own: the fetch names it in its one message.
TfrmRadarXML::TfrmRadarXML(QWidget* parent)
    : TfrmRadarXML(TConnectionFactory::GetInstance(),
                   nfe::TEmissorNFeFactory::ObterEmissorNFe(nfe::toNFe, TConnectionFactory::GetInstance(),
                                                            nfe::toDownload),
                   DadosEmpresa.CNPJ, THelperString::ToIntegerDef(IdOperador), parent) {}

// For a caller that already holds an emitter: wraps it with an empty reason and passes it to the
// constructor below.
TfrmRadarXML::TfrmRadarXML(db::TConnection& conector, nfe::TEmissorNFe* emissor, const std::string& cnpjEmpresa,
                           int32_t idOperador, QWidget* parent)
    : TfrmRadarXML(conector, nfe::TEmissorObtido{emissor, ""}, cnpjEmpresa, idOperador, parent) {}

// The other constructors end here. The emitter and the reason for its absence both go to fRadar,
// and fImportacao must exist before Montar, which reads the company's CNPJ from it.
TfrmRadarXML::TfrmRadarXML(db::TConnection& conector, const nfe::TEmissorObtido& emissor,
                           const std::string& cnpjEmpresa, int32_t idOperador, QWidget* parent)
    : QDialog(parent),
      fConector(conector),
      fIdOperador(idOperador),
      fRadar(conector, emissor.Emissor, emissor.Motivo),
      fImportacao(std::make_unique<inbound::TImportacaoXML>(conector, cnpjEmpresa)) {
  Montar();
}

// Defined here because the header only declares TEscolhasImportacao, and unique_ptr needs the
// complete type to delete it.
TfrmRadarXML::~TfrmRadarXML() = default;

void TfrmRadarXML::Montar() {
  setWindowTitle(inbound::kTituloRadar);
  setObjectName("frmRadarXML");
  // colTotal closes the enum and so equals the number of columns: colChave is 0, colSituacao is 6,
  // colTotal is 7. The labels below must follow the enum's order.
  grid = new QTableWidget(0, colTotal, this);
  grid->setObjectName("grid");
  grid->setHorizontalHeaderLabels(
      {"Chave NFe", Q("Razão Social"), "CPF/CNPJ", "IE", Q("Dt. Emissão"), "Valor", Q("Situação NFe")});
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The button handlers act on the grid's current row, so a single whole row is selected at a time
  // and cells cannot be edited.
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  // The issue date and situation columns are not listed and keep the default width.
  for (const auto& [coluna, largura] :
       std::initializer_list<std::pair<int, int>>{{colChave, 318}, {colRazaoSocial, 311}, {colCpfCnpj, 112},
                                                  {colIe, 83}, {colValor, 84}})
    grid->setColumnWidth(coluna, largura);
  btnConfirmar = new QPushButton("Confirmar");
  btnConfirmar->setObjectName("btnConfirmar");
  btnRejeitar = new QPushButton("Rejeitar");
  btnRejeitar->setObjectName("btnRejeitar");
  btnOperacaoNaoRealizada = new QPushButton(Q("Operação n/ Realizada"));
  btnOperacaoNaoRealizada->setObjectName("btnOperacaoNaoRealizada");
  btnImportarXML = new QPushButton("Importar XML");
  btnImportarXML->setObjectName("btnImportarXML");
  BtnOk = new QPushButton("Sair");
  BtnOk->setObjectName("BtnOk");
  BtnOk->setToolTip("Sair da lista");
  auto* botoes = new QHBoxLayout;
  botoes->addWidget(btnConfirmar);
  botoes->addWidget(btnRejeitar);
  botoes->addWidget(btnImportarXML);
  botoes->addWidget(btnOperacaoNaoRealizada);
  botoes->addStretch();
  botoes->addWidget(BtnOk);
  auto* lgRadar = new QWidget;
  auto* radar = new QVBoxLayout(lgRadar);
  radar->addWidget(grid, 1);
  radar->addLayout(botoes);

  // Created before the import panel is laid out, since its widgets are only borrowed here and
  // placed in the form below.
  fEscolhas = std::make_unique<TEscolhasImportacao>(fConector, fImportacao->CNPJEmpresa(), this);
  labelMsg = fEscolhas->labelMsg;
  cbImpCadastro = fEscolhas->cbImpCadastro;
  cbNatop = fEscolhas->cbNatop;
  cbCFOP = fEscolhas->cbCFOP;
  btnImportar = new QPushButton("Gravar");
  btnImportar->setObjectName("btnImportar");
  btnImportar->setToolTip("Gravar");
  BtnCancel = new QPushButton("Cancelar");
  BtnCancel->setObjectName("BtnCancel");
  BtnCancel->setToolTip("Cancelar");
  auto* lgDownload = new QWidget;
  auto* escolhas = new QFormLayout(lgDownload);
  escolhas->addRow(labelMsg);
  escolhas->addRow("Imp. do cadastro", cbImpCadastro);
  escolhas->addRow(Q("Natureza de Operação"), cbNatop);
  escolhas->addRow("CFOP", cbCFOP);
  auto* gravar = new QHBoxLayout;
  gravar->addStretch();
  gravar->addWidget(btnImportar);
  gravar->addWidget(BtnCancel);
  escolhas->addRow(gravar);
  lgBase = new QStackedWidget;
  lgBase->setObjectName("lgBase");
  // The order of these two calls fixes the page numbers used by setCurrentIndex: 0 for the grid, 1
  // for the import panel.
  lgBase->addWidget(lgRadar);
  lgBase->addWidget(lgDownload);
  auto* raiz = new QVBoxLayout(this);
  raiz->addWidget(lgBase);

  connect(btnImportarXML, &QPushButton::clicked, this, &TfrmRadarXML::btnImportarXMLClick);
  connect(btnImportar, &QPushButton::clicked, this, &TfrmRadarXML::btnImportarClick);
  connect(BtnCancel, &QPushButton::clicked, this, &TfrmRadarXML::BtnCancelClick);
  connect(btnConfirmar, &QPushButton::clicked, this, [this] { Manifestar(inbound::kConfirmarNFe); });
  connect(btnRejeitar, &QPushButton::clicked, this, [this] { Manifestar(inbound::kRejeitarNFe); });
  connect(btnOperacaoNaoRealizada, &QPushButton::clicked, this,
          [this] { Manifestar(inbound::kOperacaoNaoRealizada); });
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  resize(1200, 600);
}

// The cancelled test comes first, so a note that is both imported and "Cancelada" is red.
// Qt::color0 serves as the mark for no special colour, which PintarLinha turns into the default
// text.
Qt::GlobalColor TfrmRadarXML::CorDaLinha(const inbound::TLinhaRadar& linha) {
  if (linha.Situacao == "Cancelada") return Qt::red;
  if (linha.Importada) return Qt::darkGreen;
  return Qt::color0;
}

// Row i of the grid shows fLinhas[i], and the handlers use the current row directly as an index
// into that vector. Sorting the grid, or changing the vector without refilling the grid, would
// make them act on another note.
void TfrmRadarXML::Preparar() {
  {
    // The fetch blocks the window: the hourglass while it runs.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    fRadar.ConsultarDistribuicao(true);
    QApplication::restoreOverrideCursor();
  }
  // Read after the fetch has ended, so the list can include what it brought.
  fLinhas = fRadar.Listar();
  grid->setRowCount(static_cast<int>(fLinhas.size()));
  for (int i = 0; i < grid->rowCount(); ++i) {
    const inbound::TLinhaRadar& l = fLinhas[static_cast<size_t>(i)];
    // The texts stand in the order of TColuna, because the loop below uses the position as the
    // column number. An issue date of 0 means none and shows as blank; the value has two fixed
    // decimals.
    const std::string textos[colTotal] = {
        l.ChaveNFe, l.RazaoSocial, l.CpfCNPJ, l.Ie, l.DtEmissao != 0 ? FormatarDataBR(l.DtEmissao) : "",
        THelperFloat::ToStringF(l.Valor, TFloatFormat::ffFixed, 2), l.Situacao};
    // The table owns the item and deletes the one it replaces, so filling the grid again does not
    // leak the earlier cells.
    for (int c = 0; c < colTotal; ++c) grid->setItem(i, c, new QTableWidgetItem(Q(textos[c])));
    PintarLinha(i);
  }
  // Makes the first note current, so the buttons have a target before any click. With an empty
  // grid the current row is -1 and the handlers return at once.
  if (grid->rowCount() > 0) grid->setCurrentCell(0, colChave);
  lgBase->setCurrentIndex(0);
}

// Needs every cell of the row to have its item already, as item() gives null for an unset cell;
// Preparar therefore calls it after setItem. It can be called again when the row's state changes.
void TfrmRadarXML::PintarLinha(int linha) {
  const QBrush fundo = QApplication::palette().toolTipBase();
  const Qt::GlobalColor cor = CorDaLinha(fLinhas[static_cast<size_t>(linha)]);
  for (int c = 0; c < colTotal; ++c) {
    QTableWidgetItem* item = grid->item(linha, c);
    item->setBackground(fundo);
    // An empty brush clears the foreground, so the text returns to the view's own colour.
    item->setForeground(cor != Qt::color0 ? QBrush(cor) : QBrush());
  }
}

void TfrmRadarXML::LimparNota() {
  fImportacao->Limpar();
  fEscolhas->Limpar();
}

// Passes the current note through a series of gates: not yet imported, the operator's yes, a
// successful download, and the inbound check. The import panel opens only after the last one, and
// any earlier exit leaves the grid showing.
void TfrmRadarXML::btnImportarXMLClick() {
  const int linha = grid->currentRow();
  if (linha < 0 || linha >= static_cast<int>(fLinhas.size())) return;
  const inbound::TLinhaRadar& l = fLinhas[static_cast<size_t>(linha)];
  if (l.Importada) {
    Mensagem("NFe já importada.", windowTitle().toStdString(), MB_ICONERROR);
    return;
  }
  if (Mensagem("Deseja importar a XML?", windowTitle().toStdString(), MB_YESNO + MB_ICONQUESTION) != IDYES) return;
  std::string arquivo;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool baixado = fRadar.BaixarXML(l.ChaveNFe, arquivo);
    QApplication::restoreOverrideCursor();
    // Leaves before LimparNota, so a failed download changes nothing loaded here.
    if (!baixado) return;
  }
  // Whatever was loaded before is emptied, so that the downloaded note becomes note 0, the index
  // SemConfirmacao and btnImportarClick rely on.
  LimparNota();
  std::vector<inbound::TRecusa> recusas;
  // The note that came passes the inbound check before anything of it is shown.
  fImportacao->SetConsulta(inbound::ConsultaPeloEmissor(fConector));
  // A failed load has three outcomes: no refusal and a key already imported, no refusal at all,
  // reported as a file that is not an NF-e, or a refusal, whose first reason is shown. The front()
  // call is reached only when the list is not empty.
  if (!fImportacao->CarregarXML(arquivo, recusas)) {
    fImportacao->Limpar();
    // Imported by the folder import after the grid was filled.
    if (recusas.empty() && fImportacao->JaImportada(l.ChaveNFe)) {
      Mensagem("NFe já importada.", windowTitle().toStdString(), MB_ICONERROR);
      return;
    }
    Mensagem(recusas.empty() ? "O arquivo " + arquivo + " não é uma NFe"
                             : "Erro ao baixar XML\r" + recusas.front().Motivo,
             windowTitle().toStdString(), MB_ICONERROR);
    return;
  }
  // What the note could not be checked for is said before it is imported.
  std::string aviso = fImportacao->AvisoCadeia();
  if (const std::string sem = fImportacao->SemConfirmacao({0}); !sem.empty())
    aviso += Concat(aviso.empty() ? "" : "\n\n", "A NF-e não foi confirmada pela SEFAZ:\n", sem);
  if (!aviso.empty()) Mensagem(aviso, windowTitle().toStdString(), MB_ICONINFORMATION);
  lgBase->setCurrentIndex(1);
}

// Imports note 0, the one btnImportarXMLClick loaded, with the options of the panel. NotaBaixada
// is set here and not by the folder window, which imports with the options exactly as fEscolhas
// gives them.
void TfrmRadarXML::btnImportarClick() {
  inbound::TOpcoesImportacao opcoes = fEscolhas->Opcoes(fIdOperador);
  opcoes.NotaBaixada = true;
  const inbound::TResultadoImportacao r =
      fImportacao->Importar({0}, opcoes, [this](const std::vector<inbound::TFornecedorProduto>& itens) {
        TfrmFornecedorProduto vinculos(fConector, this);
        vinculos.Execute(itens);
        return vinculos.exec() == QDialog::Accepted;
      });
  // The panel and the loaded note stay as they are, so the operator can correct the choice that
  // receives the focus and press "Gravar" again.
  if (!r.Concluida) {
    if (!r.Mensagem.empty()) Mensagem(r.Mensagem, windowTitle().toStdString(), MB_ICONINFORMATION);
    fEscolhas->Focar(r.Foco);
    return;
  }
  // The grid is hidden while the panel is open, so its current row is still the note that was
  // downloaded. Setting Importada in memory turns the row green, unless it is cancelled, and makes
  // btnImportarXMLClick refuse it without reading the list again.
  const int linha = grid->currentRow();
  if (linha >= 0 && linha < static_cast<int>(fLinhas.size())) {
    fLinhas[static_cast<size_t>(linha)].Importada = true;
    PintarLinha(linha);
  }
  Mensagem("NFe(s) importada(s) com sucesso.", windowTitle().toStdString(), MB_ICONINFORMATION);
  // Reuses the cancel path to return to the grid and empty the note; by now the import is
  // complete, so nothing of it is undone.
  BtnCancelClick();
}

void TfrmRadarXML::BtnCancelClick() {
  lgBase->setCurrentIndex(0);
  LimparNota();
}

void TfrmRadarXML::Execute() {
  // The fetch and the filling come before exec, so the window appears with its rows in place; exec
  // then blocks until the window is closed.
  Preparar();
  exec();
}

// Shared by the three event buttons, which differ only in the event they pass. The key comes from
// fLinhas at the current row, and without a valid row the method returns before touching the
// cursor.
void TfrmRadarXML::Manifestar(const inbound::TManifestoRadar& manifesto) {
  const int linha = grid->currentRow();
  if (linha < 0 || linha >= static_cast<int>(fLinhas.size())) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Its destructor restores the cursor on every way out, an exception included. Qt stacks override
  // cursors, so each one set needs exactly one restore, or the hourglass would stay on.
  struct TCursor {
    ~TCursor() { QApplication::restoreOverrideCursor(); }
  } cursor;
  fRadar.Manifestar(manifesto, fLinhas[static_cast<size_t>(linha)].ChaveNFe);
}
