/*
 * Drives the TEF card dialog with a recording service in place of the real one. The transaction
 * kind, instalment count and date given to the dialog decide which items it lists; confirming an
 * item builds a TTransacao and passes it to the service. Approval accepts the dialog, denial
 * rejects it and an exception leaves it open for another try. Tests set the recorder's flags
 * before confirming and then read what it stored, along with the dialog's result and the captured
 * messages.
 */
#include "payments/forms/frm_pg_tef.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <stdexcept>

#include "base/config_ini.h"
#include "base/scripted_dialogs.h"
#include "database/program_state.h"
#include "payments_forms_fixture.h"
#include "support/tef_nulo.h"
#include "support/textos_mensagens.h"

namespace {

// A TEF service that records what the dialog asks of it.
class TTefGravador : public testsupport::TTefNulo {
 public:
  std::vector<TTransacao> Transacoes;
  // Answer of EfetuaTransacao, used only while Falhar is false, since the throw comes first.
  bool Aprovar = true;
  bool Falhar = false;
  bool Pinpad = false;
  int Cancelamentos = 0;
  Currency Desconto = Currency::Parse("1.5");

  bool EfetuaTransacao(const TTransacao& t) override {
    // Stored before the possible throw, so a failed attempt is counted as well.
    Transacoes.push_back(t);
    if (Falhar) throw std::runtime_error("TTefGravador.EfetuaTransacao\rFalhou.");
    return Aprovar;
  }
  bool CancelarOperacao() override {
    ++Cancelamentos;
    return true;
  }
  Currency GetDesconto() override { return Desconto; }
  bool AguardandoPinpad() override { return Pinpad; }
};

std::vector<std::string> Itens(const TfrmPGTef& f) {
  std::vector<std::string> r;
  for (int i = 0; i < f.lbTipoTef->count(); ++i) r.push_back(f.lbTipoTef->item(i)->text().toStdString());
  return r;
}

class FrmPGTef : public PaymentFormsTest {
 protected:
  void SetUp() override {
    PaymentFormsTest::SetUp();
    if (HasFatalFailure()) return;
    // The same object under two types: tef gives the tests the recorder's flags and lists, while
    // ServicoTef offers it to the dialog as the program's service.
    tef = std::make_shared<TTefGravador>();
    ServicoTef = tef;
    TConfigIni::GetInstance().TEF().SetTipo(0);
  }
  void TearDown() override {
    // The configuration is a singleton that outlives the test, so a type of 1 left by the message
    // panel test would carry over to the next one.
    TConfigIni::GetInstance().TEF().SetTipo(0);
    PaymentFormsTest::TearDown();
  }
  // Fills in the dialog's inputs but does not show it, so a test can still change them before the
  // list is built. A date of 0 means that none was given.
  std::unique_ptr<TfrmPGTef> Dialogo(TTipoTransacao tipo, int parcelas, const char* valor, TDateTime data = 0) {
    auto f = std::make_unique<TfrmPGTef>();
    f->TipoCD = tipo;
    f->QtdeParcelas = parcelas;
    f->ValorOperacao = Currency::Parse(valor);
    f->NomeFormaPG = "[3] Cartão de Crédito";
    f->Data = data;
    return f;
  }
  std::vector<std::string> Erros() const { return testsupport::TextosMensagens(dialogs); }
  std::shared_ptr<TTefGravador> tef;
};

// With a single choice the dialog runs the transaction by itself once shown.
TEST_F(FrmPGTef, CreditInOneInstalmentRunsAtOnceInCash) {
  auto f = Dialogo(ttCredito, 1, "123.45");
  // exec blocks until the dialog closes and nothing here presses a key, so the dialog has to
  // confirm its only choice itself.
  ASSERT_EQ(f->exec(), QDialog::Accepted);
  EXPECT_EQ(Itens(*f), std::vector<std::string>{"1-À Vista"});
  ASSERT_EQ(tef->Transacoes.size(), 1u);
  const TTransacao& t = tef->Transacoes[0];
  EXPECT_EQ(t.TipoOperacao, toAV);
  EXPECT_EQ(t.NumeroParcelas, 1);
  EXPECT_EQ(t.Tipo, ttCredito);
  EXPECT_EQ(t.Valor, Currency::Parse("123.45"));
  EXPECT_EQ(t.ValorParcelas, Currency::Parse("123.45"));
  EXPECT_EQ(t.NomeFormaPG, "[3] Cartão de Crédito");
  EXPECT_EQ(t.COO, 0);
  // The discount is fetched from the service once the transaction is approved.
  EXPECT_EQ(f->ValorDesconto, Currency::Parse("1.5"));
  EXPECT_TRUE(Erros().empty());
}

TEST_F(FrmPGTef, ListsAndCaptionFollowTheKindAndCount) {
  struct Caso {
    TTipoTransacao tipo;
    int parcelas;
    TDateTime data;
    std::vector<std::string> itens;
    std::string titulo;
  };
  const std::string credito = "Tipo de Operação - Cartão Crédito R$ 1.234,50";
  const std::string debito = "Tipo de Operação - Cartão Débito R$ 1.234,50";
  // A count of 0 leaves the number of instalments open and gives the longest list for credit and
  // debit. Three credit or four debit instalments drop the cash item, while vouchers and private
  // label cards have only that item. The digit in an item's text is not its row: in the dated
  // debit case, row 1 holds "3-Pré-Datado".
  const std::vector<Caso> casos = {
      {ttCredito, 0, 0, {"1-À Vista", "2-Financ. ADM", "3-Financ. Loja"}, credito},
      {ttCredito, 3, 0, {"2-Financ. ADM", "3-Financ. Loja"}, credito},
      {ttDebito, 1, 46000, {"1-À Vista", "3-Pré-Datado"}, debito},
      {ttDebito, 0, 0, {"1-À Vista", "2-Parcelamento", "3-Pré-Datado"}, debito},
      {ttDebito, 4, 0, {"2-Parcelamento"}, debito},
      {ttVoucher, 0, 0, {"1-À Vista"}, "Tipo de Operação - Voucher R$ 1.234,50"},
      {ttPrivateLabel, 3, 0, {"1-À Vista"}, "Tipo de Operação - Private Label R$ 1.234,50"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.titulo + " " + std::to_string(c.parcelas));
    auto f = Dialogo(c.tipo, c.parcelas, "1234.5", c.data);
    f->show();
    EXPECT_EQ(Itens(*f), c.itens);
    EXPECT_EQ(f->windowTitle().toStdString(), c.titulo);
    // The count is shown with at least two digits, so 0 reads "00" and 3 reads "03". It can be
    // edited only when the caller gave no count.
    EXPECT_EQ(f->edtQtdeParcelas->text().toStdString(),
              c.parcelas == 0 ? "00" : (c.parcelas < 10 ? "0" : "") + std::to_string(c.parcelas));
    EXPECT_EQ(f->edtQtdeParcelas->isReadOnly(), c.parcelas > 0);
    // Closed at once, because the check after the loop expects that none of these dialogs, even
    // those with a single choice, has started a transaction.
    f->done(QDialog::Rejected);
  }
  EXPECT_TRUE(tef->Transacoes.empty());
}

// The first refusal only switches to the instalment tab; later ones tell the operator why.
TEST_F(FrmPGTef, FinancedCreditAsksForAtLeastTwoInstalments) {
  auto f = Dialogo(ttCredito, 0, "100");
  f->show();
  f->lbTipoTef->setCurrentRow(1);
  f->Confirmar();
  EXPECT_TRUE(Erros().empty());
  EXPECT_TRUE(f->isVisible());
  // The first confirmation moves to the second tab and hides the first, so the operator is left
  // with the instalment field alone.
  EXPECT_EQ(f->pcTipo->currentIndex(), 1);
  EXPECT_FALSE(f->pcTipo->isTabVisible(0));
  // Both values are below the minimum of two, and each draws its own message without reaching the
  // service.
  for (const char* digitado : {"00", "01"}) {
    f->edtQtdeParcelas->setText(digitado);
    f->Confirmar();
  }
  EXPECT_EQ(Erros(), (std::vector<std::string>{"O Parcelamento Mínimo é de 2 Vezes", "O Parcelamento Mínimo é de 2 Vezes"}));
  EXPECT_TRUE(tef->Transacoes.empty());
  f->edtQtdeParcelas->setText("03");
  QTest::keyClick(f->edtQtdeParcelas, Qt::Key_Return);
  EXPECT_EQ(f->result(), QDialog::Accepted);
  ASSERT_EQ(tef->Transacoes.size(), 1u);
  EXPECT_EQ(tef->Transacoes[0].TipoOperacao, toFA);
  EXPECT_EQ(tef->Transacoes[0].NumeroParcelas, 3);
  // 100 divided by 3 is cut to cents: three instalments of 33.33 make 99.99, and the odd cent does
  // not show in this field.
  EXPECT_EQ(tef->Transacoes[0].ValorParcelas, Currency::Parse("33.33"));
  // The count typed by the operator is written back to the dialog's fields, where the caller reads
  // it.
  EXPECT_EQ(f->QtdeParcelas, 3);
  EXPECT_EQ(f->ValorParcelas, Currency::Parse("33.33"));
}

TEST_F(FrmPGTef, OperationKindFollowsTheChosenItem) {
  struct Caso {
    TTipoTransacao tipo;
    int parcelas;
    TDateTime data;
    int linha;
    TTipoOperacao esperado;
  };
  // Rows count from 0 within the shortened list, so the kind must follow the item and not its
  // position: row 0 gives toPA for debit in two instalments, toFA for credit in two and toAV for a
  // voucher.
  const std::vector<Caso> casos = {
      {ttDebito, 1, 46000, 1, toPD}, {ttCredito, 2, 0, 1, toFL}, {ttDebito, 2, 0, 0, toPA},
      {ttCredito, 2, 0, 0, toFA},    {ttVoucher, 0, 0, 0, toAV},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.tipo) + "/" + std::to_string(c.linha));
    // The recorder is shared by all cases, so it is emptied for the count of one below to speak
    // for this case alone.
    tef->Transacoes.clear();
    auto f = Dialogo(c.tipo, c.parcelas, "50", c.data);
    f->show();
    f->lbTipoTef->setCurrentRow(c.linha);
    f->Confirmar();
    ASSERT_EQ(tef->Transacoes.size(), 1u);
    EXPECT_EQ(tef->Transacoes[0].TipoOperacao, c.esperado);
    EXPECT_EQ(tef->Transacoes[0].Data, c.data);
    EXPECT_EQ(f->result(), QDialog::Accepted);
  }
}

TEST_F(FrmPGTef, ParceledPaymentsNeedTenReais) {
  const std::string aviso = "O Valor Mínimo Parcelado deve ser igual ou superior a 10 Reais.";
  struct Caso {
    const char* valor;
    int linha;
    bool recusa;
  };
  // Rows 1 and 2 are the instalment and pre-dated items, both refused at 9.99. Exactly 10.00
  // passes, so the limit is inclusive, and the cash item in row 0 is not bound by it.
  for (const Caso& c : {Caso{"9.99", 1, true}, Caso{"9.99", 2, true}, Caso{"10.00", 1, false}, Caso{"9.99", 0, false}}) {
    SCOPED_TRACE(std::string(c.valor) + "/" + std::to_string(c.linha));
    dialogs.Clear();
    tef->Transacoes.clear();
    auto f = Dialogo(ttDebito, 2, c.valor);
    // Overrides the count of 2 set by Dialogo before the form is shown, so that all three debit
    // items are listed and the instalment field stays editable.
    f->QtdeParcelas = 0;
    f->show();
    f->lbTipoTef->setCurrentRow(c.linha);
    // Filled in ahead so that the first confirmation reaches the amount check, rather than only
    // switching tabs as it does while the count is "00".
    f->edtQtdeParcelas->setText("02");
    f->Confirmar();
    EXPECT_EQ(Erros(), c.recusa ? std::vector<std::string>{aviso} : std::vector<std::string>{});
    EXPECT_EQ(tef->Transacoes.size(), c.recusa ? 0u : 1u);
    EXPECT_EQ(f->isVisible(), c.recusa);
    f->done(QDialog::Rejected);
  }
}

TEST_F(FrmPGTef, MessagePanelOnlyForTheSiTefClient) {
  for (int tipo : {0, 1}) {
    SCOPED_TRACE(tipo);
    TConfigIni::GetInstance().TEF().SetTipo(tipo);
    // Clears any earlier registration, so the pointer checked below can only come from this
    // dialog.
    tef->SetMensagens(nullptr);
    auto f = Dialogo(ttCredito, 0, "50");
    f->show();
    EXPECT_EQ(f->pMensagem->isVisible(), tipo == 1);
    EXPECT_EQ(f->height(), tipo == 1 ? 424 : 195);
    // With type 1 the dialog registers itself as the service's message panel; with type 0 it
    // registers nothing and stays at the smaller height.
    EXPECT_EQ(tef->Mensagens(), tipo == 1 ? static_cast<ITefMensagens*>(f.get()) : nullptr);
    if (tipo == 1) {
      tef->Mensagens()->MensagemOperador("Insira ou passe o cartão");
      EXPECT_EQ(f->lMensagemOperador->text().toStdString(), "Insira ou passe o cartão");
      tef->Mensagens()->HabilitarCancelar(false);
      EXPECT_FALSE(f->btnCancelar->isEnabled());
    }
    // Destroying the dialog has to withdraw its registration, or the service would be left with a
    // dangling pointer.
    f.reset();
    // The service never keeps a panel that is gone.
    EXPECT_EQ(tef->Mensagens(), nullptr);
  }
}

TEST_F(FrmPGTef, CancelAsksAndStopsThePinpadWait) {
  auto f = Dialogo(ttCredito, 0, "50");
  f->show();
  dialogs.QueueMensagem(IDNO);
  QTest::keyClick(f.get(), Qt::Key_Escape);
  EXPECT_TRUE(f->isVisible());
  // While the service waits for the pinpad, Yes only asks it to stop and the window stays open.
  // Once the wait is over, the same answer closes the window as rejected.
  tef->Pinpad = true;
  dialogs.QueueMensagem(IDYES);
  f->btnCancelar->click();
  EXPECT_EQ(tef->Cancelamentos, 1);
  EXPECT_TRUE(f->isVisible());
  tef->Pinpad = false;
  dialogs.QueueMensagem(IDYES);
  f->btnCancelar->click();
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(f->result(), QDialog::Rejected);
  ASSERT_EQ(Erros().size(), 3u);
  EXPECT_EQ(Erros()[0], "Deseja Cancelar a Operação");
  EXPECT_EQ(dialogs.CallsOf(TDialogCallKind::Mensagem)[0].Titulo, "Tipo de Operação - Cartão Crédito R$ 50,00");
}

TEST_F(FrmPGTef, ServiceFailureIsAbsorbedAndDenialCancels) {
  tef->Falhar = true;
  auto f = Dialogo(ttCredito, 0, "50");
  f->show();
  // The exception must not leave Confirmar. The window stays open with both buttons enabled again,
  // so the operator can retry or give up.
  f->Confirmar();
  EXPECT_TRUE(f->isVisible());
  EXPECT_TRUE(f->btnOk->isEnabled());
  EXPECT_TRUE(f->btnCancelar->isEnabled());
  EXPECT_EQ(tef->Transacoes.size(), 1u);
  tef->Falhar = false;
  tef->Aprovar = false;
  f->Confirmar();
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(f->result(), QDialog::Rejected);
  // The recorder would offer a discount of 1.5, but a denied transaction leaves the field at zero.
  EXPECT_EQ(f->ValorDesconto, Currency());
}

}  // namespace
