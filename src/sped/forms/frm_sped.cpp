/*
 * Lets the operator choose a period and generates its EFD and SINTEGRA files, then hands them over
 * for delivery. Montar builds the widgets, fills them with the previous month and connects the
 * signals; the generate button leads through btnGerarClick to Gerar, which does the work in order:
 * questions, EFD, SINTEGRA, delivery. Settings are written in the connection's transaction, and
 * once the first one is stored every normal exit of Gerar commits, whereas an exception leaves
 * without a commit.
 */
#include "sped/forms/frm_sped.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>
#include <utility>
#include <vector>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/file_routines.h"
#include "base/forms/date_edit_ex.h"
#include "base/forms/mdi.h"
#include "base/text_routines.h"
#include "base/validation.h"
#include "database/connection_factory.h"
#include "database/email_contador.h"
#include "database/forms/form_support.h"
#include "database/sql_helpers.h"
#include "sped/efd.h"
#include "sped/entrega_arquivos.h"
#include "sped/sintegra.h"
#include "dfe/date_encoding.h"
#include "registry/correcoes.h"
#include "platform/db/query.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"
#include "platform/ui/qt_text.h"

using ui::Q;

namespace {

const char* const kTitulo = "SPED";
const char* const kPeriodoInvertido = "A data final do período é anterior à data inicial.";

TDateTime DeQDate(const QDate& d) { return EncodeDate(d.year(), d.month(), d.day()); }

}  // namespace

TfrmSped::TfrmSped(QWidget* parent) : TfrmSped(TConnectionFactory::GetInstance(), parent) {}

TfrmSped::TfrmSped(db::TConnection& conexao, QWidget* parent) : QWidget(parent), fConexao(conexao) { Montar(); }

TfrmSped::~TfrmSped() = default;

void TfrmSped::Montar() {
  setWindowTitle(kTitulo);
  auto* raiz = new QVBoxLayout(this);
  auto* calendarios = new QHBoxLayout;
  auto calendario = [&](const char* nome, const char* rotulo) {
    auto* caixa = new QVBoxLayout;
    auto* texto = new QLabel(rotulo);
    caixa->addWidget(texto);
    auto* c = new QCalendarWidget;
    c->setObjectName(nome);
    // Named after its caption, and its month arrows after what they do, for the screen readers.
    texto->setBuddy(c);
    // The arrows are found by the object names Qt gives them; if a name is not found, the arrow
    // just keeps its default description.
    for (const auto& [seta, nomeSeta] : {std::pair{"qt_calendar_prevmonth", "Mês anterior"},
                                         std::pair{"qt_calendar_nextmonth", "Próximo mês"}})
      if (auto* b = c->findChild<QToolButton*>(seta)) b->setAccessibleName(Q(nomeSeta));
    caixa->addWidget(c);
    calendarios->addLayout(caixa);
    return c;
  };
  mcInicio = calendario("mcInicio", "Inicio");
  mcFim = calendario("mcFim", "Fim");
  raiz->addLayout(calendarios);
  auto* campos = new QFormLayout;
  cbCSTs = new QComboBox;
  cbCSTs->setObjectName("cbCSTs");
  campos->addRow("Origem dos CSTs para o EFD", cbCSTs);
  raiz->addLayout(campos);
  auto* grupo = new QGroupBox("Arquivo");
  grupo->setObjectName("GroupBox1");
  auto* arquivos = new QHBoxLayout(grupo);
  cbEfd = new QCheckBox("EFD");
  cbEfd->setObjectName("cbEfd");
  cbEfd->setChecked(true);
  cbSintegra = new QCheckBox("SINTEGRA");
  cbSintegra->setObjectName("cbSintegra");
  arquivos->addWidget(cbEfd);
  arquivos->addWidget(cbSintegra);
  raiz->addWidget(grupo);
  auto* inventario = new QHBoxLayout;
  cbGerarInventario = new QCheckBox(Q("Gerar Inventário (Bloco H)"));
  cbGerarInventario->setObjectName("cbGerarInventario");
  dtpInventario = new TDateEditEx;
  dtpInventario->setObjectName("dtpInventario");
  dtpInventario->setAccessibleName(Q("Data do Inventário"));
  inventario->addWidget(cbGerarInventario);
  inventario->addWidget(dtpInventario);
  raiz->addLayout(inventario);
  lstErros = new QListWidget;
  lstErros->setObjectName("lstErros");
  lstErros->setAccessibleName(Q("Erros do EFD"));
  // Hidden until an EFD run reports errors; Gerar fills it and decides whether it shows.
  lstErros->setVisible(false);
  raiz->addWidget(lstErros);
  auto* botoes = new QHBoxLayout;
  btnGerar = new QPushButton("Gerar");
  btnGerar->setObjectName("btnGerar");
  btnGerar->setToolTip("Salvar e Sair");
  btnSair = new QPushButton("Sair");
  btnSair->setObjectName("btnSair");
  btnSair->setToolTip("Ok e Sair");
  botoes->addStretch();
  botoes->addWidget(btnGerar);
  botoes->addWidget(btnSair);
  raiz->addLayout(botoes);

  // The previous month.
  const TDateParts hoje = DecodeDate(Now());
  // January goes back to December of the year before: in January 2024 the period is 01/12/2023 to
  // 31/12/2023, and in March 2024 it is 01/02/2024 to 29/02/2024.
  const int ano = hoje.month == 1 ? hoje.year - 1 : hoje.year, mes = hoje.month == 1 ? 12 : hoje.month - 1;
  mcInicio->setSelectedDate(QDate(ano, mes, 1));
  mcFim->setSelectedDate(QDate(ano, mes, DaysInMonth(ano, mes)));
  // The order matters: Gerar stores the index as the setting but picks the CST origin from the
  // code in brackets, so each item's position must equal its code.
  cbCSTs->addItems({"[0] Cadastro", Q("[1] Movimentação")});
  const std::string origem = GetConfig("fortes", "OrigemCSTs", std::string("0"), fConexao).AsString();
  // Any stored value other than "1" selects the first item.
  cbCSTs->setCurrentIndex(Trim(origem) == "1" ? 1 : 0);
  // Setting the dates in code does not emit clicked, so the inventory fields are set up by a
  // direct call.
  mcFimClick();

  connect(mcFim, &QCalendarWidget::clicked, this, [this] { mcFimClick(); });
  connect(cbGerarInventario, &QCheckBox::clicked, this, [this] { cbGerarInventarioClick(); });
  // The text of the line itself is what AbrirTela works from, so the list must show the notices
  // unaltered.
  connect(lstErros, &QListWidget::itemClicked, this, [](QListWidgetItem* item) {
    try {
      TCorrecao::AbrirTela(item->text().toStdString());
    } catch (...) {
      // A line that is no notice, or a screen that cannot open, does nothing visible.
    }
  });
  form_support::Ligar(
      btnGerar, &QPushButton::clicked, this, [this] { btnGerarClick(); }, kTitulo);
  connect(btnSair, &QPushButton::clicked, this, &QWidget::close);
}

// Derives the inventory choice from the end date: 29/02/2024 ticks the box and proposes
// 31/12/2023, while an end in any other month clears it. Each click on the end calendar does this
// again and replaces what the operator had set by hand.
void TfrmSped::mcFimClick() {
  const QDate fim = mcFim->selectedDate();
  cbGerarInventario->setChecked(fim.month() == 2);
  // setChecked does not emit clicked, so cbGerarInventarioClick does not run and the date field
  // must be enabled or disabled here.
  dtpInventario->setEnabled(cbGerarInventario->isChecked());
  dtpInventario->SetDate(EncodeDate(fim.year() - 1, 12, 31));
}

void TfrmSped::cbGerarInventarioClick() { dtpInventario->setEnabled(cbGerarInventario->isChecked()); }

bool TfrmSped::EmailContador() { return PedirEmailContador(fConexao, kTitulo); }

void TfrmSped::btnGerarClick() {
  try {
    // Declared inside the try, so the busy cursor object is gone before the error is raised again
    // with its prefix.
    TBusyCursor cursor;
    Gerar();
  } catch (const std::exception& e) {
    throw Exception("TfrmSped.btnSalvarClick:\r" + std::string(e.what()));
  }
}

void TfrmSped::Gerar() {
  // A period that ends before it starts would still give files, with nothing in them.
  if (mcFim->selectedDate() < mcInicio->selectedDate()) {
    Mensagem(kPeriodoInvertido, kTitulo, MB_ICONINFORMATION);
    mcFim->setFocus();
    return;
  }
  // Stored before the questions, so the chosen origin is remembered even when the operator cancels
  // one of them.
  SetConfig("fortes", "OrigemCSTs", std::to_string(cbCSTs->currentIndex()), fConexao, false);
  // What was written so far stays when the operator stops.
  std::string pasta;
  // The conditions run from left to right: the accountant's address is asked for only after a
  // folder has been chosen.
  if (!EscolherPasta("Selecione a pasta de destino.", pasta) || pasta.empty() || !EmailContador()) {
    fConexao.Commit();
    return;
  }
  // The file names are simply appended to the folder, so it must end in a slash.
  if (pasta.back() != '/') pasta += '/';
  const TDateTime inicio = DeQDate(mcInicio->selectedDate()), fim = DeQDate(mcFim->selectedDate());
  // For February 2024 this gives 20240201_20240229.txt, and the EFD file becomes
  // EFD_20240201_20240229.txt.
  const std::string sufixo = FormatarDataBR(inicio, "YYYYMMDD") + "_" + FormatarDataBR(fim, "YYYYMMDD") + ".txt";
  std::vector<std::string> arquivos;

  if (cbEfd->isChecked()) {
    efd::TEFD e(&fConexao);
    e.GravarDadosECF = fGravarDadosECF;
    e.GravarDadosLMC = fGravarDadosLMC;
    e.DataInicio = inicio;
    e.DataFim = fim;
    e.DataInventario = dtpInventario->Date();
    e.GerarInventario = cbGerarInventario->isChecked();
    const std::string codigo = ExtrairCodigo(cbCSTs->currentText().toStdString());
    e.OrigemCSTs = codigo == "1" ? cstMovimentacao : cstProdutos;
    e.Salvar(pasta + "EFD_" + sufixo);
    lstErros->clear();
    // The list is filled after every run, since a file made without errors can still carry
    // notices, but it is shown only when there were errors.
    for (const std::string& linha : e.Erros()) lstErros->addItem(Q(linha));
    lstErros->setVisible(!e.GeradoSemErros());
    // With errors only the error file exists, so the run ends here: SINTEGRA is not generated,
    // even when ticked, and nothing is delivered.
    if (!e.GeradoSemErros()) {
      MensagemTempo("ATENÇÃO!!!\rForam encontrados erros durante o rocesso de exportação dos dados para o SPED.",
                    kTitulo, 5, false, TTipoMensagem::tmAviso);
      fConexao.Commit();
      return;
    }
    arquivos.push_back(pasta + "EFD_" + sufixo);
  }
  if (cbSintegra->isChecked()) {
    sintegra::TSINTEGRA s(&fConexao);
    s.GravarDadosECF = fGravarDadosECF;
    s.SetDataInicio(inicio);
    s.SetDataFim(fim);
    std::string saida;
    // Salvar reports the name of its file through saida, and that name, not the requested one,
    // goes on to the delivery.
    s.Salvar(pasta + "SINTEGRA_" + sufixo, saida);
    arquivos.push_back(saida);
  }
  if (!arquivos.empty()) {
    TEntregaArquivos entrega(fConexao);
    entrega.Arquivos = arquivos;
    entrega.DataInicio = inicio;
    entrega.DataFim = fim;
    // The archive is named after the first file, so it takes the EFD name when both were generated
    // and the SINTEGRA name when that is the only one.
    entrega.ArquivoCompactado = std::filesystem::path(arquivos.front()).replace_extension(".zip").string();
    // Named by the month of the end date, for example XML_02_2024.zip.
    entrega.ArquivoXML = pasta + "XML_" + FormatarDataBR(fim, "MM_YYYY") + ".zip";
    entrega.AberturaFalha = "Falha ao enviar o arquivo EFD.\r";
    entrega.Titulo = kTitulo;
    // Called after all the values above are set, so the hook can replace any of them before the
    // delivery starts.
    if (PrepararEntrega) PrepararEntrega(entrega);
    entrega.Executar();
  }
  // Makes the settings written here and by Executar permanent. It is also reached with neither
  // file ticked, when only the CST origin was stored.
  fConexao.Commit();
  if (!arquivos.empty() &&
      Mensagem("Deseja ir para o local do(s) arquivo(s)?", "Arquivo(s) gerado(s) scom sucesso!",
               MB_YESNO | MB_ICONINFORMATION) == IDYES)
    AbrirNoExplorer(pasta);
}

void TfrmSped::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Maximizes the window that contains the form, not the form itself; the OR keeps that window's
  // other state flags. Without a parent nothing changes.
  if (QWidget* janela = parentWidget()) janela->setWindowState(janela->windowState() | Qt::WindowMaximized);
}

void TfrmSped::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The Sair button and Escape both call close and so arrive here too, which makes this the one
// place where the main window is told to drop the form; MDI may be null.
void TfrmSped::closeEvent(QCloseEvent* event) {
  event->accept();
  if (MDI) MDI->ApagaForm(this);
}
