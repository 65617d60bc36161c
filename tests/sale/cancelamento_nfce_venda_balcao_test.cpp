// A previous NFC-e cancelled and reprinted at the counter through the NF-e emitter against the loopback SEFAZ
// simulator: the stored event, the movement of that key with its accounts, the printed cancellation on a
// receipt printer writing to a file, and SEFAZ's refusal as number and text.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../emission/eventos_nfe_fixture.h"
#include "base/config_ini.h"
#include "base/file_routines.h"
#include "sale/cancelamento_venda_balcao.h"
#include "sale/venda.h"
#include "support/file_bytes.h"
#include "cancelamento_fixture.h"

namespace {

namespace fs = std::filesystem;

// Runs the counter cancellation of an NFC-e from the scripted window through the emitter to the
// SEFAZ simulator, and compares three records: the note held by the simulator, the movement in the
// database and the calls made to cancel accounts. SetUp() authorises a note and stores a movement
// with the same key, so both sides start in agreement. Each test scripts the operator's answers
// first, and some add faults in the simulator's answers. Success marks the movement "C", cancels
// its accounts once and resets the window; a refusal or an unknown outcome leaves the movement at
// "E".
class CancelamentoNFCeBalcao : public eventostest::TEventosTeste {
 protected:
  void SetUp() override {
    TEventosTeste::SetUp();
    if (HasFatalFailure()) return;
    ArquivoConfig.clear();
    // Dropping the singleton makes the next GetInstance() build a fresh one, so settings of
    // earlier tests do not carry over.
    TConfigIni::DeleteInstance();
    // The printer port is a path in the test folder, so what was printed can be read back as
    // bytes, and a missing file means nothing was printed.
    bobina = (pasta_ / "bobina.prn").string();
    TConfigIni::GetInstance().MiniImpressora().SetFabricante(4);
    TConfigIni::GetInstance().MiniImpressora().SetPorta(bobina);
    TConfigIni::GetInstance().SetPreVisualizarCFeNFCe(false);
    chave = NotaAutorizada(65);
    MovimentoComChave(chave);
    venda = std::make_unique<TVenda>(dm_->FDConnection, TModoVenda::VendaBalcao);
    venda->NewVenda();
    janela = std::make_unique<saletest::TJanelaCancelamentoRoteirizada>(*venda);
    janela->tipo = NFCe;
    janela->escolhido = TCupomEscolhido{chave, "202603"};
    cancelamento = std::make_unique<TCancelamentoVendaBalcao>(*janela, dm_->FDConnection);
  }
  void TearDown() override {
    // Released in reverse order of creation: the window holds a reference to the sale, and the
    // connection comes from the base fixture, so all three go before its TearDown().
    cancelamento.reset();
    janela.reset();
    venda.reset();
    TEventosTeste::TearDown();
  }

  std::string chave, bobina;
  std::unique_ptr<TVenda> venda;
  std::unique_ptr<saletest::TJanelaCancelamentoRoteirizada> janela;
  std::unique_ptr<TCancelamentoVendaBalcao> cancelamento;
};

TEST_F(CancelamentoNFCeBalcao, TheNFCeIsCancelledAtSefazWithItsMovementAccountsAndPrint) {
  TConfigIni::GetInstance().SetImpComprovante(true);
  // The reason has 16 characters, enough for the minimum of 15, so one answer suffices.
  dialogos_.QueueTexto(std::string("Cliente desistiu"));
  EXPECT_TRUE(cancelamento->CancelarVendaAnterior());
  // No answer was queued for this question; the default reply lets the cancellation go on.
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Deseja cancelar venda anteriores?"});
  EXPECT_EQ(sim_.Note(chave).cStat, 101);
  const auto pedidos = PedidosDe("RecepcaoEvento");
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_NE(pedidos[0].dataMessage.find("Cliente desistiu"), std::string::npos);
  EXPECT_NE(nfe::TEmissorNFe::ArquivoEventoAtual().find(chave + "-eve-canc.xml"), std::string::npos);
  EXPECT_TRUE(fs::exists(nfe::TEmissorNFe::ArquivoEventoAtual()));
  EXPECT_EQ(Coluna("stMov"), "C");
  EXPECT_EQ(Coluna("motivoCancelamento"), "Cliente desistiu") << "the reason kept with the movement";
  ASSERT_EQ(contas_.size(), 1u);
  // The third part of the recorded call is the movement's id, the same part the retry test reads
  // with std::get<2>.
  EXPECT_EQ(contas_[0], eventostest::TChamadaContas(toMovimentacao, false, 7));
  EXPECT_EQ(janela->limpezas, 1);
  EXPECT_FALSE(ReadFileBytes(bobina).empty()) << "the cancellation printed without a question";
}

TEST_F(CancelamentoNFCeBalcao, WithoutTheReceiptSettingTheCancellationPrintsOnlyAfterYes) {
  TConfigIni::GetInstance().SetImpComprovante(false);
  dialogos_.QueueTexto(std::string("Cliente desistiu"));
  // The answers are used in order: yes to the cancellation, then no to the print.
  dialogos_.QueueMensagem(IDYES);
  dialogos_.QueueMensagem(IDNO);
  EXPECT_TRUE(cancelamento->CancelarVendaAnterior());
  EXPECT_EQ(Mensagens(), (std::vector<std::string>{"Deseja cancelar venda anteriores?",
                                                   "NFCe cancelada com sucesso, deseja imprimir o cancelamento?"}));
  EXPECT_EQ(Coluna("stMov"), "C");
  EXPECT_FALSE(fs::exists(bobina));
}

TEST_F(CancelamentoNFCeBalcao, ARefusalShowsSefazsNumberAndTextAndCommitsNothing) {
  sim_.Script("RecepcaoEvento", Codigos({218}));
  dialogos_.QueueTexto(std::string("Cliente desistiu"));
  EXPECT_FALSE(cancelamento->CancelarVendaAnterior());
  const auto textos = Mensagens();
  ASSERT_EQ(textos.size(), 2u);
  // rfind with position 0 is a prefix test. "218 - " is six characters long, so the next check
  // proves that SEFAZ's text follows the number.
  EXPECT_EQ(textos[1].rfind("218 - ", 0), 0u) << textos[1];
  EXPECT_GT(textos[1].size(), 6u);
  EXPECT_EQ(dialogos_.Last().Flags, MB_ICONERROR);
  EXPECT_EQ(Coluna("stMov"), "E");
  EXPECT_TRUE(contas_.empty());
  EXPECT_EQ(janela->limpezas, 0);
}

TEST_F(CancelamentoNFCeBalcao, ALostAnswerIsSettledByTheConsultationAndAFailedOneIsSaidInWords) {
  TConfigIni::GetInstance().SetImpComprovante(true);
  // A short timeout keeps the withheld answer from holding up the test.
  Set("NFe", "TimeOut", "1500");
  // The answer and the consultation both lost: the operator is told, nothing is recorded.
  sim_.Fault(fakes::TSefazFault::EmptyBody);
  // Each fault is spent on one request: the empty body hits the event, and this one hits the
  // consultation that follows.
  sim_.Fault(fakes::TSefazFault::Hold);
  dialogos_.QueueTexto(std::string("Cliente desistiu"));
  EXPECT_FALSE(cancelamento->CancelarVendaAnterior());
  auto textos = Mensagens();
  ASSERT_EQ(textos.size(), 2u);
  EXPECT_NE(textos[1].find("não se sabe"), std::string::npos) << textos[1];
  EXPECT_NE(textos[1].find("NFC-e"), std::string::npos) << textos[1];
  // The simulator registered the cancellation although its answer was lost. From here the two
  // sides disagree, with the movement still at "E", and the retry has to settle that.
  EXPECT_EQ(sim_.Note(chave).cStat, 101) << "SEFAZ holds it cancelled";
  EXPECT_EQ(Coluna("stMov"), "E");
  EXPECT_TRUE(contas_.empty());

  // Again: SEFAZ's duplicate is followed by the consultation, which finds the cancellation.
  dialogos_.Clear();
  dialogos_.QueueTexto(std::string("Cliente desistiu"));
  EXPECT_TRUE(cancelamento->CancelarVendaAnterior());
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Deseja cancelar venda anteriores?"});
  EXPECT_EQ(Coluna("stMov"), "C");
  EXPECT_EQ(contas_.size(), 1u);
  // The retry does send the event again; what settles it is the consultation after the duplicate
  // answer, so two requests in total are correct.
  EXPECT_EQ(PedidosDe("RecepcaoEvento").size(), 2u);
  EXPECT_TRUE(fs::exists(nfe::TEmissorNFe::ArquivoEventoAtual()));
  EXPECT_FALSE(ReadFileBytes(bobina).empty());
}

// Each fault of SEFAZ's answer after it registered the cancellation: after the operator's retry the movement
// and its accounts follow what SEFAZ holds, and SEFAZ holds one cancellation event.
TEST_F(CancelamentoNFCeBalcao, AfterEachFaultOfTheAnswerAndTheRetryTheMovementFollowsWhatSefazHolds) {
  Set("NFe", "TimeOut", "1500");
  const fakes::TSefazFault falhas[] = {fakes::TSefazFault::Hold, fakes::TSefazFault::Cut,
                                       fakes::TSefazFault::EmptyBody, fakes::TSefazFault::MalformedXml,
                                       fakes::TSefazFault::SoapFault500};
  int64_t id = 100;
  for (const fakes::TSefazFault falha : falhas) {
    SCOPED_TRACE(static_cast<int>(falha));
    // Raised before use, so the ids run from 101 and the note numbers from 301, giving each fault
    // its own note and movement.
    ++id;
    const std::string nota = NotaAutorizada(65, static_cast<int>(200 + id));
    MovimentoComChave(nota, id);
    janela->escolhido = TCupomEscolhido{nota, "202603"};
    // Cleared for each fault, so the single call expected below belongs to this movement.
    contas_.clear();
    sim_.Fault(falha);
    const std::string movimento = "idMovimentacao = " + std::to_string(id);
    // Allows up to three attempts and stops as soon as the movement leaves "E". Attempts may fail
    // on the way; only the final state is fixed.
    for (int tentativa = 0; tentativa < 3 && Coluna("stMov", "movimentacao", movimento) == "E"; ++tentativa) {
      dialogos_.Clear();
      dialogos_.QueueTexto(std::string("Cliente desistiu"));
      cancelamento->CancelarVendaAnterior();
      // A failed attempt must not show the operator a blank message.
      for (const std::string& m : Mensagens()) EXPECT_NE(m.find_first_not_of(" \r\n"), std::string::npos);
    }
    EXPECT_EQ(sim_.Note(nota).cStat, 101);
    EXPECT_EQ(sim_.Note(nota).events.size(), 1u) << "cancelled once";
    EXPECT_EQ(Coluna("stMov", "movimentacao", movimento), "C");
    ASSERT_EQ(contas_.size(), 1u);
    EXPECT_EQ(std::get<2>(contas_[0]), id);
  }
}

TEST_F(CancelamentoNFCeBalcao, AReprintLoadsTheNoteByItsKeyAndPrintsIt) {
  cancelamento->ReimprimirVenda();
  // The streamed text is evaluated only when the check fails, so indexing the empty list is no
  // problem on success.
  EXPECT_TRUE(Mensagens().empty()) << Mensagens()[0];
  EXPECT_FALSE(ReadFileBytes(bobina).empty());

  // A key of the right length that belongs to no stored note: the reprint must end in one error
  // message.
  janela->escolhido = TCupomEscolhido{std::string(44, '9'), "202603"};
  cancelamento->ReimprimirVenda();
  ASSERT_EQ(Mensagens().size(), 1u);
  EXPECT_EQ(dialogos_.Last().Flags, MB_ICONERROR);
}

}  // namespace
