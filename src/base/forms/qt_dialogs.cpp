/*
 * Puts the program's dialogs on Qt widgets: modal boxes, prompts and pickers that block in exec
 * until answered, and status and progress windows that stay up while the caller works. The
 * long-lived windows each hold a TRetencaoDeEntrada, and the count of those objects decides in
 * ProcessarPendentes whether user input is held back while events run. The in/out parameters of
 * the prompts and pickers change only when the operator confirms. Message texts pass through
 * ParaOperador, which may log a fuller text than the one shown.
 */
#include "base/forms/qt_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QPointer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "base/file_routines.h"
#include "base/forms/edit_ex.h"
#include "base/forms/frm_status.h"
#include "platform/rtl/app_paths.h"
#include "platform/ui/qt_text.h"

namespace {

// Input that reaches the application while the status window repaints (posted events bypass the event loop's
// own exclusion) is held back and posted again afterwards, in order.
class TAdiamentoEntrada : public QObject {
 public:
  // Installed on the application object, so it sees an event before its receiver does. Returning
  // true stops the delivery of the listed input types; repaints, timers and the rest pass.
  bool eventFilter(QObject* alvo, QEvent* evento) override {
    switch (evento->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
        // The original event dies when its delivery ends, so a clone is stored. The QPointer turns
        // null if the receiver is destroyed before the reposting.
        adiados_.emplace_back(alvo, evento->clone());
        return true;
      default:
        return false;
    }
  }
  // postEvent takes ownership of a clone, so one is deleted here only when its receiver is gone.
  // Posting just queues the events; they are delivered when events are next processed.
  void Repostar() {
    for (auto& [alvo, evento] : adiados_) {
      if (alvo)
        QCoreApplication::postEvent(alvo, evento);
      else
        delete evento;
    }
    adiados_.clear();
  }

 private:
  // The clones belong to this list until Repostar passes them on or deletes them.
  std::vector<std::pair<QPointer<QObject>, QEvent*>> adiados_;
};

// Input is stopped in two ways: the flag leaves window-system input waiting in its queue, and the
// filter catches input events posted inside Qt. The filter comes off before Repostar, so the
// returned events do not meet it again.
void ProcessarSemEntrada() {
  TAdiamentoEntrada adiamento;
  QCoreApplication::instance()->installEventFilter(&adiamento);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  QCoreApplication::instance()->removeEventFilter(&adiamento);
  adiamento.Repostar();
}

using ui::Q;

// What the box shows; the whole text, routine names included, goes to the error log when they were left out.
QString ParaOperador(const std::string& texto) {
  const std::string limpo = TextoParaOperador(texto);
  if (limpo != texto) {
    try {
      GravarErro(texto);
    } catch (const std::exception&) {
      // A log that cannot be written must not keep the operator from reading the message.
    }
  }
  return Q(limpo);
}

// A count rather than a flag, because several holders can live together: with the status and
// progress windows both up it is 2, and closing one leaves 1, so input stays held. It has no
// locking, so holders must be made and destroyed on one thread.
int& Retencoes() {
  static int quantas = 0;
  return quantas;
}

// Caption and Qt role of one button; the caption points to a string literal, so nothing has to
// free it.
struct TBotaoInfo {
  const char* texto;
  QMessageBox::ButtonRole papel;
};

// The role guides Qt's button placement, not the answer: Repetir and Ignorar share AcceptRole and
// are told apart by the id map in Mensagem. IDOK, like an unlisted id, takes the default case.
TBotaoInfo InfoDoBotao(int id) {
  switch (id) {
    case IDCANCEL: return {"Cancelar", QMessageBox::RejectRole};
    case IDABORT: return {"Anular", QMessageBox::RejectRole};
    case IDRETRY: return {"Repetir", QMessageBox::AcceptRole};
    case IDIGNORE: return {"Ignorar", QMessageBox::AcceptRole};
    case IDYES: return {"Sim", QMessageBox::YesRole};
    case IDNO: return {"Não", QMessageBox::NoRole};
    default: return {"OK", QMessageBox::AcceptRole};
  }
}

// The prompt dialog laid out in dialog units of its font, like the platform's own input box. The dialog owns
// the edit; confirmed, the typed text goes to digitado.
bool ExecutarPrompt(const std::string& titulo, const std::string& prompt, TCustomEditEx* edit, std::string& digitado) {
  QDialog dlg;
  dlg.setWindowTitle(Q(titulo));
  // From here the dialog deletes the edit, which the callers create without a parent. The typed
  // text therefore has to be read before dlg goes out of scope.
  edit->setParent(&dlg);
  QFontMetricsF fm(dlg.font());
  // A horizontal dialog unit is a quarter of the average letter width, a vertical one an eighth of
  // the font height. With w = 8 and h = 16, the 180-unit width becomes 360 pixels and a button 100
  // by 28.
  const double w = fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0;
  const double h = fm.height();
  auto px = [](double v) { return static_cast<int>(std::lround(v)); };
  int clientW = px(180 * w / 4);
  auto* label = new QLabel(Q(prompt), &dlg);
  // The question names the field for the screen readers (no buddy: a "&" of the question stays a "&").
  edit->setAccessibleName(Q(prompt));
  const int labelLeft = px(8 * w / 4);
  label->move(labelLeft, px(8 * h / 8));
  label->adjustSize();
  // A long question widens the dialog and keeps the left margin on both sides: with a margin of
  // 16, a 400-pixel label gives 432.
  if (label->width() + 2 * labelLeft > clientW) clientW = label->width() + 2 * labelLeft;
  const int editW = px(164 * w / 4);
  // QRect::bottom is top + height - 1, so the + 1 reaches the first free pixel row before the gap
  // of 8 is added.
  edit->setGeometry((clientW - editW) / 2, label->geometry().bottom() + 1 + 8, editW, edit->sizeHint().height());
  const int bw = px(50 * w / 4), bh = px(14 * h / 8);
  // The width left over by the two buttons is split into three gaps: (360 - 200) / 3 = 53, which
  // puts Cancelar at 2 * 53 + 100 = 206.
  const int gap = (clientW - 2 * bw) / 3;
  const int by = edit->geometry().bottom() + 1 + 8;
  auto* ok = new QPushButton("Ok", &dlg);
  ok->setGeometry(gap, by, bw, bh);
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancelar", &dlg);
  cancel->setGeometry(2 * gap + bw, by, bw, bh);
  QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
  dlg.setFixedSize(clientW, by + bh + 8);
  edit->selectAll();
  edit->setFocus();
  if (dlg.exec() != QDialog::Accepted) return false;
  digitado = edit->text().toStdString();
  return true;
}

// Visible from construction to destruction, and input is held for that whole time through
// retencao_. Whoever owns the object closes the window by destroying it.
class TJanelaRotuloQt : public IJanelaRotulo {
 public:
  TJanelaRotuloQt() {
    // CustomizeWindowHint drops the default title-bar controls and only the title is asked back,
    // so no close button is requested.
    dialog_.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog_.resize(300, 80);
    label_ = new QLabel(&dialog_);
    label_->move(10, 10);
    dialog_.show();
  }
  // Only changes the label; the new text is painted once events run, for instance through
  // ProcessarMensagens.
  void SetTexto(const std::string& texto) override {
    label_->setText(Q(texto));
    label_->adjustSize();
  }

 private:
  QDialog dialog_;
  QLabel* label_;
  TRetencaoDeEntrada retencao_;
};

}  // namespace

TRetencaoDeEntrada::TRetencaoDeEntrada() { ++Retencoes(); }
TRetencaoDeEntrada::~TRetencaoDeEntrada() { --Retencoes(); }
bool TRetencaoDeEntrada::Ativa() { return Retencoes() > 0; }

// Timers, repaints and queued calls run on both branches, so a caller must leave its state
// consistent before calling this.
void ProcessarPendentes() {
  if (TRetencaoDeEntrada::Ativa())
    ProcessarSemEntrada();
  else
    QCoreApplication::processEvents();
}

TQtDialogs::TQtDialogs() : fTicks(CriarTickPorSegundo) {}

// Both windows are raw pointers owned by this object, so they are deleted here if the caller left
// them open.
TQtDialogs::~TQtDialogs() {
  FecharStatus();
  FecharProgresso();
}

// An empty factory brings back the default, so fTicks can still be called in MensagemTempo.
void TQtDialogs::SetTickSourceFactory(std::function<std::unique_ptr<ITickSource>()> factory) {
  fTicks = factory ? std::move(factory) : CriarTickPorSegundo;
}

int TQtDialogs::Mensagem(const std::string& texto, const std::string& titulo, int flags) {
  QMessageBox box;
  std::string legenda = titulo;
  // The mask leaves only the icon part of flags, so the button choice does not disturb the match.
  // The icon also supplies the caption when titulo is empty; with no matching icon an empty
  // caption stays empty.
  switch (flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); if (legenda.empty()) legenda = ResourceString("Error"); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); if (legenda.empty()) legenda = ResourceString("Confirm"); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); if (legenda.empty()) legenda = ResourceString("Warning"); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); if (legenda.empty()) legenda = ResourceString("Information"); break;
    default: break;
  }
  box.setWindowTitle(Q(legenda));
  box.setText(ParaOperador(texto));
  TBotoesMensagem botoes = BotoesDaMensagem(flags);
  // exec does not return these ids for buttons added with a custom text, so the clicked button is
  // looked up here afterwards.
  std::map<QAbstractButton*, int> ids;
  QPushButton* escape = nullptr;
  for (int i = 0; i < botoes.Quantidade; ++i) {
    TBotaoInfo info = InfoDoBotao(botoes.Botoes[i]);
    QPushButton* b = box.addButton(QString::fromUtf8(info.texto), info.papel);
    ids[b] = botoes.Botoes[i];
    if (botoes.Botoes[i] == botoes.Padrao) box.setDefaultButton(b);
    // Esc answers as Cancelar where there is one, or as a lone OK. For other sets, such as Sim and
    // Não, escape stays null and Qt's own rule decides.
    if (botoes.Botoes[i] == IDCANCEL || (botoes.Quantidade == 1 && botoes.Botoes[i] == IDOK)) escape = b;
  }
  if (escape) box.setEscapeButton(escape);
  box.exec();
  auto it = ids.find(box.clickedButton());
  // A box that ends without a mapped button counts as cancelled, even if it offered no Cancelar.
  return it != ids.end() ? it->second : IDCANCEL;
}

int TQtDialogs::MensagemTempo(const std::string& texto, const std::string& titulo, unsigned segundos,
                              bool bloquearTudo, TTipoMensagem tipo, const TFonteMensagem* fonte) {
  // One timed message at a time: a second request returns 0 at once and shows nothing.
  if (TfrmMensagemTime::Aberto()) return 0;
  TfrmMensagemTime form(fTicks());
  form.SetMensagem(ParaOperador(texto));
  form.setWindowTitle(Q(titulo));
  form.SetIntervalo(segundos);
  form.SetBloquearTudo(bloquearTudo);
  form.SetTipo(tipo);
  if (fonte) form.SetFonteMensagem(*fonte);
  // The form's mrCancel means "no" here; IDCANCEL is kept for any other ending.
  switch (form.exec()) {
    case TfrmMensagemTime::mrOk: return IDYES;
    case TfrmMensagemTime::mrCancel: return IDNO;
    default: return IDCANCEL;
  }
}

// valor is both the initial text and the result.
bool TQtDialogs::InputQuerySenha(const std::string& titulo, const std::string& prompt, std::string& valor) {
  auto* edit = new TEditEx;
  edit->setMaxLength(20);
  edit->setEchoMode(QLineEdit::Password);
  // Character 42 is the asterisk, shown for each typed character in place of the style's own mark.
  edit->setStyleSheet("QLineEdit { lineedit-password-character: 42; color: rgb(0, 0, 255); }");
  edit->SetCharCase(TEditCharCase::ecNormal);
  edit->setText(Q(valor));
  return ExecutarPrompt(titulo, prompt, edit, valor);
}

// The answer stays text and is not converted or range-checked here, so the caller has to parse it.
bool TQtDialogs::InputQueryNumero(const std::string& titulo, const std::string& prompt, std::string& texto) {
  auto* edit = new TEditNumericEx;
  edit->setMaxLength(20);
  edit->SetNoEspecialChar(true);
  edit->setText(Q(texto));
  return ExecutarPrompt(titulo, prompt, edit, texto);
}

// Sets no length limit, unlike the password and number prompts with their 20 characters.
bool TQtDialogs::InputQuery(const std::string& titulo, const std::string& prompt, std::string& texto) {
  auto* edit = new TEditEx;
  edit->SetCharCase(TEditCharCase::ecNormal);
  edit->setText(Q(texto));
  return ExecutarPrompt(titulo, prompt, edit, texto);
}

// The first call creates the window and starts holding input; later calls reuse it. An empty
// titulo or status keeps the label's present text, so either can be updated alone. Input stays
// held until FecharStatus.
void TQtDialogs::MostrarStatus(const std::string& titulo, const std::string& status) {
  if (!fStatus) {
    fStatus = new TfrmStatus;
    fRetencaoStatus = std::make_unique<TRetencaoDeEntrada>();
  }
  if (!titulo.empty()) fStatus->lbl1()->setText(Q(titulo));
  if (!status.empty()) fStatus->lblStatus()->setText(Q(status));
  fStatus->show();
  fStatus->raise();
  // Repaints only: a click meant for another window waits until the blocking work is over, so no second
  // operation starts in the middle of this one.
  ProcessarPendentes();
}

// Can be called with no window open, since deleting null does nothing. The pointer is cleared so
// that the next MostrarStatus builds a new window.
void TQtDialogs::FecharStatus() {
  delete fStatus;
  fStatus = nullptr;
  fRetencaoStatus.reset();
}

// titulo and maximo count only when the window is created; later calls change just the two texts.
// A new range needs FecharProgresso first.
void TQtDialogs::MostrarProgresso(const std::string& titulo, const std::string& texto, const std::string& detalhe,
                                  int maximo) {
  if (!fProgresso) {
    fProgresso = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    fRetencaoProgresso = std::make_unique<TRetencaoDeEntrada>();
    fProgresso->setWindowTitle(Q(titulo));
    fProgresso->setFixedSize(350, 100);
    QFont f = fProgresso->font();
    f.setPointSize(12);
    fProgresso->setFont(f);
    auto* layout = new QVBoxLayout(fProgresso);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* topo = new QLabel(fProgresso);
    // The class keeps only the dialog pointer, so the object names are how later calls find the
    // two labels.
    topo->setObjectName("lblTexto");
    topo->setWordWrap(true);
    topo->setMinimumHeight(2 * topo->fontMetrics().height());
    auto* detalheLabel = new QLabel(fProgresso);
    detalheLabel->setObjectName("lblDetalhe");
    detalheLabel->setWordWrap(true);
    QFont italico = detalheLabel->font();
    italico.setItalic(true);
    italico.setPointSize(11);
    detalheLabel->setFont(italico);
    auto* gauge = new QProgressBar(fProgresso);
    gauge->setFixedHeight(40);
    gauge->setRange(0, maximo);
    gauge->setValue(0);
    gauge->setStyleSheet("QProgressBar::chunk { background: blue; }");
    layout->addWidget(topo);
    layout->addWidget(detalheLabel, 1);
    layout->addWidget(gauge);
  }
  if (!texto.empty()) fProgresso->findChild<QLabel*>("lblTexto")->setText(Q(texto));
  if (!detalhe.empty()) fProgresso->findChild<QLabel*>("lblDetalhe")->setText(Q(detalhe));
  fProgresso->show();
  fProgresso->raise();
  ProcessarPendentes();
}

// Moves the bar one step per call. QProgressBar ignores a value beyond its range: with maximo 3, a
// fourth call leaves it at 3.
void TQtDialogs::AvancarProgresso(int pausaMs) {
  if (!fProgresso) return;
  QProgressBar* gauge = fProgresso->findChild<QProgressBar*>();
  gauge->setValue(gauge->value() + 1);
  ProcessarPendentes();
  // Sleeps after the repaint, so the new step is visible during the pause; this thread handles no
  // events meanwhile.
  if (pausaMs > 0) QThread::msleep(static_cast<unsigned long>(pausaMs));
}

// Releases its own hold on input only; an open status window keeps input held.
void TQtDialogs::FecharProgresso() {
  delete fProgresso;
  fProgresso = nullptr;
  fRetencaoProgresso.reset();
}

void TQtDialogs::MensagemSimples(const std::string& texto) {
  QMessageBox box;
  box.setWindowTitle(Q(ApplicationTitle()));
  box.setText(ParaOperador(texto));
  box.addButton("OK", QMessageBox::AcceptRole);
  box.exec();
}

std::unique_ptr<IJanelaRotulo> TQtDialogs::CriarJanelaRotulo() { return std::make_unique<TJanelaRotuloQt>(); }

void TQtDialogs::ProcessarMensagens() { ProcessarPendentes(); }

// Returns at once without waiting for the OK. The active window is the parent, so the box also
// goes when that window is destroyed.
void TQtDialogs::Aviso(const std::string& texto, const std::string& titulo) {
  auto* box = new QMessageBox(QMessageBox::Information, Q(titulo.empty() ? ApplicationTitle() : titulo),
                              ParaOperador(texto), QMessageBox::NoButton, QApplication::activeWindow());
  box->addButton("OK", QMessageBox::AcceptRole);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  box->setObjectName("Aviso");
  box->show();
}

bool TQtDialogs::EscolherArquivo(TTipoDialogoArquivo tipo, const std::string& titulo, const std::string& filtro,
                                 const std::string& extensaoPadrao, std::string& arquivo) {
  // "Backup|*.sql|Texto|*.txt;*.csv" reads as Qt's "Backup (*.sql);;Texto (*.txt *.csv)". A caption that names
  // its patterns already ("All (*.jpg;*.jpeg)") keeps its words; Qt reads the patterns from the last parentheses.
  const QStringList partes = Q(filtro).split(QLatin1Char('|'));
  QStringList filtros;
  // Takes caption and pattern in pairs; a last caption without a pattern is dropped.
  for (qsizetype i = 0; i + 1 < partes.size(); i += 2) {
    QString nome = partes[i].trimmed();
    // Cuts patterns already in the caption so they do not appear twice: "All (*.jpg;*.jpeg)" is
    // cut to "All" and ends as "All (*.jpg *.jpeg)". With abre > 0, a caption that starts with its
    // only parenthesis is kept whole.
    if (const qsizetype abre = nome.lastIndexOf(QLatin1Char('(')); abre > 0 && nome.endsWith(QLatin1Char(')')))
      nome = nome.left(abre).trimmed();
    QString padroes = partes[i + 1];
    padroes.replace(QLatin1Char(';'), QLatin1Char(' '));
    filtros << nome + " (" + padroes.simplified() + ")";
  }
  // A filter without "|" yields no pair and goes to Qt unchanged.
  const QString filter = filtros.isEmpty() ? Q(filtro) : filtros.join(QStringLiteral(";;"));
  QFileDialog dialog(QApplication::activeWindow(), Q(titulo), QString(), filter);
  dialog.setAcceptMode(tipo == TTipoDialogoArquivo::Salvar ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving may name a file that does not exist yet; opening must pick an existing one.
  dialog.setFileMode(tipo == TTipoDialogoArquivo::Salvar ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  QString suffix = Q(extensaoPadrao);
  // Both "*.sql" and ".sql" become "sql".
  suffix.remove(QStringLiteral("*")).remove(QLatin1Char('.'));
  dialog.setDefaultSuffix(suffix);
  // A proposed name with its folder opens the dialog in that folder; a bare name, or none, in the program's.
  const QFileInfo proposto(Q(ApplicationFolderFile(arquivo)));
  dialog.setDirectory(proposto.isAbsolute() && proposto.dir().exists() ? proposto.dir() : QDir(Q(ApplicationFolder())));
  if (!arquivo.empty()) dialog.selectFile(proposto.isAbsolute() && proposto.dir().exists() ? proposto.fileName() : Q(arquivo));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  arquivo = dialog.selectedFiles().first().toStdString();
  return true;
}

bool TQtDialogs::EscolherPasta(const std::string& titulo, std::string& pasta) {
  // No folder yet, or one that is gone: the program's folder, never the working one.
  const QString inicial = !pasta.empty() && QDir(Q(pasta)).exists() ? Q(pasta) : Q(ApplicationFolder());
  QFileDialog dialog(QApplication::activeWindow(), Q(titulo), inicial);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  pasta = dialog.selectedFiles().first().toStdString();
  return true;
}

// Returns the zero-based index into linhas, kEscolhaImportar for the extra button, or -1 when
// cancelled.
int TQtDialogs::EscolherLinha(const std::string& titulo, const std::string& texto,
                              const std::vector<std::string>& colunas,
                              const std::vector<std::vector<std::string>>& linhas, const std::string& textoImportar) {
  QDialog dlg(QApplication::activeWindow());
  dlg.setWindowTitle(Q(titulo));
  auto* layout = new QVBoxLayout(&dlg);
  layout->addWidget(new QLabel(Q(texto), &dlg));
  auto* tabela = new QTableWidget(static_cast<int>(linhas.size()), static_cast<int>(colunas.size()), &dlg);
  QStringList cabecalho;
  for (const std::string& coluna : colunas) cabecalho << Q(coluna);
  tabela->setHorizontalHeaderLabels(cabecalho);
  tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
  tabela->setSelectionMode(QAbstractItemView::SingleSelection);
  tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tabela->verticalHeader()->hide();
  // A short row leaves its last cells empty, and values beyond the headings are ignored. Sorting
  // is not switched on, so table row r stays linhas[r].
  for (size_t r = 0; r < linhas.size(); ++r)
    for (size_t c = 0; c < linhas[r].size() && c < colunas.size(); ++c)
      tabela->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(Q(linhas[r][c])));
  tabela->resizeColumnsToContents();
  if (!linhas.empty()) tabela->selectRow(0);
  layout->addWidget(tabela);
  auto* botoes = new QDialogButtonBox(&dlg);
  QPushButton* ok = botoes->addButton("OK", QDialogButtonBox::AcceptRole);
  botoes->addButton("Cancelar", QDialogButtonBox::RejectRole);
  // Without rows there is nothing to confirm, but the import button, if present, still works.
  ok->setEnabled(!linhas.empty());
  bool importar = false;
  if (!textoImportar.empty()) {
    QPushButton* botaoImportar = botoes->addButton(Q(textoImportar), QDialogButtonBox::ActionRole);
    // An ActionRole button does not close the dialog by itself, so the lambda accepts it. The
    // captured locals outlive exec.
    QObject::connect(botaoImportar, &QPushButton::clicked, &dlg, [&] {
      importar = true;
      dlg.accept();
    });
  }
  QObject::connect(botoes, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(botoes, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  QObject::connect(tabela, &QTableWidget::cellDoubleClicked, &dlg, &QDialog::accept);
  layout->addWidget(botoes);
  dlg.resize(640, 320);
  if (dlg.exec() != QDialog::Accepted) return -1;
  // Tested before the row, because the first row is preselected and would otherwise pass for the
  // choice.
  if (importar) return kEscolhaImportar;
  int linha = tabela->currentRow();
  return linha >= 0 && linha < static_cast<int>(linhas.size()) ? linha : -1;
}
