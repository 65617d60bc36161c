// The three event windows on the offscreen platform: their opening values, the refusals before anything is sent,
// the question, the outcome shown with the form's caption and the closing.
// First: the emitter's headers have a member named like a macro of Qt's.
#include "emission/eventos_nfe_fixture.h"
// Then the form.
#include "emission/forms/frm_eventos_nfe.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "base/forms/db_edit_ex.h"
#include "base/forms/edit_ex.h"
#include "platform/rtl/message_box_codes.h"

namespace {

using namespace eventostest;

// Drives the cancellation, correction letter and number voiding windows with simulated clicks and
// key presses. Each test stores a note or a numbering, fills the window's fields and clicks its
// button. It then checks the boxes recorded by dialogos_, the requests that went out, the stored
// columns and the window's own state. An answer to a question has to be queued before the click
// that raises it, because the click returns only after its handler has finished. UltimaCaixa
// copies the newest box into ultima_, so a reference kept from one call changes with the next.
class FrmEventosNFeTest : public TEventosTeste {
 protected:
  // The last box: its text, caption and flags.
  const TDialogCall& UltimaCaixa() const {
    // With no box recorded an empty call is returned, so a missing box fails the text comparison
    // instead of reading the back of an empty vector.
    static const TDialogCall nenhuma;
    const auto caixas = dialogos_.CallsOf(TDialogCallKind::Mensagem);
    // The list of calls is local to this method, so the box is copied into a member that outlives
    // the return. The member is mutable because the method is const.
    ultima_ = caixas.empty() ? nenhuma : caixas.back();
    return ultima_;
  }
  // The last box may be left over from an earlier click, so tests compare this count before and
  // after a click to prove how many boxes that click added.
  size_t Caixas() const { return dialogos_.CallsOf(TDialogCallKind::Mensagem).size(); }
  mutable TDialogCall ultima_;
};

TEST_F(FrmEventosNFeTest, CancelFormRefusesAShortReasonAsksAndCancelsTheMovement) {
  const std::string chave = NotaAutorizada();
  MovimentoComChave(chave);
  TfrmCancelaNFe form;
  form.show();
  EXPECT_EQ(form.windowTitle().toStdString(), "Cancelamento de NFe");
  EXPECT_EQ(form.edtChave->text().toStdString(), chave);
  EXPECT_TRUE(form.edtChave->isReadOnly());
  EXPECT_TRUE(form.edtMotivo->text().isEmpty());

  // The padded text has 18 characters and would pass a minimum of 15. The refusal shows that the
  // blanks around it are not counted, which leaves 14.
  form.edtMotivo->setText("  " + QString(14, 'A') + "  ");
  QTest::mouseClick(form.btnGerar, Qt::LeftButton);
  EXPECT_EQ(UltimaCaixa().Texto, "O motivo deve ter no mínimo 15 caracteres");
  EXPECT_EQ(UltimaCaixa().Titulo, "Cancelamento de NFe");
  EXPECT_EQ(UltimaCaixa().Flags, MB_ICONINFORMATION);
  // Longer than the column: refused before SEFAZ is asked, not after it cancelled.
  form.edtMotivo->setText(QString(256, 'B'));
  QTest::mouseClick(form.btnGerar, Qt::LeftButton);
  EXPECT_EQ(UltimaCaixa().Texto, "O motivo deve ter no máximo 255 caracteres");
  EXPECT_EQ(UltimaCaixa().Flags, MB_ICONINFORMATION);
  EXPECT_TRUE(PedidosDe("RecepcaoEvento").empty());
  EXPECT_TRUE(form.isVisible());

  form.edtMotivo->setText("PEDIDO DESISTIDO PELO CLIENTE");
  // Answering No must send nothing and keep the window with its reason, since the next click
  // confirms without typing the text again.
  dialogos_.QueueMensagem(IDNO);
  QTest::mouseClick(form.btnGerar, Qt::LeftButton);
  EXPECT_EQ(UltimaCaixa().Texto, "Deseja realmente cancelar essa NFe/NFCe?");
  EXPECT_EQ(UltimaCaixa().Flags, MB_YESNO + MB_ICONQUESTION);
  EXPECT_TRUE(PedidosDe("RecepcaoEvento").empty());
  EXPECT_TRUE(form.isVisible());

  dialogos_.QueueMensagem(IDYES);
  // A successful cancellation adds the question and no second box, so the count grows by exactly
  // one.
  const size_t antes = Caixas();
  QTest::mouseClick(form.btnGerar, Qt::LeftButton);
  EXPECT_EQ(Caixas(), antes + 1) << "only the question: " << UltimaCaixa().Texto;
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(Coluna("stMov"), "C");
  EXPECT_EQ(Coluna("motivoCancelamento"), "PEDIDO DESISTIDO PELO CLIENTE");
  // One entry after a No and a Yes: the declined attempt left nothing behind in contas_.
  EXPECT_EQ(contas_.size(), 1u);
}

TEST_F(FrmEventosNFeTest, CancelFormShowsARefusalAndStaysOpenAndAnAccountFailureAfterClosing) {
  const std::string chave = NotaAutorizada();
  MovimentoComChave(chave);
  TfrmCancelaNFe form;
  form.show();
  form.edtMotivo->setText("PEDIDO DESISTIDO PELO CLIENTE");
  sim_.Script("RecepcaoEvento", Codigos({218}));
  dialogos_.QueueMensagem(IDYES);
  QTest::mouseClick(form.btnGerar, Qt::LeftButton);
  // Searching backwards from position 0 can only match at the start, so this tests that the box
  // begins with the refusal's code.
  EXPECT_EQ(UltimaCaixa().Texto.rfind("218 - ", 0), 0u) << UltimaCaixa().Texto;
  EXPECT_EQ(UltimaCaixa().Flags, MB_ICONERROR);
  EXPECT_TRUE(form.isVisible());
  // The refused event leaves the movement's state as it was, so the same window can try again
  // below.
  EXPECT_EQ(Coluna("stMov"), "E");

  // This failure comes after the event was accepted. The error is shown with its text unchanged,
  // yet the window closes as accepted and the movement stays cancelled.
  falhaContas_ = "Erro ao Cancelar Conta\rconta travada";
  dialogos_.QueueMensagem(IDYES);
  QTest::mouseClick(form.btnGerar, Qt::LeftButton);
  EXPECT_EQ(UltimaCaixa().Texto, falhaContas_);
  EXPECT_EQ(UltimaCaixa().Flags, MB_ICONERROR);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(Coluna("stMov"), "C");
}

TEST_F(FrmEventosNFeTest, CorrectionLetterFormStartsFromTheLastTextChecksItsLengthAndEscCloses) {
  const std::string chave = NotaAutorizada();
  MovimentoComChave(chave);
  {
    // The block destroys this window before the next one is built, so the text found on reopening
    // cannot come from a live widget.
    TfrmCartaCorrecao form;
    form.show();
    EXPECT_EQ(form.windowTitle().toStdString(), "Carta de Correção Eletrônica");
    EXPECT_EQ(form.edtChave->text().toStdString(), chave);
    EXPECT_TRUE(form.mTexto->toPlainText().isEmpty());
    // One below and one above the accepted range of 15 to 1000 characters.
    for (int tamanho : {14, 1001}) {
      form.mTexto->setPlainText(QString(tamanho, 'c'));
      QTest::mouseClick(form.btnGerar, Qt::LeftButton);
      EXPECT_EQ(UltimaCaixa().Texto, "O texto deve conter no mínimo 15 e no máximo 1000 caracteres.") << tamanho;
      EXPECT_EQ(UltimaCaixa().Flags, MB_ICONINFORMATION);
    }
    EXPECT_TRUE(PedidosDe("RecepcaoEvento").empty());
    form.mTexto->setPlainText("Corrige o endereco do destinatario");
    const size_t antes = Caixas();
    QTest::mouseClick(form.btnGerar, Qt::LeftButton);
    // A correction letter is sent without a question, so an accepted one adds no box at all.
    EXPECT_EQ(Caixas(), antes) << UltimaCaixa().Texto;
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Coluna("numCCe"), "1");
  }
  TfrmCartaCorrecao reaberto;
  reaberto.show();
  EXPECT_EQ(reaberto.mTexto->toPlainText().toStdString(), "Corrige o endereco do destinatario");
  QTest::keyClick(&reaberto, Qt::Key_Escape);
  EXPECT_FALSE(reaberto.isVisible());
  EXPECT_EQ(reaberto.result(), QDialog::Rejected);
  // The single request is the one from the first window; leaving with Esc sent nothing.
  EXPECT_EQ(PedidosDe("RecepcaoEvento").size(), 1u);
}

TEST_F(FrmEventosNFeTest, VoidingFormOpensPastTheLastNumberRefusesIssuedNotesAndReportsInItsLabel) {
  Aidf();
  // Note 123 lies above the last number, 120, that the window shows, so a range starting at 121
  // can run into it.
  Nota(20, 123, "E");
  dm_->FDConnection.Rollback();
  TfrmInutilizacaoNFe form;
  form.show();
  EXPECT_EQ(form.windowTitle().toStdString(), "Inutilização de NFe");
  // Both ends open at the last number plus one: 120 + 1 = 121.
  EXPECT_EQ(form.edtNumInicial->text().toStdString(), "121");
  EXPECT_EQ(form.edtNumFinal->text().toStdString(), "121");
  EXPECT_EQ(form.DBEditEx7->text().toStdString(), "120");
  EXPECT_EQ(form.DBEditEx8->text().toStdString(), "NFe");

  form.edtJustificativa->setText("CURTA");
  QTest::mouseClick(form.btnInutilizar, Qt::LeftButton);
  EXPECT_EQ(UltimaCaixa().Texto, "A justificativa deve conter no mínimo 15 caracteres.");
  EXPECT_EQ(UltimaCaixa().Titulo, "Inutilização de NFe");

  form.edtJustificativa->setText("NUMERACAO PULADA POR FALHA DO SISTEMA");
  // The start is still 121, so the range 121 to 125 contains the issued note 123.
  form.edtNumFinal->setText("125");
  QTest::mouseClick(form.btnInutilizar, Qt::LeftButton);
  EXPECT_EQ(UltimaCaixa().Texto, "A(s) nota(s) 123 foi(ram) emitida(s) no intervalo.");
  EXPECT_EQ(UltimaCaixa().Flags, MB_ICONINFORMATION);

  // The range 126 to 130 leaves note 123 out, so it passes the check and reaches the question.
  form.edtNumInicial->setText("126");
  form.edtNumFinal->setText("130");
  dialogos_.QueueMensagem(IDNO);
  QTest::mouseClick(form.btnInutilizar, Qt::LeftButton);
  EXPECT_EQ(UltimaCaixa().Texto, "Deseja realmente inutilizar a sequencia informada?");
  EXPECT_TRUE(PedidosDe("NfeInutilizacao").empty());

  dialogos_.QueueMensagem(IDYES);
  QTest::mouseClick(form.btnInutilizar, Qt::LeftButton);
  EXPECT_EQ(form.LabelStatus->text().toStdString(), "Inutilizado com Sucesso");
  // The end of the voided range becomes the last number, moving it from 120 to 130. Unlike the
  // cancellation window, this one stays open after success.
  EXPECT_EQ(UltimoNumero(), "130");
  EXPECT_TRUE(form.isVisible());

  dialogos_.QueueMensagem(IDYES);
  QTest::mouseClick(form.btnInutilizar, Qt::LeftButton);  // the same range again: SEFAZ refuses
  EXPECT_EQ(UltimaCaixa().Flags, MB_ICONERROR);
  EXPECT_FALSE(UltimaCaixa().Texto.empty());
  // A refusal appears both in the box and in the label, where it replaces the earlier success
  // text, and the last number does not move.
  EXPECT_EQ(form.LabelStatus->text().toStdString(), UltimaCaixa().Texto);
  EXPECT_EQ(UltimoNumero(), "130");
}

}  // namespace
