/*
 * Checks how the component closes a receipt, prints the card copies and validates a payment
 * amount, using the scripted printer of the fixture. Each test queues pending payments through
 * Pendente, sets the printer state and the answers, then runs FinalizarCupom,
 * ImprimirTransacoesPendentes or ValidarValorPagamento. The outcome is read from three records:
 * printer commands, operator messages and manager calls. A confirmed payment shows as CNF and an
 * undone one as NCN.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "payments/tef/tefd.h"
#include "platform/rtl/message_box_codes.h"
#include "tefd_fixture.h"

namespace fs = std::filesystem;
using tefdteste::Erro;
using tefdteste::TDAZoTEFDTest;

namespace {

class TImpressaoTest : public TDAZoTEFDTest {
 protected:
  // The base SetUp comes first because it registers the factory that Inicializar(gpTefDial) relies
  // on. That start is recorded, so "Inicializar" is the first entry in Chamadas in every test
  // here.
  void SetUp() override {
    TDAZoTEFDTest::SetUp();
    tefd = Criar(true);
    tefd->Inicializar(gpTefDial);
  }
  // A pending payment with its backup file and both receipt copies.
  TDAZoTEFDResp& Pendente(const std::string& nsu, const std::string& indice, int ordem, double valor,
                          const std::string& header = "CRT") {
    auto r = Resposta(header, "D" + nsu, nsu, valor, false);
    r->SetIndiceFPG_ECF(indice);
    r->SetOrdemPagamento(ordem);
    // Numbered by the current list size, so numbering restarts at 001 once the list has been
    // emptied. The file is written before its path is stored in the answer.
    const int numero = tefd->RespostasPendentes().Count() + 1;
    GravarBackup(*tefd, numero, *r);
    r->SetArqBackup(Backup(*tefd, numero));
    r->ImagemComprovante1aVia = {"LOJA " + nsu};
    r->ImagemComprovante2aVia = {"CLIENTE " + nsu};
    // The list takes ownership; the returned reference is good only while the answer stays in the
    // list.
    return tefd->RespostasPendentes().Add(std::move(r));
  }
  tefdteste::TGerenciadorTeste& teste() { return Teste(*tefd); }

  // Destroyed after TearDown but before the base fixture's members, so the records its event
  // lambdas write to still exist at that point.
  std::unique_ptr<TDAZoTEFD> tefd;
};

// The subtotal is 100,00 and nothing is left to pay, so the payment and closing stages send no
// command. The state is fixed at "N" to keep the printer from moving on by itself.
TEST_F(TImpressaoTest, FinalizarCupomOfANonFiscalReceiptRunsOnlyTheSubtotalStage) {
  ecf.Estado = "N";
  ecf.EstadoFixo = true;
  ecf.SubTotal = "100,00";
  ecf.TotalAPagar = "0";
  tefd->FinalizarCupom();
  EXPECT_EQ(ecf.Comandos, (std::vector<std::string>{"opeSubTotalizaCupom"}));
  EXPECT_FALSE(tefd->TecladoBloqueado());
  EXPECT_TRUE(teste().Chamadas.size() == 1);  // nothing undone

  // Pending payments are registered in the simulated payment stage, in order.
  ecf.Comandos.clear();
  // Order 0 marks a payment not yet registered on the receipt. After the run the card payment has
  // order 1, while the "CHQ" one gets 999 because CHQEmGerencial is on.
  Pendente("1", "01", 0, 10);
  Pendente("2", "02", 0, 20, "CHQ");
  tefd->CHQEmGerencial = true;
  // With false the keyboard stays locked after success, unlike the default call above, which
  // releases it.
  tefd->FinalizarCupom(false);
  EXPECT_EQ(ecf.Comandos, (std::vector<std::string>{"opeSubTotalizaCupom", "Pagamento 01 10.00", "Pagamento 02 20.00"}));
  EXPECT_EQ(tefd->RespostasPendentes().Item(0).OrdemPagamento(), 1);
  EXPECT_EQ(tefd->RespostasPendentes().Item(1).OrdemPagamento(), 999);
  EXPECT_TRUE(tefd->TecladoBloqueado());
}

// Two outcomes of an unsuitable state. "O" leads to the retry question, answered No by default, so
// the receipt is cancelled and the payment undone. "C" raises an error instead, but the payment is
// undone and the keyboard released all the same.
TEST_F(TImpressaoTest, FinalizarCupomStateErrors) {
  Pendente("1", "01", 0, 10);
  ecf.Estado = "O";
  ecf.EstadoFixo = true;
  tefd->FinalizarCupom();
  EXPECT_EQ(Mensagens(opmYesNo), (std::vector<std::string>{"Erro na impressão.\r\nDeseja tentar novamente ?"}));
  EXPECT_EQ(ecf.Comandos, (std::vector<std::string>{"opeCancelaCupom"}));
  EXPECT_EQ(teste().Chamadas.back(), "NCN 1 D1");
  EXPECT_EQ(tefd->RespostasPendentes().Count(), 0);

  Pendente("2", "01", 0, 10);
  ecf.Estado = "C";
  EXPECT_EQ(Erro([&] { tefd->FinalizarCupom(); }), "ECF deve estar em Venda ou Pagamento");
  EXPECT_EQ(teste().Chamadas.back(), "NCN 2 D2");
  EXPECT_FALSE(tefd->TecladoBloqueado());
}

// A non-fiscal receipt whose subtotal never rises above zero cannot close: after its bounded stages it is a
// printing failure, retried on Yes and given up (receipt cancelled, payments undone) on No.
TEST_F(TImpressaoTest, AReceiptThatNeverClosesEndsAsAPrintingFailure) {
  Pendente("1", "01", 0, 10);
  ecf.Estado = "N";
  ecf.EstadoFixo = true;
  ecf.SubTotal = "0";
  // Yes repeats the closing and No gives it up, so exactly two questions are expected.
  respostasSimNao = {IDYES, IDNO};
  tefd->FinalizarCupom();
  EXPECT_EQ(Mensagens(opmYesNo), (std::vector<std::string>(2, "Erro na impressão.\r\nDeseja tentar novamente ?")));
  EXPECT_EQ(ecf.Comandos.back(), "opeCancelaCupom");
  EXPECT_EQ(teste().Chamadas.back(), "NCN 1 D1");
  EXPECT_EQ(tefd->RespostasPendentes().Count(), 0);
  EXPECT_FALSE(tefd->TecladoBloqueado());
}

// The payments differ in order and payment index, so each gets its own linked receipt. Four copies
// are printed but only three are followed by a paper feed and a tear-off message: the very last
// one goes straight to closing. Both payments are then confirmed in order, and their backup files
// are removed.
TEST_F(TImpressaoTest, LinkedPassOpensOneLinkedReceiptPerGroup) {
  Pendente("1", "01", 1, 10);
  Pendente("2", "02", 2, 20);
  tefd->ImprimirTransacoesPendentes();
  EXPECT_EQ(ecf.Comandos,
            (std::vector<std::string>{"AbreVinculado D1 01 10.00", "ImprimeVia trVinculado 1 LOJA 1", "opePulaLinhas",
                                      "ImprimeVia trVinculado 2 CLIENTE 1", "opePulaLinhas", "opeFechaVinculado",
                                      "AbreVinculado D2 02 20.00", "ImprimeVia trVinculado 1 LOJA 2", "opePulaLinhas",
                                      "ImprimeVia trVinculado 2 CLIENTE 2", "opeFechaVinculado"}));
  EXPECT_EQ(Mensagens(opmDestaqueVia), (std::vector<std::string>{"Destaque a 1ª Via", "Destaque a 2ª Via",
                                                                 "Destaque a 1ª Via"}));
  EXPECT_EQ(teste().Chamadas, (std::vector<std::string>{"Inicializar", "CNF 1 D1", "CNF 2 D2"}));
  EXPECT_EQ(tefd->RespostasPendentes().Count(), 0);
  EXPECT_TRUE(teste().ArquivosBackup().empty());
  EXPECT_FALSE(tefd->TecladoBloqueado());
}

// After the failure the linked receipt is closed, and Yes starts again from the first copy of the
// first payment. Everything now goes into a single management report rather than one receipt per
// payment.
TEST_F(TImpressaoTest, AFailedPrintRepeatsAsOneManagementReport) {
  Pendente("1", "01", 1, 10);
  Pendente("2", "02", 2, 20);
  ecf.FalhasImpressao = 1;
  respostasSimNao = {IDYES};
  tefd->ImprimirTransacoesPendentes();
  EXPECT_EQ(ecf.Comandos,
            (std::vector<std::string>{"AbreVinculado D1 01 10.00", "ImprimeVia falhou", "opeFechaVinculado",
                                      "opeAbreGerencial", "ImprimeVia trGerencial 1 LOJA 1", "opePulaLinhas",
                                      "ImprimeVia trGerencial 2 CLIENTE 1", "opePulaLinhas",
                                      "ImprimeVia trGerencial 1 LOJA 2", "opePulaLinhas",
                                      "ImprimeVia trGerencial 2 CLIENTE 2", "opeFechaGerencial"}));
  EXPECT_EQ(teste().Chamadas.back(), "CNF 2 D2");
}

TEST_F(TImpressaoTest, GivingUpUndoesOrOnlyRemovesFilesWhenAlreadyConfirmed) {
  Pendente("1", "01", 1, 10);
  // With no scripted answer the first failure is met with No, so failures are left over for the
  // second pass below.
  ecf.FalhasImpressao = 5;
  tefd->ImprimirTransacoesPendentes();
  EXPECT_EQ(ecf.Comandos.back(), "opeCancelaCupom");
  EXPECT_EQ(teste().Chamadas, (std::vector<std::string>{"Inicializar", "NCN 1 D1"}));
  EXPECT_TRUE(teste().ArquivosBackup().empty());
  EXPECT_EQ(tefd->RespostasPendentes().Count(), 0);

  // The confirmation now goes out before printing. When printing fails, "CNF 2 D2" is already
  // sent, so no NCN follows and only the backup file and the list entry are removed.
  tefd->ConfirmarAntesDosComprovantes = true;
  Pendente("2", "01", 1, 10);
  ecf.Estado = "L";
  tefd->ImprimirTransacoesPendentes();
  EXPECT_EQ(teste().Chamadas, (std::vector<std::string>{"Inicializar", "NCN 1 D1", "CNF 2 D2"}));
  EXPECT_TRUE(teste().ArquivosBackup().empty());
  EXPECT_EQ(tefd->RespostasPendentes().Count(), 0);
}

TEST_F(TImpressaoTest, StateTextsAndTheChequeAuthentication) {
  Pendente("1", "01", 1, 10);
  // The component tries to close the open report, but the fixed state stays "G" and it raises. The
  // payment must remain pending, since the second half of this test prints that same one.
  ecf.Estado = "G";
  ecf.EstadoFixo = true;
  try {
    tefd->ImprimirTransacoesPendentes();
    FAIL();
  } catch (const EDAZoTEFDECF& e) {
    EXPECT_STREQ(e.what(), "ECF não está LIVRE");
  }
  EXPECT_EQ(ecf.Comandos, (std::vector<std::string>{"opeFechaGerencial"}));
  EXPECT_EQ(tefd->RespostasPendentes().Count(), 1);

  ecf.Estado = "L";
  ecf.EstadoFixo = false;
  ecf.Comandos.clear();
  // The authentication text makes the component ask the operator to copy it onto the cheque. With
  // ExibirMsgAutenticacao off, the second payment prints without that message.
  tefd->RespostasPendentes().Item(0).Autenticacao = "AUT-123";
  tefd->ImprimirTransacoesPendentes();
  EXPECT_EQ(Mensagens(opmOK), (std::vector<std::string>{"Favor anotar no verso do Cheque:\r\nAUT-123"}));

  tefd->ExibirMsgAutenticacao = false;
  msgs.clear();
  Pendente("2", "01", 1, 10).Autenticacao = "AUT-456";
  tefd->ImprimirTransacoesPendentes();
  EXPECT_TRUE(Mensagens(opmOK).empty());
}

// Walks through the checks one at a time, changing the printer state, the subtotal and the pending
// list between calls. Later steps depend on what earlier ones left behind.
TEST_F(TImpressaoTest, ValidarValorPagamento) {
  auto& gp = teste();
  ecf.Estado = "N";
  ecf.SubTotal = "50,00";
  // 0.004 is below one cent, so it counts as no amount even though the state "N" is accepted.
  EXPECT_EQ(Erro([&] { gp.ValidarValorPagamento(0.004); }), "Valor inválido");
  ecf.Estado = "L";
  EXPECT_EQ(Erro([&] { gp.ValidarValorPagamento(10); }),
            "ECF deve estar em Estado de \"Venda\", \"Pagamento\" ou \"Não Fiscal\"");

  ecf.Estado = "V";
  // The balance is 50.00 and change may reach 10.00, so 60.00 is just allowed, while 60.02 would
  // need 10.02 in change.
  tefd->TrocoMaximo = 10;
  EXPECT_EQ(Erro([&] { gp.ValidarValorPagamento(60.00); }), "");
  EXPECT_EQ(Erro([&] { gp.ValidarValorPagamento(60.02); }), "Operação TEF permite Troco Máximo de R$ 10.00");

  tefd->TrocoMaximo = 0;
  ecf.SubTotal = "30,00";
  // Order 0 means the printer's subtotal does not yet include this payment, so it is deducted:
  // 30.00 - 50.00 = -20.00, and 30.00 is refused.
  Pendente("1", "01", 0, 50);
  EXPECT_EQ(Erro([&] { gp.ValidarValorPagamento(30.00); }), "Operação TEF deve ser limitada ao Saldo restante a Pagar");
  EXPECT_DOUBLE_EQ(tefd->RespostasPendentes().SaldoRestante(), -20.00);
  // Once registered, the payment is no longer deducted and the balance is 30.00 again, so the same
  // amount passes.
  tefd->RespostasPendentes().Item(0).SetOrdemPagamento(1);
  EXPECT_EQ(Erro([&] { gp.ValidarValorPagamento(30.00); }), "");
  EXPECT_DOUBLE_EQ(tefd->RespostasPendentes().SaldoRestante(), 30.00);

  // Card limits; a file-exchange manager also needs the last card to pay the whole balance.
  tefd->RespostasPendentes().Clear();
  tefd->SetMultiplosCartoes(true);
  tefd->SetNumeroMaximoCartoes(2);
  // One of the two allowed cards is used, so the next is the last. The recording manager accepts
  // 10, while the file-exchange one demands the full 30.00.
  Pendente("1", "01", 1, 5);
  EXPECT_EQ(Erro([&] { gp.ValidarValorPagamento(10); }), "");
  tefd->Inicializar(gpTefDisc);
  EXPECT_EQ(Erro([&] { tefd->Gerenciador(gpTefDisc)->ValidarValorPagamento(10); }),
            "Multiplos Cartões Limitado a 2 operações.\r\nEsta Operação TEF deve ser igual ao Saldo a Pagar");
  EXPECT_EQ(Erro([&] { tefd->Gerenciador(gpTefDisc)->ValidarValorPagamento(30); }), "");
  // Two cards are now pending, so a third is refused whatever its amount, here for the recording
  // manager too.
  Pendente("2", "01", 2, 5);
  EXPECT_EQ(Erro([&] { gp.ValidarValorPagamento(10); }), "Multiplos Cartões Limitado a 2 operações.");
}

}  // namespace
