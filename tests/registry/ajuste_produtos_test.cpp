// Bulk changes of products on the whole schema: by group (with and without a supplier), by NCM position, the
// group's averages and the sale-price recalculation, each seen from a second connection.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "database/sql_helpers.h"
#include "platform/db/query.h"
#include "platform/db/query_dataset.h"
#include "registry/ajuste_produtos.h"
#include "support/schema_db_test.h"

namespace {

using namespace ajuste_produtos;

// Runs the bulk changes of products against real tables and checks the result through a second
// connection, so a change counts only once it is committed. The fixture seeds five products in two
// groups, dated 2020, and commits them; a test then calls one change with a fixed later date, and
// the dates show which rows it touched. The derived fixture adds a product dataset for the
// sale-price recalculation and records its progress calls. That dataset is checked too, since the
// recalculation must hand it back closed, or open and filtered, as it was.
class AjusteProdutos : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    // A fatal assertion in the base SetUp ends only that function, so without this line the
    // inserts would run on a schema that was not prepared.
    if (HasFatalFailure()) return;
    Exec("INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo) VALUES (5, 'BEBIDAS', 'P'), (6, 'LIMPEZA', 'P')");
    Exec("INSERT INTO pessoas (idPessoa, tipo, razaoSocial, tpFornecedor, status) VALUES "
         "(70, 'J', 'DISTRIBUIDORA', 'S', 'A')");
    // 10 and 11 in group 5 (11 delivered by 70), 12 in group 6; NCMs of chapter 01 and of 8471; 13 without NCM.
    Exec("INSERT INTO produtos (idProduto, idgrupoProduto, nome, ncm, valCompra, cstICMS, dtCadastro, dtAtualizacao) "
         "VALUES (10, 5, 'AGUA', '01012100', 20, '000', '2020-01-01', '2020-01-01'), "
         "(11, 5, 'SUCO', '84713012', 50, '', '2020-01-01', '2020-01-01'), "
         "(12, 6, 'SABAO', '84710000', 20, '260', '2020-01-01', '2020-01-01'), "
         "(13, 6, 'BALDE', NULL, 20, NULL, NULL, '2020-01-01'), "
         "(14, 6, 'VASSOURA', '84720000', 20, '100', '2020-01-01', '2020-01-01')");
    Exec("INSERT INTO fornecedor_produtos (idPessoa, idProduto, codFornecedor) VALUES (70, 11, 'S-11')");
    // The second connection sees committed rows only, so the seed has to be committed before any
    // test reads through it.
    Conn().Commit();
    outra = Connect();
  }
  void TearDown() override {
    outra.reset();
    SchemaDbTest::TearDown();
  }
  // "id=value;..." of the committed rows, read from a second connection.
  std::string Comitado(const std::string& coluna) {
    // The text in coluna goes into the SQL as it stands, so a test may pass an expression as well
    // as a column. COALESCE matters: CONCAT with a NULL gives NULL and GROUP_CONCAT skips NULLs,
    // so a product without a value would drop out of the list instead of reading as NULL.
    db::TQuery q(*outra, "SELECT GROUP_CONCAT(CONCAT(idProduto, '=', COALESCE(" + coluna +
                             ", 'NULL')) ORDER BY idProduto SEPARATOR ';') FROM produtos");
    q.Open();
    const std::string lido = q.Field(0).AsString();
    // A fresh snapshot for the next read.
    outra->Rollback();
    return lido;
  }
  // Builds a change of one column; a change of several columns spells out its TAtribuicao in the
  // test.
  static TAtribuicao Uma(const char* coluna, Variant valor, TForma forma = TForma::Valor) {
    return TAtribuicao{{{coluna, std::move(valor)}}, forma};
  }
  // Fixed, and later than the seeded 2020-01-01, so a dtAtualizacao equal to it can only come from
  // the change under test.
  const TDateTime hoje = EncodeDate(2026, 12, 17);
  std::unique_ptr<db::TConnection> outra;
};

TEST_F(AjusteProdutos, AChangeByGroupTouchesTheGroupOrOnlyTheSuppliersProductsAndDatesEveryRowItChanged) {
  const struct {
    const char* fornecedor;
    const char* coluna;
    Variant valor;
    TForma forma;
    uint64_t linhas;
    const char* valores;
    const char* datas;
  } casos[] = {
      {"0", "valCompra", Variant(Currency(10)), TForma::Aumento, 2, "10=22.000;11=55.000;12=20.000;13=20.000;14=20.000",
       "10=2026-12-17;11=2026-12-17;12=2020-01-01;13=2020-01-01;14=2020-01-01"},
      {"70", "un", Variant("CX"), TForma::Valor, 1, "10=UN;11=CX;12=UN;13=UN;14=UN",
       "10=2020-01-01;11=2026-12-17;12=2020-01-01;13=2020-01-01;14=2020-01-01"},
      // 0 % changes no value but still dates the rows.
      {"0", "valCompra", Variant(Currency(0)), TForma::Aumento, 2, "10=20.000;11=50.000;12=20.000;13=20.000;14=20.000",
       "10=2026-12-17;11=2026-12-17;12=2020-01-01;13=2020-01-01;14=2020-01-01"},
      // The value already there: the row is still dated.
      {"0", "cest", Variant(""), TForma::Valor, 2, "10=;11=;12=NULL;13=NULL;14=NULL",
       "10=2026-12-17;11=2026-12-17;12=2020-01-01;13=2020-01-01;14=2020-01-01"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.coluna) + " by supplier " + c.fornecedor);
    // Puts back the seeded prices and dates, because the cases share one database. The columns un
    // and cest are not reset, which is harmless as each is used by a single case.
    Exec("UPDATE produtos SET dtAtualizacao = '2020-01-01', valCompra = IF(idProduto = 11, 50, 20)");
    Conn().Commit();
    // Supplier "0" means no supplier filter, so both products of group 5 change, while "70"
    // narrows the group to product 11. A 10 % raise takes 20 to 22.000 and 50 to 55.000. The count
    // returned is of the rows dated, even where the value stayed the same.
    EXPECT_EQ(AplicarPorGrupo(Conn(), {"5", c.fornecedor}, Uma(c.coluna, c.valor, c.forma), hoje), c.linhas);
    EXPECT_EQ(Comitado(c.coluna), c.valores);
    EXPECT_EQ(Comitado("dtAtualizacao"), c.datas);
  }
}

TEST_F(AjusteProdutos, TheRevenueNaturesWriteTheirTwoColumnsInOneStatement) {
  AplicarPorGrupo(Conn(), {"6", "0"}, TAtribuicao{{{"idNatReceitaPIS", Variant(int32_t{7})}, {"natReceitaPIS", Variant("101")}}},
                  hoje);
  // CONCAT is NULL when either column is NULL, so 7/101 proves both columns were written, and
  // group 5 reads NULL because it was left alone.
  EXPECT_EQ(Comitado("CONCAT(idNatReceitaPIS, '/', natReceitaPIS)"), "10=NULL;11=NULL;12=7/101;13=7/101;14=7/101");
}

TEST_F(AjusteProdutos, EmptyTextsAreRefusedButAnEmptyCestAndColumnsOutsideTheListNeverReachTheServer) {
  EXPECT_FALSE(ValorInformado(Uma("ncm", Variant(""))));
  EXPECT_FALSE(ValorInformado(Uma("cstPIS", Variant(""))));
  EXPECT_TRUE(ValorInformado(Uma("cest", Variant(""))));
  // Zero is a value the user can mean, so a numeric zero counts as given.
  EXPECT_TRUE(ValorInformado(Uma("pICMS", Variant(Currency(0)))));
  // The column name becomes part of the statement, so a name that is not exactly one of the
  // accepted columns has to throw before any SQL is sent.
  EXPECT_THROW(AplicarPorGrupo(Conn(), {"5", "0"}, Uma("nome = 'X', valVenda", Variant(Currency(1))), hoje),
               std::exception);
  // Being a real column of produtos is not enough: the key is outside the accepted list as well.
  EXPECT_THROW(AplicarPorGrupo(Conn(), {"5", "0"}, Uma("idProduto", Variant(int32_t{1})), hoje), std::exception);
  EXPECT_EQ(Comitado("nome"), "10=AGUA;11=SUCO;12=SABAO;13=BALDE;14=VASSOURA");
}

TEST_F(AjusteProdutos, APositionIsAPrefixOfFourToEightDigitsAndProductsWithoutNcmNeverChange) {
  const struct {
    const char* posicao;
    bool valida;
    const char* un;
  } casos[] = {
      {"8471", true, "10=UN;11=KG;12=KG;13=UN;14=UN"},
      {"0101", true, "10=KG;11=UN;12=UN;13=UN;14=UN"},
      {"84713012", true, "10=UN;11=KG;12=UN;13=UN;14=UN"},
      {"847", false, nullptr},
      {"847130120", false, nullptr},
      {"84%1", false, nullptr},
      {"", false, nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.posicao);
    // Three and nine digits fall outside the four-to-eight range; 84%1 has a fitting length but
    // holds a character that is not a digit.
    EXPECT_EQ(PosicaoNcmValida(c.posicao), c.valida);
    Exec("UPDATE produtos SET un = 'UN'");
    Conn().Commit();
    if (c.valida) {
      AplicarPorNcm(Conn(), c.posicao, Uma("un", Variant("KG")), hoje);
      EXPECT_EQ(Comitado("un"), c.un);
    } else {
      // The change checks the position itself and throws, so a caller that skips PosicaoNcmValida
      // still alters no row.
      EXPECT_THROW(AplicarPorNcm(Conn(), c.posicao, Uma("un", Variant("KG")), hoje), std::exception);
      EXPECT_EQ(Comitado("un"), "10=UN;11=UN;12=UN;13=UN;14=UN");
    }
  }
}

TEST_F(AjusteProdutos, ThePositionsIcmsCodeKeepsEachProductsOriginDigit) {
  // ManterOrigem replaces the last two digits and keeps the first: 260 with 40 becomes 240, and
  // 000 with 60 becomes 060. Product 13 has no NCM and 14 is in 8472, so neither position reaches
  // them.
  AplicarPorNcm(Conn(), "8471", Uma("cstICMS", Variant("40"), TForma::ManterOrigem), hoje);
  AplicarPorNcm(Conn(), "0101", Uma("cstICMS", Variant("60"), TForma::ManterOrigem), hoje);
  EXPECT_EQ(Comitado("cstICMS"), "10=060;11=040;12=240;13=NULL;14=100");
}

TEST_F(AjusteProdutos, TheAveragesAreTheGroupsOrZeroForAnEmptyGroup) {
  // Left uncommitted on purpose of the read: MediasGrupo runs on this same connection and sees its
  // pending rows. The freight average is (4 + 2) / 2 = 3.
  Exec("UPDATE produtos SET pFrete = IF(idProduto = 10, 4, 2), pImpVenda = 18 WHERE idgrupoProduto = 5");
  const TPercentuaisPreco g5 = MediasGrupo(Conn(), "5");
  EXPECT_EQ(g5[ipFrete], Currency(3));
  EXPECT_EQ(g5[ipImpVenda], Currency(18));
  EXPECT_EQ(g5[ipLucro], Currency(0));
  // No product belongs to group 99, and the averages must still come back as plain zeros that a
  // caller can use.
  const TPercentuaisPreco vazio = MediasGrupo(Conn(), "99");
  for (Currency v : vazio) EXPECT_EQ(v, Currency(0));
}

class RecalculoPrecos : public AjusteProdutos {
 protected:
  void SetUp() override {
    AjusteProdutos::SetUp();
    if (HasFatalFailure()) return;
    // The calculator's worked example on 10; 11 cannot be priced (sale tax and commission 100 %).
    Exec("UPDATE produtos SET valCompra = 100, pFrete = 5, pIPIEnt = 10, pImpCompra = 12, pCusto = 10, pLucro = 30, "
         "pImpVenda = 18, pComissao = 2, pSeguro = 1 WHERE idProduto = 10");
    Exec("UPDATE produtos SET valVenda = 9, pImpVenda = 90, pComissao = 10, pSeguro = 1 WHERE idProduto = 11");
    Conn().Commit();
    produtos = std::make_unique<db::TQueryDataSet>(Conn(), "zqProdutos");
    // The position of each line counts. Index 5 is the slot of the WHERE clause and index 6 holds
    // the default order, and the test of the query's final state reads both by index.
    produtos->SQL() = {"SELECT p.*,", "  g.descricao AS grupo", "FROM produtos p",
                       "LEFT JOIN grupo_produtos g ON g.idgrupoProduto = p.idgrupoProduto", "", "", "ORDER BY p.idProduto",
                       ""};
  }
  TResultadoRecalculo Recalcular(const TOpcoesRecalculo& o, const TSelecaoGrupo& s = {"5", "0"}) {
    posicoes.clear();
    // Keeps each progress call as "position/total", so a test can compare the whole sequence,
    // including the call at 0 before the first row is done.
    return RecalcularPrecos(*produtos, s, o, hoje, [this](int p, int t) { posicoes.push_back(std::to_string(p) + "/" + std::to_string(t)); });
  }
  std::unique_ptr<db::TQueryDataSet> produtos;
  std::vector<std::string> posicoes;
};

TEST_F(RecalculoPrecos, TheWorkedExamplePricesTheRowAndTheUnpriceableOneIsNamedAndLeftAlone) {
  TOpcoesRecalculo o;
  o.Acao = 1;
  // A percentage given here is written even when it is zero; those not given keep the value of
  // each product, which is why pFrete stays at 5.
  o.Valores[ipSeguro] = Currency(0);
  const TResultadoRecalculo r = Recalcular(o);
  // Linhas counts the rows visited, so the product that could not be priced is in it and also in
  // NaoCalculados.
  EXPECT_EQ(r.Linhas, 2);
  EXPECT_EQ(r.NaoCalculados, std::vector<std::string>{"11 - SUCO"});
  EXPECT_EQ(posicoes, (std::vector<std::string>{"0/2", "1/2", "2/2"}));
  // Product 10: 100 + 5 + 10 = 115, plus 12 % of that gives 128.80. Cost of 10 % (12.88) and
  // profit of 30 % (38.64) bring it to 180.32, and dividing by 1 - 0.18 - 0.02 = 0.80 gives
  // 225.40. Product 11 keeps even its old pSeguro and date.
  EXPECT_EQ(Comitado("CONCAT_WS('|', valAquisicao, custo, valVenda, pSeguro, pFrete, COALESCE(dtCadastro, ''), dtAtualizacao)"),
            "10=128.800|12.880|225.400|0.00|5.00|2020-01-01|2026-12-17;11=0.000|0.000|9.000|1.00|0.00|2020-01-01|2020-01-01;"
            "12=0.000|0.000|0.000|0.00|0.00|2020-01-01|2020-01-01;13=0.000|0.000|0.000|0.00|0.00||2020-01-01;"
            "14=0.000|0.000|0.000|0.00|0.00|2020-01-01|2020-01-01");
  // The options chosen are stored as settings and committed with the run, since this connection
  // can read them.
  db::TQuery q(*outra, "SELECT GROUP_CONCAT(CONCAT(grupo, '/', chave, '=', valor) ORDER BY grupo, chave) FROM configuracoes "
                       "WHERE grupo IN ('GERENCIALPRODUTOS', 'INFOGERAL') AND chave IN ('ACAO', 'OBTERIMPCOMPRA', 'OBTERIMPVENDA')");
  q.Open();
  EXPECT_EQ(q.Field(0).AsString(),
            "GERENCIALPRODUTOS/ACAO=1,INFOGERAL/OBTERIMPCOMPRA=False,INFOGERAL/OBTERIMPVENDA=False");
}

TEST_F(RecalculoPrecos, ReplaceAddAndTheTaxesFromTheRegistry) {
  Exec("UPDATE produtos SET pFrete = 2, pLucro = 2, pSN = 1, pICMS = 18, pCOFINS = 3, pPIS = 0.65, pIPI = 5, "
       "pICMSEnt = 7, pCOFINSEnt = 7.6, pPISEnt = 1.65, pImpVenda = 0, pImpCompra = 0, pComissao = 0 WHERE idgrupoProduto = 6");
  Conn().Commit();
  TOpcoesRecalculo substituir;
  substituir.Acao = 1;
  substituir.Valores[ipFrete] = Currency(5);
  Recalcular(substituir, {"6", "0"});
  EXPECT_EQ(Comitado("CONCAT_WS('|', pFrete, pLucro)"), "10=5.00|30.000;11=0.00|0.000;12=5.00|2.000;13=5.00|2.000;14=5.00|2.000");
  // Freight of 5 % takes 20 to 21.00, and the 2 % profit adds 0.42, giving 21.42.
  EXPECT_EQ(Comitado("valVenda"), "10=0.000;11=9.000;12=21.420;13=21.420;14=21.420");
  // Only product 13 had no registration date, so it alone receives today's; an existing date is
  // kept.
  EXPECT_EQ(Comitado("dtCadastro"), "10=2020-01-01;11=2020-01-01;12=2020-01-01;13=2026-12-17;14=2020-01-01");

  TOpcoesRecalculo somar;
  // With Acao left at its default the value is added to the stored one. Here 2 - 3 would be -1,
  // and the result is held at zero.
  somar.Valores[ipLucro] = Currency(-3);
  somar.ObterImpCompra = true;
  somar.ObterImpVenda = true;
  Recalcular(somar, {"6", "0"});
  // Sale tax is the sum 1 + 18 + 3 + 0.65 + 5 = 27.65 and purchase tax is 7 + 7.6 + 1.65 = 16.25,
  // both taken from the product's own rates.
  EXPECT_EQ(Comitado("CONCAT_WS('|', pLucro, pImpVenda, pImpCompra)"),
            "10=30.000|18.00|12.00;11=0.000|90.00|0.00;12=0.000|27.65|16.25;13=0.000|27.65|16.25;14=0.000|27.65|16.25");
}

TEST_F(RecalculoPrecos, OnlyTheSuppliersProductsAndTheQueryEndsAsItWas) {
  TOpcoesRecalculo o;
  o.Acao = 1;
  o.Valores[ipComissao] = Currency(0);
  o.Valores[ipImpVenda] = Currency(0);
  // Closed before: closed after, without filter, in its default order.
  Recalcular(o, {"5", "70"});
  EXPECT_EQ(Comitado("pImpVenda"), "10=18.00;11=0.00;12=0.00;13=0.00;14=0.00");
  EXPECT_FALSE(produtos->Active());
  EXPECT_EQ(produtos->SQL()[5], "");
  EXPECT_EQ(produtos->SQL()[6], "ORDER BY p.idProduto");
  // Open with a filter: open again with it.
  SQLAddWhere(*produtos, "p.nome LIKE 'SA%'", true);
  Recalcular(o);
  ASSERT_TRUE(produtos->Active());
  EXPECT_EQ(produtos->SQL()[5], "WHERE p.nome LIKE 'SA%'");
  // The one record is SABAO, of group 6, so the query came back with its own filter and not with
  // the group 5 selection used for the run.
  EXPECT_EQ(produtos->RecordCount(), 1);
}

TEST_F(RecalculoPrecos, AFailurePartWayLeavesNoProductChanged) {
  // The second row's post fails: its sale price no longer fits the column.
  Exec("UPDATE produtos SET valCompra = 999999, pLucro = 900, pImpVenda = 0, pComissao = 0 WHERE idProduto = 14");
  Conn().Commit();
  TOpcoesRecalculo o;
  o.Acao = 1;
  o.Valores[ipFrete] = Currency(1);
  EXPECT_THROW(Recalcular(o, {"6", "0"}), std::exception);
  // If the failed run had left its changes pending on this connection, this commit would publish
  // them. Products 12 and 13 sort before 14, so they are the ones that would show it.
  Conn().Commit();
  EXPECT_EQ(Comitado("pFrete"), "10=5.00;11=0.00;12=0.00;13=0.00;14=0.00");
  EXPECT_EQ(Comitado("dtAtualizacao"), "10=2020-01-01;11=2020-01-01;12=2020-01-01;13=2020-01-01;14=2020-01-01");
  EXPECT_FALSE(produtos->Active());
}

}  // namespace
