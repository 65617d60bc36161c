// The issue wizard's data side on the shared movement and item queries: the nature of operation (complementary
// information, a free AIDF, every item's CFOP and taxes for the destination), the header, the item buttons, the
// totals and volumes.
#include "emission/assistente_nfe_blo.h"

#include "assistente_nfe_fixture.h"
#include "platform/rtl/message_box_codes.h"

namespace {

using namespace assistentetest;

// Each test arranges rows with the fixture's helpers, calls one method of the BLO and checks both
// what it returns and what it left behind. Mov reads the movement record as the dataset holds it,
// so edits still pending show there. Valor runs a SELECT, which is why the tests post the movement
// before comparing stored columns.
class AssistenteNFeBloTest : public TAssistenteTeste {};

// Expected when CRT is 1 and no infCplNFe is configured. The two sentences are parted by "\r\n",
// while the nature's own text is joined on with a lone "\r", so the comparison is sensitive to
// which line break is used.
const char* const kSimplesNacionalTeste =
    "EMPRESA OPTANTE PELO SIMPLES NACIONAL.\r\nDOCUMENTO FISCAL NÃO GERA DIREITO A CRÉDITO FISCAL DE ICMS.";

TEST_F(AssistenteNFeBloTest, LeavingTheNatureWritesTheComplementaryInformation) {
  // A configured text replaces the standard one, whatever the CRT; without it CRT 1 gets the
  // standard text and CRT 3 gets none. The nature's obs then follows, with a "\r" between only if
  // the first part holds more than blanks. The @dataAtual mark is replaced at each occurrence, but
  // only in this exact case.
  const struct {
    int crt;
    std::optional<std::string> ajuste;  // InfoGeral/infCplNFe
    std::string obs;
    std::string esperado;
  } casos[] = {
      {1, std::nullopt, "", kSimplesNacionalTeste},
      {1, std::nullopt, "Obs da natureza", std::string(kSimplesNacionalTeste) + "\rObs da natureza"},
      {3, std::nullopt, "Obs da natureza", "Obs da natureza"},
      {1, std::string("TEXTO PROPRIO"), "Obs", "TEXTO PROPRIO\rObs"},
      {3, std::string("   "), "Obs", "   Obs"},  // a blank text takes no separator
      {3, std::nullopt, "Em @dataAtual e @dataAtual; @DATAATUAL fica", "Em 14/12/2026 e 14/12/2026; @DATAATUAL fica"},
  };
  for (const auto& c : casos) {
    DadosEmpresa.CRT = c.crt;
    // The setting outlives a case, so it is removed first. Otherwise the blank text of the fifth
    // case would still apply in the sixth, which expects the obs alone.
    Conn().ExecScript("DELETE FROM configuracoes WHERE chave = 'INFCPLNFE';");
    if (c.ajuste) SetConfig("InfoGeral", "infCplNFe", Variant(*c.ajuste), Conn(), false);
    db::TQuery obs(Conn(), "UPDATE nat_op SET obs = :obs WHERE idNatOp = 10");
    // An empty obs goes in as a default Variant rather than as an empty string, so the first case
    // covers a nature that has no text at all.
    obs.ParamByName("obs") = c.obs.empty() ? Variant() : Variant(c.obs);
    obs.ExecSQL();
    Conn().Commit();
    // Closed so that the next BLO starts from a new record instead of the one the previous case
    // worked on.
    dm_->zqMovimentacao.Close();
    // The second argument tells whether the nature was changed. It is false here, and the text is
    // still written because the record is in insertion; the next test shows the same false doing
    // nothing on a posted movement.
    BloNovo().SairNaturezaOperacao(10, false);  // a record being inserted always takes it
    EXPECT_EQ(Mov("infCpl"), c.esperado) << c.crt << " " << c.obs;
    // Drops the pending insertion, so no case leaves a movement behind for the next one.
    dm_->zqMovimentacao.Cancel();
  }
}

TEST_F(AssistenteNFeBloTest, LeavingTheSameNatureOnAPostedMovementChangesNothing) {
  // Both fields start with values the nature would not give, so a rewrite of either one would
  // show.
  Movimento({{"infCpl", Variant("DIGITADO")}, {"idAidf", Variant(int32_t{6})}});
  TAssistenteNFeBlo& blo = Blo();
  const nfe::TControlesAidf c = blo.SairNaturezaOperacao(11, false);
  EXPECT_FALSE(c.AidfTomada);
  EXPECT_FALSE(c.VoltarSituacao);
  // Still browsing means that the record was not even put into edit, which is stronger than the
  // text being unchanged.
  EXPECT_EQ(dm_->zqMovimentacao.State(), db::TDataSetState::dsBrowse);
  EXPECT_EQ(Mov("infCpl"), "DIGITADO");

  // Another nature rewrites it, discarding what was typed, and takes the first free NF-e AIDF by series.
  const nfe::TControlesAidf outra = blo.SairNaturezaOperacao(11, true);
  EXPECT_EQ(Mov("infCpl"), "Transferência de 14/12/2026");
  EXPECT_TRUE(outra.AidfTomada);
  EXPECT_TRUE(outra.VoltarSituacao);
  EXPECT_FALSE(outra.Habilitar.has_value());  // an exit leaves "Situação" and "Doc. Próprio" alone
  // AIDF 6 was free as well, but it has series 3, and the pick goes by series: it lands on AIDF 3
  // with series 2 even though the movement already had a usable one.
  EXPECT_EQ(Mov("idAidf"), "3");              // series 1 is full, NFCe is another kind
  EXPECT_EQ(Mov("especie"), "NFe");
  EXPECT_EQ(Mov("serie"), "2");
  EXPECT_EQ(Mov("aidf"), "NFE2");
}

TEST_F(AssistenteNFeBloTest, TheAidfIsPickedOnlyWhileTheNumberIsZero) {
  // Habilitar has three states: no value leaves the controls as they are, false disables them and
  // true enables them. For an entry it depends on the note type, with NFe and NFCe giving false
  // and NF1 giving true; an exit gives no value.
  const struct {
    std::string direcao, tpNota;
    int32_t numNF;
    std::string idAidf;
    std::optional<bool> habilitar;
  } casos[] = {
      {"S", "NFe", 0, "3", std::nullopt}, {"S", "NFe", 15, "6", std::nullopt},  // numbered: the AIDF stays
      {"E", "NFe", 0, "3", false},        {"E", "NFCe", 0, "3", false},        {"E", "NF1", 0, "3", true},
  };
  for (const auto& c : casos) {
    TipoListaMovimentacao = c.direcao;
    // The movement starts with AIDF 6, so a pick is recognisable by the change to 3. With numNF 15
    // it must still read 6.
    Movimento({{"numNF", Variant(c.numNF)}, {"tpNota", Variant(c.tpNota)}, {"idAidf", Variant(int32_t{6})}});
    const nfe::TControlesAidf r = Blo().SairNaturezaOperacao(10, true);
    EXPECT_EQ(Mov("idAidf"), c.idAidf) << c.direcao << c.tpNota << c.numNF;
    EXPECT_EQ(r.AidfTomada, c.numNF == 0);
    EXPECT_EQ(r.Habilitar, c.habilitar) << c.direcao << c.tpNota << c.numNF;
    dm_->zqMovimentacao.Cancel();
  }

  // A missing last number counts as 0; with no room left anywhere the AIDF stays.
  TipoListaMovimentacao = "S";
  // A last number of 100 uses up AIDF 3, so the next pick has to go on to series 3, which is AIDF
  // 6.
  Conn().ExecScript("UPDATE aidfs SET ultimoNumero = 100 WHERE idAidf = 3;");
  Conn().Commit();
  // The AIDF starts empty here, so the 6 expected below can only come from the pick and not from
  // what the movement already held.
  Movimento({{"idAidf", Variant()}});
  EXPECT_TRUE(Blo().SairNaturezaOperacao(10, true).AidfTomada);
  EXPECT_EQ(Mov("idAidf") + " " + Mov("serie"), "6 3");
  Conn().ExecScript("UPDATE aidfs SET ultimoNumero = 100 WHERE idAidf = 6;");
  Conn().Commit();
  Movimento({{"idAidf", Variant()}});
  const nfe::TControlesAidf semVaga = Blo().SairNaturezaOperacao(10, true);
  EXPECT_FALSE(semVaga.AidfTomada);
  // VoltarSituacao is set although no AIDF was found: it follows the change of nature, not the
  // success of the pick.
  EXPECT_TRUE(semVaga.VoltarSituacao);
  EXPECT_EQ(Mov("idAidf"), "");
}

TEST_F(AssistenteNFeBloTest, LoadingTheNatureSetsItsFlags) {
  Movimento();
  TAssistenteNFeBlo& blo = Blo();
  // Without a nature nothing is loaded, and the record must not enter edit, since that would leave
  // a change pending that nobody made.
  blo.CarregarNaturezaOperacao(std::nullopt);
  EXPECT_EQ(dm_->zqMovimentacao.State(), db::TDataSetState::dsBrowse);
  EXPECT_FALSE(NaturezaTransferencia);

  // Nature 11 comes first and 10 second on purpose: the second load has to turn
  // NaturezaTransferencia and alteraProduto back off, not merely leave them unset. The flag lives
  // outside the movement record, so cancelling the record would not reset it.
  blo.CarregarNaturezaOperacao(11);
  EXPECT_EQ(Mov("idNatOp"), "11");
  EXPECT_EQ(Mov("alteraProduto"), "S");
  EXPECT_TRUE(NaturezaTransferencia);
  blo.CarregarNaturezaOperacao(10);
  EXPECT_EQ(Mov("alteraProduto"), "N");
  EXPECT_FALSE(NaturezaTransferencia);
}

TEST_F(AssistenteNFeBloTest, ANatureChangeGivesEveryItemTheCfopOfTheDestinationWithItsTaxes) {
  // The first digit of a CFOP tells where the goods go: 5 within the state, 6 to another state, 7
  // abroad. The nature gives the group and the movement's uf picks the digit, so nature 10 yields
  // 5102, 6102 or 7102.
  const struct {
    std::string uf;
    int64_t natureza;
    std::string cfop;
  } casos[] = {
      {"SP", 10, "5102"},  // the first by code of the group 1/5
      {"RJ", 10, "6102"},
      {"EX", 10, "7102"},
      {"RJ", 12, ""},  // no CFOP of the group: empty, which the run then refuses
  };
  for (const auto& c : casos) {
    Movimento({{"uf", Variant(c.uf)}});
    // The old CFOP 1111 belongs to none of the expected results, so an item the run skipped would
    // be noticed.
    Item(1, {{"codCfop", Variant("1111")}, {"cstICMS", Variant("90")}, {"pICMS", Variant("4")}});
    Item(2, {{"codCfop", Variant("1111")}});
    // True also for nature 12, which finds no CFOP: this step does not refuse the item, it only
    // clears its code.
    EXPECT_TRUE(Blo().AlterarNaturezaOperacao(c.natureza));
    EXPECT_EQ(Mov("tipoNatOp"), "S");
    EXPECT_EQ(Mov("idNatOp"), std::to_string(c.natureza));
    dm_->zqMovimentacao.Post();
    // GROUP_CONCAT leaves out NULLs, so COALESCE makes them visible as "-". The last case expects
    // "," alone, meaning two empty strings and not two NULLs.
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(COALESCE(codCfop, '-') ORDER BY idItem) FROM itens"), c.cfop + "," + c.cfop)
        << c.uf << " " << c.natureza;
  }
}

TEST_F(AssistenteNFeBloTest, TheTaxRowIsCopiedAndTheBasesRecomputed) {
  Movimento();
  Item(1, {{"codCfop", Variant("1111")}, {"cstICMS", Variant("90")}});
  ASSERT_TRUE(Blo().AlterarNaturezaOperacao(10));
  // The "|" parts the columns copied from the tax row from those computed out of them. CONCAT_WS
  // skips NULLs, so a column left unset would shorten the line and fail the comparison.
  const std::string linha = Valor(
      "SELECT CONCAT_WS(' ', codCfop, cstICMS, pRedICMS, pICMS, pAgrICMSST, pICMSST, cstPIS, pPIS, cstCOFINS, pCOFINS,"
      " cstIPI, pIPI, '|', bcICMS, vICMS, bcICMSST, vICMSST, bcFCP, vFCP, bcPIS, vPIS, bcCOFINS, vCOFINS, bcIPI, vIPI)"
      " FROM itens WHERE idItem = 1");
  // 2 x 50.00: ICMS 90.00 at 18%; ST (100 + 10 of IPI) x 1.4 = 154.00 at 18% less the ICMS; PIS, COFINS, IPI on 100.
  EXPECT_EQ(linha,
            "5102 00 10.00 18.00 40.00 18.00 01 1.65 01 7.60 50 10.00 | 90.00 16.20 154.00 11.52 0.00 0.00 100.00 1.65"
            " 100.00 7.60 100.00 10.00");
}

TEST_F(AssistenteNFeBloTest, ACfopWithoutASingleTaxRowKeepsTheItemsTaxes) {
  Movimento({{"uf", Variant("RJ")}});  // 6102 has two rows
  // A base of 7 cannot result from this item's amounts, so finding 7.00 afterwards proves that the
  // bases were not recomputed either, and not just that the rates were kept.
  Item(1,
       {{"codCfop", Variant("1111")}, {"cstICMS", Variant("90")}, {"pICMS", Variant("4")}, {"bcICMS", Variant("7")}});
  Item(2, {{"codCfop", Variant("1111")}, {"cstICMS", Variant("90")}});
  EXPECT_TRUE(Blo().AlterarNaturezaOperacao(10));
  // Two candidate rows are no error for the user: the CFOP is still changed, the call returns true
  // and no message appears.
  EXPECT_TRUE(Caixas().empty());
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(CONCAT_WS(' ', codCfop, cstICMS, pICMS, bcICMS) ORDER BY idItem) FROM itens"),
            "6102 90 4.00 7.00,6102 90 0.00 0.00");
}

TEST_F(AssistenteNFeBloTest, ANegativeBaseStopsAtItsItem) {
  // An item is worth 100.00. A discount of 120 gives -20.00 and fails at once on the ICMS base. A
  // discount of 110 with 20 of insurance gives 10.00, so that check passes and a later base fails.
  // The three FCP cases stop before the PIS check, and without an FCP rate the run goes on to PIS,
  // so each FCP base is checked only when its rate is set.
  const struct {
    std::map<std::string, Variant> item;
    std::string regraIPI;
    std::string texto;
  } casos[] = {
      {{{"valDesconto", Variant("120")}}, "0", "A Base de Cálculo do ICMS não pode ser menor que zero."},
      {{{"valDesconto", Variant("110")}, {"valSeguro", Variant("20")}},
       "200",  // a negative IPI value takes the ST base below zero while the ICMS base stays at 10.00
       "A Base de Cálculo do ICMS ST não pode ser menor que zero."},
      {{{"valDesconto", Variant("110")}, {"valSeguro", Variant("20")}, {"pFCP", Variant("2")}},
       "0",
       "A Base de Cálculo do FCP não pode ser menor que zero."},
      {{{"valDesconto", Variant("110")}, {"valSeguro", Variant("20")}, {"pFCPST", Variant("2")}},
       "0",
       "A Base de Cálculo do FCP ST não pode ser menor que zero."},
      {{{"valDesconto", Variant("110")}, {"valSeguro", Variant("20")}, {"pFCPSTRet", Variant("2")}},
       "0",
       "A Base de Cálculo do FCP ST Retido não pode ser menor que zero."},
      {{{"valDesconto", Variant("110")}, {"valSeguro", Variant("20")}},
       "0",
       "A Base de Cálculo do PIS não pode ser menor que zero."},
  };
  for (const auto& c : casos) {
    // Changes the tax row that the run will copy into the items. With no ST margin and an IPI of 0
    // the ST base stays valid, which lets the later cases get past it; the 200 is there to make
    // just that base fail.
    db::TQuery regra(Conn(), "UPDATE impostos SET pIPI = :r, pAgrICMSST = 0 WHERE codCfop = '5102'");
    regra.ParamByName("r") = Variant(c.regraIPI);
    regra.ExecSQL();
    Conn().Commit();
    Movimento();
    Item(1, {{"codCfop", Variant("1111")}});
    // Copied because the case table is const and the CFOP has to be added to the item.
    std::map<std::string, Variant> segundo = c.item;
    segundo["codCfop"] = Variant("1111");
    Item(2, segundo);
    // Nothing is wrong with the third item, so its untouched CFOP shows that the run ended at the
    // second one instead of skipping it.
    Item(3, {{"codCfop", Variant("1111")}});
    dialogos_.Clear();
    EXPECT_FALSE(Blo().AlterarNaturezaOperacao(10));
    ASSERT_EQ(Caixas().size(), 1u) << c.texto;
    EXPECT_EQ(Caixas()[0].Texto, c.texto);
    EXPECT_EQ(Caixas()[0].Titulo, nfe::kTituloAssistenteNFe);
    EXPECT_EQ(Caixas()[0].Flags, MB_ICONERROR);
    // The item before is posted, the stopped one goes back to what it was and the one after is untouched.
    EXPECT_EQ(dm_->zqItens.State(), db::TDataSetState::dsBrowse);
    // Only the header's pending change is discarded here. The first item was posted on its own and
    // keeps 5102, so a refused change of nature leaves the items partly converted.
    dm_->zqMovimentacao.Cancel();
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(codCfop ORDER BY idItem) FROM itens"), "5102,1111,1111") << c.texto;
  }
}

TEST_F(AssistenteNFeBloTest, TheHeaderTakesTheChoicesCodes) {
  SetConfig("InfoGeral", "marca", Variant("MARCA X"), Conn(), true);
  TAssistenteNFeBlo& blo = BloNovo();
  EXPECT_TRUE(
      blo.GravarCabecalho({"[10] VENDA TESTE ", "[S] Sim", "[1] NF-e normal", "[M] Montagem", "[9] Sem frete"}));
  EXPECT_EQ(Mov("idNatOp"), "10");
  EXPECT_EQ(Mov("natOp"), "VENDA TESTE");
  EXPECT_EQ(Mov("docProprio"), "S");
  EXPECT_EQ(Mov("finNFe"), "1");
  EXPECT_EQ(Mov("stMov"), "M");
  EXPECT_EQ(Mov("modFrete"), "9");
  EXPECT_EQ(Mov("idOperador"), "4");
  EXPECT_EQ(Mov("hrEmissao"), "10:30:00");
  const std::string uuid = Mov("uuId");
  // The usual text form of a UUID: 32 hexadecimal digits and 4 hyphens.
  EXPECT_EQ(uuid.size(), 36u);
  EXPECT_EQ(Mov("especieVolumes"), "");
  EXPECT_EQ(Mov("marcaVolumes"), "MARCA X");
  EXPECT_EQ(Mov("numeracaoVolumes"), "1");

  // Set values stay; an entry takes no volume defaults.
  IdOperador = "7";
  // A second save of the same record must keep the identifier and the first operator, although
  // IdOperador has changed from 4 to 7 in between.
  blo.GravarCabecalho({"[10] VENDA TESTE", "[S] Sim", "[1] NF-e normal", "[M] Montagem", "[9] Sem frete"});
  EXPECT_EQ(Mov("uuId"), uuid);
  EXPECT_EQ(Mov("idOperador"), "4");
  dm_->zqMovimentacao.Cancel();
  // The direction is changed only after the record was cancelled, so the entry starts from a new
  // record without the volume values filled in above.
  TipoListaMovimentacao = "E";
  BloNovo().GravarCabecalho({"[10] VENDA TESTE", "[S] Sim", "[1] NF-e normal", "[M] Montagem", "[9] Sem frete"});
  EXPECT_EQ(Mov("marcaVolumes"), "");
  EXPECT_EQ(Mov("numeracaoVolumes"), "");
}

TEST_F(AssistenteNFeBloTest, AddingAnItemPostsTheMovementAndHandsOverTheNextNumber) {
  TAssistenteNFeBlo& blo = BloNovo();
  EXPECT_EQ(blo.ProximoItem(), 1);
  blo.AdicionarItem({"[10] VENDA TESTE", "[S] Sim", "[1] NF-e normal", "[M] Montagem", "[9] Sem frete"});
  EXPECT_EQ(dm_->zqMovimentacao.State(), db::TDataSetState::dsBrowse);
  // The item row refers to the movement by this id, so the header has to be posted before the item
  // can be opened.
  const std::string id = Mov("idMovimentacao");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(SequenciaItem, 1);
  EXPECT_EQ(dm_->zqItens.State(), db::TDataSetState::dsInsert);
  EXPECT_EQ(dm_->zqItens.FieldByName("idMovimentacao").AsString(), id);
  // The new item was only opened, so it is dropped; the commit that follows then makes just the
  // header visible to the query.
  dm_->zqItens.Cancel();
  dm_->FDConnection.Commit();
  EXPECT_EQ(Valor("SELECT CONCAT_WS(' ', idNatOp, stMov, docProprio) FROM movimentacao WHERE idMovimentacao = " + id),
            "10 M S");

  Movimento();
  Item(1);
  Item(2);
  Item(5);
  // The next number is the highest one plus 1, not the count plus 1: items 1, 2 and 5 give 6,
  // where counting would give 4 and could later collide with an existing number.
  EXPECT_EQ(Blo().ProximoItem(), 6);
}

TEST_F(AssistenteNFeBloTest, EditAndRemoveRefusalsAndTheQuestion) {
  Movimento();
  TAssistenteNFeBlo& blo = Blo();
  // The argument says whether editing is allowed. It is checked before the search for a row, so an
  // empty list still answers with the first message here and with the second only when editing is
  // allowed.
  EXPECT_FALSE(blo.EditarItem(false));
  EXPECT_FALSE(blo.EditarItem(true));
  blo.RemoverItem();
  const struct {
    std::string texto, titulo;
  } esperadas[] = {{"Não é possivel editar registros", "Erro"},
                   {"Não existe registro para exibir.", "Erro"},
                   {"A tabela não possui registros.", "Aviso"}};
  ASSERT_EQ(Caixas().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Caixas()[i].Texto, esperadas[i].texto);
    EXPECT_EQ(Caixas()[i].Titulo, esperadas[i].titulo);
    EXPECT_EQ(Caixas()[i].Flags, MB_ICONERROR);
  }

  Item(1);
  TAssistenteNFeBlo& comItem = Blo();
  EXPECT_TRUE(comItem.EditarItem(true));
  EXPECT_EQ(dm_->zqItens.State(), db::TDataSetState::dsEdit);
  dm_->zqItens.Cancel();
  EXPECT_EQ(TAssistenteNFeBlo::ErroEdicaoItem("falhou"), "Erro na abertura da ficha para edição.\rfalhou");

  dialogos_.Clear();
  // The answer has to be queued before the call, because RemoverItem asks its question while it
  // runs.
  dialogos_.QueueMensagem(IDNO);
  comItem.RemoverItem();
  ASSERT_EQ(Caixas().size(), 1u);
  EXPECT_EQ(Caixas()[0].Texto, "Deseja apagar o registro atual?");
  EXPECT_EQ(Caixas()[0].Titulo, "Apagar registro");
  EXPECT_EQ(Caixas()[0].Flags, MB_YESNO + MB_ICONQUESTION);
  // Answering No keeps the row; the test of the totals covers the answer Yes.
  EXPECT_EQ(dm_->zqItens.RecordCount(), 1);
}

TEST_F(AssistenteNFeBloTest, TotalsFollowTheItems) {
  // Net total: 200.00 gross - 10 discount + 5 freight + 2.50 insurance + 1 other expenses + 0.30
  // II + 2 IPI = 200.80. With somaICMSST "S" the ST value 3.60 and the FCP ST 10 are added, giving
  // 214.40. PIS, COFINS, FCP and the retained FCP ST are totalled in their own columns but stay
  // out of the net.
  const struct {
    std::string somaICMSST;
    std::string totalLiquido;
  } casos[] = {{"S", "214.40"}, {"N", "200.80"}};
  for (const auto& c : casos) {
    Movimento({{"somaICMSST", Variant(c.somaICMSST)}});
    // With cstICMS 101 the base of 100 counts in bcICMS, but the 18 of ICMS does not count in
    // valICMS: the total is 190.00 against only 16.20, the value of the second item.
    Item(1, {{"cstICMS", Variant("101")},
             {"bcICMS", Variant("100")},
             {"vICMS", Variant("18")},
             {"bcICMSST", Variant("120")},
             {"vICMSST", Variant("3.60")},
             {"vFCPST", Variant("10")},
             {"valDesconto", Variant("10")},
             {"valFrete", Variant("5")}});
    Item(2, {{"cstICMS", Variant("00")},
             {"bcICMS", Variant("90")},
             {"vICMS", Variant("16.20")},
             {"valSeguro", Variant("2.50")},
             {"valOutrasDespesas", Variant("1")},
             {"vII", Variant("0.30")},
             {"vIPI", Variant("2")},
             {"vPIS", Variant("1.65")},
             {"vCOFINS", Variant("7.60")},
             {"vFCP", Variant("1")},
             {"vFCPSTRet", Variant("0.40")}});
    Blo().TotalizarMovimento();
    dm_->zqMovimentacao.Post();
    EXPECT_EQ(
        Valor("SELECT CONCAT_WS(' ', bcICMS, valICMS, valICMSST, totalBruto, valDesconto, valOutrasDespesas,"
              " valFrete, valSeguro, bcICMSST, valPIS, valCOFINS, valIPI, valII, valFCP, valFCPST, valFCPSTRet,"
              " totalLiquido) FROM movimentacao"),
        "190.00 16.20 3.60 200.00 10.00 1.00 5.00 2.50 120.00 1.65 7.60 2.00 0.30 1.00 10.00 0.40 " + c.totalLiquido)
        << c.somaICMSST;
  }

  // Removing the last items brings every total to 0.
  TAssistenteNFeBlo& blo = Blo();
  // One answer for each of the two removals below.
  dialogos_.QueueMensagem(IDYES);
  dialogos_.QueueMensagem(IDYES);
  // TotalizarMovimento is not called in this part: RemoverItem itself brings the totals up to date
  // and leaves the movement to be posted.
  blo.RemoverItem();
  blo.RemoverItem();
  EXPECT_EQ(dm_->zqItens.RecordCount(), 0);
  dm_->zqMovimentacao.Post();
  EXPECT_EQ(Valor("SELECT CONCAT_WS(' ', bcICMS, valICMS, valICMSST, totalBruto, valDesconto, valOutrasDespesas,"
                  " valFrete, valSeguro, bcICMSST, valPIS, valCOFINS, valIPI, valII, valFCP, valFCPST, valFCPSTRet,"
                  " totalLiquido) FROM movimentacao"),
            "0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00");
}

TEST_F(AssistenteNFeBloTest, VolumesOfAnExitWithABrand) {
  // The fields are filled only for an exit that has a kind or a brand, either one being enough,
  // and at least one weight. Weights are unit weight times quantity: 3.6 x 1.5 = 5.400 gross and
  // 3.6 x 1 = 3.600 net. A gross weight of 0 alone does not prevent the calculation.
  const struct {
    std::string direcao, especie, marca, pesoBruto, pesoLiquido;
    std::string esperado;
  } casos[] = {
      {"S", "", "MARCA", "1.5", "1", "4 5.400 3.600"},  // 1.6 + 2 = 3.6 units: 4 volumes
      {"S", "CAIXA", "", "1.5", "1", "4 5.400 3.600"},
      {"S", "", "MARCA", "0", "1", "4 0.000 3.600"},
      {"S", "", "", "1.5", "1", "- - -"},
      {"E", "", "MARCA", "1.5", "1", "- - -"},
      {"S", "", "MARCA", "0", "0", "- - -"},
  };
  for (const auto& c : casos) {
    TipoListaMovimentacao = c.direcao;
    Movimento({{"especieVolumes", Variant(c.especie)}, {"marcaVolumes", Variant(c.marca)}});
    Item(1, {{"qtde", Variant("1.6")}, {"pesoBruto", Variant(c.pesoBruto)}, {"pesoLiquido", Variant(c.pesoLiquido)}});
    Item(2, {{"qtde", Variant("2")}, {"pesoBruto", Variant(c.pesoBruto)}, {"pesoLiquido", Variant(c.pesoLiquido)}});
    Blo().CalcularVolumes();
    // In the cases where nothing is calculated the movement is never put into edit, so there is
    // nothing to post.
    if (dm_->zqMovimentacao.State() != db::TDataSetState::dsBrowse) dm_->zqMovimentacao.Post();
    // A "-" marks a column still NULL, which keeps an untouched movement apart from one whose
    // weight was calculated as 0.000.
    EXPECT_EQ(Valor("SELECT CONCAT_WS(' ', COALESCE(qtdeVolumes, '-'), COALESCE(pesoB, '-'), COALESCE(pesoL, '-'))"
                    " FROM movimentacao"),
              c.esperado)
        << c.direcao << " " << c.especie << " " << c.marca;
  }
}

}  // namespace
