// The document window's rules that need no window, on the whole schema: the nature of operation over the items,
// the complementary information, the instalments in contas, the price updates of an issued entry and the copy
// of an NF-e.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "dfe/date_encoding.h"
#include "movements/item_movimentacao.h"
#include "movements/natureza_movimentacao.h"
#include "movements/parcelas_movimentacao.h"
#include "movements/salvar_movimentacao.h"
#include "movements_fixture.h"
#include "platform/rtl/currency.h"

namespace {

using namespace movimentacao_nfe;

// Amounts enter the tables as text, such as "33.33", and so do not pass through a binary
// floating-point value on the way to Currency.
Currency C(const char* texto) { return Currency::Parse(texto); }

// A test first builds movement 1 with Documento, changes rows with SQL where it needs to, reopens
// the shared queries with Abrir, and then calls the function under test. Results are read from the
// open datasets, or with Item and Valor from the tables once the work is committed.
class AcoesMovimentacaoTest : public testsupport::MovimentacaoDbTest {
 protected:
  void SetUp() override {
    MovimentacaoDbTest::SetUp();
    // A fatal assertion inside the base SetUp only leaves that function, so it has to be asked
    // about here; without the return, the lines below would use a connection that may not be
    // there.
    if (HasFatalFailure()) return;
    // The three tables are emptied so that only the rows below decide which CFOP is lowest, how
    // many rules it has and which AIDF is free.
    db::TQuery(dm->FDConnection, "DELETE FROM impostos").ExecSQL();
    db::TQuery(dm->FDConnection, "DELETE FROM cfops").ExecSQL();
    db::TQuery(dm->FDConnection, "DELETE FROM aidfs").ExecSQL();
    dm->FDConnection.Commit();
    // Nature 90 is the one with both flags on: alteraProduto lets an issued entry change prices,
    // and transferencia sets the global flag. Its remark has the date mark twice. Nature 91 has no
    // remark at all.
    Executar("INSERT INTO nat_op (idNatOp, descricao, tipo, obs, alteraProduto, transferencia) VALUES "
             "(90, 'COMPRA TESTE', 'E', 'Compra de @dataAtual, conferida em @dataAtual', 'S', 'S'), "
             "(91, 'IMPORTACAO TESTE', 'E', NULL, 'N', 'N'), (92, 'DUAS REGRAS', 'E', NULL, 'N', 'N')");
    // The codes go in out of order, 2102 before 1102 and 7102 before 3102, so a choice by
    // insertion order instead of by lowest code would show.
    Executar("INSERT INTO cfops (codCfop, idNatOp, descricao) VALUES ('5102', 90, 'c'), ('2102', 90, 'b'), "
             "('1102', 90, 'a'), ('7102', 91, 'e'), ('3102', 91, 'd'), ('5405', 92, 'f')");
    // The number of rules per CFOP is what matters here: 1102 and 3102 have one, 5405 has two with
    // different rates, and 2102 has none.
    Executar("INSERT INTO impostos (codCfop, cstICMS, pRedICMS, pICMS, pAgrICMSST, pRedICMSST, pICMSST, cstPIS, pPIS, "
             "cstCOFINS, pCOFINS, cstIPI, pIPI) VALUES ('1102', '000', 0, 18, 0, 0, 0, '01', 1.65, '01', 7.6, '50', 5), "
             "('3102', '041', 0, 0, 0, 0, 0, '08', 0, '08', 0, '53', 0), "
             "('5405', '000', 0, 12, 0, 0, 0, '01', 1, '01', 2, '50', 0), "
             "('5405', '000', 0, 7, 0, 0, 0, '01', 1, '01', 2, '50', 0)");
    Executar("INSERT INTO produtos (idProduto, nome, valCompra, pAgregacao, pImpVenda, pCusto, pLucro, pComissao) "
             "VALUES (1, 'ARROZ', 1, 0, 0, 0, 30, 0), (2, 'FEIJAO', 1, 0, 0, 0, 30, 0)");
    Executar("REPLACE INTO tipo_pg (codTipoPg, descricao) VALUES ('1', 'DINHEIRO')");
    Executar("INSERT INTO pessoas (idPessoa, razaoSocial, tpCliente, tpFornecedor) VALUES (5, 'ATACADO', 'S', 'S')");
  }
  void TearDown() override {
    // NaturezaTransferencia is a global that AlterarNatureza sets, and it would otherwise carry
    // over into the next test.
    NaturezaTransferencia = false;
    MovimentacaoDbTest::TearDown();
  }
  // Movement 1 to a party of `uf` with two items of 2 x 50.00 (ICMS 4 %), open on the shared queries.
  void Documento(const std::string& uf, const std::string& extra = "") {
    Movimento(1, "E", "NFe", "M", "2026-12-14");
    // The extra text goes inside the SET list, so it must start with a comma. It comes last, and
    // MySQL assigns from left to right, so a repeated column such as numNF takes the value from
    // the extra text.
    Executar("UPDATE movimentacao SET uf = '" + uf + "', modFrete = 9, numNF = 0, idPessoa = 5" + extra +
             " WHERE idMovimentacao = 1");
    for (int item : {1, 2})
      Executar("INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, valUn, subTotal, codCfop, cstICMS, pICMS) "
               "VALUES (1, " + std::to_string(item) + ", " + std::to_string(item) + ", 2, 50, 100, '9999', '090', 4)");
    Abrir();
  }
  void Abrir() {
    dm->zqItens.Close();
    dm->zqMovimentacao.Close();
    // This replaces the query's sixth line, so it holds only as long as that line is the WHERE
    // clause. Tests that change rows with SQL call Abrir again, because the open datasets still
    // hold the rows fetched before.
    dm->zqMovimentacao.SQL()[5] = "WHERE m.idMovimentacao = 1";
    dm->zqMovimentacao.Open();
    dm->zqItens.Open();
  }
  // The field name is pasted into the SQL as it stands, and the value comes back as text, so "18"
  // and "" are compared as strings.
  std::string Item(int item, const char* campo) {
    return Valor("SELECT " + std::string(campo) + " FROM itens WHERE idMovimentacao = 1 AND idItem = " +
                 std::to_string(item));
  }
  db::TQueryDataSet& Mov() { return dm->zqMovimentacao; }
};

TEST_F(AcoesMovimentacaoTest, TheNatureGivesEveryItemTheLowestCfopOfTheRegionAndItsOneRule) {
  // The party's state picks the first digit of the CFOP. With one rule the tax is worked out
  // again: 18 % of the item's 100.00 gives 18. Without a single rule only the CFOP changes, so the
  // rate stays at the item's 4 and vICMS at 0, even when the CFOP becomes empty.
  const struct {
    const char* uf;
    int64_t natureza;
    const char* cfop;
    const char* pICMS;  // the rule's rate, or the item's own when the CFOP has none or two
    const char* vICMS;
  } casos[] = {
      {"CE", 90, "1102", "18", "18"},  // the company's state: "1"/"5", the lowest
      {"SP", 90, "2102", "4", "0"},    // no rule: the CFOP alone
      {"EX", 90, "", "4", "0"},        // abroad, none on the nature
      {"EX", 91, "3102", "0", "0"},
      {"CE", 92, "5405", "4", "0"},    // two rules: the CFOP alone
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.uf) + " " + std::to_string(c.natureza));
    // Documento creates movement 1 anew for each row, so the one from the row before has to go
    // first.
    db::TQuery(dm->FDConnection, "DELETE FROM movimentacao").ExecSQL();
    dm->FDConnection.Commit();
    Documento(c.uf);
    EXPECT_TRUE(AlterarNatureza(Mov(), dm->zqItens, c.natureza, "Nota"));
    // AlterarNatureza posts the items itself but leaves the movement in edit with the new nature,
    // so the caller has to post it before the tables are read.
    Mov().Post();
    dm->FDConnection.Commit();
    for (int item : {1, 2}) {
      EXPECT_EQ(Item(item, "codCfop"), c.cfop);
      EXPECT_EQ(Item(item, "pICMS"), c.pICMS);
      EXPECT_EQ(Item(item, "vICMS"), c.vICMS);
    }
    EXPECT_EQ(Valor("SELECT idNatOp FROM movimentacao WHERE idMovimentacao = 1"), std::to_string(c.natureza));
    EXPECT_TRUE(dialogs.CallsOf(TDialogCallKind::Mensagem).empty());
  }
  // Nature 90 is a transfer.
  EXPECT_FALSE(NaturezaTransferencia);
  // The last row applied nature 92, which is not a transfer, so the flag was off again although 90
  // had been used earlier: it follows the latest change.
  AlterarNatureza(Mov(), dm->zqItens, 90, "Nota");
  EXPECT_TRUE(NaturezaTransferencia);
  EXPECT_EQ(Mov().FieldByName("tipoNatOp").AsString(), "E");
}

TEST_F(AcoesMovimentacaoTest, ANegativeBaseStopsTheChangeWithThatItemLeftInEdit) {
  Documento("CE");
  // A discount of 150 on a subtotal of 100 makes the base of item 2 negative, while item 1 still
  // calculates normally.
  Executar("UPDATE itens SET valDesconto = 150 WHERE idMovimentacao = 1 AND idItem = 2");
  Abrir();
  EXPECT_FALSE(AlterarNatureza(Mov(), dm->zqItens, 90, "Nota fiscal de ENTRADA"));
  ASSERT_FALSE(dialogs.CallsOf(TDialogCallKind::Mensagem).empty());
  EXPECT_EQ(dialogs.Last().Texto, "A Base de Cálculo do ICMS não pode ser menor que zero.");
  EXPECT_EQ(dialogs.Last().Titulo, "Nota fiscal de ENTRADA");
  EXPECT_EQ(dialogs.Last().Flags, MB_ICONERROR);
  // The first item posted, the second in edit with its new CFOP and rule.
  EXPECT_TRUE(dm->zqItens.Editing());
  // The items already done are not put back: item 1 keeps its new CFOP, and the dataset stays on
  // item 2, the one to correct.
  EXPECT_EQ(dm->zqItens.FieldByName("idItem").AsInteger(), 2);
  EXPECT_EQ(dm->zqItens.FieldByName("codCfop").AsString(), "1102");
  EXPECT_EQ(dm->zqItens.RowValue(1, dm->zqItens.FieldIndex("codCfop")).AsString(), "1102");
}

TEST_F(AcoesMovimentacaoTest, AZeroQuantityEndsTheChangeWithTheCalculatorsMessage) {
  Documento("CE");
  Executar("UPDATE itens SET qtde = 0 WHERE idMovimentacao = 1 AND idItem = 1");
  Abrir();
  try {
    // Unlike the negative base, which shows a box and returns false, a zero quantity leaves
    // through an exception, so callers need to handle both ways out.
    AlterarNatureza(Mov(), dm->zqItens, 90, "Nota");
    ADD_FAILURE() << "no refusal";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "A quantidade deve ser maior que zero.");
  }
  // The exception does not cancel the edit, so the item is still open for changes when the caller
  // gets control back.
  EXPECT_TRUE(dm->zqItens.Editing());
}

TEST(AcoesMovimentacao, TheComplementaryInformationFollowsTheRemarkAndTheGasDeclaration) {
  // The clock is fixed because @dataAtual is replaced by the current date, here 14/12/2026.
  SetNowSource([] { return EncodeDateTime(2026, 12, 14, 10, 0, 0); });
  TextoGLP = TextoGLPPadrao();
  const std::string hoje = "14/12/2026";
  // The result is the gas text if asked for, the base, a carriage return and the remark. A base
  // that is not blank brings its carriage return even when the remark is empty; a blank one brings
  // none, so "  " and "Obs" give "  Obs". The expected text is a std::string because it is put
  // together at run time.
  const struct {
    const char* base;
    const char* obs;
    bool glp;
    std::string esperado;
  } casos[] = {
      {"BASE", "Obs de @dataAtual", true, TextoGLP + "BASE\rObs de " + hoje},
      {"BASE", "Obs de @dataAtual e @dataAtual", false, "BASE\rObs de " + hoje + " e " + hoje},
      {"BASE", "", true, TextoGLP + "BASE\r"},
      {"BASE", "", false, "BASE\r"},
      {"  ", "Obs", false, "  Obs"},
      {"", "", false, ""},
  };
  for (const auto& c : casos) EXPECT_EQ(ComporInfCpl(c.base, c.obs, c.glp), c.esperado) << c.base << "|" << c.obs;
  // TextoGLP is a global and is cleared so that later tests do not find this text in front of
  // theirs.
  TextoGLP.clear();
}

TEST_F(AcoesMovimentacaoTest, LeavingTheNatureRebuildsTheTextAndTakesAFreeAidf) {
  TextoGLP = TextoGLPPadrao();
  // Only AIDF 4 can be chosen: 3 has used its last number, 10 of 10, and 5 belongs to NFCe. AIDF 4
  // has reached 4 of 10.
  Executar("INSERT INTO aidfs (idAidf, especie, serie, aidf, numInicial, numFinal, ultimoNumero) VALUES "
           "(3, 'NFe', '1', 'CHEIA', 1, 10, 10), (4, 'NFe', '2', 'LIVRE', 1, 10, 4), (5, 'NFCe', '0', 'NFCE', 1, 9, 0)");
  Documento("CE", ", infCpl = 'ONU 1075 GLP 2.1 antigo texto'");
  // SairNatureza writes its results into the open movement, so the row must be in edit. Nothing is
  // posted here, and the checks read the dataset, not the table.
  Mov().Edit();
  // Unchanged on an existing movement: nothing.
  EXPECT_FALSE(SairNatureza(Mov(), dm->zqItens, 90, false));
  EXPECT_EQ(Mov().FieldByName("infCpl").AsString(), "ONU 1075 GLP 2.1 antigo texto");
  // Changed, Simples Nacional without the setting.
  EXPECT_TRUE(SairNatureza(Mov(), dm->zqItens, 90, true));
  EXPECT_EQ(Mov().FieldByName("infCpl").AsString(),
            TextoGLP +
                "EMPRESA OPTANTE PELO SIMPLES NACIONAL.\r\nDOCUMENTO FISCAL NÃO GERA DIREITO A CRÉDITO FISCAL DE ICMS."
                "\rCompra de 14/12/2026, conferida em 14/12/2026");
  EXPECT_EQ(Mov().FieldByName("idAidf").AsString(), "4");
  EXPECT_EQ(Mov().FieldByName("aidf").AsString(), "LIVRE");
  EXPECT_EQ(Mov().FieldByName("serie").AsString(), "2");
  // No AIDF with numbers left: none.
  Executar("UPDATE aidfs SET ultimoNumero = 10 WHERE idAidf = 4");
  // The configured text takes the place of the Simples Nacional default. Nature 91 has no remark,
  // so the result ends with the bare carriage return.
  SetConfig("InfoGeral", "infCplNFe", Variant("TEXTO DA LOJA"), dm->FDConnection, true);
  EXPECT_TRUE(SairNatureza(Mov(), dm->zqItens, 91, true));
  // The text just built holds the declaration, which stays in front.
  EXPECT_EQ(Mov().FieldByName("infCpl").AsString(), TextoGLP + "TEXTO DA LOJA\r");
  // With AIDF 4 also at its last number, the one chosen before is taken off the movement again and
  // does not linger.
  EXPECT_EQ(Mov().FieldByName("idAidf").AsString(), "0");
  EXPECT_EQ(Mov().FieldByName("aidf").AsString(), "");
  TextoGLP.clear();
}

TEST(AcoesMovimentacao, TheSharesAddUpToTheTotal) {
  // The entry counts as one more share: 1000.00 in three instalments with an entry is 1000 / 4 =
  // 250.00 each. Shares are cut to whole cents and the last instalment takes the rest, so 100.00
  // in three gives 33.33, 33.33 and 33.34. With no instalments the entry takes everything, or
  // nothing is shared out.
  const struct {
    const char* total;
    int parcelas;
    bool entrada;
    const char* esperadoEntrada;
    std::vector<const char*> esperadas;
  } casos[] = {
      {"1000.00", 3, true, "250.0000", {"250.0000", "250.0000", "250.0000"}},
      {"100.00", 3, false, "0.0000", {"33.3300", "33.3300", "33.3400"}},
      {"100.00", 2, true, "33.3300", {"33.3300", "33.3400"}},
      {"100.00", 0, true, "100.0000", {}},
      {"100.00", 0, false, "0.0000", {}},
  };
  for (const auto& c : casos) {
    const TValoresParcelas v = ValoresParcelas(C(c.total), c.parcelas, c.entrada);
    EXPECT_EQ(v.Entrada.ToFixed(4), c.esperadoEntrada) << c.total << " " << c.parcelas;
    std::vector<std::string> obtidas;
    // Four decimals are printed so that a fraction below a cent, which would break the sum, cannot
    // hide.
    for (Currency p : v.Parcelas) obtidas.push_back(p.ToFixed(4));
    // The expected values become strings first; comparing the const char* pointers would compare
    // addresses.
    EXPECT_EQ(obtidas, std::vector<std::string>(c.esperadas.begin(), c.esperadas.end())) << c.total;
  }
}

TEST(AcoesMovimentacao, TheChecksBeforeAGenerationRefuseInTheirOrder) {
  TPedidoParcelas pedido;
  pedido.FormaPagamento = "1";
  pedido.Parcelas = 0;
  // Each row is at fault in one respect at most. 999999.99 is the highest total accepted. With no
  // instalments the freight decides whether there is anything to generate: codes 1 and 2 pass in
  // the rows marked S and E, and 9 is refused in both, with a different text for each mode.
  const struct {
    const char* total;
    const char* frete;
    const char* modo;
    bool forma;
    const char* mensagem;
  } casos[] = {
      {"1000000.00", "1", "S", true, "Valor da Nota não pode Ultrapassar os R$999999,99"},
      {"999999.99", "1", "S", true, ""},
      {"100.00", "2", "E", true, ""},
      {"100.00", "9", "S", true, "Deve existir pelo menos a entrada, uma parcela ou frete FOB."},
      {"100.00", "9", "E", true, "Deve existir pelo menos a entrada, uma parcela."},
      {"100.00", "1", "E", false, "Selecione uma forma de pagamento."},
  };
  for (const auto& c : casos) {
    pedido.Frete = c.frete;
    pedido.FormaPagamento = std::string(c.forma ? "1" : "");
    EXPECT_EQ(VerificarParcelas(C(c.total), pedido, c.modo).Mensagem, c.mensagem) << c.total << " " << c.frete;
  }
  // With two instalments there is something to generate, so only the empty payment form is left to
  // refuse, and the answer also names the control concerned.
  pedido.FormaPagamento.clear();
  pedido.Parcelas = 2;
  EXPECT_EQ(VerificarParcelas(C("10"), pedido, "S").Controle, "cbFormaPagamento");
}

TEST_F(AcoesMovimentacaoTest, AGenerationReplacesTheListedAccountsAndPostsTheShares) {
  Documento("CE", ", numNF = 321");
  // A reversal link stays where it is, and an account of another movement too.
  Executar("INSERT INTO contas (idConta, tpOrigem, idOrigem, tipo, valor, status, historico, dtVencimento, idCaixa, codTipoPg) "
           "VALUES (500, 'MOV', 1, 'D', 9, 'A', 'NFe: 321', '2026-12-20', 0, '1'), "
           "(501, 'MOV', 1, 'D', 9, 'A', 'RST:77', '2026-12-20', 0, '1'), (502, 'MOV', 2, 'D', 9, 'A', 'NFe: 1', '2026-12-20', 0, '1'), "
           "(503, 'MOV', 1, 'C', 9, 'A', 'NFe: 321', '2026-12-20', 0, '1')");
  db::TQueryDataSet contas(dm->FDConnection);
  // Of the four accounts only 500 is listed: 501 is a reversal link, 502 belongs to movement 2,
  // and 503 is of type C while an entry lists type D.
  AbrirContas(contas, 1, "E");
  ASSERT_EQ(contas.RecordCount(), 1);
  EXPECT_EQ(contas.FieldByName("idConta").AsString(), "500");

  TPedidoParcelas pedido;
  pedido.Parcelas = 3;
  pedido.Entrada = true;
  pedido.FormaPagamento = "1";
  // An interval of 30 moves by calendar months and not by days: from 14/12/2026 the first due date
  // is 14/01/2027, where thirty days would give 13/01/2027.
  pedido.Intervalo = 30;
  TMovimentoParcelas mov{1, "321", 5, C("1000.00")};
  // Only the accounts whose ids are passed in are deleted, so the caller must read the current
  // list just before; anything left out of it stays beside the new shares.
  GerarContas(dm->FDConnection, mov, {500}, pedido, "E");
  dm->FDConnection.Commit();
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM contas WHERE idConta = 500"), "0");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM contas WHERE idConta IN (501, 502, 503)"), "3");
  AbrirContas(contas, 1, "E");
  std::vector<std::string> linhas;
  for (contas.First(); !contas.Eof(); contas.Next())
    linhas.push_back(contas.FieldByName("parcela").AsString() + " " + contas.FieldByName("valor").AsString() + " " +
                     FormatarDataBR(contas.FieldByName("dtVencimento").AsDateTime()) + " " +
                     contas.FieldByName("historico").AsString());
  EXPECT_EQ(linhas, (std::vector<std::string>{"0 250 14/12/2026 NFe: 321", "1 250 14/01/2027 NFe: 321",
                                              "2 250 14/02/2027 NFe: 321", "3 250 14/03/2027 NFe: 321"}));
  // Four rows carry qtdeParcelas = 3, because the entry is posted as parcela 0 and is not counted
  // among the instalments. Account 501 is left out of the count since it has no person.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM contas WHERE idOrigem = 1 AND tipo = 'D' AND tpOrigem = 'MOV' AND status = 'A' "
                  "AND idPessoa = 5 AND qtdeParcelas = 3"),
            "4");

  // An exit: receivables; 45 days moves each due date by a month (cut to the month's end) and 15 days, from the
  // previous one; the last takes the remainder.
  pedido.Entrada = false;
  pedido.Intervalo = 45;
  mov.Total = C("100.00");
  std::vector<int64_t> ids;
  // Opened for an exit, the list holds the type C account 503, which this generation replaces.
  AbrirContas(contas, 1, "S");
  for (contas.First(); !contas.Eof(); contas.Next()) ids.push_back(contas.FieldByName("idConta").AsLargeInt());
  GerarContas(dm->FDConnection, mov, ids, pedido, "S");
  AbrirContas(contas, 1, "S");
  linhas.clear();
  for (contas.First(); !contas.Eof(); contas.Next())
    linhas.push_back(contas.FieldByName("valor").AsString() + " " +
                     FormatarDataBR(contas.FieldByName("dtVencimento").AsDateTime()));
  // Worked through: 14/12/2026 plus a month and 15 days is 29/01/2027; a month later is cut to
  // 28/02, and 15 days more give 15/03; then 15/04 and 15 days give 30/04.
  EXPECT_EQ(linhas, (std::vector<std::string>{"33.33 29/01/2027", "33.33 15/03/2027", "33.34 30/04/2027"}));

  // Nothing to post with freight by the recipient: the accounts go, none comes.
  pedido.Parcelas = 0;
  ids.clear();
  for (contas.First(); !contas.Eof(); contas.Next()) ids.push_back(contas.FieldByName("idConta").AsLargeInt());
  GerarContas(dm->FDConnection, mov, ids, pedido, "S");
  AbrirContas(contas, 1, "S");
  EXPECT_EQ(contas.RecordCount(), 0);
}

TEST_F(AcoesMovimentacaoTest, ASettledAccountIsNamed) {
  // Status P marks the settled account and A the open one; both belong to the same party, so only
  // the status tells them apart.
  Executar("INSERT INTO contas (idConta, tpOrigem, idOrigem, tipo, valor, status, idPessoa, idCaixa, codTipoPg) VALUES "
           "(600, 'MOV', 1, 'C', 9, 'P', 5, 0, '1'), (601, 'MOV', 1, 'C', 9, 'A', 5, 0, '1')");
  EXPECT_EQ(ContasBaixadas(dm->FDConnection, {601}), "");
  // Both ids are passed, but only the settled one is named; an empty answer, as above, means that
  // none of them is settled.
  EXPECT_EQ(ContasBaixadas(dm->FDConnection, {600, 601}),
            "Não foi Possível Cancelar essas Contas pois já foram Baixadas\rCód. Conta: 600 - Cliente: ATACADO");
}

TEST(AcoesMovimentacao, PercentagesOfTheSubtotalKeepFourDecimalsOfTheRatio) {
  // The ratio is rounded to four decimals before it becomes a percentage: 10.75 / 200 = 0.05375
  // rounds to 0.0538 and gives 5.38. Likewise 0.0125 / 10 = 0.00125 goes down to the even 0.0012,
  // or 0.12. A zero subtotal gives zero and no division.
  const struct {
    const char* valor;
    const char* subTotal;
    const char* esperado;
  } casos[] = {
      {"10.75", "200.00", "5.3800"}, {"10.00", "200.00", "5.0000"}, {"1.00", "3.00", "33.3300"},
      {"0.0125", "10.00", "0.1200"},  // halves of the fourth decimal go to the even one
      {"0.0375", "10.00", "0.3800"},
      {"5.00", "0.00", "0.0000"},    {"0.00", "200.00", "0.0000"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(PercentualDoSubtotal(C(c.valor), C(c.subTotal)).ToFixed(4), c.esperado) << c.valor << "/" << c.subTotal;
}

TEST_F(AcoesMovimentacaoTest, AnIssuedEntryWritesThePricesItsNatureAsksFor) {
  Documento("CE", ", idNatOp = 90, stMov = 'E'");
  // These figures lead to the values expected below: the discount is 10.75 of 200, or 5.38 %, and
  // the purchase taxes add up to 12 + 1 + 2 + 0 = 15.
  Executar("UPDATE itens SET valUn = 100, subTotal = 200, valDesconto = 10.75, pICMS = 12, pPIS = 1, pCOFINS = 2, "
           "pIPI = 0 WHERE idMovimentacao = 1");
  Abrir();
  SetConfig("InfoGeral", "RecalcPrecoVenda", Variant("True"), dm->FDConnection, true);
  AtualizarPrecosProdutos(Mov(), dm->zqItens, dm->zqProdutos);
  dm->FDConnection.Commit();
  for (int produto : {1, 2}) {
    const std::string onde = " FROM produtos WHERE idProduto = " + std::to_string(produto);
    EXPECT_EQ(Valor("SELECT valCompra" + onde), "100");
    EXPECT_EQ(Valor("SELECT pDescontoComp" + onde), "5.38");
    EXPECT_EQ(Valor("SELECT pImpCompra" + onde), "15");
    EXPECT_NE(Valor("SELECT valVenda" + onde), "0");
    // Only the date part is compared, since the column also carries the time of day.
    EXPECT_EQ(Valor("SELECT dtAtualizacao" + onde).substr(0, 10), "2026-12-14");
  }
  const std::string venda = Valor("SELECT valVenda FROM produtos WHERE idProduto = 1");

  // With the purchase-price setting the item's value is written again afterwards.
  Executar("UPDATE itens SET valUn = 80 WHERE idMovimentacao = 1");
  Abrir();
  SetConfig("InfoGeral", "AlterarPrecoCompra", Variant("True"), dm->FDConnection, true);
  AtualizarPrecosProdutos(Mov(), dm->zqItens, dm->zqProdutos);
  dm->FDConnection.Commit();
  EXPECT_EQ(Valor("SELECT valCompra FROM produtos WHERE idProduto = 1"), "80");

  // Still being assembled, or another nature: no price changes.
  for (const char* mudanca : {"stMov = 'M'", "idNatOp = 91"}) {
    // Both prices are set to 1 beforehand, so a sale price that was calculated again would be
    // noticed.
    Executar("UPDATE produtos SET valCompra = 1, valVenda = 1");
    // The change under test comes after the two values that would allow an update, and the later
    // assignment to the same column wins, so each pass spoils exactly one condition.
    Executar(std::string("UPDATE movimentacao SET stMov = 'E', idNatOp = 90, ") + mudanca + " WHERE idMovimentacao = 1");
    Abrir();
    AtualizarPrecosProdutos(Mov(), dm->zqItens, dm->zqProdutos);
    dm->FDConnection.Commit();
    EXPECT_EQ(Valor("SELECT valVenda FROM produtos WHERE idProduto = 1"), "1") << mudanca;
  }
  (void)venda;
}

TEST_F(AcoesMovimentacaoTest, TheSaveRefusesAnItemOfTheWrongRegionOrWithoutItsTank) {
  // The CFOP's first digit must fit the party's state: 5 inside the company's own state, CE, while
  // SP and EX refuse it. Type VB skips that check. An item of tipo C also needs a tank from 1 to
  // 1000, and the rows try both limits and the values just outside them.
  const struct {
    const char* tpNota;
    const char* uf;
    const char* cfop;
    const char* tipo;
    int tanque;
    const char* mensagem;
  } casos[] = {
      {"NFe", "CE", "6102", "P", 0, "CFOP inválido para operação dentro do estado."},
      {"VB", "CE", "6102", "P", 0, ""},
      {"NFe", "SP", "5102", "P", 0, "CFOP inválido para operação fora do estado."},
      {"NFe", "EX", "5102", "P", 0, "CFOP inválido para operação no exterior."},
      {"NFe", "CE", "", "P", 0, "Informe o CFOP do item 1"},
      {"NFe", "CE", "5102", "C", 0, "Selecione o Tanque do item 1"},
      {"NFe", "CE", "5102", "C", 1001, "Selecione o Tanque do item 1"},
      {"NFe", "CE", "5102", "C", 1, ""},
      {"NFe", "CE", "5102", "C", 1000, ""},
  };
  for (const auto& c : casos) {
    db::TQuery(dm->FDConnection, "DELETE FROM movimentacao").ExecSQL();
    dm->FDConnection.Commit();
    Documento(c.uf, std::string(", tpNota = '") + c.tpNota + "'");
    // Both items get the same values, so a message that names item 1 also shows that the check
    // stops at the first item refused.
    Executar(std::string("UPDATE itens SET codCfop = '") + c.cfop + "', tipo = '" + c.tipo +
             "', idTanque = " + std::to_string(c.tanque) + " WHERE idMovimentacao = 1");
    Abrir();
    EXPECT_EQ(VerificarItensSalvar(Mov(), dm->zqItens).Mensagem, c.mensagem) << c.tpNota << " " << c.uf << " " << c.cfop;
  }
}

TEST_F(AcoesMovimentacaoTest, ADuplicateIsANewNFeInAssemblyWithItsItemsAndVariants) {
  // The source is an issued exit with a number, key, correction letter, nature and uuId of its
  // own, all of which the copy must not simply carry over.
  Documento("SP", ", modoMov = 'S', stMov = 'E', numNF = 77, chaveNFe = '35261211222333000181550010000000771000000771', "
                  "numCCe = 2, textoCCe = 'corrige', idNatOp = 90, uuId = 'antigo', dtEmissao = '2026-11-01'");
  Executar("INSERT INTO grade (idGrade, idProduto, nome) VALUES (31, 1, 'AZUL'), (32, 1, 'VERDE')");
  Executar("INSERT INTO itens_grade (idMovimentacaoItem, idGrade, qtde) SELECT idMovimentacaoItem, 31, 1 FROM itens "
           "WHERE idMovimentacao = 1 AND idItem = 1");
  Executar("INSERT INTO itens_grade (idMovimentacaoItem, idGrade, qtde) SELECT idMovimentacaoItem, 32, 1 FROM itens "
           "WHERE idMovimentacao = 1 AND idItem = 1");
  // The referenced note and the account are there to show that neither is copied.
  Executar("INSERT INTO notas_referenciadas (idMovimentacao, tipo, refNFe) VALUES (1, 1, '35261211222333000181550010000000011000000011')");
  Executar("INSERT INTO contas (tpOrigem, idOrigem, tipo, valor, status, idCaixa, codTipoPg) VALUES ('MOV', 1, 'C', 9, 'A', 0, '1')");
  // When inverting, the new mode is the opposite of the list's mode, not of the source's: the
  // source is an exit throughout, yet list E gives S again. The nature survives only when nothing
  // is inverted.
  const struct {
    bool inverter;
    const char* lista;
    const char* modo;
    const char* natureza;
  } casos[] = {{true, "S", "E", ""}, {true, "E", "S", ""}, {false, "S", "S", "90"}};
  for (const auto& c : casos) {
    // The copy is made inside the caller's transaction, which the next line commits, and the new
    // movement's id comes back.
    const int64_t novo = DuplicarNFe(dm->FDConnection, 1, c.inverter, c.lista);
    dm->FDConnection.Commit();
    const std::string onde = " FROM movimentacao WHERE idMovimentacao = " + std::to_string(novo);
    EXPECT_NE(novo, 1);
    // CONCAT_WS leaves out NULL values, which would shift the later fields, so the cleared number
    // is given a word of its own. The empty places in the expected text are therefore empty
    // strings in the table.
    EXPECT_EQ(Valor("SELECT CONCAT_WS('|', stMov, modoMov, docProprio, tpNota, COALESCE(numNF, 'sem'), chaveNFe, numCCe, "
                    "textoCCe, dtMovimentacao, dtEmissao, uf)" + onde),
              std::string("M|") + c.modo + "|" + (c.lista == std::string("E") && c.inverter ? "S" : "S") +
                  "|NFe|sem||0||2026-12-14|2026-12-14|SP");
    std::string natureza = Valor("SELECT idNatOp" + onde);
    EXPECT_EQ(natureza, c.natureza);
    EXPECT_NE(Valor("SELECT uuId" + onde), "antigo");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM itens WHERE idMovimentacao = " + std::to_string(novo)), "2");
    // The variants are reached through the new movement's own items, so this fails if the copies
    // still point at the source's items.
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(g.idGrade ORDER BY g.idGrade) FROM itens_grade g JOIN itens i ON "
                    "i.idMovimentacaoItem = g.idMovimentacaoItem WHERE i.idMovimentacao = " + std::to_string(novo)),
              "31,32");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM notas_referenciadas WHERE idMovimentacao = " + std::to_string(novo)), "0");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM contas WHERE idOrigem = " + std::to_string(novo)), "0");
  }
  // Two variants of the source and two for each of the three copies make eight, so the source's
  // own rows are neither moved nor doubled.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM itens_grade"), "8");
  // A movement that does not exist ends in an exception and not in an empty copy or a zero id.
  EXPECT_THROW(DuplicarNFe(dm->FDConnection, 999, false, "S"), std::exception);
}

}  // namespace
