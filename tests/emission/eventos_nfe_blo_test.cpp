// The note's events on the shared movement and AIDF datasets against the loopback SEFAZ simulator: cancelling
// with the accounts, correction letters in sequence, and voiding a range with the AIDF's last number.
#include "emission/eventos_nfe_blo.h"

#include <gtest/gtest.h>

#include "eventos_nfe_fixture.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8_text.h"
#include "support/file_bytes.h"

namespace {

using namespace eventostest;

// Drives the three event classes of a note (cancellation, correction letter, number voiding)
// against the simulator and compares the returned result, the request sent, the note held at SEFAZ
// and the database row. A test first authorises and stores a note, then inserts a movement
// carrying its key, and hands the positioned shared dataset to the event object, which edits that
// row. Columns are read back on the test's own connection after a rollback, so a value shows there
// once the event object has committed it. Faults and scripted answers are queued in the simulator
// just before the call they are meant for. The derived fixtures add lost answers and the search
// for notes already issued inside a voided range.
class EventosNFeBloTest : public eventostest::TEventosTeste {};

// The rows pin three different rules. The reason needs 15 characters after trimming but at most
// 255 as typed; the letter takes 15 to 1000 as typed; the justification needs 15, and 1001 still
// pass. So 14 letters between four blanks fail as a reason and pass as the other two, which count
// 18.
TEST_F(EventosNFeBloTest, TextLimitsOfTheThreeEventsCountCharacters) {
  const struct {
    std::string texto;
    // True when that event's validator accepts the text, that is, returns an empty message.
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
         // Built in a loop because std::string's fill constructor repeats one byte and this letter
         // takes two. A limit measured in bytes would see 510 and refuse the reason.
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
  // The reason has separate messages for too short and too long, while the letter names both
  // limits in a single one.
  EXPECT_EQ(nfe::TCancelamentoNFeBlo::ValidarMotivo("curto"), "O motivo deve ter no mínimo 15 caracteres");
  EXPECT_EQ(nfe::TCancelamentoNFeBlo::ValidarMotivo(std::string(256, 'c')),
            "O motivo deve ter no máximo 255 caracteres");
  EXPECT_EQ(nfe::TCartaCorrecaoBlo::ValidarTexto("curto"),
            "O texto deve conter no mínimo 15 e no máximo 1000 caracteres.");
  EXPECT_EQ(nfe::TInutilizacaoNFeBlo::ValidarJustificativa("curto"),
            "A justificativa deve conter no mínimo 15 caracteres.");
}

// Follows one cancellation to the end: request at SEFAZ, movement marked and committed, accounts
// hook called, event file stored.
TEST_F(EventosNFeBloTest, CancellationMarksTheMovementCommitsAndCancelsItsAccounts) {
  const std::string chave = NotaAutorizada();
  nfe::TCancelamentoNFeBlo blo(MovimentoComChave(chave));
  // The outer blanks separate two rules: the request must contain the trimmed text, while the
  // column must keep the reason exactly as typed.
  const std::string motivo = "  pedido desistido pelo cliente ";
  const nfe::TResultadoEventoNFe r = blo.Cancelar(chave, motivo);
  EXPECT_TRUE(r.Concluido);
  EXPECT_EQ(r.Erro, "");
  // 101 is SEFAZ's status of a cancelled note; an authorised one has 100.
  EXPECT_EQ(sim_.Note(chave).cStat, 101);
  const auto pedidos = PedidosDe("RecepcaoEvento");
  // A fatal check, since the next line indexes the first request.
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_NE(pedidos[0].dataMessage.find(Trim(motivo)), std::string::npos) << pedidos[0].dataMessage;
  EXPECT_EQ(Coluna("stMov"), "C");
  EXPECT_EQ(Coluna("motivoCancelamento"), motivo);
  ASSERT_EQ(contas_.size(), 1u);
  // The hook gets the movement as origin, the flag as true and the movement's id, 7 being the
  // default id of MovimentoComChave.
  EXPECT_EQ(contas_[0], TChamadaContas(toMovimentacao, true, 7));
  EXPECT_TRUE(fs::exists(nfe::TEmissorNFe::ArquivoEventoAtual()));
  EXPECT_NE(nfe::TEmissorNFe::ArquivoEventoAtual().find(chave + "-eve-canc.xml"), std::string::npos);
}

TEST_F(EventosNFeBloTest, ALongReasonCancelsTheNoteAndIsStoredWhole) {
  const std::string chave = NotaAutorizada();
  nfe::TCancelamentoNFeBlo blo(MovimentoComChave(chave));
  // The prefix has 34 characters and each step adds 5, so the loop stops at 204 and the cut below
  // brings it to exactly 200. The accented letters make the byte length larger than that.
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
  // Comparing the whole text catches a column or request path that shortens the reason on its way
  // to the database.
  EXPECT_EQ(Coluna("motivoCancelamento"), motivo);
}

// SEFAZ's cancellation cannot be taken back by a local failure, so the result is concluded and
// carries the accounts' message at the same time. A caller has to look at both fields.
TEST_F(EventosNFeBloTest, AnAccountFailureAfterSefazCancelledLeavesTheMovementCancelledAndCommitted) {
  const std::string chave = NotaAutorizada();
  nfe::TCancelamentoNFeBlo blo(MovimentoComChave(chave));
  // A non-empty text makes the fixture's hook record the call and then throw with this message.
  falhaContas_ = "Erro ao Cancelar Conta\rconta travada";
  const nfe::TResultadoEventoNFe r = blo.Cancelar(chave, "pedido desistido pelo cliente");
  EXPECT_TRUE(r.Concluido);
  EXPECT_EQ(r.Erro, falhaContas_);
  EXPECT_EQ(Coluna("stMov"), "C");
  EXPECT_EQ(Coluna("motivoCancelamento"), "pedido desistido pelo cliente");
}

// Three refusals run in turn on the same movement, from the earliest check to the latest: the key
// itself, the stored file, SEFAZ's answer. The row must still be untouched after the last.
TEST_F(EventosNFeBloTest, CancellationStopsOnABadKeyAMissingNoteOrARefusalAndChangesNothing) {
  const std::string chave = NotaAutorizada();
  db::TQueryDataSet& mov = MovimentoComChave(chave);
  nfe::TCancelamentoNFeBlo blo(mov);

  std::string invalida = chave;
  // The last digit of an access key is its check digit, so changing it alone makes the key
  // invalid: a final 7 becomes 0, and a final 0 becomes 1.
  invalida.back() = invalida.back() == '0' ? '1' : '0';
  nfe::TResultadoEventoNFe r = blo.Cancelar(invalida, "pedido desistido pelo cliente");
  EXPECT_FALSE(r.Concluido);
  EXPECT_EQ(r.Erro, "") << "an invalid key stops silently";

  // A note that was never stored: the loader's message, nothing sent.
  nfe::TDAZoNFe outro;
  nfe::NotaFiscal& nota = outro.NotasFiscais().Add();
  NotaCompletaNFe(nota.NFe());
  nota.NFe().Ide.nNF = 999;
  // Generating the XML gives the note a well-formed key, so the call gets past the key check and
  // stops at the file that was not saved.
  nota.GerarXML();
  r = blo.Cancelar(nota.NumID(), "pedido desistido pelo cliente");
  EXPECT_FALSE(r.Concluido);
  EXPECT_EQ(r.Erro, "Arquivo não encontrado.");
  // Checked before the refusal is scripted, which shows that neither of the first two calls
  // reached SEFAZ.
  EXPECT_TRUE(PedidosDe("RecepcaoEvento").empty());

  sim_.Script("RecepcaoEvento", Codigos({218}));
  r = blo.Cancelar(chave, "pedido desistido pelo cliente");
  EXPECT_FALSE(r.Concluido);
  // Searching backwards from position 0 tests a prefix. The prefix is 6 bytes long, so the size
  // check below proves that SEFAZ's text follows the code.
  EXPECT_EQ(r.Erro.rfind("218 - ", 0), 0u) << r.Erro;
  EXPECT_GT(r.Erro.size(), 6u);
  // E is the state MovimentoComChave inserted.
  EXPECT_EQ(Coluna("stMov"), "E");
  EXPECT_TRUE(contas_.empty());
}

TEST_F(EventosNFeBloTest, AKeyOfModel65IsCancelledThroughTheNfceEmitter) {
  const std::string chave = NotaAutorizada(65);
  // In an access key the state (2 digits), year and month (4) and CNPJ (14) come first, so the
  // model sits at position 20.
  ASSERT_EQ(chave.substr(20, 2), "65");
  // Authorising the model 65 note left the emitter on that model. Setting it back forces the
  // cancellation to choose the emitter from the key.
  Emissor(nfe::toNFe);  // the component now set for NF-e
  nfe::TCancelamentoNFeBlo blo(MovimentoComChave(chave));
  const nfe::TResultadoEventoNFe r = blo.Cancelar(chave, "pedido desistido pelo cliente");
  EXPECT_TRUE(r.Concluido) << r.Erro;
  EXPECT_EQ(Componente().Configuracoes().Geral().ModeloDF(), nfe::moNFCe);
  EXPECT_EQ(Coluna("stMov"), "C");
}

// The next number comes from what the movement has recorded: it moves on when a letter is accepted
// and stays when one is refused. The requests therefore carry 1, 2 and 2.
TEST_F(EventosNFeBloTest, CorrectionLettersAreNumberedPerMovementAndARefusalKeepsTheNumber) {
  const std::string chave = NotaAutorizada();
  nfe::TCartaCorrecaoBlo blo(MovimentoComChave(chave));
  EXPECT_EQ(blo.ProximaSequencia(), 1);
  nfe::TResultadoEventoNFe r = blo.Enviar(chave, "Corrige o endereco do destinatario");
  EXPECT_TRUE(r.Concluido) << r.Erro;
  EXPECT_EQ(Coluna("numCCe"), "1");
  EXPECT_EQ(Coluna("textoCCe"), "Corrige o endereco do destinatario");
  EXPECT_NE(nfe::TEmissorNFe::ArquivoEventoAtual().find(chave + "-eve-cce.xml"), std::string::npos);

  // The scripted refusal serves one request, so the same text sent again further down gets the
  // simulator's normal answer.
  sim_.Script("RecepcaoEvento", Codigos({594}));
  r = blo.Enviar(chave, "Corrige o numero do endereco");
  EXPECT_FALSE(r.Concluido);
  EXPECT_EQ(r.Erro.rfind("594 - ", 0), 0u) << r.Erro;
  // Both columns still describe the accepted first letter, which is what makes the retry ask for
  // number 2 again.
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
  // Still three requests: the invalid key stopped the letter before anything was sent.
  EXPECT_EQ(PedidosDe("RecepcaoEvento").size(), 3u);
}

// SEFAZ registers the event and its answer is lost on the way back.
class EventoRespostaPerdida : public EventosNFeBloTest {
 protected:
  void SetUp() override {
    EventosNFeBloTest::SetUp();
    // A held answer is given up soon.
    Set("NFe", "TimeOut", "1500");
  }
  // How many events of that type SEFAZ holds for the key.
  size_t EventosNaSefaz(const std::string& chave, const std::string& tipo) {
    size_t n = 0;
    // Adds 1 for each stored event whose XML has the type's tag. The tests ask for 110111, the
    // cancellation, and 110110, the correction letter.
    for (const std::string& e : sim_.Note(chave).events) n += e.find("<tpEvento>" + tipo + "</tpEvento>") != std::string::npos;
    return n;
  }
  // Ways to spoil the answer, not the registration: the tests looping over them still find the
  // event stored at the simulator.
  static constexpr fakes::TSefazFault kFalhas[] = {fakes::TSefazFault::SoapFault500, fakes::TSefazFault::EmptyBody,
                                                   fakes::TSefazFault::MalformedXml, fakes::TSefazFault::Hold,
                                                   fakes::TSefazFault::Cut,          fakes::TSefazFault::Redirect};
};

// After a lost answer the cancellation consults the note and, finding the event registered,
// finishes as if the answer had arrived, without sending the event again.
TEST_F(EventoRespostaPerdida, ALostCancellationAnswerIsSettledByTheConsultationAndTheMovementFollows) {
  // Raised before use, so the six faults work on movements and note numbers 31 to 36. A fresh note
  // for each fault is needed because a cancelled one cannot be cancelled again.
  int64_t id = 30;
  for (const fakes::TSefazFault falha : kFalhas) {
    SCOPED_TRACE(static_cast<int>(falha));
    ++id;
    const std::string chave = NotaAutorizada(55, static_cast<int>(id));
    nfe::TCancelamentoNFeBlo blo(MovimentoComChave(chave, id));
    // Emptied each round so that the size check below counts this round's call alone.
    contas_.clear();
    // The fault hits the next request, which is the event itself; the consultation after it is
    // answered normally.
    sim_.Fault(falha);
    const nfe::TResultadoEventoNFe r = blo.Cancelar(chave, "pedido desistido pelo cliente");
    EXPECT_TRUE(r.Concluido) << r.Erro;
    EXPECT_EQ(r.Erro, "");
    EXPECT_EQ(sim_.Note(chave).cStat, 101);
    EXPECT_EQ(EventosNaSefaz(chave, "110111"), 1u) << "cancelled once";
    const std::string where = "idMovimentacao = " + std::to_string(id);
    EXPECT_EQ(Coluna("stMov", "movimentacao", where), "C");
    ASSERT_EQ(contas_.size(), 1u);
    EXPECT_EQ(contas_[0], TChamadaContas(toMovimentacao, true, id));
    // The stored event is SEFAZ's own, taken from the consultation.
    const std::string evento = ReadFileBytes(nfe::TEmissorNFe::ArquivoEventoAtual());
    EXPECT_NE(nfe::TEmissorNFe::ArquivoEventoAtual().find(chave + "-eve-canc.xml"), std::string::npos);
    EXPECT_NE(evento.find("<procEventoNFe"), std::string::npos) << evento;
    EXPECT_NE(evento.find("<nProt>"), std::string::npos) << evento;
  }
}

// With no answer to either question the movement must stay as it was, because neither outcome is
// known. Sending again is what settles it.
TEST_F(EventoRespostaPerdida, WithTheConsultationLostTooNothingIsDecidedAndTheRetrysDuplicateCancels) {
  const std::string chave = NotaAutorizada();
  nfe::TCancelamentoNFeBlo blo(MovimentoComChave(chave));
  // Faults are used up in order: the first spoils the event's answer, the second the
  // consultation's.
  sim_.Fault(fakes::TSefazFault::Cut);
  sim_.Fault(fakes::TSefazFault::EmptyBody);
  nfe::TResultadoEventoNFe r = blo.Cancelar(chave, "pedido desistido pelo cliente");
  EXPECT_FALSE(r.Concluido);
  EXPECT_NE(r.Erro.find("não se sabe"), std::string::npos) << r.Erro;
  // The message must not show -1 as if it were a status given by SEFAZ.
  EXPECT_EQ(r.Erro.find("-1"), std::string::npos) << r.Erro;
  EXPECT_EQ(sim_.Note(chave).cStat, 101) << "SEFAZ holds it cancelled";
  EXPECT_EQ(Coluna("stMov"), "E");
  EXPECT_TRUE(contas_.empty());

  // The retry is refused as a duplicate (573): the consultation that follows finds the cancellation.
  r = blo.Cancelar(chave, "pedido desistido pelo cliente");
  EXPECT_TRUE(r.Concluido) << r.Erro;
  EXPECT_EQ(Coluna("stMov"), "C");
  EXPECT_EQ(contas_.size(), 1u);
  EXPECT_EQ(EventosNaSefaz(chave, "110111"), 1u);
  // Two requests but one registered event: the retry was really sent, and SEFAZ did not register
  // it twice.
  EXPECT_EQ(PedidosDe("RecepcaoEvento").size(), 2u);
  EXPECT_NE(ReadFileBytes(nfe::TEmissorNFe::ArquivoEventoAtual()).find("<procEventoNFe"), std::string::npos);
}

// A refusal that arrives intact is a definite answer, so no consultation follows, unlike with a
// lost one.
TEST_F(EventoRespostaPerdida, ABatchRefusedWholeIsShownWithItsStatusWithoutAConsultation) {
  const std::string chave = NotaAutorizada();
  nfe::TCancelamentoNFeBlo blo(MovimentoComChave(chave));
  sim_.Script("RecepcaoEvento", Resposta(999, "Rejeição: Erro não catalogado"));
  // Taken before the call, so consultations made while preparing the note do not disturb the
  // comparison.
  const size_t consultas = PedidosDe("NfeConsultaProtocolo").size();
  const nfe::TResultadoEventoNFe r = blo.Cancelar(chave, "pedido desistido pelo cliente");
  EXPECT_FALSE(r.Concluido);
  EXPECT_EQ(r.Erro, "999 - Rejeição: Erro não catalogado");
  EXPECT_EQ(PedidosDe("NfeConsultaProtocolo").size(), consultas);
  EXPECT_EQ(sim_.Note(chave).cStat, 100);
  EXPECT_EQ(Coluna("stMov"), "E");
}

TEST_F(EventoRespostaPerdida, ALostCorrectionLetterAnswerIsRecordedOnceAndTheNextTakesTheNextNumber) {
  const std::string chave = NotaAutorizada();
  nfe::TCartaCorrecaoBlo blo(MovimentoComChave(chave));
  for (const fakes::TSefazFault falha : kFalhas) {
    SCOPED_TRACE(static_cast<int>(falha));
    // Runs from 1 to 6 over the faults, since each recovered letter is recorded before the next is
    // numbered. The number inside the text keeps the letters distinct.
    const int seq = blo.ProximaSequencia();
    sim_.Fault(falha);
    const nfe::TResultadoEventoNFe r = blo.Enviar(chave, "Corrige o endereco numero " + std::to_string(seq));
    EXPECT_TRUE(r.Concluido) << r.Erro;
    EXPECT_EQ(Coluna("numCCe"), std::to_string(seq));
    EXPECT_EQ(EventosNaSefaz(chave, "110110"), static_cast<size_t>(seq));
    EXPECT_NE(ReadFileBytes(nfe::TEmissorNFe::ArquivoEventoAtual()).find("<nSeqEvento>" + std::to_string(seq)),
              std::string::npos);
  }
  // Both answers lost: the letter stays unrecorded; the retry's 573 is followed by the consultation.
  const int seq = blo.ProximaSequencia();
  // One cut for the event and one for the consultation. The unrecorded letter is number 7, so the
  // column still says 6 until the retry.
  sim_.Fault(fakes::TSefazFault::Cut);
  sim_.Fault(fakes::TSefazFault::Cut);
  nfe::TResultadoEventoNFe r = blo.Enviar(chave, "Corrige o bairro do destinatario");
  EXPECT_FALSE(r.Concluido);
  EXPECT_NE(r.Erro.find("não se sabe"), std::string::npos) << r.Erro;
  EXPECT_EQ(Coluna("numCCe"), std::to_string(seq - 1));
  r = blo.Enviar(chave, "Corrige o bairro do destinatario");
  EXPECT_TRUE(r.Concluido) << r.Erro;
  EXPECT_EQ(Coluna("numCCe"), std::to_string(seq));
  EXPECT_EQ(Coluna("textoCCe"), "Corrige o bairro do destinatario");
  EXPECT_EQ(EventosNaSefaz(chave, "110110"), static_cast<size_t>(seq));
}

// A voiding SEFAZ registers whose answer is lost on the way back, × each transport fault: the range stays
// unknown (and is the only one that may be sent) until the retry's 563 says it is voided, after the program
// forgot everything but the database; the series then goes on past it.
TEST_F(EventoRespostaPerdida, ALostVoidingAnswerIsSettledByTheRetrysDuplicateAfterARestart) {
  const std::string j = "Numeracao pulada por falha do sistema";
  Aidf();
  // The first number after the 120 that Aidf() leaves as the last one used.
  int64_t inicial = 121;
  // Every call below gets a new event object on a reopened dataset, so whatever it knows of the
  // pending range was read from the database.
  auto reaberto = [&]() -> db::TQueryDataSet& {
    // The program started again: only the database is left.
    dm_->zqAIDFs.Close();
    dm_->zqAIDFs.Open();
    EXPECT_TRUE(dm_->zqAIDFs.Locate("idAidf", {Variant(int64_t{3})}));
    return dm_->zqAIDFs;
  };
  // The shared list of faults without Redirect.
  const fakes::TSefazFault falhas[] = {fakes::TSefazFault::SoapFault500, fakes::TSefazFault::EmptyBody,
                                       fakes::TSefazFault::MalformedXml, fakes::TSefazFault::Hold,
                                       fakes::TSefazFault::Cut};
  for (const fakes::TSefazFault falha : falhas) {
    // Each fault runs twice, once with the retry's answer lost as well. That makes ten rounds of
    // ten numbers, from 121-130 up to 211-220.
    for (const bool retryPerdido : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(falha)) + (retryPerdido ? ", retry lost too" : ""));
      const int64_t final_ = inicial + 9;
      const std::string antes = UltimoNumero();
      const size_t pedidos = PedidosDe("NfeInutilizacao").size();
      sim_.Fault(falha);
      nfe::TResultadoEventoNFe r = nfe::TInutilizacaoNFeBlo(reaberto()).Inutilizar(j, inicial, final_);
      EXPECT_FALSE(r.Concluido);
      EXPECT_NE(r.Erro.find("não se sabe"), std::string::npos) << r.Erro;
      EXPECT_EQ(UltimoNumero(), antes) << "unknown moves nothing";

      // Another range waits for this one.
      r = nfe::TInutilizacaoNFeBlo(reaberto()).Inutilizar(j, final_ + 1, final_ + 5);
      EXPECT_FALSE(r.Concluido);
      EXPECT_NE(r.Erro.find(std::to_string(inicial) + " a " + std::to_string(final_)), std::string::npos) << r.Erro;
      EXPECT_EQ(PedidosDe("NfeInutilizacao").size(), pedidos + 1) << "nothing sent for it";

      if (retryPerdido) {
        sim_.Fault(fakes::TSefazFault::Cut);
        r = nfe::TInutilizacaoNFeBlo(reaberto()).Inutilizar(j, inicial, final_);
        EXPECT_FALSE(r.Concluido);
        EXPECT_NE(r.Erro.find("não se sabe"), std::string::npos) << r.Erro;
        EXPECT_EQ(UltimoNumero(), antes);
      }
      // The same range must be sent again: SEFAZ's duplicate reply is what turns the unknown
      // result into a concluded one, with a notice in place of an error.
      r = nfe::TInutilizacaoNFeBlo(reaberto()).Inutilizar(j, inicial, final_);
      EXPECT_TRUE(r.Concluido) << r.Erro;
      EXPECT_EQ(r.Erro, "");
      EXPECT_NE(r.Aviso.find("já havia inutilizado os números " + std::to_string(inicial) + " a " +
                             std::to_string(final_) + " da série 1"),
                std::string::npos)
          << r.Aviso;
      EXPECT_NE(r.Aviso.find("a partir do " + std::to_string(final_ + 1)), std::string::npos) << r.Aviso;
      EXPECT_EQ(UltimoNumero(), std::to_string(final_));
      EXPECT_EQ(nfe::TInutilizacaoNFeBlo(reaberto()).ProximoNumero(), final_ + 1) << "the next note goes past it";
      // Null and 0 both count as no pending range, hence the COALESCE.
      EXPECT_EQ(Coluna("COALESCE(inutInicialPendente, 0)", "aidfs", "idAidf = 3"), "0");
      inicial = final_ + 1;
    }
  }
  // Settled, a duplicate is SEFAZ's refusal again, as without a lost answer.
  const nfe::TResultadoEventoNFe r = nfe::TInutilizacaoNFeBlo(reaberto()).Inutilizar(j, 121, 130);
  EXPECT_FALSE(r.Concluido);
  EXPECT_NE(r.Erro.find("Já existe pedido de Inutilização"), std::string::npos) << r.Erro;
}

// Works on AIDF 3, series 1, and its last number, and adds the query for notes that stand in the
// way of voiding.
class InutilizacaoNFeBloTest : public EventosNFeBloTest {
 protected:
  // What the blocking check finds, as a fresh read of the program's connection sees it.
  std::string Emitidas(nfe::TInutilizacaoNFeBlo& blo, int64_t inicial, int64_t final_) {
    // Ends the program connection's open transaction, so the next read sees the notes the test has
    // just committed on its own connection.
    dm_->FDConnection.Rollback();
    return blo.ChkNotasEmitidasNoIntervalo(inicial, final_);
  }
};

TEST_F(InutilizacaoNFeBloTest, OnlyOwnNotesOfThisAidfPastAssemblyInsideTheRangeBlockIt) {
  nfe::TInutilizacaoNFeBlo blo(Aidf());
  EXPECT_EQ(blo.ProximoNumero(), 121);
  // M is a note still being assembled. It has a number but does not block the range until its
  // state changes below.
  Nota(20, 123, "M");
  EXPECT_EQ(Emitidas(blo, 121, 125), "");
  Nota(21, 124, "E", 4);    // another AIDF
  Nota(22, 122, "E", 3, "N");  // a third party's note
  Nota(23, 126, "E");       // outside the range
  EXPECT_EQ(Emitidas(blo, 121, 125), "");
  // Issued, cancelled and D notes have each used up their number, so the same movement blocks the
  // range in all three states.
  for (const char* st : {"E", "C", "D"}) {
    Conn().ExecDirect("UPDATE movimentacao SET stMov = '" + std::string(st) + "' WHERE idMovimentacao = 20");
    Conn().Commit();
    EXPECT_EQ(Emitidas(blo, 121, 125), "123") << st;
  }
  Nota(24, 121, "E");
  // Note 121 was inserted last yet is listed first: the numbers come in ascending order.
  EXPECT_EQ(Emitidas(blo, 121, 125), "121, 123");
  EXPECT_EQ(Emitidas(blo, 125, 121), "") << "a reversed range finds nothing";
}

TEST_F(InutilizacaoNFeBloTest, VoidingMovesTheLastNumberOnlyForwardAndARefusalLeavesIt) {
  nfe::TInutilizacaoNFeBlo blo(Aidf());
  const std::string j = "Numeracao pulada por falha do sistema";
  // The range lies below the last number, 120. SEFAZ voids it, but taking 95 as the last number
  // would hand out used numbers again.
  nfe::TResultadoEventoNFe r = blo.Inutilizar(j, 90, 95);
  EXPECT_TRUE(r.Concluido) << r.Erro;
  EXPECT_EQ(UltimoNumero(), "120");
  r = blo.Inutilizar(j, 121, 130);
  EXPECT_TRUE(r.Concluido) << r.Erro;
  EXPECT_EQ(UltimoNumero(), "130");
  const auto pedidos = PedidosDe("NfeInutilizacao");
  ASSERT_EQ(pedidos.size(), 2u);
  const std::string& ultimo = pedidos.back().dataMessage;
  for (const std::string& parte : {std::string("<CNPJ>") + kCnpjEmpresa + "</CNPJ>", std::string("<mod>55</mod>"),
                                   std::string("<serie>1</serie>"), std::string("<nNFIni>121</nNFIni>"),
                                   std::string("<nNFFin>130</nNFFin>"), "<xJust>" + j + "</xJust>"})
    EXPECT_NE(ultimo.find(parte), std::string::npos) << parte << "\n" << ultimo;

  // Nothing is pending here, so the repeated range is a plain refusal and the last number stays at
  // 130.
  r = blo.Inutilizar(j, 121, 130);  // already voided
  EXPECT_FALSE(r.Concluido);
  EXPECT_FALSE(r.Erro.empty());
  EXPECT_EQ(UltimoNumero(), "130");
}

TEST_F(InutilizacaoNFeBloTest, AnNfceSeriesVoidsWithModel65AndAReversedRangeGoesToSefaz) {
  nfe::TInutilizacaoNFeBlo blo(Aidf("nfce"));
  // The first number is greater than the last. The object sends it as it is and leaves the
  // judgement to SEFAZ.
  const nfe::TResultadoEventoNFe r = blo.Inutilizar("Numeracao pulada por falha do sistema", 140, 135);
  const auto pedidos = PedidosDe("NfeInutilizacao");
  ASSERT_EQ(pedidos.size(), 1u) << r.Erro;
  EXPECT_NE(pedidos[0].dataMessage.find("<mod>65</mod>"), std::string::npos);
  EXPECT_EQ(Componente().Configuracoes().Geral().ModeloDF(), nfe::moNFCe);
  // Either verdict is accepted as long as the outcome is consistent: a refusal brings a message
  // and leaves 120, an acceptance moves the last number to 135.
  if (!r.Concluido) {
    EXPECT_FALSE(r.Erro.empty());
  }
  EXPECT_EQ(UltimoNumero(), r.Concluido ? "135" : "120");
}

}  // namespace
