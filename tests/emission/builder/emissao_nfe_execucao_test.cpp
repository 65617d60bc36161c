// The whole emission run on a movement the builder turns into a note, sent to the loopback SEFAZ simulator
// through the in-process back-end: authorisation, confirmed duplicate, denial and rejection, with the mail and
// print steps recorded.
#include <gtest/gtest.h>

#include "emissao_execucao_fixture.h"
#include "platform/db/query.h"

namespace {

using emissaoexecucaotest::EmissaoNFeExecucaoTest;

TEST_F(EmissaoNFeExecucaoTest, AnAuthorisationStoresKeyAndStatusMailsAndPrints) {
  Emitir();
  EXPECT_TRUE(Caixas().empty()) << Caixas().front();
  const std::string chave = Coluna("chaveNFe");
  ASSERT_EQ(chave.size(), 44u);
  EXPECT_EQ(Coluna("stMov"), "E");
  EXPECT_EQ(sim_.Note(chave).cStat, 100);
  EXPECT_EQ(entregas_, (std::vector<std::string>{"mail NFe " + chave + " cliente@example.com", "print NFe " + chave}));
}

TEST_F(EmissaoNFeExecucaoTest, WithoutPrintingTheRunMailsOnlyAndADeniedNoteIsNotSentAgain) {
  Preparar();
  ASSERT_FALSE(HasFatalFailure());
  sim_.Script("NfeAutorizacao", fakes::TSefazScript::Items({302}));
  nfe::TEmissaoNFeBlo emissao(dm_->zqMovimentacao, dm_->zqItens);
  emissao.Titulo = "Lista de SAIDA do estoque";
  emissao.EmitirNFe(false);
  EXPECT_EQ(Coluna("stMov"), "D");
  ASSERT_EQ(dialogos_.CallsOf(TDialogCallKind::Mensagem).size(), 1u);
  EXPECT_EQ(dialogos_.Last().Titulo, "Lista de SAIDA do estoque");
  const size_t envios = sim_.RequestsOf("NfeAutorizacao").size();
  emissao.EmitirNFe(false);
  EXPECT_EQ(dialogos_.Last().Texto, "Uma nota DENEGADA não pode ser emitida.");
  EXPECT_EQ(sim_.RequestsOf("NfeAutorizacao").size(), envios);

  // An authorised one: the mail, no print.
  Conn().ExecDirect("UPDATE movimentacao SET stMov = 'M', numNF = 0, chaveNFe = NULL WHERE idMovimentacao = 1");
  Conn().Commit();
  sim_.Script("NfeAutorizacao", fakes::TSefazScript::Items({100}));
  dm_->zqMovimentacao.Close();
  dm_->FDConnection.Rollback();
  dm_->zqMovimentacao.Open();
  ASSERT_TRUE(dm_->zqMovimentacao.Locate("idMovimentacao", {Variant(int64_t{1})}));
  nfe::TEmissaoNFeBlo(dm_->zqMovimentacao, dm_->zqItens).EmitirNFe(false);
  EXPECT_EQ(Coluna("stMov"), "E");
  const std::string chave = Coluna("chaveNFe");
  EXPECT_EQ(entregas_, (std::vector<std::string>{"mail NFe " + chave + " cliente@example.com"}));
}

TEST_F(EmissaoNFeExecucaoTest, ADenialIsStoredAsDAndShown) {
  sim_.Script("NfeAutorizacao", fakes::TSefazScript::Items({302}));
  Emitir();
  EXPECT_EQ(Coluna("stMov"), "D");
  ASSERT_EQ(Caixas().size(), 1u);
  EXPECT_NE(Caixas()[0].find("DENEGADA"), std::string::npos) << Caixas()[0];
  EXPECT_TRUE(entregas_.empty());
}

TEST_F(EmissaoNFeExecucaoTest, ARejectionShowsTheMessageAndKeepsStatusButNumberAndKeyStay) {
  sim_.Script("NfeAutorizacao", fakes::TSefazScript::Items({225}));
  Emitir();
  EXPECT_EQ(Coluna("stMov"), "M");
  EXPECT_EQ(Coluna("chaveNFe").size(), 44u);
  ASSERT_EQ(Caixas().size(), 1u);
  EXPECT_FALSE(Caixas()[0].empty());
  EXPECT_TRUE(entregas_.empty());
}

}  // namespace

namespace {

TEST_F(EmissaoNFeExecucaoTest, ADuplicateConfirmedByTheConsultationEndsLikeAnAuthorisation) {
  // Authorised at SEFAZ, but the station went down before recording it.
  Emitir();
  Conn().ExecDirect("UPDATE movimentacao SET stMov = 'M' WHERE idMovimentacao = 1");
  Conn().Commit();
  entregas_.clear();
  dm_->zqMovimentacao.Close();
  dm_->FDConnection.Rollback();
  dm_->zqMovimentacao.Open();
  ASSERT_TRUE(dm_->zqMovimentacao.Locate("idMovimentacao", {Variant(int64_t{1})}));
  nfe::TEmissaoNFeBlo(dm_->zqMovimentacao, dm_->zqItens).EmitirNFe();
  EXPECT_TRUE(Caixas().empty()) << Caixas().front();
  EXPECT_EQ(sim_.RequestsOf("NfeConsultaProtocolo").size(), 1u);
  const std::string chave = Coluna("chaveNFe");
  EXPECT_EQ(Coluna("stMov"), "E");
  EXPECT_EQ(entregas_, (std::vector<std::string>{"mail NFe " + chave + " cliente@example.com", "print NFe " + chave}));
}

TEST_F(EmissaoNFeExecucaoTest, TheAuthorisationIsRecordedBeforeThePreviewAndARunAgainNeverSendsASecondNote) {
  // The preview is where the program may die: what is committed then is all a restart finds.
  std::string naPrevia;
  nfe::SetEntregaNFe({[](const std::string&, const std::string&, const std::string&) {},
                      [this, &naPrevia](const std::string&, const std::string&) {
                        naPrevia = Coluna("CONCAT(stMov, ':', chaveNFe)");
                        throw std::runtime_error("janela da prévia destruída");
                      }});
  EXPECT_THROW(Emitir(), std::runtime_error);
  const std::string chave = Coluna("chaveNFe");
  ASSERT_EQ(chave.size(), 44u);
  EXPECT_EQ(naPrevia, "E:" + chave);
  EXPECT_EQ(sim_.Note(chave).cStat, 100);

  // A run that died after SEFAZ authorised but before the movement said so: the stored key is consulted.
  Conn().ExecDirect("UPDATE movimentacao SET stMov = 'M' WHERE idMovimentacao = 1");
  Conn().Commit();
  nfe::SetEntregaNFe({[](const std::string&, const std::string&, const std::string&) {},
                      [](const std::string&, const std::string&) {}});
  dm_->zqMovimentacao.Close();
  dm_->FDConnection.Rollback();
  dm_->zqMovimentacao.Open();
  ASSERT_TRUE(dm_->zqMovimentacao.Locate("idMovimentacao", {Variant(int64_t{1})}));
  dm_->zqItens.Open();
  nfe::TEmissaoNFeBlo(dm_->zqMovimentacao, dm_->zqItens).EmitirNFe();
  EXPECT_TRUE(Caixas().empty()) << Caixas().front();
  EXPECT_EQ(Coluna("CONCAT(stMov, ':', chaveNFe)"), "E:" + chave);
  EXPECT_EQ(sim_.RequestsOf("NfeAutorizacao").size(), 1u) << "one note, sent once";
  EXPECT_EQ(sim_.RequestsOf("NfeConsultaProtocolo").size(), 1u);
}

TEST_F(EmissaoNFeExecucaoTest, ANumberedMovementKeepsItsNumberAndAnUnnumberedOneTakesTheAidfsNext) {
  Conn().ExecDirect("UPDATE aidfs SET ultimoNumero = 40 WHERE idAidf = 901");
  Movimento(2, {{"stMov", "M"}, {"docProprio", "S"}, {"numNF", int32_t{0}}});
  Item(2, 1);
  Emitir();
  EXPECT_EQ(Coluna("numNF"), "123");
  Conn().Rollback();
  db::TQuery q(Conn(), "SELECT m.numNF, m.stMov, a.ultimoNumero FROM movimentacao m JOIN aidfs a ON a.idAidf = m.idAidf"
                       " WHERE m.idMovimentacao = 2");
  ASSERT_TRUE(dm_->zqMovimentacao.Locate("idMovimentacao", {Variant(int64_t{2})}));
  nfe::TEmissaoNFeBlo(dm_->zqMovimentacao, dm_->zqItens).EmitirNFe();
  Conn().Rollback();
  q.Open();
  EXPECT_EQ(q.FieldByName("numNF").AsString(), "41");
  EXPECT_EQ(q.FieldByName("ultimoNumero").AsString(), "41");
  EXPECT_EQ(q.FieldByName("stMov").AsString(), "E");
}

}  // namespace

namespace {

using fakes::TSefazFault;

// Answers lost after the note went out: the run asks SEFAZ before it records anything, and the movement is
// authorised exactly when SEFAZ holds it authorised with the content the movement still has.
class EmissaoNFeRespostaPerdida : public EmissaoNFeExecucaoTest {
 protected:
  void SetUp() override {
    EmissaoNFeExecucaoTest::SetUp();
    if (HasFatalFailure()) return;
    // A held answer is given up soon.
    SetConfig("NFe", "TimeOut", "1500", Conn(), true);
    Conn().Commit();
  }
  // A new movement in assembly with one item, under its own number.
  void Novo(int64_t id) {
    Movimento(id, {{"stMov", "M"}, {"docProprio", "S"}, {"numNF", static_cast<int32_t>(id)}});
    Item(id, 1);
    Conn().Commit();
  }
  // The emission run on that movement, as the operator starts it again from the movement window, or as the
  // movements list's "Gerar NFe" starts it (no printing, the list's title).
  void Emitir(int64_t id, bool pelaLista = false) {
    Conn().Commit();
    dm_->zqMovimentacao.Close();
    dm_->FDConnection.Rollback();
    dm_->zqMovimentacao.Open();
    ASSERT_TRUE(dm_->zqMovimentacao.Locate("idMovimentacao", {Variant(id)}));
    dm_->zqItens.Open();
    nfe::TEmissaoNFeBlo emissao(dm_->zqMovimentacao, dm_->zqItens);
    if (pelaLista) emissao.Titulo = "Lista de SAIDA do estoque";
    emissao.EmitirNFe(!pelaLista);
  }
  // A new movement whose sending and consultation both lose their answers; its key.
  std::string SemConfirmacao(int64_t id) {
    Novo(id);
    sim_.Fault(TSefazFault::Cut);
    sim_.Fault(TSefazFault::Cut);
    Emitir(id);
    return De(id, "chaveNFe");
  }
  std::string De(int64_t id, const std::string& coluna) {
    Conn().Rollback();
    db::TQuery q(Conn(), "SELECT " + coluna + " FROM movimentacao WHERE idMovimentacao = :id");
    q.ParamByName("id") = Variant(id);
    q.Open();
    return q.Field(0).AsString();
  }
};

TEST_F(EmissaoNFeRespostaPerdida, EveryFaultAfterTheSendEndsAuthorisedWithoutASecondSending) {
  const TSefazFault falhas[] = {TSefazFault::EscapedResult, TSefazFault::SoapFault500, TSefazFault::EmptyBody,
                                TSefazFault::MalformedXml,  TSefazFault::Hold,         TSefazFault::Cut,
                                TSefazFault::Redirect};
  int64_t id = 10;
  // SP answers asynchronously: the fault hits the sending's answer, then the receipt's.
  for (const char* etapa : {"NfeAutorizacao", "NfeRetAutorizacao"})
    for (const TSefazFault falha : falhas) {
      SCOPED_TRACE(std::string(etapa) + " " + std::to_string(static_cast<int>(falha)));
      Novo(++id);
      if (std::string(etapa) == "NfeRetAutorizacao") sim_.Fault(TSefazFault::None);
      sim_.Fault(falha);
      const size_t envios = sim_.RequestsOf("NfeAutorizacao").size(), caixas = Caixas().size();
      Emitir(id);
      const std::string chave = De(id, "chaveNFe");
      ASSERT_EQ(chave.size(), 44u);
      EXPECT_EQ(sim_.Note(chave).cStat, 100);
      EXPECT_EQ(De(id, "stMov"), "E");
      EXPECT_EQ(Caixas().size(), caixas) << Caixas().back();
      EXPECT_EQ(sim_.RequestsOf("NfeAutorizacao").size(), envios + 1);
      EXPECT_NE(ReadFileBytes(nfe::TEmissorNFe::ArquivoXMLAtual()).find("<nProt>" + sim_.Note(chave).nProt),
                std::string::npos);
    }
}

TEST_F(EmissaoNFeRespostaPerdida, WhenTheConsultationFailsTooTheRetryCompletesTheSameContent) {
  const std::string chave = SemConfirmacao(20);
  EXPECT_EQ(sim_.Note(chave).cStat, 100) << "SEFAZ holds it";
  EXPECT_EQ(De(20, "stMov"), "M") << "nothing decided on a guess";
  EXPECT_EQ(Caixas(), std::vector<std::string>{"Não foi possível confirmar a NF-e com a SEFAZ."});
  ASSERT_EQ(sim_.RequestsOf("NfeAutorizacao").size(), 1u);
  const auto digest = [](const std::string& xml) {
    const size_t inicio = xml.find("<DigestValue>") + 13;
    return xml.substr(inicio, xml.find("</DigestValue>", inicio) - inicio);
  };
  const std::string primeiro = digest(sim_.RequestsOf("NfeAutorizacao")[0].dataMessage);

  entregas_.clear();
  Emitir(20);
  EXPECT_EQ(Caixas().size(), 1u) << Caixas().back();
  EXPECT_EQ(De(20, "stMov"), "E");
  EXPECT_EQ(entregas_, std::vector<std::string>{"print NFe " + chave});
  // The stored note is the content SEFAZ authorised, joined to its protocol.
  const std::string guardado = ReadFileBytes(nfe::TEmissorNFe::ArquivoXMLAtual());
  EXPECT_EQ(digest(guardado), primeiro);
  EXPECT_NE(guardado.find("<digVal>" + primeiro + "</digVal>"), std::string::npos);
  EXPECT_NE(guardado.find("<nProt>" + sim_.Note(chave).nProt), std::string::npos);
}

TEST_F(EmissaoNFeRespostaPerdida, AMovementChangedBeforeTheRetryIsNotAuthorisedWithTheNewContent) {
  const std::string chave = SemConfirmacao(30);
  ASSERT_EQ(sim_.Note(chave).cStat, 100);
  Conn().ExecDirect("UPDATE produtos SET nome = 'OUTRO NOME DO PRODUTO' WHERE idProduto = 1");
  Conn().Commit();
  entregas_.clear();
  Emitir(30);
  ASSERT_EQ(Caixas().size(), 2u);
  EXPECT_EQ(Caixas()[1], "A NF-e nº 30 foi autorizada pela SEFAZ com outro conteúdo (protocolo " +
                             sim_.Note(chave).nProt + "). Cancele-a e emita novamente.");
  EXPECT_EQ(De(30, "stMov"), "M");
  EXPECT_TRUE(entregas_.empty());
  EXPECT_EQ(nfe::TEmissorNFe::GetDAZoNFe().NotasFiscais()[0].NFe().procNFe.nProt, "")
      << "no protocol joined to the new content";
}

// The lost-answer matrix of the NF-e: the wizard's run × each fault of the sending's answer or of the receipt's
// (SP answers asynchronously) × the consultation that follows answering or lost too, a movement left unconfirmed
// then issued again from the movements list. Each movement ends holding what SEFAZ holds: effective with the key
// SEFAZ authorised, its account open, and its note sent once, never again after its key was known.
TEST_F(EmissaoNFeRespostaPerdida, AfterTheListsRetryEachMovementHoldsWhatSefazHolds) {
  const TSefazFault falhas[] = {TSefazFault::EscapedResult, TSefazFault::SoapFault500, TSefazFault::EmptyBody,
                                TSefazFault::MalformedXml,  TSefazFault::Hold,         TSefazFault::Cut,
                                TSefazFault::Redirect,      TSefazFault::ForeignAnswer};
  const auto valor = [this](const std::string& sql) {
    Conn().Rollback();
    db::TQuery q(Conn(), sql);
    q.Open();
    return q.Field(0).AsString();
  };
  const std::string estoque = "SELECT CAST(COALESCE(SUM(estoque), 0) AS SIGNED) FROM produtos_estoque";
  const int estoqueAntes = std::stoi(valor(estoque));
  // Key → movement and the sendings SEFAZ got of its note: the retry after a lost consultation issues it again,
  // which SEFAZ answers as a duplicate.
  std::map<std::string, std::pair<int64_t, int>> movimentos;
  int64_t id = 100;
  for (const bool consultaPerdida : {false, true})
    for (const char* etapa : {"NfeAutorizacao", "NfeRetAutorizacao"})
      for (const TSefazFault falha : falhas) {
        // An escaped result is still read: no consultation follows it to be lost.
        const bool lida = falha == TSefazFault::EscapedResult;
        if (lida && consultaPerdida) continue;
        SCOPED_TRACE(std::string(etapa) + " " + std::to_string(static_cast<int>(falha)) +
                     (consultaPerdida ? ", consulta perdida" : ""));
        Novo(++id);
        Conta(id);
        Conn().Commit();
        sim_.Fault(falha, etapa);
        if (consultaPerdida) sim_.Fault(TSefazFault::Cut, "NfeConsultaProtocolo");
        const size_t caixas = Caixas().size(), consultas = sim_.RequestsOf("NfeConsultaProtocolo").size();
        Emitir(id);
        EXPECT_EQ(sim_.RequestsOf("NfeConsultaProtocolo").size() > consultas, !lida) << "the key is consulted";
        if (consultaPerdida) {
          EXPECT_EQ(De(id, "stMov"), "M") << "nothing decided on a guess";
          ASSERT_EQ(Caixas().size(), caixas + 1);
          EXPECT_EQ(Caixas().back(), "Não foi possível confirmar a NF-e com a SEFAZ.");
          Emitir(id, true);
        }
        EXPECT_EQ(Caixas().size(), caixas + (consultaPerdida ? 1 : 0)) << Caixas().back();
        const std::string chave = De(id, "chaveNFe");
        ASSERT_EQ(chave.size(), 44u);
        movimentos[chave] = {id, consultaPerdida ? 2 : 1};

        // Every movement so far against SEFAZ's record and the sendings it received.
        std::map<std::string, int> envios;
        for (const fakes::TSefazRequest& r : sim_.RequestsOf("NfeAutorizacao")) {
          const size_t p = r.dataMessage.find("Id=\"NFe");
          if (p != std::string::npos) ++envios[r.dataMessage.substr(p + 7, 44)];
        }
        std::map<std::string, int> esperados;
        for (const auto& [k, mov] : movimentos) {
          EXPECT_EQ(De(mov.first, "stMov"), "E") << mov.first;
          EXPECT_EQ(De(mov.first, "chaveNFe"), k) << mov.first;
          EXPECT_EQ(sim_.Note(k).cStat, 100) << k;
          esperados[k] = mov.second;
        }
        EXPECT_EQ(envios, esperados) << "one note a movement, never sent again once SEFAZ's verdict was known";
        EXPECT_EQ(valor("SELECT COUNT(*) FROM contas WHERE tpOrigem = 'MOV' AND status = 'A'"),
                  std::to_string(movimentos.size()));
        EXPECT_EQ(valor(estoque), std::to_string(estoqueAntes - 2 * static_cast<int>(movimentos.size())))
            << "each movement's two units out once";
        EXPECT_NE(ReadFileBytes(nfe::TEmissorNFe::ArquivoXMLAtual()).find("<nProt>" + sim_.Note(chave).nProt),
                  std::string::npos);
      }
}

}  // namespace
