// The price maintenance without a window, on the data module's items of a purchase: the calculation over one item
// row, the writing of the products and their similar groups, the similar products and the price tables.
#include "movements/manutencao_preco.h"

#include <gtest/gtest.h>

#include <optional>

#include "dfe/format_settings.h"
#include "movements_fixture.h"
#include "support/format_settings_scope.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "support/currency_text.h"

namespace {

using namespace manutencao_preco;

// Exercises the price calculation on one purchase item, the writing of its result to the products,
// and the price tables. SetUp opens dm->zqItens on a purchase of products 1 and 4, and the tests
// work on its current row. Calcular fills that row without touching the products; GravarPrecos
// then carries the rows to the products and their similar groups, and the caller commits or rolls
// back. Precos reads the products as committed, so a test can tell a pending write from a finished
// one.
class ManutencaoPrecoTest : public testsupport::MovimentacaoDbTest {
 protected:
  void SetUp() override {
    MovimentacaoDbTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this test the
    // lines below would run on a data module that may not exist.
    if (HasFatalFailure()) return;
    formato.emplace(TFormatSettings{});
    Executar(
        "REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (1, 'MERCEARIA', 'P', '00')");
    // Product 1 and its similar products 2 and 3 (group 5); product 4 alone.
    Executar(
        "INSERT INTO produtos (idProduto, idgrupoProduto, nome, idSimilar, valCompra, valVenda, pFrete, pIPIEnt, "
        "pImpCompra, pCusto, pLucro, pImpVenda, pComissao, pSN, pICMSEnt, pCOFINSEnt, pPISEnt) VALUES "
        "(1, 1, 'ARROZ 5KG', 5, 90, 200, 5, 10, 12, 10, 30, 18, 2, 4, 12, 7.6, 1.65), "
        "(2, 1, 'ARROZ 1KG', 5, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), "
        "(3, 1, 'ARROZ 2KG', 5, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), "
        "(4, 1, 'FEIJAO', NULL, 7, 9, 1, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0)");
    Movimento(1, "E", "NFe", "M", "2026-12-10");
    // Item 10 brings its own tax rates, 7, 0.65 and 3, which differ from the entry rates of
    // product 1, so a result shows which of the two sources was used.
    Executar(
        "INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idItem, idProduto, qtde, valUn, pICMS, pIPI, "
        "pPIS, pCOFINS) VALUES (10, 1, 1, 1, 2, 100, 7, 0, 0.65, 3), (11, 1, 2, 4, 1, 8.5, 0, 0, 0, 0)");
    dm->zqMovimentacao.Open();
    ASSERT_TRUE(dm->zqMovimentacao.Locate("idMovimentacao", {Variant(int64_t{1})}));
    dm->zqItens.Open();
    // A failed assertion in SetUp keeps the test body from running, so no test calculates on a
    // missing row.
    ASSERT_EQ(dm->zqItens.RecordCount(), 2);
  }
  void TearDown() override {
    formato.reset();
    MovimentacaoDbTest::TearDown();
  }
  Currency Col(const char* campo) { return dm->zqItens.FieldByName(campo).AsCurrency(); }
  std::string Precos(int64_t id) {
    return Comitado(
        "SELECT CONCAT_WS('|', valCompra, valAquisicao, pLucro, valVenda) FROM produtos WHERE idProduto = " +
        std::to_string(id));
  }

  // Optional so that the format settings hold from SetUp to TearDown and not for the whole life of
  // the fixture object. Calcular reads the purchase price as typed text, and "100,00" has to mean
  // 100.
  std::optional<testformat::Scoped> formato;
};

TEST_F(ManutencaoPrecoTest, TheForwardAndTheInverseCalculationFollowTheSalePriceCalculator) {
  // The calculator's worked purchase: 100.00, 5 % freight, 10 % IPI, 12 % purchase taxes, 10 % cost, 30 % profit,
  // 18 % sale taxes, 2 % commission.
  TValoresCalculados v = Calcular(dm->zqItens, "100,00", {}, false);
  EXPECT_EQ(v.Frete, C("5"));
  EXPECT_EQ(v.IPI, C("10"));
  // Taxed on price, freight and IPI: 12 % of 115 is 13.80, which brings the acquisition value to
  // 128.80. Cost and profit are both percentages of that value, 12.88 and 38.64.
  EXPECT_EQ(v.ImpCompra, C("13.8"));
  EXPECT_EQ(v.Custo, C("12.88"));
  EXPECT_EQ(v.Lucro, C("38.64"));
  // Sale taxes and commission are percentages of the sale price itself, so the price is found by
  // division: (128.80 + 12.88 + 38.64) / (1 - 0.20) = 225.40, of which 18 % is 40.572 and 2 % is
  // 4.508.
  EXPECT_EQ(v.ImpVenda, C("40.572"));
  EXPECT_EQ(v.Comissao, C("4.508"));
  EXPECT_EQ(v.LucroReal, C("38.64"));
  EXPECT_EQ(Col("valCompra"), C("100"));
  EXPECT_EQ(Col("valAquisicao"), C("128.8"));
  EXPECT_EQ(Col("Custo"), C("12.88"));
  EXPECT_EQ(Col("valVenda"), C("225.4"));
  EXPECT_EQ(Col("pLucro"), C("30"));

  // A typed sale price gives the margin it leaves.
  dm->zqItens.FieldByName("valVenda") = Variant(Currency(250));
  // With true the typed 250 is kept and the profit is what remains: 250 less 20 % is 200, less
  // 128.80 and 12.88 leaves 58.32, and 58.32 / 128.80 gives the margin of 45.2795 %.
  v = Calcular(dm->zqItens, "100", {}, true);
  EXPECT_EQ(v.Lucro, C("58.32"));
  EXPECT_EQ(v.LucroReal, C("58.32"));
  EXPECT_EQ(Col("pLucro"), C("45.2795"));
  EXPECT_EQ(Col("valVenda"), C("250"));
  // Nothing reached the product yet.
  EXPECT_EQ(Precos(1), "90.000|0.000|30.000|200.000");
}

TEST_F(ManutencaoPrecoTest, TheTaxesFromTheRegistryAndAnUnreadablePurchasePrice) {
  TOpcoesCalculo opcoes;
  opcoes.ImpostosCompraDoCadastro = true;
  opcoes.ImpostosVendaDoCadastro = true;
  Calcular(dm->zqItens, "100", opcoes, false);
  // The entry rates of the product added up: 12 + 7.6 + 1.65.
  EXPECT_EQ(Col("pImpCompra"), C("21.25"));
  // The product's Simples rate and the item's own rates of the purchase.
  EXPECT_EQ(Col("pImpVenda"), C("14.65"));

  // Drops the first calculation, so the row is back in browse state with the product's 12 % before
  // the failing call.
  dm->zqItens.Cancel();
  EXPECT_THROW(Calcular(dm->zqItens, "12,3x", opcoes, false), EConvertError);
  // The text has to be converted before the row is put into edit; otherwise a bad price would
  // leave a half-changed row open.
  EXPECT_EQ(dm->zqItens.State(), db::TDataSetState::dsBrowse);
  EXPECT_EQ(Col("pImpCompra"), C("12"));
}

TEST_F(ManutencaoPrecoTest, SavingWritesEveryProductAndTheSimilarGroupButTheUncheckedOnes) {
  Calcular(dm->zqItens, "100", {}, false);
  db::TMemTable& similares = dm->cdsManutencaoSimilares;
  similares.CreateDataSet();
  AcrescentarSimilares(dm->FDConnection, similares, 5, 1);
  // The same call again must add nothing. Product 1 is left out as the one being priced, so
  // products 2 and 3 remain.
  AcrescentarSimilares(dm->FDConnection, similares, 5, 1);
  ASSERT_EQ(similares.RecordCount(), 2);
  EXPECT_EQ(similares.FieldByName("descricao").AsString(), "ARROZ 2KG");
  ASSERT_TRUE(similares.Locate("ID", Variant(int64_t{3})));
  similares.Edit();
  similares.FieldByName("Atualizar").SetValue(Variant(false));
  similares.Post();
  // Unchecking Atualizar is what puts a product on the list of exclusions.
  EXPECT_EQ(Excluidos(similares), std::vector<int64_t>{3});

  GravarPrecos(dm->zqItens, Excluidos(similares));
  // Uncommitted until the window commits.
  EXPECT_EQ(Precos(1), "90.000|0.000|30.000|200.000");
  dm->FDConnection.Commit();
  EXPECT_EQ(Precos(1), "100.000|128.800|30.000|225.400");
  // Product 2 is not on the purchase; it takes over the prices of product 1 through group 5, while
  // the unchecked product 3 keeps its own.
  EXPECT_EQ(Precos(2), "100.000|128.800|30.000|225.400");
  EXPECT_EQ(Precos(3), "3.000|0.000|0.000|4.000");
  // Only prices are copied within the group: the names stay as they were.
  EXPECT_EQ(Comitado("SELECT GROUP_CONCAT(nome ORDER BY idProduto) FROM produtos WHERE idSimilar = 5"),
            "ARROZ 5KG,ARROZ 1KG,ARROZ 2KG");
  // The item never calculated: the purchase price becomes its unit value, the rest as read.
  EXPECT_EQ(Precos(4), "8.500|0.000|20.000|9.000");
}

TEST_F(ManutencaoPrecoTest, ADatabaseErrorReachesTheCallerUncommitted) {
  // Only product 4 is refused, so the update of product 1 can already have gone through when the
  // call fails. A commit inside GravarPrecos would show up in the prices read after the rollback.
  Executar(
      "CREATE TRIGGER recusa BEFORE UPDATE ON produtos FOR EACH ROW BEGIN IF NEW.idProduto = 4 THEN SIGNAL "
      "SQLSTATE '45000' SET MESSAGE_TEXT = 'recusado'; END IF; END");
  Calcular(dm->zqItens, "100", {}, false);
  EXPECT_THROW(GravarPrecos(dm->zqItens, {}), std::exception);
  dm->FDConnection.Rollback();
  EXPECT_EQ(Precos(1), "90.000|0.000|30.000|200.000");
}

TEST_F(ManutencaoPrecoTest, ThePriceTablesOfOneProductWithTheirMargins) {
  Executar("INSERT INTO tabela_precos (idTabelaPreco, nome) VALUES (1, 'VAREJO'), (2, 'ATACADO')");
  Executar("UPDATE produtos SET valAquisicao = 80 WHERE idProduto = 1");
  // Table 2 is inserted before table 1, yet the rows are expected in order of the table id.
  Executar(
      "INSERT INTO precos (idProduto, idTabelaPreco, valVenda) VALUES (1, 2, 100), (1, 1, 130.55), (2, 1, 3), "
      "(4, 1, 12)");
  Movimento(2, "E", "NFe", "E", "2026-12-11");
  Executar(
      "INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idItem, idProduto, qtde, valUn) VALUES "
      "(12, 2, 1, 1, 1, 95.5)");
  EXPECT_TRUE(PossuiTabelaPrecos(dm->FDConnection, 1));
  EXPECT_FALSE(PossuiTabelaPrecos(dm->FDConnection, 3));

  db::TMemTable tabelas;
  DefinirColunasTabelas(tabelas);
  CarregarTabelas(dm->FDConnection, tabelas, 1);
  ASSERT_EQ(tabelas.RecordCount(), 2);
  auto linha = [&tabelas](int r) {
    std::string t;
    for (const char* c : {"ID", "Descricao", "ValAquisicao", "Margem", "ValVenda", "UltimaCompra"})
      t += Concat(t.empty() ? "" : "|", tabelas.RowValue(r, tabelas.FieldIndex(c)).AsString());
    return t;
  };
  // The margin is taken on the acquisition value and rounded to two places: (130.55 - 80) / 80 is
  // 63.1875 %, shown as 63.19. The last purchase is the 95.5 of movement 2, not the 100 of
  // movement 1.
  EXPECT_EQ(linha(1), "1|VAREJO|80|63.19|130.55|95.5");
  EXPECT_EQ(linha(2), "2|ATACADO|80|25|100|95.5");

  // Without an acquisition value there is no margin.
  CarregarTabelas(dm->FDConnection, tabelas, 4);
  // One row and not three, since loading another product replaces the rows of the previous one.
  ASSERT_EQ(tabelas.RecordCount(), 1);
  EXPECT_TRUE(tabelas.FieldByName("Margem").IsNull());

  // Product first, then table. The swapped pair, product 2 in table 1, exists as well and must
  // keep its 3.0000.
  AtualizarPrecoTabela(dm->FDConnection, 1, 2, C("110.1234"));
  dm->FDConnection.Commit();
  EXPECT_EQ(Comitado("SELECT GROUP_CONCAT(valVenda ORDER BY idProduto, idTabelaPreco) FROM precos"),
            "130.5500,110.1234,3.0000,12.0000");
}

}  // namespace
