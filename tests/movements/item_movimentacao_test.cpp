// The item rules of a movement on the whole schema: CFOPs by state, numbering, the stock check, the tax
// computation with its derived percentages, the default and group taxes, and the gas declaration.
#include "movements/item_movimentacao.h"

#include <gtest/gtest.h>

#include <optional>

#include "base/text_routines.h"
#include "database/sql_helpers.h"
#include "dfe/format_settings.h"
#include "movements_fixture.h"
#include "support/format_settings_scope.h"

namespace {

using namespace movimentacao_nfe;

// Each test works on movement 1 through a live dataset over its items. Rows appended there stay
// pending and are never posted, whereas rows a test inserts with Executar go straight into the
// table, where the functions that query the connection find them.
class ItemMovimentacaoTest : public testsupport::MovimentacaoDbTest {
 protected:
  void SetUp() override {
    MovimentacaoDbTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the statements below would run on a fixture that is not ready.
    if (HasFatalFailure()) return;
    formato.emplace(TFormatSettings{});
    Executar("REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (1, 'MERCEARIA', 'P', '00')");
    // Product 1 is the plain case, and product 2 is made from product 3 through the composicao row
    // below.
    Executar("INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, valVenda, status, tpManufatura) VALUES "
             "(1, 1, 'ARROZ', 'UN', 10, 'A', 'T'), (2, 1, 'MARMITA', 'UN', 20, 'A', 'P'), "
             "(3, 1, 'FEIJAO', 'UN', 8, 'A', 'T')");
    Executar("INSERT INTO produtos_estoque (idProduto, estoque) VALUES (1, 7), (3, 1) "
             "ON DUPLICATE KEY UPDATE estoque = VALUES(estoque)");
    // One unit of product 2 takes two of product 3, which has 1 in stock, so even a single unit
    // cannot be made.
    Executar("INSERT INTO composicao (idComposto, idComponente, qtde) VALUES (2, 3, 2)");
    Movimento(1, "S", "NFe", "M", "2026-12-10");
    itens = std::make_unique<db::TQueryDataSet>(dm->FDConnection);
    itens->SetSQLText("SELECT * FROM itens WHERE idMovimentacao = 1 ORDER BY idMovimentacaoItem");
    itens->Open();
  }
  void TearDown() override {
    // The dataset was built on the connection of dm, so it goes before the base fixture is torn
    // down. A test may end with an appended row still pending.
    itens.reset();
    formato.reset();
    MovimentacaoDbTest::TearDown();
  }
  // A new item row of product 1: quantity, unit value and the rest as given by the caller.
  void NovoItem(Currency qtde, Currency valUn) {
    // The row is left in insert state for the caller to fill further and compute on. Tests that
    // need several rows call Cancel before the next one, so no values carry over.
    itens->Append();
    itens->FieldByName("idMovimentacao") = Variant(int64_t{1});
    itens->FieldByName("idItem") = Variant(int32_t{1});
    itens->FieldByName("idProduto") = Variant(int64_t{1});
    itens->FieldByName("qtde") = Variant(qtde);
    itens->FieldByName("valUn") = Variant(valUn);
  }
  Currency Col(const char* campo) { return itens->FieldByName(campo).AsCurrency(); }
  void Set(const char* campo, Currency v) { itens->FieldByName(campo) = Variant(v); }

  std::unique_ptr<db::TQueryDataSet> itens;
  std::optional<testformat::Scoped> formato;
};

TEST_F(ItemMovimentacaoTest, TheCfopsFollowThePartysState) {
  Executar("INSERT INTO cfops (codCfop, idNatOp, descricao) VALUES ('3102', 1, 'Compra do exterior'), "
           "('5949', 1, 'Outra saida')");
  // The table runs with CE as the own state. EX leaves only the code starting with 3, another
  // state the one starting with 2, and a blank state counts as the own one, giving the codes
  // starting with 1 and 5.
  const struct {
    const char* uf;
    std::vector<std::string> cfops;
  } casos[] = {{"EX", {"3102"}}, {"", {"1102", "5949"}}, {"CE", {"1102", "5949"}}, {"SP", {"2102"}}};
  for (const auto& c : casos) {
    std::vector<std::string> codigos;
    for (const std::string& item : ListaCfops(dm->FDConnection, Variant(int32_t{1}), c.uf, "CE"))
      codigos.push_back(ExtrairCodigo(item));
    // The vectors are compared element by element, so the order of the list counts as well as its
    // content.
    EXPECT_EQ(codigos, c.cfops) << c.uf;
  }
}

TEST_F(ItemMovimentacaoTest, TheNextNumberFollowsTheItemWithTheHighestKey) {
  EXPECT_EQ(ProximoNumeroItem(dm->FDConnection, 1), 1);
  // Key 10 carries number 5 and key 11 number 2. The next number is 2 + 1 = 3, not 6, because the
  // row added last decides rather than the largest number.
  Executar("INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idItem, idProduto, qtde, valUn, subTotal) VALUES "
           "(10, 1, 5, 1, 1, 1, 1), (11, 1, 2, 1, 1, 1, 1)");
  EXPECT_EQ(ProximoNumeroItem(dm->FDConnection, 1), 3);
}

TEST_F(ItemMovimentacaoTest, AnExitTakesOnlyTheStockTheMovementsOtherItemsLeave) {
  // This row takes 3 of the 7 units of product 1, so another item of the movement can have at most
  // 4.
  Executar("INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, valUn, subTotal) VALUES (1, 1, 1, 3, 1, 3)");
  // For product 1, item 2 is refused 5 and granted 4, while item 1 may use all 7. An entry, or an
  // exit with blocking switched off, accepts 50. Product 2 is checked through its component and
  // has its own message; product 3 is checked against its own stock of 1.
  const struct {
    const char* modo;
    int64_t produto;
    int32_t item;
    int qtde;
    bool bloquear;
    bool aceito;
    const char* mensagem;
  } casos[] = {
      {"S", 1, 2, 5, true, false, "Só existem 4,000 unidades disponíveis."},
      {"S", 1, 2, 4, true, true, ""},
      // The item's own row does not count against it.
      {"S", 1, 1, 7, true, true, ""},
      {"E", 1, 2, 50, true, true, ""},
      {"S", 1, 2, 50, false, true, ""},
      {"S", 2, 2, 1, true, false, "A quantidade de composto excede o estoque de materia prima."},
      {"S", 3, 2, 2, true, false, "Só existem 1,000 unidades disponíveis."},
  };
  for (const auto& c : casos) {
    // The setting is written again for each case, since one of them turns blocking off and the
    // next needs it on.
    SetConfig("InfoGeral", "BloquearEstoqueNegativo", Variant(c.bloquear), dm->FDConnection, true);
    const TReturnBoolean r =
        VerificarEstoque(dm->FDConnection, {1, c.item, c.produto, Currency(c.qtde), c.modo});
    EXPECT_EQ(r.Value, c.aceito) << c.modo << c.produto << " " << c.qtde;
    EXPECT_EQ(r.Mensage, c.mensagem) << c.modo << c.produto << " " << c.qtde;
  }
}

TEST_F(ItemMovimentacaoTest, AnEntryKeepsTheSuppliersAmountsAndAnExitComputesAllButTheManualOnes) {
  // The amounts 77, 7 and 5 deliberately differ from what the calculation gives for 2 x 50 = 100,
  // namely 100, 18 and 100, so a kept value can be told from a computed one.
  auto preparar = [this] {
    NovoItem(Currency(2), Currency(50));
    Set("pICMS", Currency(18));
    Set("pPIS", Currency::Parse("1.65"));
    Set("bcICMS", Currency(77));
    Set("vICMS", Currency(7));
    Set("bcPIS", Currency(5));
  };
  preparar();
  ASSERT_TRUE(CalcularImpostos(*itens, "E", 9, {}, nullptr, "Ficha do item"));
  // The subtotal is computed even on an entry; only the tax amounts stay as typed.
  EXPECT_EQ(Col("subTotal"), Currency(100));
  EXPECT_EQ(Col("bcICMS"), Currency(77));
  EXPECT_EQ(Col("vICMS"), Currency(7));
  itens->Cancel();

  preparar();
  TImpostosManuais manuais;
  // The flag covers ICMS alone: its base stays 77 while PIS is worked out again, 1.65% of 100
  // giving 1.65.
  manuais.Icms = true;
  ASSERT_TRUE(CalcularImpostos(*itens, "S", 9, manuais, nullptr, "Ficha do item"));
  EXPECT_EQ(Col("bcICMS"), Currency(77));
  EXPECT_EQ(Col("bcPIS"), Currency(100));
  EXPECT_EQ(Col("vPIS"), Currency::Parse("1.65"));
  itens->Cancel();

  // Read-only edits (here the ICMS value, index 3) come out 0.
  preparar();
  // The callback receives the index of an edit and answers whether it is read-only. Only the value
  // is zeroed: the base is still computed as 100, and at 18% the value would have been 18.
  ASSERT_TRUE(CalcularImpostos(*itens, "S", 9, {}, [](int i) { return i == 3; }, "Ficha do item"));
  EXPECT_EQ(Col("bcICMS"), Currency(100));
  EXPECT_EQ(Col("vICMS"), Currency());
  itens->Cancel();

  // A discount above the item stops at the ICMS base: nothing after it is written.
  preparar();
  // The base would be 100 - 150 = -50. The call reports it in a dialog titled with the given
  // caption and returns false, leaving both the ICMS and the PIS bases as they were.
  Set("valDesconto", Currency(150));
  EXPECT_FALSE(CalcularImpostos(*itens, "S", 9, {}, [](int) { return true; }, "Ficha do item"));
  ASSERT_FALSE(dialogs.Calls().empty());
  EXPECT_EQ(dialogs.Last().Texto, "A Base de Cálculo do ICMS não pode ser menor que zero.");
  EXPECT_EQ(dialogs.Last().Titulo, "Ficha do item");
  EXPECT_EQ(Col("bcICMS"), Currency(77));
  EXPECT_EQ(Col("bcPIS"), Currency(5));
}

TEST_F(ItemMovimentacaoTest, ATypedBaseOrValueDerivesItsPercentage) {
  struct TCaso {
    const char* nome;
    Currency qtde, valUn, desconto, base, reducaoAntes;
    Currency reducao;
  };
  // The reduction is the share missing from the full base: 1 - 90/120 = 25%, and with the discount
  // 1 - 72/90 = 20%. In the second case the 10 already present is kept, although 90 of 120 would
  // give 25.
  const TCaso icms[] = {
      {"90 of 120", Currency(1), Currency(120), Currency(), Currency(90), Currency(), Currency(25)},
      {"a reduction already set", Currency(1), Currency(120), Currency(), Currency(90), Currency(10), Currency(10)},
      // With a discount the base the calculator reduces is 90, and the typed 72 comes back.
      {"72 of 100 less 10", Currency(1), Currency(100), Currency(10), Currency(72), Currency(), Currency(20)},
  };
  for (const TCaso& c : icms) {
    NovoItem(c.qtde, c.valUn);
    Set("valDesconto", c.desconto);
    Set("pRedICMS", c.reducaoAntes);
    Set("bcICMS", c.base);
    DerivarReducaoICMS(*itens, "S", 9);
    EXPECT_EQ(Col("pRedICMS"), c.reducao) << c.nome;
    // A derived reduction must lead the calculator back to the typed base. The preset case is left
    // out because 10% off 120 gives 108, not 90.
    if (c.reducaoAntes == Currency()) {
      ASSERT_TRUE(CalcularImpostos(*itens, "S", 9, {}, nullptr, "Ficha do item"));
      EXPECT_EQ(Col("bcICMS"), c.base) << c.nome;
    }
    itens->Cancel();
  }

  // Against an item of 100, a base above it becomes an added margin (140 gives 40%) and a base
  // below it a reduction (80 gives 20%). The other percentage stays 0.
  const struct {
    Currency base, agregacao, reducao;
  } st[] = {{Currency(140), Currency(40), Currency()}, {Currency(80), Currency(), Currency(20)}};
  for (const auto& c : st) {
    NovoItem(Currency(1), Currency(100));
    Set("bcICMSST", c.base);
    DerivarPercentuaisST(*itens, "S", 9);
    EXPECT_EQ(Col("pAgrICMSST"), c.agregacao);
    EXPECT_EQ(Col("pRedICMSST"), c.reducao);
    itens->Cancel();
  }

  // The IPI rate from its value on exits only.
  for (const char* modo : {"S", "E"}) {
    NovoItem(Currency(1), Currency(100));
    Set("bcIPI", Currency(100));
    // A value of 5 on a base of 100 gives a rate of 5%; for the entry the rate stays 0.
    Set("vIPI", Currency(5));
    DerivarPercentualIPI(*itens, modo);
    EXPECT_EQ(Col("pIPI"), std::string(modo) == "S" ? Currency(5) : Currency()) << modo;
    itens->Cancel();
  }
}

TEST_F(ItemMovimentacaoTest, AnItemWithoutTaxesTakesItsGroupsRuleOrIsOfferedTheDefaults) {
  const struct {
    int crt;
    bool saida;
    const char *icms, *pis, *ipi;
  } padroes[] = {{1, true, "500", "99", "99"}, {2, false, "500", "99", "49"}, {3, true, "060", "01", "99"},
                 {3, false, "060", "70", "49"}};
  for (const auto& p : padroes) {
    const std::optional<TImpostosPadrao> d = ImpostosPadrao(p.crt, p.saida);
    // The optional is dereferenced below, so an empty one must end the test here.
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Origem, 0);
    EXPECT_EQ(d->CstICMS, p.icms);
    EXPECT_EQ(d->CstPIS, p.pis);
    EXPECT_EQ(d->CstCOFINS, p.pis);
    EXPECT_EQ(d->CstIPI, p.ipi);
  }
  // A regime code outside the table yields no defaults instead of falling back to one of the
  // others.
  EXPECT_FALSE(ImpostosPadrao(4, true));

  // No rule for the group: the item has no taxes.
  NovoItem(Currency(1), Currency(10));
  EXPECT_TRUE(SemImpostos(*itens, "S"));
  itens->Cancel();
  // The exit rule of the group fills the item; the entry one is not taken for an exit.
  Executar("INSERT INTO impostos (idgrupoProduto, operacao, origem, cstICMS, pICMS, cstPIS, pPIS, cstCOFINS, "
           "pCOFINS, cstIPI, pIPI) VALUES (1, 'E', '0', '090', 7, '70', 0, '70', 0, '49', 0), "
           "(1, 'S', '2', '200', 12, '01', 1.65, '01', 7.6, '99', 0)");
  NovoItem(Currency(1), Currency(10));
  // SemImpostos does more than answer: when it finds a rule it writes that rule into the pending
  // row, which the next checks read back.
  EXPECT_FALSE(SemImpostos(*itens, "S"));
  EXPECT_EQ(itens->FieldByName("orig").AsInteger(), 2);
  EXPECT_EQ(itens->FieldByName("cstICMS").AsString(), "200");
  EXPECT_EQ(Col("pICMS"), Currency(12));
  EXPECT_EQ(itens->FieldByName("cstCOFINS").AsString(), "01");
  itens->Cancel();
  // Four CSTs present: no look-up at all.
  NovoItem(Currency(1), Currency(10));
  // The group has an entry rule by now, with ICMS code 090, so a 99 that survives shows the rule
  // was not applied.
  for (const char* cst : {"cstICMS", "cstPIS", "cstCOFINS", "cstIPI"}) itens->FieldByName(cst) = Variant("99");
  EXPECT_FALSE(SemImpostos(*itens, "E"));
  EXPECT_EQ(itens->FieldByName("cstICMS").AsString(), "99");
}

TEST_F(ItemMovimentacaoTest, AChosenProductFillsTheItemAtThePriceOfItsDirection) {
  TProdutoDto produto(dm->FDConnection);
  produto.ID = 1;
  produto.Tipo = "P";
  produto.Quantidade = Currency(3);
  produto.valorCompra = Currency(4);
  produto.valorAquisicao = Currency(5);
  produto.cstICMS = "102";
  produto.PercentICMS = Currency(18);
  produto.cstPIS = "99";
  produto.cstIPI = "-1";
  produto.PercentIPI = Currency(15);
  produto.pGLP = Currency(60);
  // The tiers are 10 from quantity 0 and 9 from quantity 3. The product's quantity of 3 just
  // reaches the second.
  for (const auto& [minima, valor] : {std::pair{0, 10}, std::pair{3, 9}}) {
    auto faixa = std::make_unique<TPrecoDto>();
    faixa->QtdeMinima = minima;
    faixa->SetValor(Currency(valor));
    produto.ListaPrecos.Add(std::move(faixa));
  }
  // An exit takes the price tier, an entry valorCompra and a transfer valorAquisicao, so the
  // subtotals are 27, 12 and 15.
  const struct {
    const char* nome;
    bool entrada, transferencia;
    TOrigemEscolha origem;
    Currency valUn, glp;
  } casos[] = {{"exit, tier for 3", false, false, TOrigemEscolha::Busca, Currency(9), Currency(60)},
               {"entry", true, false, TOrigemEscolha::BuscaRapida, Currency(4), Currency()},
               {"transfer", false, true, TOrigemEscolha::Busca, Currency(5), Currency(60)}};
  for (const auto& c : casos) {
    NovoItem(Currency(1), Currency(1));
    // An item number of 0 counts as not yet numbered, so the 4 passed in is used.
    itens->FieldByName("idItem") = Variant(int32_t{0});
    Set("pIPI", Currency(2));
    // This base belongs to the earlier state of the row and must be cleared when a product is
    // filled in.
    Set("bcICMS", Currency(50));
    PreencherItemDoProduto(*itens, produto, produto, 1, 4, c.entrada, c.transferencia, c.origem);
    EXPECT_EQ(Col("valUn"), c.valUn) << c.nome;
    EXPECT_EQ(Col("subTotal"), Currency(3) * c.valUn) << c.nome;
    EXPECT_EQ(Col("qtde"), Currency(3)) << c.nome;
    EXPECT_EQ(Col("comb_pGLP"), c.glp) << c.nome;
    EXPECT_EQ(itens->FieldByName("idItem").AsInteger(), 4) << c.nome;
    EXPECT_EQ(itens->FieldByName("cstICMS").AsString(), "102") << c.nome;
    EXPECT_EQ(Col("bcICMS"), Currency()) << c.nome;
    // Outside IPI: the mark is kept with the item's own rate.
    EXPECT_EQ(itens->FieldByName("cstIPI").AsString(), "-1") << c.nome;
    EXPECT_EQ(Col("pIPI"), Currency(2)) << c.nome;
    itens->Cancel();
  }
  // A number the item already has stays.
  NovoItem(Currency(1), Currency(1));
  itens->FieldByName("idItem") = Variant(int32_t{7});
  // With an ordinary IPI code the product's own rate of 15 is copied, unlike with -1 above.
  produto.cstIPI = "50";
  PreencherItemDoProduto(*itens, produto, produto, 1, 4, false, false, TOrigemEscolha::Busca);
  EXPECT_EQ(itens->FieldByName("idItem").AsInteger(), 7);
  EXPECT_EQ(Col("pIPI"), Currency(15));
}

TEST_F(ItemMovimentacaoTest, TheGasDeclarationGoesInFrontOnce) {
  // TextoGLP is a global that ComTextoGLP reads, so it must be set before the calls below.
  TextoGLP = TextoGLPPadrao();
  EXPECT_EQ(TextoGLP.rfind("ONU 1075 GLP 2.1\r\nDECLARO QUE OS PRODUTOS PERIGOSOS", 0), 0u);
  // The closing line break makes the user's own text start on a new line.
  EXPECT_EQ(TextoGLP.substr(TextoGLP.size() - 2), "\r\n");
  EXPECT_EQ(ComTextoGLP("ENTREGA NA PORTA"), TextoGLP + "ENTREGA NA PORTA");
  // The short phrase alone, even in the middle of the text, is enough to keep the declaration from
  // being added again.
  const std::string ja = "VER ONU 1075 GLP 2.1 ACIMA";
  EXPECT_EQ(ComTextoGLP(ja), ja);
  // The global outlives this test, so it is emptied for whatever runs next in the same process.
  TextoGLP.clear();
}

}  // namespace
