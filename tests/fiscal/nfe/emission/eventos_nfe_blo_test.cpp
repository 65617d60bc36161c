// The note's events on the shared movement and AIDF datasets against the loopback SEFAZ simulator: cancelling
// with the accounts, correction letters in sequence, and voiding a range with the AIDF's last number.
#include "fiscal/nfe/emission/eventos_nfe_blo.h"

#include <gtest/gtest.h>

#include "eventos_nfe_fixture.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8_text.h"

namespace {

using namespace eventostest;

// Adds nothing to the shared fixture: it gives these tests a suite name of their own and serves as
// the base of the voiding suite further down.
class EventosNFeBloTest : public eventostest::TEventosTeste {};

// The three validators differ in how they measure. A cancellation reason needs 15 characters
// without its outer blanks but may have at most 255 with them, so two blanks, 14 letters and two
// blanks fail (14 count) and one blank plus 255 letters fail too (256 count). The correction
// letter and the voiding text count the blanks both ways: the same 18 characters pass. The voiding
// text still passes at 1001 characters, where the letter stops at 1000.
TEST_F(EventosNFeBloTest, TextLimitsOfTheThreeEventsCountCharacters) {
  const struct {
    std::string texto;
    // Each flag says whether that validator accepts the text, which it signals by returning an
    // empty message.
    bool motivo, carta, justificativa;
  } casos[] = {
      {"  " + std::string(14, 'a') + "  ", false, true, true},
      {std::string(14, 'a'), false, false, false},
      {std::string(15, 'a'), true, true, true},
      {"ÇÃO ÇÃO ÇÃO ÇÃO", true, true, true},  // 15 characters, more bytes
      {"ÇÃO ÇÃO ÇÃO ÇÃ", false, false, false},
      {std::string(1000, 'b'), false, true, true},
      {std::string(1001, 'b'), false, false, true},
      {std::string(255, 'c'), true, true, true},
      {std::string(256, 'c'), false, true, true},
      {" " + std::string(255, 'c'), false, true, true},  // stored as typed, blanks included
      {[] {
         std::string s;
         for (int i = 0; i < 255; ++i) s += "ç";
         return s;
       }(),
       true, true, true},  // 255 characters in 510 bytes
  };
  for (const auto& c : casos) {
    EXPECT_EQ(nfe::TCancelamentoNFeBlo::ValidarMotivo(c.texto).empty(), c.motivo) << c.texto;
    EXPECT_EQ(nfe::TCartaCorrecaoBlo::ValidarTexto(c.texto).empty(), c.carta) << c.texto;
    EXPECT_EQ(nfe::TInutilizacaoNFeBlo::ValidarJustificativa(c.texto).empty(), c.justificativa) << c.texto;
  }
  // The wording is fixed as well: a reason has one message for each limit, while the letter names
  // both limits in a single message.
  EXPECT_EQ(nfe::TCancelamentoNFeBlo::ValidarMotivo("curto"), "O motivo deve ter no mínimo 15 caracteres");
  EXPECT_EQ(nfe::TCancelamentoNFeBlo::ValidarMotivo(std::string(256, 'c')),
            "O motivo deve ter no máximo 255 caracteres");
  EXPECT_EQ(nfe::TCartaCorrecaoBlo::ValidarTexto("curto"),
            "O texto deve conter no mínimo 15 e no máximo 1000 caracteres.");
  EXPECT_EQ(nfe::TInutilizacaoNFeBlo::ValidarJustificativa("curto"),
            "A justificativa deve conter no mínimo 15 caracteres.");
}

TEST_F(EventosNFeBloTest, CancellationMarksTheMovementCommitsAndCancelsItsAccounts) {
  const std::string chave = NotaAutorizada();
  nfe::TCancelamentoNFeBlo blo(MovimentoComChave(chave));
  // Two leading blanks and one trailing one tell the sent text from the stored text: the request
  // is searched for the trimmed reason, while the column must keep all the blanks.
  const std::string motivo = "  pedido desistido pelo cliente ";
  const nfe::TResultadoEventoNFe r = blo.Cancelar(chave, motivo);
  EXPECT_TRUE(r.Concluido);
  EXPECT_EQ(r.Erro, "");
  // The simulator's own record of the note must change too; 101 is the SEFAZ status of a cancelled
  // note.
  EXPECT_EQ(sim_.Note(chave).cStat, 101);
  const auto pedidos = PedidosDe("RecepcaoEvento");
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_NE(pedidos[0].dataMessage.find(Trim(motivo)), std::string::npos) << pedidos[0].dataMessage;
  EXPECT_EQ(Coluna("stMov"), "C");
  EXPECT_EQ(Coluna("motivoCancelamento"), motivo);
  // The accounts are called once for the whole cancellation, so a second call would fail here even
  // with the right arguments.
  ASSERT_EQ(contas_.size(), 1u);
  EXPECT_EQ(contas_[0], TChamadaContas(toMovimentacao, true, 7));
  // The path is asked of the emitter class, not of the object that cancelled, so it must be read
  // before another event is sent.
  EXPECT_TRUE(fs::exists(nfe::TEmissorNFe::ArquivoEventoAtual()));
  EXPECT_NE(nfe::TEmissorNFe::ArquivoEventoAtual().find(chave + "-eve-canc.xml"), std::string::npos);
}

TEST_F(EventosNFeBloTest, ALongReasonCancelsTheNoteAndIsStoredWhole) {
  const std::string chave = NotaAutorizada();
  nfe::TCancelamentoNFeBlo blo(MovimentoComChave(chave));
  // The prefix has 34 characters and each "ação " adds 5, so the loop stops at 204 and the cut
  // leaves 200. The last character kept is the "a" of a new word, so no trailing blank can blur
  // the comparison. In bytes the text is 266 long, so a limit of 255 counted in bytes, in the
  // validator or on the way to the column, would show up here.
  std::string motivo = "Cancelamento pedido pelo cliente: ";
  while (Utf8Length(motivo) < 200) motivo += "ação ";
  motivo = Utf8Left(motivo, 200);
  ASSERT_EQ(Utf8Length(motivo), 200u);
  ASSERT_EQ(nfe::TCancelamentoNFeBlo::ValidarMotivo(motivo), "");
  const nfe::TResultadoEventoNFe r = blo.Cancelar(chave, motivo);
  EXPECT_TRUE(r.Concluido) << r.Erro;
  EXPECT_EQ(r.Erro, "");
  EXPECT_EQ(sim_.Note(chave).cStat, 101);
  EXPECT_EQ(Coluna("stMov"), "C");
  EXPECT_EQ(Coluna("motivoCancelamento"), motivo);
}

// Once SEFAZ has accepted the event it stands, so a later failure in the accounts can't turn the
// result into a refusal. Concluido stays true while Erro carries the accounts' message, and
// callers have to look at both.
TEST_F(EventosNFeBloTest, AnAccountFailureAfterSefazCancelledLeavesTheMovementCancelledAndCommitted) {
  const std::string chave = NotaAutorizada();
  nfe::TCancelamentoNFeBlo blo(MovimentoComChave(chave));
  // Makes the accounts step fail with this text; the carriage return inside it must reach Erro
  // unchanged.
  falhaContas_ = "Erro ao Cancelar Conta\rconta travada";
  const nfe::TResultadoEventoNFe r = blo.Cancelar(chave, "pedido desistido pelo cliente");
  EXPECT_TRUE(r.Concluido);
  EXPECT_EQ(r.Erro, falhaContas_);
  EXPECT_EQ(Coluna("stMov"), "C");
  EXPECT_EQ(Coluna("motivoCancelamento"), "pedido desistido pelo cliente");
}

// The three stops run on one movement in the order the checks happen: key, stored note, SEFAZ
// answer. The state is compared once at the end, so a change made by any of the three would be
// caught.
TEST_F(EventosNFeBloTest, CancellationStopsOnABadKeyAMissingNoteOrARefusalAndChangesNothing) {
  const std::string chave = NotaAutorizada();
  db::TQueryDataSet& mov = MovimentoComChave(chave);
  nfe::TCancelamentoNFeBlo blo(mov);

  std::string invalida = chave;
  // A key has just one valid check digit, so replacing the last digit by a different one always
  // makes it invalid; the choice between 0 and 1 makes sure that it does differ.
  invalida.back() = invalida.back() == '0' ? '1' : '0';
  nfe::TResultadoEventoNFe r = blo.Cancelar(invalida, "pedido desistido pelo cliente");
  EXPECT_FALSE(r.Concluido);
  EXPECT_EQ(r.Erro, "") << "an invalid key stops silently";

  // A note that was never stored: the loader's message, nothing sent.
  nfe::TDAZoNFe outro;
  // The note lives in a separate component and gets number 999, which yields a well-formed key
  // with no stored file behind it. GerarXML has to run before NumID is read.
  nfe::NotaFiscal& nota = outro.NotasFiscais().Add();
  NotaCompletaNFe(nota.NFe());
  nota.NFe().Ide.nNF = 999;
  nota.GerarXML();
  r = blo.Cancelar(nota.NumID(), "pedido desistido pelo cliente");
  EXPECT_FALSE(r.Concluido);
  EXPECT_EQ(r.Erro, "Arquivo não encontrado.");
  // Covers both attempts so far: neither the bad key nor the missing note may reach the service.
  EXPECT_TRUE(PedidosDe("RecepcaoEvento").empty());

  sim_.Script("RecepcaoEvento", Codigos({218}));
  r = blo.Cancelar(chave, "pedido desistido pelo cliente");
  EXPECT_FALSE(r.Concluido);
  // Finding the prefix at position 0 means the message starts with the code. The prefix is 6
  // characters long, so the size check below demands a description after it.
  EXPECT_EQ(r.Erro.rfind("218 - ", 0), 0u) << r.Erro;
  EXPECT_GT(r.Erro.size(), 6u);
  EXPECT_EQ(Coluna("stMov"), "E");
  EXPECT_TRUE(contas_.empty());
}

TEST_F(EventosNFeBloTest, AKeyOfModel65IsCancelledThroughTheNfceEmitter) {
  const std::string chave = NotaAutorizada(65);
  // In the 44-digit key the model follows the state (2 digits), year and month (4) and CNPJ (14),
  // hence position 20.
  ASSERT_EQ(chave.substr(20, 2), "65");
  // Without this the component could still be set for model 65 from issuing the note, and the test
  // would pass even if Cancelar never switched it.
  Emissor(nfe::toNFe);  // the component now set for NF-e
  nfe::TCancelamentoNFeBlo blo(MovimentoComChave(chave));
  const nfe::TResultadoEventoNFe r = blo.Cancelar(chave, "pedido desistido pelo cliente");
  EXPECT_TRUE(r.Concluido) << r.Erro;
  EXPECT_EQ(Componente().Configuracoes().Geral().ModeloDF(), nfe::moNFCe);
  EXPECT_EQ(Coluna("stMov"), "C");
}

// The number is used up only by an accepted letter. The three sends carry 1, 2 and 2: the refused
// one leaves numCCe at 1 and the old text in place, so the retry takes 2 again.
TEST_F(EventosNFeBloTest, CorrectionLettersAreNumberedPerMovementAndARefusalKeepsTheNumber) {
  const std::string chave = NotaAutorizada();
  nfe::TCartaCorrecaoBlo blo(MovimentoComChave(chave));
  EXPECT_EQ(blo.ProximaSequencia(), 1);
  nfe::TResultadoEventoNFe r = blo.Enviar(chave, "Corrige o endereco do destinatario");
  EXPECT_TRUE(r.Concluido) << r.Erro;
  EXPECT_EQ(Coluna("numCCe"), "1");
  EXPECT_EQ(Coluna("textoCCe"), "Corrige o endereco do destinatario");
  EXPECT_NE(nfe::TEmissorNFe::ArquivoEventoAtual().find(chave + "-eve-cce.xml"), std::string::npos);

  // The scripted refusal serves one request; the retry below gets the simulator's normal answer.
  sim_.Script("RecepcaoEvento", Codigos({594}));
  r = blo.Enviar(chave, "Corrige o numero do endereco");
  EXPECT_FALSE(r.Concluido);
  EXPECT_EQ(r.Erro.rfind("594 - ", 0), 0u) << r.Erro;
  EXPECT_EQ(Coluna("numCCe"), "1");
  EXPECT_EQ(Coluna("textoCCe"), "Corrige o endereco do destinatario");

  r = blo.Enviar(chave, "Corrige o numero do endereco");
  EXPECT_TRUE(r.Concluido) << r.Erro;
  EXPECT_EQ(Coluna("numCCe"), "2");
  const auto pedidos = PedidosDe("RecepcaoEvento");
  ASSERT_EQ(pedidos.size(), 3u);
  EXPECT_NE(pedidos[0].dataMessage.find("<nSeqEvento>1</nSeqEvento>"), std::string::npos);
  EXPECT_NE(pedidos[1].dataMessage.find("<nSeqEvento>2</nSeqEvento>"), std::string::npos);
  EXPECT_NE(pedidos[2].dataMessage.find("<nSeqEvento>2</nSeqEvento>"), std::string::npos);

  std::string invalida = chave;
  invalida.back() = invalida.back() == '0' ? '1' : '0';
  r = blo.Enviar(invalida, "Corrige o numero do endereco");
  EXPECT_FALSE(r.Concluido);
  EXPECT_EQ(r.Erro, "");
  // Still the three requests from above, so the invalid key was stopped before sending.
  EXPECT_EQ(PedidosDe("RecepcaoEvento").size(), 3u);
}

class InutilizacaoNFeBloTest : public EventosNFeBloTest {
 protected:
  // What the blocking check finds, as a fresh read of the program's connection sees it.
  std::string Emitidas(nfe::TInutilizacaoNFeBlo& blo, int64_t inicial, int64_t final_) {
    // Ends the transaction open on the program's connection, so the check starts a new one and can
    // see rows the test has just committed. Otherwise it might answer from an older view of the
    // table.
    dm_->FDConnection.Rollback();
    return blo.ChkNotasEmitidasNoIntervalo(inicial, final_);
  }
};

TEST_F(InutilizacaoNFeBloTest, OnlyOwnNotesOfThisAidfPastAssemblyInsideTheRangeBlockIt) {
  nfe::TInutilizacaoNFeBlo blo(Aidf());
  EXPECT_EQ(blo.ProximoNumero(), 121);
  // State M does not block, although number and AIDF fit. The same row 20 is moved through E, C
  // and D below, so the state alone makes the difference.
  Nota(20, 123, "M");
  EXPECT_EQ(Emitidas(blo, 121, 125), "");
  Nota(21, 124, "E", 4);    // another AIDF
  Nota(22, 122, "E", 3, "N");  // a third party's note
  Nota(23, 126, "E");       // outside the range
  EXPECT_EQ(Emitidas(blo, 121, 125), "");
  for (const char* st : {"E", "C", "D"}) {
    Conn().ExecDirect("UPDATE movimentacao SET stMov = '" + std::string(st) + "' WHERE idMovimentacao = 20");
    Conn().Commit();
    EXPECT_EQ(Emitidas(blo, 121, 125), "123") << st;
  }
  // Inserted after row 20 but with a lower number: the list has to come out by number, not by
  // order of insertion.
  Nota(24, 121, "E");
  EXPECT_EQ(Emitidas(blo, 121, 125), "121, 123");
  EXPECT_EQ(Emitidas(blo, 125, 121), "") << "a reversed range finds nothing";
}

TEST_F(InutilizacaoNFeBloTest, VoidingMovesTheLastNumberOnlyForwardAndARefusalLeavesIt) {
  nfe::TInutilizacaoNFeBlo blo(Aidf());
  const std::string j = "Numeracao pulada por falha do sistema";
  // The range 90 to 95 lies below the last number, 120, so SEFAZ accepts it and the AIDF stays as
  // it was. The next range ends at 130 and moves the number there.
  nfe::TResultadoEventoNFe r = blo.Inutilizar(j, 90, 95);
  EXPECT_TRUE(r.Concluido) << r.Erro;
  EXPECT_EQ(UltimoNumero(), "120");
  r = blo.Inutilizar(j, 121, 130);
  EXPECT_TRUE(r.Concluido) << r.Erro;
  EXPECT_EQ(UltimoNumero(), "130");
  const auto pedidos = PedidosDe("NfeInutilizacao");
  ASSERT_EQ(pedidos.size(), 2u);
  // The second request is the one inspected, since its range is the one that moved the number.
  const std::string& ultimo = pedidos.back().dataMessage;
  for (const std::string& parte : {std::string("<CNPJ>") + kCnpjEmpresa + "</CNPJ>", std::string("<mod>55</mod>"),
                                   std::string("<serie>1</serie>"), std::string("<nNFIni>121</nNFIni>"),
                                   std::string("<nNFFin>130</nNFFin>"), "<xJust>" + j + "</xJust>"})
    EXPECT_NE(ultimo.find(parte), std::string::npos) << parte << "\n" << ultimo;

  r = blo.Inutilizar(j, 121, 130);  // already voided
  EXPECT_FALSE(r.Concluido);
  EXPECT_FALSE(r.Erro.empty());
  EXPECT_EQ(UltimoNumero(), "130");
}

TEST_F(InutilizacaoNFeBloTest, AnNfceSeriesVoidsWithModel65AndAReversedRangeGoesToSefaz) {
  nfe::TInutilizacaoNFeBlo blo(Aidf("nfce"));
  // The reversed range is not refused locally: one request must go out, whatever SEFAZ answers.
  // Both answers are allowed for, and the last number follows the second argument, so it becomes
  // 135 when accepted, being above 120, and stays at 120 otherwise.
  const nfe::TResultadoEventoNFe r = blo.Inutilizar("Numeracao pulada por falha do sistema", 140, 135);
  const auto pedidos = PedidosDe("NfeInutilizacao");
  ASSERT_EQ(pedidos.size(), 1u) << r.Erro;
  EXPECT_NE(pedidos[0].dataMessage.find("<mod>65</mod>"), std::string::npos);
  EXPECT_EQ(Componente().Configuracoes().Geral().ModeloDF(), nfe::moNFCe);
  if (!r.Concluido) {
    EXPECT_FALSE(r.Erro.empty());
  }
  EXPECT_EQ(UltimoNumero(), r.Concluido ? "135" : "120");
}

}  // namespace
