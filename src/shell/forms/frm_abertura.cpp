/*
 * Builds the splash window and drives it with signals and timers of the event loop. The
 * constructor loads the movie or falls back to a text panel, and showing the window starts the
 * play. The last frame, the movie's end, an error or a missing movie all lead to DAZoGIF1Stop,
 * which clears the global flag and emits Parou. Status texts take their own path through
 * SetStatus, which shows them at once or leaves the latest to a timer.
 */
#include "shell/forms/frm_abertura.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMovie>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "base/file_routines.h"
#include "platform/rtl/app_paths.h"

bool AberturaEmAndamento = false;

TfrmAbertura::TfrmAbertura(const std::string& animacao, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), fImagem(new QLabel(this)), fLabel(new QLabel(this)),
      fAdiado(new QTimer(this)) {
  setObjectName("frmAbertura");
  // The clock is static, so all windows share it; it starts at the first call, which returns about
  // 0.
  Relogio = [] {
    static QElapsedTimer relogio;
    if (!relogio.isValid()) relogio.start();
    return static_cast<std::int64_t>(relogio.elapsed());
  };
  fAdiado->setSingleShot(true);
  connect(fAdiado, &QTimer::timeout, this, [this] { MostrarStatus(fPendente); });
  setAttribute(Qt::WA_TranslucentBackground);  // the picture's $040202 background is its transparent colour
  setFixedSize(500, 520);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  fImagem->setObjectName("DAZoGIF1");
  fImagem->setFixedSize(500, 500);
  layout->addWidget(fImagem);
  fLabel->setObjectName("Label1");
  fLabel->setAlignment(Qt::AlignCenter);
  QFont fonte("Tahoma");
  fonte.setPixelSize(16);
  fLabel->setFont(fonte);
  // Its own opaque strip: without a compositor the transparent window shows black, and the status must be
  // readable from the first second (the first schema run takes a while).
  fLabel->setAutoFillBackground(true);
  fLabel->setFixedWidth(500);
  fLabel->setMinimumHeight(20);
  QPalette faixa = fLabel->palette();
  faixa.setColor(QPalette::Window, QColor(0x1F, 0x3A, 0x5F));
  faixa.setColor(QPalette::WindowText, Qt::white);
  fLabel->setPalette(faixa);
  layout->addWidget(fLabel, 0, Qt::AlignBottom);
  const QString arquivo = QString::fromStdString(animacao);
  if (!arquivo.isEmpty() && QFile::exists(arquivo)) {
    fMovie = new QMovie(arquivo, QByteArray(), this);
    // A null fMovie selects the text panel below and makes showEvent stop at once.
    if (!fMovie->isValid()) {
      delete fMovie;
      fMovie = nullptr;
    }
  }
  if (!fMovie) {
    // Without the picture the program still says what it is.
    fImagem->setAutoFillBackground(true);
    QPalette fundo = fImagem->palette();
    fundo.setColor(QPalette::Window, QColor(0x1F, 0x3A, 0x5F));
    fundo.setColor(QPalette::WindowText, Qt::white);
    fImagem->setPalette(fundo);
    fImagem->setAlignment(Qt::AlignCenter);
    fImagem->setTextFormat(Qt::RichText);
    const QString versao = QString::fromStdString(GetFileVersion(ApplicationFile()));
    fImagem->setText("<div style='font-size:48px; font-weight:bold'>Velmora</div>" +
                     (versao.isEmpty() ? QString() : "<div style='font-size:18px'>Versão " + versao.toHtmlEscaped() + "</div>"));
  }
  if (fMovie) {
    fImagem->setMovie(fMovie);
    // Stops after the last frame of the first play, whatever loop count the picture carries.
    connect(fMovie, &QMovie::frameChanged, this, [this](int quadro) {
      const int total = fMovie->frameCount();
      // Frames count from 0: with 12 frames the hold begins at frame 11. When the format gives no
      // count, total is 0 and the finished signal ends the play instead.
      if (total > 0 && quadro >= total - 1 && fMovie->state() == QMovie::Running) {
        // Held on the last frame for its own delay, so the movie never wraps to a second play.
        const int espera = std::max(0, fMovie->nextFrameDelay());
        fMovie->setPaused(true);
        QTimer::singleShot(espera, this, [this] { DAZoGIF1Stop(); });
      }
    });
    connect(fMovie, &QMovie::finished, this, [this] { DAZoGIF1Stop(); });
    connect(fMovie, &QMovie::error, this, [this] { DAZoGIF1Stop(); });
  }
  if (QScreen* tela = screen()) move(tela->geometry().center() - rect().center());
}

namespace {
constexpr std::int64_t kStatusLegivelMs = 100;
}

void TfrmAbertura::SetStatus(const std::string& texto) {
  if (Observador) Observador(texto);
  const std::int64_t passou = Relogio() - fMostradoEm;
  // fMostrou lets the first text through, since the clock may still read under 100 then.
  if (!fMostrou || passou >= kStatusLegivelMs) {
    // A text still waiting is older than this one and would overwrite it later.
    fAdiado->stop();
    MostrarStatus(texto);
    return;
  }
  fPendente = texto;
  // A running timer is not restarted, or frequent texts would keep postponing the label. With one
  // shown at 0, a text at 30 starts a 70 ms wait; another at 60 only replaces it and shows at 100.
  if (!fAdiado->isActive()) fAdiado->start(static_cast<int>(kStatusLegivelMs - passou));
}

void TfrmAbertura::MostrarStatus(const std::string& texto) {
  fLabel->setText(QString::fromStdString(texto));
  fMostradoEm = Relogio();
  fMostrou = true;
}

void TfrmAbertura::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  SetStatus("Inicializando...");
  if (fMovie && !fParado) fMovie->start();
  else QTimer::singleShot(0, this, [this] { DAZoGIF1Stop(); });
}

void TfrmAbertura::DAZoGIF1Stop() {
  // Several signals can arrive for one play; only the first emits Parou.
  if (fParado) return;
  fParado = true;
  if (fMovie) fMovie->stop();
  // Cleared before the signal, so directly connected slots already read false.
  AberturaEmAndamento = false;
  emit Parou();
}
