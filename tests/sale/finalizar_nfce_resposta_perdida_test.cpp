// The NFC-e finish when SEFAZ's answer to the sending is lost: the key is consulted, an authorised note
// completes the sale, and a sale is never cancelled here while SEFAZ may hold its NFC-e authorised.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "finalizar_nfce_fixture.h"

namespace {

using fakes::TSefazFault;

// Two tests compare this with the whole list of dialog texts, so one changed character, the \r
// included, or a second dialog fails them.
const char* const kNaoConfirmada =
    "Não foi possível confirmar a NFC-e com a SEFAZ.\rVá em Estoque >> Saída no Estoque, para emitir o NFCe pendente.";

// Each test spoils or scripts the simulator's answers, finishes the sale that the base SetUp has
// already made, and then compares two sides: the movement as another connection reads it and the
// status the simulator holds for the same key.
class FinalizarNFCeRespostaPerdida : public saletest::FinalizarVendaNFCe {
 protected:
  void SetUp() override {
    FinalizarVendaNFCe::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the settings would be written on a half-built fixture.
    if (HasFatalFailure()) return;
    // A held answer is given up soon.
    Config("NFe", "TimeOut", "1500");
  }
  // Each movement as "stMov:status SEFAZ holds", in order.
  std::string Situacao() {
    std::string r;
    // GROUP_CONCAT skips NULLs, so a movement whose key is NULL would be missing from the result
    // instead of showing as an odd entry.
    const std::string linhas = Outra(
        "SELECT GROUP_CONCAT(CONCAT(stMov, ':', chaveNfe) ORDER BY idMovimentacao) "
        "FROM movimentacao");
    for (size_t p = 0; p < linhas.size();) {
      // After the last comma find gives npos, which min cuts to the length; p then becomes length
      // + 1 and the loop ends.
      const size_t fim = std::min(linhas.find(',', p), linhas.size());
      const std::string linha = linhas.substr(p, fim - p);
      // The split at two characters relies on a one-letter stMov: "E:" is kept and the rest is the
      // key looked up in the simulator, giving for example "E:100".
      r += (r.empty() ? "" : ",") + linha.substr(0, 2) + std::to_string(sefaz.Note(linha.substr(2)).cStat);
      p = fim + 1;
    }
    return r;
  }
  std::string Canceladas() { return Outra("SELECT COUNT(*) FROM contas WHERE status = 'C'"); }
};

TEST_F(FinalizarNFCeRespostaPerdida, EveryFaultAfterTheSendEndsWithTheSaleAuthorised) {
  const TSefazFault falhas[] = {TSefazFault::EscapedResult, TSefazFault::SoapFault500, TSefazFault::EmptyBody,
                                TSefazFault::MalformedXml,  TSefazFault::Hold,         TSefazFault::Cut,
                                TSefazFault::Redirect};
  std::string esperado;
  for (const TSefazFault falha : falhas) {
    SCOPED_TRACE(static_cast<int>(falha));
    // The first round uses the sale from SetUp; later rounds must make their own.
    if (!esperado.empty()) {
      janela->pagamentos = {"10.00"};
      Vender("10.00");
    }
    dialogs.Clear();
    sefaz.Fault(falha);
    fin->FinalizarVenda();
    // The message is only evaluated on failure, so front() is not reached on an empty list.
    EXPECT_TRUE(Textos().empty()) << Textos().front();
    // The list grows each round, "E:100" then "E:100,E:100", so earlier movements are checked
    // again too.
    esperado += std::string(esperado.empty() ? "" : ",") + "E:100";
    EXPECT_EQ(Situacao(), esperado);
  }
  EXPECT_EQ(sefaz.RequestsOf("NfeAutorizacao").size(), std::size(falhas)) << "consulted, never sent twice";
  EXPECT_EQ(Canceladas(), "0");
  EXPECT_EQ(janela->limpezas, static_cast<int>(std::size(falhas)));
}

TEST_F(FinalizarNFCeRespostaPerdida, WhenTheConsultationFailsTooTheSaleStaysPendingAndIsNeverCancelled) {
  // The first fault spoils the answer to the sending, the second the answer to the consultation.
  sefaz.Fault(TSefazFault::Cut);
  sefaz.Fault(TSefazFault::Hold);
  // A yes that a cancellation question would take.
  dialogs.QueueMensagem(IDYES);
  fin->FinalizarVenda();
  EXPECT_EQ(Textos(), std::vector<std::string>{kNaoConfirmada});
  EXPECT_EQ(UltimaMensagem().Flags, MB_ICONINFORMATION);
  EXPECT_EQ(Situacao(), "M:100") << "authorised at SEFAZ, pending here";
  EXPECT_EQ(Canceladas(), "0");
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM contas WHERE status <> 'C'"), "1") << "the sale stands";
  EXPECT_TRUE(Bobina().empty()) << "no DANFC-e of an unconfirmed note";
  EXPECT_EQ(janela->limpezas, 1);
}

TEST_F(FinalizarNFCeRespostaPerdida, WithTEFThePaymentsAreConfirmedAsForAnyPendingNote) {
  LigarTEF();
  tef.Aprovar("000123");
  sefaz.Fault(TSefazFault::SoapFault500);
  sefaz.Fault(TSefazFault::EmptyBody);
  fin->FinalizarVenda();
  EXPECT_EQ(Textos(), std::vector<std::string>{kNaoConfirmada});
  // The comparison is exact and ordered: the card is confirmed before the transaction is
  // finalised.
  EXPECT_EQ(tef.Diario(), (std::vector<std::string>{"ConfirmaCartaoCredito", "FinalizaTransacao"}));
  EXPECT_EQ(Situacao(), "M:100");
  EXPECT_EQ(Canceladas(), "0");
}

TEST_F(FinalizarNFCeRespostaPerdida, ABatchSefazRefusedStillOffersTheCancellation) {
  sefaz.Script("NfeAutorizacao", fakes::TSefazScript::Code(999, "Rejeição: Erro não catalogado"));
  // Answering no keeps the movement, which is why it is still "M" at the end.
  dialogs.QueueMensagem(IDNO);
  fin->FinalizarVenda();
  const auto textos = Textos();
  ASSERT_EQ(textos.size(), 2u);
  EXPECT_NE(textos[0].find("Deseja cancelar a operação?"), std::string::npos) << textos[0];
  EXPECT_TRUE(sefaz.RequestsOf("NfeConsultaProtocolo").empty()) << "a status SEFAZ sent needs no consultation";
  EXPECT_EQ(Movimento("stMov"), "M");
}

}  // namespace
