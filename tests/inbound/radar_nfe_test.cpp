// The radar of the notes issued to the company: its store on the real server, the fetch from the SEFAZ
// simulator's distribution service, the daily acknowledgement and the recipient's events.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/text_routines.h"
#include "platform/rtl/calendar_month.h"
#include "emission/emissor_fixture.h"
#include "inbound/importacao_xml.h"
#include "inbound/nfe_radar_blo.h"
#include "inbound/radar_nfe.h"
#include "nfe/model/fsc_conversao_nfe.h"
#include "notas_recebidas.h"
#include "platform/rtl/text.h"
#include "support/schema_validation.h"

namespace {

using namespace emissortest;

const std::string kXmlns = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";

// A valid key of a supplier's note with that number.
std::string Chave(int numero) {
  // The nine digits are padded with zeros because the key has fixed positions.
  char nNF[16];
  std::snprintf(nNF, sizeof nNF, "%09d", numero);
  // "550010" already ends with the first digit of the nine-digit number, so nNF + 1 skips it: 5
  // gives "000000005" and adds "00000005". The body is then 6 + 14 + 6 + 8 + 9 = 43 digits and the
  // check digit makes 44. This holds for numbers of up to eight digits. Keys differ only in the
  // number and the check digit, so sorting by key sorts by number.
  const std::string corpo = std::string("352612") + "11444777000161" + "550010" + (nNF + 1) + "112345678";
  return corpo + Modulo11(corpo, 9, "0");
}

// Dates count back from today so that the rows stay inside the radar's three-month window whenever
// the tests run.
std::string Dia(int diasAtras) { return DateToISO(Date() - diasAtras); }

// cSit is also the last digit of nProt, so it must be a single digit to keep the protocol at 15.
// The summary's situation is not the number stored: the fetch test sends 1 and finds 0, and sends
// 3 and finds 2.
std::string Resumo(const std::string& chave, const std::string& vNF = "150.00", int cSit = 1) {
  return "<resNFe " + kXmlns + " versao=\"1.01\"><chNFe>" + chave +
         "</chNFe><CNPJ>11444777000161</CNPJ><xNome>FORNECEDOR LTDA</xNome><IE>123456789110</IE><dhEmi>" + Dia(5) +
         "T10:00:00-03:00</dhEmi><tpNF>1</tpNF><vNF>" + vNF +
         "</vNF><digVal>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</digVal><dhRecbto>" + Dia(5) +
         "T10:00:05-03:00</dhRecbto><nProt>13526000000000" + std::to_string(cSit) + "</nProt><cSitNFe>" +
         std::to_string(cSit) + "</cSitNFe></resNFe>";
}

// Rows are written through Conn() and left uncommitted, while Texto and Nsu read through a
// connection of their own. A check therefore sees only what was committed, which is why the tests
// commit after preparing rows and why a missing commit in the radar would show up.
class Radar : public TEmissorTeste {
 protected:
  void SetUp() override {
    TEmissorTeste::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this test the
    // setup would go on with a half-built fixture.
    if (HasFatalFailure()) return;
    nfe::RegistrarStrParaTpEventoNFe();
    emissor_ = Emissor(nfe::toNFe, nfe::toDownload);
    ASSERT_NE(emissor_, nullptr);
    Conn().Commit();
  }
  // Columns are joined by "|" and rows by ";", so a whole result compares with one literal.
  // Queries of several rows need an ORDER BY for that.
  std::string Texto(const std::string& sql) {
    auto outra = Connect();
    db::TQuery q(*outra, sql);
    q.Open();
    std::string r;
    for (; !q.Eof(); q.Next()) {
      if (!r.empty()) r += ";";
      for (int i = 0; i < q.FieldCount(); ++i) r += Concat(i ? "|" : "", q.Field(i).AsString());
    }
    return r;
  }
  // Inserts a radar row directly, without the fetch, so a test can choose its date and status; the
  // caller commits.
  void Linha(const std::string& chave, const std::string& dhEmi, const std::string& situacao = "P", int cSit = 0) {
    db::TQuery q(Conn(), "INSERT INTO nfe_radar (idNFeRadar, chDFe, xNome, dhEmi, cSitDFe, situacao) VALUES "
                         "(getId('nfe_radar'), :chave, 'FORNECEDOR', :dhEmi, :cSit, :situacao)");
    q.ParamByName("chave") = Variant(chave);
    // An empty text becomes NULL, a row without an issue date.
    q.ParamByName("dhEmi") = dhEmi.empty() ? Variant() : Variant(dhEmi);
    q.ParamByName("cSit") = Variant(cSit);
    q.ParamByName("situacao") = Variant(situacao);
    q.ExecSQL();
  }
  // Enters a stock movement with that key, which is what makes a note count as already entered.
  // docProprio "S" marks the company's own document; the caller commits.
  void Movimento(const std::string& chave, const std::string& docProprio = "N") {
    db::TQuery q(Conn(), "INSERT INTO movimentacao (idMovimentacao, stMov, modoMov, tpNota, dtMovimentacao, "
                         "dtEmissao, docProprio, chaveNFe) VALUES (getId('movimentacao'), 'M', 'E', 'NFe', CURDATE(), "
                         "CURDATE(), :proprio, :chave)");
    q.ParamByName("proprio") = Variant(docProprio);
    q.ParamByName("chave") = Variant(chave);
    q.ExecSQL();
  }
  // Gives 0 when no NSU is stored, so 0 alone does not tell an absent setting from a stored zero.
  int64_t Nsu() { return GetConfig("NFE", "ULTNSU", 0, *Connect()).AsInt64(); }

  // Stays null if the base setup fails; the fixture does not delete it.
  nfe::TEmissorNFe* emissor_ = nullptr;
};

// Sorted so that the comparison does not depend on the order in which the store lists the rows.
std::vector<std::string> Chaves(TObjLstDto<TNFeRadarDto>& lista) {
  std::vector<std::string> r;
  for (int i = 0; i < lista.Count(); ++i) r.push_back(lista.Items(i)->ChDFe->Value());
  std::sort(r.begin(), r.end());
  return r;
}

TEST_F(Radar, TheStoreListsThreeMonthsMarksOnlyPendingRowsAndFindsAKeyWrittenWithSeparators) {
  // The limit is a whole day: rows 1 and 2 are its first and last second and both are inside,
  // while row 3 is one second before row 1 and is outside.
  const std::string limite = DateToISO(IncMonth(Date(), -3));
  Linha(Chave(1), limite + " 00:00:00");
  Linha(Chave(2), limite + " 23:59:59", "A");
  Linha(Chave(3), DateToISO(IncMonth(Date(), -3) - 1) + " 23:59:59");
  // Without an issue date the row is in neither list.
  Linha(Chave(4), "");
  Linha(Chave(5), Dia(1) + " 08:00:00");
  TNFeRadarBlo radar(Conn());
  struct Caso {
    bool pendente;
    std::vector<std::string> chaves;
  };
  // Row 2 has status "A", so it appears in the full list and drops out of the pending one.
  for (const Caso& c : {Caso{false, {Chave(1), Chave(2), Chave(5)}}, Caso{true, {Chave(1), Chave(5)}}}) {
    SCOPED_TRACE(c.pendente);
    TReturnObjLstDto<TNFeRadarDto> r = radar.SelectPrazo(c.pendente);
    auto lista = r.Take();
    ASSERT_FALSE(r.HasError) << r.Mensage;
    EXPECT_EQ(Chaves(*lista), c.chaves);
  }
  TReturnObjLstDto<TNFeRadarDto> todas = radar.SelectPrazo(false);
  auto lista = todas.Take();
  // An empty list is a success with nothing to update, not an error.
  TObjLstDto<TNFeRadarDto> vazia;
  EXPECT_TRUE(radar.UpdateStatus(vazia, "A").Value);
  const TReturnBoolean marcadas = radar.UpdateStatus(*lista, "A");
  EXPECT_FALSE(marcadas.HasError) << marcadas.Mensage;
  Conn().Commit();  // the caller commits
  // In key order: rows 1, 2 and 5 were in the list and are marked; rows 3 and 4 were not and stay
  // pending.
  EXPECT_EQ(Texto("SELECT situacao FROM nfe_radar ORDER BY chDFe"), "A;A;P;P;A");

  // Any kind of movement counts; the key's separators do not.
  std::string separada;
  // Eleven groups of four digits, with ". " after each but the last, which starts at position 40.
  for (size_t i = 0; i < 44; i += 4) separada += Chave(5).substr(i, 4) + (i < 40 ? ". " : "");
  EXPECT_FALSE(radar.VerificarNota(separada).Value);
  Movimento(Chave(5), "S");
  const TReturnBoolean achada = radar.VerificarNota(separada);
  EXPECT_FALSE(achada.HasError);
  EXPECT_TRUE(achada.Value);
  // A failed query is an error, not "not entered".
  auto outra = Connect();
  TNFeRadarBlo quebrado(*outra);
  // Closing the connection under the object makes its next query fail.
  outra->Close();
  const TReturnBoolean falha = quebrado.VerificarNota(Chave(1));
  EXPECT_TRUE(falha.HasError);
  EXPECT_FALSE(falha.Mensage.empty());
}

// Three summaries are waiting and the second note already has a movement, so two rows are expected
// although the NSU passes all three.
TEST_F(Radar, TheFetchRecordsNewNotesOnceSkipsEnteredOnesAndKeepsTheNsuReached) {
  sim_.Distribute("resNFe_v1.01.xsd", Resumo(Chave(1), "100.00"));
  sim_.Distribute("resNFe_v1.01.xsd", Resumo(Chave(2)));
  sim_.Distribute("resNFe_v1.01.xsd", Resumo(Chave(3)));
  Movimento(Chave(2));
  Conn().Commit();
  inbound::TRadarNFe radar(Conn(), emissor_);
  EXPECT_TRUE(radar.ConsultarDistribuicao(false));
  EXPECT_TRUE(Mensagens().empty()) << Mensagens().front();
  // Walked from the list's end: the oldest note first.
  EXPECT_EQ(Texto("SELECT chDFe, CNPJCPF, xNome, IE, DATE(dhEmi), tpNF, vNF, nProt, cSitDFe, situacao FROM nfe_radar "
                  "ORDER BY idNFeRadar"),
            Chave(1) + "|11444777000161|FORNECEDOR LTDA|123456789110|" + Dia(5) + "|1|100|135260000000001|0|P;" +
                Chave(3) + "|11444777000161|FORNECEDOR LTDA|123456789110|" + Dia(5) + "|1|150|135260000000001|0|P");
  // The skipped note advances the NSU too; otherwise the next fetch would ask for it again.
  EXPECT_EQ(Nsu(), 3);
  // Without a stored NSU the fetch starts at 0.
  EXPECT_NE(PedidosDe("NFeDistribuicaoDFe").front().dataMessage.find("<ultNSU>000000000000000</ultNSU>"),
            std::string::npos);

  // The same key again, now cancelled: one row, its summary refreshed, its status kept.
  Conn().ExecDirect("UPDATE nfe_radar SET situacao = 'A' WHERE chDFe = '" + Chave(1) + "'");
  Conn().Commit();
  // The simulator's fourth document: a new value and situation 3, stored as 2.
  sim_.Distribute("resNFe_v1.01.xsd", Resumo(Chave(1), "120.00", 3));
  EXPECT_TRUE(radar.ConsultarDistribuicao(false));
  EXPECT_EQ(Texto("SELECT COUNT(*), vNF, cSitDFe, situacao FROM nfe_radar WHERE chDFe = '" + Chave(1) + "'"),
            "1|120|2|A");
  EXPECT_EQ(Nsu(), 4);
}

// Each failure must leave the table empty and the NSU where it was, so that a later fetch can
// still get the waiting note.
TEST_F(Radar, FetchFailuresAreShownAndStoreNothing) {
  struct Caso {
    const char* nome;
    std::function<void()> preparar;
    bool interativo;
    std::string texto;
  };
  const Caso casos[] = {
      {"status refused", [this] { sim_.Script("NfeStatusServico", Resposta(108)); }, true,
       "Erro ao verificar comunicação com o servidor da Sefaz.\r"},
      {"distribution refused", [this] { sim_.Script("NFeDistribuicaoDFe", Resposta(656)); }, true,
       "Erro ao comunicar com o servidor da Sefaz.\rRejeição: Consumo Indevido"},
  };
  // Stored explicitly, and a note is left waiting, so a fetch that went on after the failure would
  // change both the NSU and the row count.
  Set("NFE", "ULTNSU", "0");
  sim_.Distribute("resNFe_v1.01.xsd", Resumo(Chave(7)));
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    dialogos_.Clear();
    c.preparar();
    inbound::TRadarNFe radar(Conn(), emissor_);
    EXPECT_FALSE(radar.ConsultarDistribuicao(c.interativo));
    ASSERT_EQ(Mensagens().size(), 1u);
    // Only the start is compared, since more text may follow it. The second case passes false and
    // still gets its box.
    EXPECT_EQ(Mensagens()[0].rfind(c.texto, 0), 0u) << Mensagens()[0];
    EXPECT_EQ(dialogos_.CallsOf(TDialogCallKind::Mensagem).back().Titulo, "Radar XML");
    EXPECT_EQ(dialogos_.CallsOf(TDialogCallKind::Mensagem).back().Flags, 16);
    EXPECT_EQ(Texto("SELECT COUNT(*) FROM nfe_radar"), "0");
    EXPECT_EQ(Nsu(), 0);
  }
  // Without an emitter the fetch fails with its own text.
  dialogos_.Clear();
  inbound::TRadarNFe semEmissor(Conn(), nullptr);
  EXPECT_FALSE(semEmissor.ConsultarDistribuicao(false));
  ASSERT_EQ(Mensagens().size(), 1u);
  EXPECT_EQ(Mensagens()[0].rfind("Erro ao carregar NFe's\r", 0), 0u) << Mensagens()[0];
  // The box from the fetch is not cleared, so a count still at 1 shows that the daily check added
  // none.
  EXPECT_FALSE(semEmissor.VerificarNotas());
  EXPECT_EQ(Mensagens().size(), 1u) << "without an emitter the daily check ends at once";
}

// 45 valid keys make batches of 20, 20 and 5. The malformed key is in no batch but is marked as
// well, hence 46 rows with "A".
TEST_F(Radar, TheDailyCheckAcknowledgesPendingNotesInBatchesOfTwentyAndKeepsARefusedBatchPending) {
  for (int i = 1; i <= 45; ++i) Linha(Chave(100 + i), Dia(2) + " 10:00:00");
  Linha("123", Dia(2) + " 10:00:00");  // not sent, still acknowledged
  Conn().Commit();
  // One answer per batch, each with one code per event, queued in the order the batches are sent.
  sim_.Script("RecepcaoEvento", Codigos(std::vector<int>(20, 135)));
  sim_.Script("RecepcaoEvento", Codigos(std::vector<int>(20, 135)));
  sim_.Script("RecepcaoEvento", Codigos(std::vector<int>(5, 135)));
  inbound::TRadarNFe radar(Conn(), emissor_);
  EXPECT_TRUE(radar.VerificarNotas());
  EXPECT_TRUE(Mensagens().empty()) << Mensagens().front();
  const auto lotes = PedidosDe("RecepcaoEvento");
  ASSERT_EQ(lotes.size(), 3u);
  std::vector<size_t> tamanhos;
  // Counts the events in each request by their type tag; starting again at p + 1 moves past the
  // match just found.
  for (const auto& l : lotes) {
    size_t n = 0;
    for (size_t p = l.dataMessage.find("<tpEvento>210210</tpEvento>"); p != std::string::npos;
         p = l.dataMessage.find("<tpEvento>210210</tpEvento>", p + 1))
      ++n;
    tamanhos.push_back(n);
  }
  EXPECT_EQ(tamanhos, (std::vector<size_t>{20, 20, 5}));
  // The order counts as well: one wait of 1000, then as many waits of 2000 as there are batches.
  EXPECT_EQ(esperas_, (std::vector<int>{1000, 2000, 2000, 2000}));
  EXPECT_EQ(Texto("SELECT situacao, COUNT(*) FROM nfe_radar GROUP BY situacao"), "A|46");

  // A batch whose every event SEFAZ refused stays pending; the check reports it did not complete.
  for (int i = 1; i <= 3; ++i) Linha(Chave(200 + i), Dia(2) + " 10:00:00");
  Conn().Commit();
  sim_.Script("RecepcaoEvento", Codigos({573, 573, 573}));
  EXPECT_FALSE(radar.VerificarNotas());
  EXPECT_EQ(Texto("SELECT situacao, COUNT(*) FROM nfe_radar GROUP BY situacao ORDER BY situacao"), "A|46;P|3");
}

// The first part reads the list and the second sends events for the first note. Situation 0 reads
// "Emitida", 2 reads "Cancelada", and a number without a text, such as 9, gives an empty one.
TEST_F(Radar, TheListShowsSituationsAndImportedNotesAndTheEventsAnswerWithTheirTexts) {
  Linha(Chave(1), Dia(3) + " 10:00:00", "P", 0);
  Linha(Chave(2), Dia(3) + " 10:00:00", "A", 2);
  Linha(Chave(3), Dia(3) + " 10:00:00", "P", 9);
  Movimento(Chave(2));
  Movimento(Chave(3), "S");  // an own note is no import
  Conn().Commit();
  inbound::TRadarNFe radar(Conn(), emissor_);
  std::vector<inbound::TLinhaRadar> linhas = radar.Listar();
  // Sorted by key so that the indexes below match notes 1, 2 and 3.
  std::sort(linhas.begin(), linhas.end(), [](const auto& a, const auto& b) { return a.ChaveNFe < b.ChaveNFe; });
  ASSERT_EQ(linhas.size(), 3u);
  EXPECT_EQ(linhas[0].Situacao, "Emitida");
  EXPECT_FALSE(linhas[0].Importada);
  EXPECT_EQ(linhas[1].Situacao, "Cancelada");
  EXPECT_TRUE(linhas[1].Importada);
  EXPECT_EQ(linhas[2].Situacao, "");
  EXPECT_FALSE(linhas[2].Importada);

  struct Caso {
    const inbound::TManifestoRadar* manifesto;
    const char* tpEvento;
    int resposta;  // the question's answer
    int cStat;
    std::string texto;
    int flags;
  };
  // Answer 6 sends the event and 7 stops at the question, so the last case has no event type or
  // result text. Of the codes, 135 counts as success and 573 as refusal, with a failure text that
  // depends on the event.
  const Caso casos[] = {
      {&inbound::kConfirmarNFe, "210200", 6, 135, "NFe confirmada com sucesso.", 64},
      {&inbound::kRejeitarNFe, "210220", 6, 135, "NFe rejeitada com sucesso.", 64},
      {&inbound::kConfirmarNFe, "210200", 6, 573, "Erro ao comunicar com o servidor da Sefaz.\r", 16},
      {&inbound::kRejeitarNFe, "210220", 6, 573, "Erro ao rejeitar NFe.\r", 16},
      {&inbound::kConfirmarNFe, "", 7, 0, "", 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.manifesto->Pergunta + std::string(" ") + std::to_string(c.cStat));
    dialogos_.Clear();
    // Requests pile up from case to case, as Clear() empties only the dialogs, so each case
    // compares with the count before it.
    const size_t antes = PedidosDe("RecepcaoEvento").size();
    // Queued before the call, because the question is asked and answered inside Manifestar.
    dialogos_.QueueMensagem(c.resposta);
    if (c.cStat) sim_.Script("RecepcaoEvento", Codigos({c.cStat}));
    EXPECT_EQ(radar.Manifestar(*c.manifesto, Chave(1)), c.cStat == 135);
    const std::vector<std::string> textos = Mensagens();
    ASSERT_GE(textos.size(), 1u);
    EXPECT_EQ(textos[0], c.manifesto->Pergunta);
    EXPECT_EQ(dialogos_.CallsOf(TDialogCallKind::Mensagem)[0].Flags, 36);
    // After a "no", the question must be the only box and no request may leave.
    if (c.resposta == 7) {
      EXPECT_EQ(textos.size(), 1u);
      EXPECT_EQ(PedidosDe("RecepcaoEvento").size(), antes);
      continue;
    }
    ASSERT_EQ(textos.size(), 2u);
    EXPECT_EQ(textos[1].rfind(c.texto, 0), 0u) << textos[1];
    EXPECT_EQ(dialogos_.CallsOf(TDialogCallKind::Mensagem).back().Flags, c.flags);
    ASSERT_EQ(PedidosDe("RecepcaoEvento").size(), antes + 1);
    EXPECT_NE(PedidosDe("RecepcaoEvento").back().dataMessage.find(std::string("<tpEvento>") + c.tpEvento),
              std::string::npos);
  }
  // The radar's status never changes here.
  EXPECT_EQ(Texto("SELECT situacao FROM nfe_radar ORDER BY chDFe"), "P;A;P");
}

// The text is trimmed before it is measured and must have 15 to 255 characters, counted as
// characters and not bytes. Within the range it is sent; outside it, or when the input is
// cancelled, nothing is.
TEST_F(Radar, OperationNotDoneAsksForAJustificationAndSendsItOnlyWhenLongEnough) {
  Linha(Chave(1), Dia(3) + " 10:00:00");
  Conn().Commit();
  inbound::TRadarNFe radar(Conn(), emissor_);
  // "Operação errada" has exactly 15 characters, so the "refused" and "registered" cases also test
  // the lower limit, and the 256 letters are one over the upper one.
  const struct {
    const char* nome;
    std::optional<std::string> digitado;
    int cStat;           // SEFAZ's answer; 0: nothing may be sent
    std::string ultima;  // the last box after the question; "" for none
    int flags;
  } casos[] = {
      {"cancelled", std::nullopt, 0, "", 0},
      // 14 characters once trimmed, 16 bytes.
      {"short", std::string("   Operação errad   "), 0, "A justificativa deve conter no mínimo 15 caracteres.", 16},
      {"too long", std::string(256, 'x'), 0, "A justificativa deve conter no máximo 255 caracteres.", 16},
      {"refused", std::string("Operação errada"), 573, "Erro ao comunicar com o servidor da Sefaz.\r", 16},
      {"registered", std::string("  Operação errada  "), 135, "Informado operação não realizada na NFe com sucesso.", 64},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    dialogos_.Clear();
    // The status requests are counted too: a justification turned down locally must not cause even
    // the query that comes before sending.
    const size_t eventos = PedidosDe("RecepcaoEvento").size(), status = PedidosDe("NfeStatusServico").size();
    dialogos_.QueueMensagem(6);
    // An empty optional stands for the user cancelling the input box, which ends without a further
    // message.
    dialogos_.QueueTexto(c.digitado);
    if (c.cStat) sim_.Script("RecepcaoEvento", Codigos({c.cStat}));
    EXPECT_EQ(radar.Manifestar(inbound::kOperacaoNaoRealizada, Chave(1)), c.cStat == 135);
    const auto pedidos = dialogos_.CallsOf(TDialogCallKind::InputTexto);
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].Titulo, "Radar XML");
    const std::vector<std::string> textos = Mensagens();
    ASSERT_EQ(textos.size(), c.ultima.empty() ? 1u : 2u);
    EXPECT_EQ(textos[0], "Deseja informar operação não realizada na NFe?");
    if (!c.ultima.empty()) {
      EXPECT_EQ(textos[1].rfind(c.ultima, 0), 0u) << textos[1];
      EXPECT_EQ(dialogos_.CallsOf(TDialogCallKind::Mensagem).back().Flags, c.flags);
    }
    if (!c.cStat) {
      EXPECT_EQ(PedidosDe("RecepcaoEvento").size(), eventos);
      EXPECT_EQ(PedidosDe("NfeStatusServico").size(), status);
      continue;
    }
    ASSERT_EQ(PedidosDe("RecepcaoEvento").size(), eventos + 1);
    const std::string enviado = PedidosDe("RecepcaoEvento").back().dataMessage;
    // The joined error text is empty when the request fits the schema.
    EXPECT_EQ(testsupport::JuntarErros(testsupport::ValidarSchema(enviado, "envConfRecebto_v1.00.xsd")), "");
    EXPECT_NE(enviado.find("<tpEvento>210240</tpEvento>"), std::string::npos);
    // The typed text had spaces around it and accents; what is sent has neither.
    EXPECT_NE(enviado.find("<xJust>Operacao errada</xJust>"), std::string::npos) << enviado;
  }
  // Confirming asks for nothing more.
  dialogos_.Clear();
  dialogos_.QueueMensagem(6);
  sim_.Script("RecepcaoEvento", Codigos({135}));
  EXPECT_TRUE(radar.Manifestar(inbound::kConfirmarNFe, Chave(1)));
  EXPECT_TRUE(dialogos_.CallsOf(TDialogCallKind::InputTexto).empty());
  // The confirmation request carries no justification element at all.
  EXPECT_EQ(PedidosDe("RecepcaoEvento").back().dataMessage.find("<xJust>"), std::string::npos);
}

// The failures run first, while the simulator has only a summary of another note; the full
// document is distributed after the loop, so the order of these steps matters.
TEST_F(Radar, TheDownloadSavesTheNoteAsItCameInThePrivateFolderAndShowsEachFailure) {
  testsupport::TempDir temporaria;
  // This setting outlives the test, so it is put back to the empty text at the end.
  SetPrivateTempFolder(temporaria.Path().string());
  const inboundtest::TNotaAssinada nota = inboundtest::NotaDe(inboundtest::kFornecedor, inboundtest::kEmpresa, 501);
  const std::string autorizada = inboundtest::Autorizada(nota);
  const std::string soResumo = Chave(9);
  sim_.Distribute("resNFe_v1.01.xsd", Resumo(soResumo));
  struct Caso {
    const char* nome;
    std::string chave;
    std::function<void()> preparar;
    std::string texto;
    int flags;
  };
  // The last two cases differ in what the key finds: nothing at all, which is shown with flags 64,
  // or only a summary, which is not a note that can be saved and is shown with 16.
  const Caso casos[] = {
      {"status refused", nota.chave, [this] { sim_.Script("NfeStatusServico", Resposta(108)); },
       "Erro ao verificar comunicação com o servidor da Sefaz.\r", 16},
      {"nothing for the key", nota.chave, [] {},
       "Erro ao baixar XML.\rNenhum documento localizado, aguarde a Sefaz liberar o documento para download.", 64},
      {"only the summary", soResumo, [] {}, "Erro ao baixar XML\rArquivo inválido", 16},
  };
  inbound::TRadarNFe radar(Conn(), emissor_);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    dialogos_.Clear();
    c.preparar();
    // Starts with a value so that the check below proves a failure empties it, instead of finding
    // it empty already.
    std::string arquivo = "x";
    EXPECT_FALSE(radar.BaixarXML(c.chave, arquivo));
    EXPECT_EQ(arquivo, "");
    ASSERT_EQ(Mensagens().size(), 1u);
    EXPECT_EQ(Mensagens()[0].rfind(c.texto, 0), 0u) << Mensagens()[0];
    EXPECT_EQ(dialogos_.CallsOf(TDialogCallKind::Mensagem).back().Flags, c.flags);
    // A failed download leaves no partial file behind.
    EXPECT_TRUE(fs::is_empty(temporaria.Path()));
  }
  dialogos_.Clear();
  sim_.Distribute("procNFe_v4.00.xsd", autorizada);
  std::string arquivo;
  ASSERT_TRUE(radar.BaixarXML(nota.chave, arquivo)) << (Mensagens().empty() ? "" : Mensagens()[0]);
  EXPECT_EQ(arquivo, (temporaria.Path() / (nota.chave + ".xml")).string());
  // Compared in full with the distributed text: rewriting the XML could break the signature that
  // the import checks.
  EXPECT_EQ(LerArquivoTexto(arquivo), autorizada);
  // Read and write for the owner alone, with nothing for the group or others.
  EXPECT_EQ(fs::status(arquivo).permissions(), fs::perms::owner_read | fs::perms::owner_write) << "as the notes are";
  EXPECT_TRUE(Mensagens().empty());
  // The file passes the inbound check and is listed for the import panel.
  inbound::TImportacaoXML importacao(Conn(), inboundtest::kEmpresa);
  std::vector<inbound::TRecusa> recusas;
  // The note was issued to kEmpresa, the company this import works for, and any refusal's reason
  // is printed if the file does not pass.
  EXPECT_TRUE(importacao.CarregarXML(arquivo, recusas)) << (recusas.empty() ? "" : recusas[0].Motivo);
  SetPrivateTempFolder("");
}

}  // namespace
