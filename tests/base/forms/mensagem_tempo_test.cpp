/*
 * Drives the timed message box through MensagemTempo with a hand-operated tick source, so a
 * ten-second countdown passes without waiting. A test queues its step with WhenModal first,
 * because MensagemTempo blocks until the box closes. The step then runs inside that box's event
 * loop, fires ticks or presses keys, and the blocked call returns the answer to be checked. The
 * fixture joins the two sides: its factory keeps a pointer to the tick source the form receives,
 * and Ticks fires through that pointer.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "base/dialogs.h"
#include "base/forms/frm_mensagem_time.h"
#include "base/forms/qt_dialogs.h"
#include "support/modal.h"

namespace {

class TManualTicks : public ITickSource {
 public:
  void Start(std::function<void()> onTick) override {
    tick_ = std::move(onTick);
    running_ = true;
  }
  void Stop() override { running_ = false; }
  void Tick() {
    // A tick before Start or after Stop is dropped, so the empty tick_ is not called and a
    // finished countdown gets no further callback.
    if (running_) tick_();
  }
  bool Running() const { return running_; }

 private:
  std::function<void()> tick_;
  bool running_ = false;
};

class TimedMessage : public ::testing::Test {
 protected:
  TimedMessage() {
    qt_.SetTickSourceFactory([this] {
      auto t = std::make_unique<TManualTicks>();
      // The raw pointer is taken before ownership passes to the caller of the factory. It is valid
      // only as long as that caller keeps the source, so use ticks_ inside a step, while the box
      // is open.
      ticks_ = t.get();
      return t;
    });
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) ticks_->Tick();
  }
  static void Enter(QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }

  TQtDialogs qt_;
  TDialogProviderScope scope_{qt_};
  TManualTicks* ticks_ = nullptr;
};

TEST_F(TimedMessage, AutomaticKindsAnswerWhenTheCountdownEnds) {
  WhenModal<TfrmMensagemTime>([this](TfrmMensagemTime*) { Ticks(10); });
  EXPECT_EQ(MensagemTempo("Confirma?", "Pergunta", 10, false, TTipoMensagem::tmPerguntaAutomatico), IDYES);
  WhenModal<TfrmMensagemTime>([this](TfrmMensagemTime* f) {
    EXPECT_EQ(f->BtnSair()->text(), "Sair (10s)");
    // Nine of the ten ticks bring the caption down to 1; the tenth ends the countdown and closes
    // the box without a key press.
    Ticks(9);
    EXPECT_EQ(f->BtnSair()->text(), "Sair (1s)");
    Ticks(1);
  });
  EXPECT_EQ(MensagemTempo("Aviso", "Aviso", 10, false, TTipoMensagem::tmAvisoAutomatico), IDNO);
}

TEST_F(TimedMessage, NoticeKeepsSairDisabledUntilTheLastTick) {
  WhenModal<TfrmMensagemTime>([this](TfrmMensagemTime* f) {
    EXPECT_FALSE(f->BtnSair()->isEnabled());
    Enter(f);
    EXPECT_TRUE(f->isVisible());
    Ticks(1);
    EXPECT_EQ(f->BtnSair()->text(), "Sair (4s)");
    Ticks(3);
    EXPECT_EQ(f->BtnSair()->text(), "Sair (1s)");
    // One second is left, so Enter, Escape, Alt+F4 and close() must each leave the box open.
    Enter(f);
    QTest::keyClick(f, Qt::Key_Escape);
    QTest::keyClick(f, Qt::Key_F4, Qt::AltModifier);
    f->close();
    EXPECT_TRUE(f->isVisible());
    EXPECT_FALSE(f->BtnSair()->isEnabled());
    Ticks(1);
    EXPECT_TRUE(f->BtnSair()->isEnabled());
    EXPECT_EQ(f->BtnSair()->text(), "Sair");
    EXPECT_FALSE(ticks_->Running());
    Enter(f);
  });
  EXPECT_EQ(MensagemTempo("Leia com atenção", "Aviso", 5, false, TTipoMensagem::tmAviso), IDNO);
}

TEST_F(TimedMessage, QuestionBlocksOkAndWithBloquearTudoCancelToo) {
  WhenModal<TfrmMensagemTime>([this](TfrmMensagemTime* f) {
    EXPECT_FALSE(f->BtnOk()->isEnabled());
    EXPECT_FALSE(f->BtnCancel()->isEnabled());
    EXPECT_TRUE(f->BtnOk()->isVisible());
    EXPECT_FALSE(f->BtnSair()->isVisible());
    Ticks(3);
    EXPECT_TRUE(f->BtnCancel()->isEnabled());
    Enter(f);
  });
  // With true as the fourth argument Cancel waits for the third tick just as Ok does. With false,
  // in the call below, Cancel works at once and Escape answers IDNO.
  EXPECT_EQ(MensagemTempo("Confirma?", "Pergunta", 3, true, TTipoMensagem::tmPergunta), IDYES);
  WhenModal<TfrmMensagemTime>([](TfrmMensagemTime* f) {
    EXPECT_TRUE(f->BtnCancel()->isEnabled());
    QTest::keyClick(f, Qt::Key_Escape);
  });
  EXPECT_EQ(MensagemTempo("Confirma?", "Pergunta", 3, false, TTipoMensagem::tmPergunta), IDNO);
}

TEST_F(TimedMessage, ZeroSecondsShowsNoCountdownAndKindSevenIsANotice) {
  WhenModal<TfrmMensagemTime>([this](TfrmMensagemTime* f) {
    // ticks_ is dereferenced here, so the form has to request a source even for zero seconds; it
    // must just not be running.
    EXPECT_EQ(ticks_->Running(), false);
    EXPECT_TRUE(f->BtnSair()->isEnabled());
    EXPECT_TRUE(f->BtnSair()->isVisible());
    EXPECT_FALSE(f->BtnOk()->isVisible());
    EXPECT_EQ(f->BtnSair()->text(), "Sair");
    EXPECT_EQ(f->lMensagem()->text(), "Sem contagem");
    Enter(f);
  });
  EXPECT_EQ(MensagemTempo("Sem contagem", "Aviso", 0, false, static_cast<TTipoMensagem>(7)), IDNO);
}

TEST_F(TimedMessage, LinesBreakAtCarriageReturnsAndALongOneWrapsInsideTheScreen) {
  // The delivery's failure question: two CR breaks and a service's long answer between them.
  const std::string longa(40, 'x');
  std::string texto = "Falha ao enviar o arquivo EFD.\r";
  for (int i = 0; i < 8; ++i) texto += longa + " ";
  texto += "\rDeseja enviar o arquivo via email direto ao Contador?";
  WhenModal<TfrmMensagemTime>([](TfrmMensagemTime* f) {
    EXPECT_EQ(f->lMensagem()->text().count('\n'), 2);
    EXPECT_FALSE(f->lMensagem()->text().contains('\r'));
    EXPECT_LE(f->width(), 800) << "the box and its buttons stay on a 1366-pixel screen";
    EXPECT_GE(f->lMensagem()->height(), 5 * f->lMensagem()->fontMetrics().height()) << "the long line wraps";
    EXPECT_LE(f->BtnOk()->mapTo(f, QPoint(f->BtnOk()->width(), 0)).x(), f->width());
    f->BtnCancel()->click();
  });
  EXPECT_EQ(MensagemTempo(texto, "Aviso", 0, false, TTipoMensagem::tmPergunta), IDNO);
}

TEST_F(TimedMessage, ACallWhileOneIsOpenReturnsZero) {
  int inner = -1;
  WhenModal<TfrmMensagemTime>([&inner](TfrmMensagemTime* f) {
    // Called while the first box is still open, so it has to return 0 at once: a second modal loop
    // would wait for a button that this step never presses.
    inner = MensagemTempo("Outra", "Aviso", 0, false, TTipoMensagem::tmAviso);
    f->BtnSair()->click();
  });
  EXPECT_EQ(MensagemTempo("Primeira", "Aviso", 0, false, TTipoMensagem::tmAviso), IDNO);
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(TfrmMensagemTime::Aberto(), nullptr);
}

}  // namespace
