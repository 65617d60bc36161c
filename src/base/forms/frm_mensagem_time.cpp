/*
 * Shows a modal-style notice or question whose outcome depends on a countdown fed by an injected
 * tick source. Texts, type and interval are set before the dialog is shown, because showEvent
 * reads them to pick the button bar, size the box and start the ticks. Each tick reaches
 * TimerFecharTimer, which either updates the captions or, at the end, answers by itself or unlocks
 * the buttons. Button, key and automatic answers all end in Terminar, whose fTerminando flag lets
 * closeEvent and reject through.
 */
#include "base/forms/frm_mensagem_time.h"

#include <QCloseEvent>
#include <QColor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "base/forms/control_helpers.h"

namespace {

// One shared slot, set by the constructor and cleared by the destructor, so the latest dialog
// built is the one Aberto() returns.
TfrmMensagemTime*& Open() {
  static TfrmMensagemTime* open = nullptr;
  return open;
}

class TQtTicks : public ITickSource {
 public:
  TQtTicks() { timer_.setInterval(1000); }
  void Start(std::function<void()> onTick) override {
    // Drops the callback of an earlier Start; otherwise showing the dialog again would count two
    // seconds per tick.
    QObject::disconnect(&timer_, nullptr, nullptr, nullptr);
    QObject::connect(&timer_, &QTimer::timeout, std::move(onTick));
    timer_.start();
  }
  void Stop() override { timer_.stop(); }

 private:
  QTimer timer_;
};

QPushButton* Botao(const QString& caption, const QString& hint, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setToolTip(hint);
  // With auto-default off, a focused button leaves Enter to the dialog's keyPressEvent, which
  // chooses by message type. In a question, Enter therefore means Ok even while Cancelar has the
  // focus.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

std::unique_ptr<ITickSource> CriarTickPorSegundo() { return std::make_unique<TQtTicks>(); }

TfrmMensagemTime* TfrmMensagemTime::Aberto() { return Open(); }

TfrmMensagemTime::TfrmMensagemTime(std::unique_ptr<ITickSource> ticks, QWidget* parent)
    : QDialog(parent), fTicks(std::move(ticks)) {
  Open() = this;
  // Customised hints with a title alone leave out the close button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  QFont f("Tahoma");
  f.setPixelSize(13);
  setFont(f);
  setMinimumSize(200, 140);

  // The body has no layout: both icons share the same corner and showEvent reveals one, while the
  // text starts at x = 70 to clear the 48 pixel icon.
  auto* corpo = new QWidget(this);
  fImgAviso = new QLabel(corpo);
  fImgAviso->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
  fImgAviso->move(0, 0);
  fImgPergunta = new QLabel(corpo);
  fImgPergunta->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(48, 48));
  fImgPergunta->move(0, 0);
  fMensagemLabel = new QLabel(corpo);
  fMensagemLabel->setObjectName("lMensagem");
  fMensagemLabel->move(70, 5);

  fLcMensagem = new QWidget(this);
  auto* barraSair = new QHBoxLayout(fLcMensagem);
  barraSair->addStretch();
  fBtnSair = Botao("Sair", "Sair", fLcMensagem);
  fBtnSair->setObjectName("BtnSair");
  barraSair->addWidget(fBtnSair);

  fLcPergunta = new QWidget(this);
  auto* barraPergunta = new QHBoxLayout(fLcPergunta);
  barraPergunta->addStretch();
  fBtnCancel = Botao("Cancelar", "Cancelar e Sair", fLcPergunta);
  fBtnCancel->setObjectName("BtnCancel");
  fBtnOk = Botao("Ok", "Salvar e Sair", fLcPergunta);
  fBtnOk->setObjectName("BtnOk");
  barraPergunta->addWidget(fBtnCancel);
  barraPergunta->addWidget(fBtnOk);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(corpo, 1);
  layout->addWidget(fLcMensagem);
  layout->addWidget(fLcPergunta);

  connect(fBtnOk, &QPushButton::clicked, this, &TfrmMensagemTime::BtnOkClick);
  connect(fBtnCancel, &QPushButton::clicked, this, &TfrmMensagemTime::BtnCancelClick);
  connect(fBtnSair, &QPushButton::clicked, this, &TfrmMensagemTime::BtnSairClick);
}

TfrmMensagemTime::~TfrmMensagemTime() {
  if (fTicks) fTicks->Stop();
  // Clears the slot only if it is still this dialog's: if a second one was built meanwhile,
  // Aberto() must keep returning that one.
  if (Open() == this) Open() = nullptr;
}

void TfrmMensagemTime::SetMensagem(const QString& texto) {
  // A label breaks lines only at LF.
  QString linhas = texto;
  // The CRLF pairs go first; replacing CR alone first would turn "a\r\nb" into two line breaks.
  linhas.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  fMensagemLabel->setText(linhas);
  AjustarMensagem();
}

void TfrmMensagemTime::AjustarMensagem() {
  // Wider than this the box would leave the screen, its buttons with it.
  constexpr int kLarguraMaxima = 640;
  // Wrapping is switched off first so that adjustSize gives the natural width, not one left from
  // an earlier wrap. heightForWidth below, in turn, needs wrapping on to give a height.
  fMensagemLabel->setWordWrap(false);
  fMensagemLabel->adjustSize();
  if (fMensagemLabel->width() <= kLarguraMaxima) return;
  fMensagemLabel->setWordWrap(true);
  fMensagemLabel->resize(kLarguraMaxima, fMensagemLabel->heightForWidth(kLarguraMaxima));
}

QString TfrmMensagemTime::Mensagem() const { return fMensagemLabel->text(); }

void TfrmMensagemTime::SetFonteMensagem(const TFonteMensagem& fonte) {
  QFont f = fMensagemLabel->font();
  // An empty name, a size of 0 or less and a negative colour each keep what the label has; bold is
  // applied either way.
  if (!fonte.Nome.empty()) f.setFamily(QString::fromStdString(fonte.Nome));
  if (fonte.Tamanho > 0) f.setPixelSize(fonte.Tamanho);
  f.setBold(fonte.Negrito);
  fMensagemLabel->setFont(f);
  if (fonte.Cor >= 0) {
    QPalette p = fMensagemLabel->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgb(static_cast<QRgb>(fonte.Cor)));
    fMensagemLabel->setPalette(p);
  }
  AjustarMensagem();
}

bool TfrmMensagemTime::Pergunta() const {
  return fTipo == TTipoMensagem::tmPergunta || fTipo == TTipoMensagem::tmPerguntaAutomatico;
}

void TfrmMensagemTime::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  AjustarMensagem();
  int barra = (Pergunta() ? fLcPergunta : fLcMensagem)->sizeHint().height();
  // The 74 covers the text's offset of 70 plus a small right margin: a label 300 wide gives a box
  // of 374, and one of 126 or less stays at the minimum of 200.
  resize(std::max(200, fMensagemLabel->width() + 74), std::max(140, fMensagemLabel->height() + 50 + barra));
  fContador = 0;
  // With an interval of 0 no ticks start and the buttons keep their state. Otherwise only the
  // types that wait for the operator lock their confirming button; the automatic ones can be
  // answered early.
  if (fIntervalo > 0) {
    fTicks->Start([this] { TimerFecharTimer(); });
    if (fTipo == TTipoMensagem::tmAviso) fBtnSair->setEnabled(false);
    if (fTipo == TTipoMensagem::tmPergunta) fBtnOk->setEnabled(false);
    const QString s = QString::number(fIntervalo);
    fBtnOk->setText("Ok (" + s + "s)");
    fBtnSair->setText("Sair (" + s + "s)");
    fBtnCancel->setEnabled(!fBloquearTudo);
  }
  fImgAviso->setVisible(!Pergunta());
  fLcMensagem->setVisible(!Pergunta());
  fImgPergunta->setVisible(Pergunta());
  fLcPergunta->setVisible(Pergunta());
  // Focus comes after the bars are shown, since a hidden button cannot take it. A plain notice
  // gets none here, as its button may still be locked.
  switch (fTipo) {
    case TTipoMensagem::tmPergunta: THelperControl::SetFocusSafe(fBtnCancel); break;
    case TTipoMensagem::tmPerguntaAutomatico: THelperControl::SetFocusSafe(fBtnOk); break;
    case TTipoMensagem::tmAvisoAutomatico: THelperControl::SetFocusSafe(fBtnSair); break;
    case TTipoMensagem::tmAviso: break;
  }
}

void TfrmMensagemTime::TimerFecharTimer() {
  // Guards the modulo below against a zero interval and ignores a tick that arrives once the
  // dialog is ending.
  if (fIntervalo == 0 || fTerminando) return;
  ++fContador;
  // With an interval of 3, the first two ticks show 2s and 1s and return; the third leaves no
  // remainder and ends the countdown.
  if (fContador % fIntervalo != 0) {
    const QString s = QString::number(fIntervalo - fContador);
    fBtnSair->setText("Sair (" + s + "s)");
    fBtnOk->setText("Ok (" + s + "s)");
    return;
  }
  fTicks->Stop();
  switch (fTipo) {
    case TTipoMensagem::tmPerguntaAutomatico: BtnOkClick(); break;
    case TTipoMensagem::tmAvisoAutomatico: BtnSairClick(); break;
    default:
      fBtnSair->setEnabled(true);
      fBtnOk->setEnabled(true);
      // Also frees Cancelar when fBloquearTudo had locked it for the countdown.
      fBtnCancel->setEnabled(true);
      fBtnSair->setText("Sair");
      fBtnOk->setText("Ok");
      THelperControl::SetFocusSafe(fLcPergunta->isVisible() ? fBtnOk : fBtnSair);
      break;
  }
}

void TfrmMensagemTime::Pressionar(QPushButton* botao) {
  // Keys obey the same locks as the mouse: during a notice's countdown, Enter and Escape do
  // nothing.
  if (botao->isEnabled() && botao->isVisible()) botao->click();
}

void TfrmMensagemTime::BtnOkClick() { Terminar(mrOk); }
void TfrmMensagemTime::BtnCancelClick() { Terminar(mrCancel); }

void TfrmMensagemTime::BtnSairClick() {
  fTicks->Stop();
  Terminar(mrCancel);
}

void TfrmMensagemTime::Terminar(int resultado) {
  // Set before done(), so a close event raised while ending is not refused. The result 2 for
  // cancel differs from QDialog::Rejected, which is 0.
  fTerminando = true;
  fTicks->Stop();
  done(resultado);
}

void TfrmMensagemTime::keyPressEvent(QKeyEvent* e) {
  // Alt+F4 has no effect while the message is up.
  if (e->key() == Qt::Key_F4 && (e->modifiers() & Qt::AltModifier)) return;
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: Pressionar(Pergunta() ? fBtnOk : fBtnSair); return;
    case Qt::Key_Escape: Pressionar(Pergunta() ? fBtnCancel : fBtnSair); return;
    default: QDialog::keyPressEvent(e);
  }
}

void TfrmMensagemTime::closeEvent(QCloseEvent* e) {
  if (!fTerminando) e->ignore();
}

void TfrmMensagemTime::reject() {
  // Only the buttons end the message.
  if (fTerminando) QDialog::reject();
}
