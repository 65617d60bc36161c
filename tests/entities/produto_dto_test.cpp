/*
 * Covers the product record with its price tiers, extras and receipt text, first in memory and
 * then against the schema. GetValorVenda picks the tier for a quantity, and GetNomeEstendido
 * builds on that price to work out the approximate taxes. GetOpcionais and GetControleLote do
 * query the database, so they are tested with a fixture that inserts products. Lists own their
 * elements, which is why the tests add objects made with new and do not delete them.
 */
#include "entities/produto_dto.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "registry_rows.h"
#include "support/schema_db_test.h"
#include "support/currency_text.h"

namespace {

// The returned object has no owner yet; the callers pass it directly to ListaPrecos, which takes
// it over.
TPrecoDto* Preco(int32_t minimo, const char* valor, const std::string& nome = "") {
  auto preco = new TPrecoDto;
  preco->QtdeMinima = minimo;
  preco->SetValor(C(valor));
  preco->Nome = nome;
  return preco;
}

// A product that is never asked for the database.
class ProdutoDtoTest : public ::testing::Test {
 protected:
  // Must be declared before the product: members are built in this order and destroyed in reverse,
  // and the product refers to this connection throughout its life.
  db::TConnection conn;
  TProdutoDto produto{conn};
};

// A minimum is reached when the quantity equals it: 10 already gets the second tier, 9.999 does
// not. A negative quantity falls below even the minimum of 0 and gets no tier, so callers have to
// expect null.
TEST_F(ProdutoDtoTest, TheTierOfAQuantityIsTheLastWhoseMinimumItReaches) {
  produto.ListaPrecos.Add(Preco(0, "10", "base"));
  produto.ListaPrecos.Add(Preco(10, "9", "dez"));
  produto.ListaPrecos.Add(Preco(50, "8", "cinquenta"));
  struct Caso {
    const char* qtde;
    const char* tier;  // empty: none
  };
  for (const Caso& c : std::vector<Caso>{{"0", "base"},
                                         {"9.999", "base"},
                                         {"10", "dez"},
                                         {"49.9999", "dez"},
                                         {"50", "cinquenta"},
                                         {"1000", "cinquenta"},
                                         {"-0.001", ""}}) {
    const TPrecoDto* preco = produto.GetValorVenda(C(c.qtde));
    EXPECT_EQ(preco ? preco->Nome : std::string(), c.tier) << c.qtde;
  }
}

TEST_F(ProdutoDtoTest, NoTierWithoutTiersAndListOrderDecides) {
  EXPECT_EQ(produto.GetValorVenda(C("1")), nullptr);
  // A later tier with a smaller minimum wins over an earlier one: the walk goes by position, not by minimum.
  produto.ListaPrecos.Add(Preco(5, "9", "cinco"));
  produto.ListaPrecos.Add(Preco(0, "10", "base"));
  // Quantity 7 reaches both minimums, 5 and 0, and the second entry wins because it comes later.
  // Tiers therefore have to be added in ascending order to behave as quantity discounts.
  EXPECT_EQ(produto.GetValorVenda(C("7"))->Nome, "base");
}

TEST_F(ProdutoDtoTest, ATierPriceReadsWithThreeDecimals) {
  // Money keeps four decimals: the decimal 2.12345 is a tie and is kept as 2.1234; a lone 5 in the fourth place
  // goes to the even neighbour (ABNT).
  struct Caso {
    const char *guardado, *lido;
  };
  for (const Caso& c : std::vector<Caso>{{"2.1234", "2.123"}, {"2.1235", "2.124"}, {"2.1225", "2.122"},
                                         {"2.1226", "2.123"}, {"7", "7"}, {"-1.0006", "-1.001"}}) {
    TPrecoDto preco;
    preco.SetValor(C(c.guardado));
    EXPECT_EQ(preco.Valor(), C(c.lido)) << c.guardado;
    // The copy has to read the same as its source, so cloning must not add a rounding that changes
    // the price.
    EXPECT_EQ(preco.Clone()->Valor(), C(c.lido)) << c.guardado;
  }
}

TEST_F(ProdutoDtoTest, CloneIsDeepAndClearResetsEverything) {
  produto.ID = 42;
  produto.nome = "Pizza";
  produto.promocional = "S";
  produto.controleLote = true;
  produto.dtCadastro = 45000;
  produto.ListaPrecos.Add(Preco(0, "30"));
  // The original is changed only after copying, so a shared price object or name would show the
  // new values in the copy.
  auto copia = produto.Clone();
  produto.ListaPrecos.GetObject(0)->SetValor(C("99"));
  produto.nome = "Outra";
  EXPECT_EQ(copia->ID, 42);
  EXPECT_EQ(copia->nome, "Pizza");
  EXPECT_EQ(copia->promocional, "S");
  EXPECT_TRUE(copia->controleLote);
  // The connection is the one thing not duplicated: the copy points to the same object and so must
  // not outlive it.
  EXPECT_EQ(&copia->Conector(), &conn);
  ASSERT_EQ(copia->ListaPrecos.Count(), 1);
  EXPECT_EQ(copia->ListaPrecos.GetObject(0)->Valor(), C("30"));

  produto.Clear();
  EXPECT_EQ(produto.ID, 0);
  EXPECT_EQ(produto.nome, "");
  // Clear returns this flag to N, not to an empty string, the same convention as the other S and N
  // fields.
  EXPECT_EQ(produto.promocional, "N");
  EXPECT_FALSE(produto.controleLote);
  EXPECT_EQ(produto.dtCadastro, 0);
  EXPECT_EQ(produto.ListaPrecos.Count(), 0);
}

TEST_F(ProdutoDtoTest, GroupTypeLetters) {
  struct Caso {
    const char* tipo;
    TTipoGrupo grupo;
  };
  // Letter case does not matter, and an unknown or empty letter falls back to tgProduto instead of
  // failing.
  for (const Caso& c : std::vector<Caso>{{"P", tgProduto}, {"s", tgServico}, {"V", tgVeiculo}, {"m", tgMedicamento},
                                         {"c", tgCombustivel}, {"G", tgGas}, {"d", tgDiarias}, {"X", tgProduto},
                                         {"", tgProduto}}) {
    produto.Tipo = c.tipo;
    EXPECT_EQ(produto.GetTipoToEnum(), c.grupo) << c.tipo;
  }
}

TEST_F(ProdutoDtoTest, ReceiptNameWithCestAndApproximateTaxes) {
  produto.nome = "Cerveja";
  produto.ListaPrecos.Add(Preco(0, "4.5"));
  produto.ListaPrecos.Add(Preco(12, "4"));
  struct Caso {
    const char* pIBPT;
    const char* cest;
    const char* qtde;
    const char* nome;
  };
  for (const Caso& c : std::vector<Caso>{
           {"0", "", "1", "Cerveja"},
           {"0", "0302100", "1", "CEST0302100 Cerveja"},
           {"31.45", "", "2", "Cerveja Impostos: 31,45% 2,83$"},          // 31.45% of 9.00
           {"31.45", "0302100", "12", "CEST0302100 Cerveja Impostos: 31,45% 15,10$"},  // of 48.00
           {"31.45", "", "-1", "Cerveja"},                                // no tier for the quantity
       }) {
    produto.PercentIBPTax = C(c.pIBPT);
    produto.cest = c.cest;
    EXPECT_EQ(produto.GetNomeEstendido(C(c.qtde)), c.nome) << c.pIBPT << " " << c.cest << " " << c.qtde;
  }
}

TEST(OpcionalDtoTest, TotalsAndPercentages) {
  TOpcionalDto o;
  // The subtotal is still zero here, so the percentages must come out as 0 rather than divide by
  // it.
  EXPECT_EQ(o.GetPAcrescimoTotal(), Currency(0));
  EXPECT_EQ(o.GetPDescontoTotal(), Currency(0));
  o.Qtde = 3;
  o.Valor = C("2.5");
  o.Acrescimo = C("1");
  o.Desconto = C("0.5");
  // 3 x 2.5 = 7.5, and plus 1 less 0.5 makes 8. The percentages are relative to the subtotal and
  // kept to three decimals: 1 / 7.5 is 13.333% and 0.5 / 7.5 is 6.667%.
  EXPECT_EQ(o.GetSubTotal(), C("7.5"));
  EXPECT_EQ(o.GetTotal(), C("8"));
  EXPECT_EQ(o.GetPAcrescimoTotal(), C("13.333"));
  EXPECT_EQ(o.GetPDescontoTotal(), C("6.667"));
}

TEST(ListaDtoTest, SetObjectReplacesAndCloneIsDeep) {
  TListaOpcionaisDto lista;
  EXPECT_EQ(lista.Last(), nullptr);
  auto* a = new TOpcionalDto;
  a->Nome = "Bacon";
  lista.Add(a);
  auto* b = new TOpcionalDto;
  b->Nome = "Queijo";
  lista.SetObject(0, b);
  ASSERT_EQ(lista.Count(), 1);
  EXPECT_EQ(lista.GetObject(0), b);
  EXPECT_EQ(lista.Last(), b);
  auto copia = lista.Clone();
  // Renaming the original's element after the copy shows that the copy has an element of its own.
  b->Nome = "Milho";
  EXPECT_EQ(copia->GetObject(0)->Nome, "Queijo");
  // A null list clones to an empty list and not to null, so the result can be used without a
  // check.
  EXPECT_EQ(ClonarLista<TListaOpcionaisDto>(nullptr)->Count(), 0);
}

// Product 5001 offers three extras: 5002 and 5003, which are active, and 5004, which is not. Size
// 2 has a price only for 5002 and size 3 only for 5003, so a size can both hit and miss. Product
// 5005 has no extras.
class ProdutoDtoDbTest : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    if (HasFatalFailure()) return;
    registry_rows::Grupo(Conn(), 901, "Pizzas");
    for (auto [id, nome] : std::vector<std::pair<int64_t, const char*>>{
             {5001, "Pizza"}, {5002, "Bacon"}, {5003, "Catupiry"}, {5004, "Inativo"}, {5005, "Sem extras"}})
      registry_rows::Produto(Conn(), id, 901, nome);
    Exec("UPDATE produtos SET valVenda = 3.5 WHERE idProduto = 5002");
    Exec("UPDATE produtos SET valVenda = 4 WHERE idProduto = 5003");
    Exec("UPDATE produtos SET status = 'I' WHERE idProduto = 5004");
    // Neither this INSERT nor the next names its columns, so both depend on the column order in
    // the schema.
    Exec("INSERT INTO produtos_opcionais VALUES (5001, 5002), (5001, 5003), (5001, 5004)");
    Exec("INSERT INTO produtos_tamanho VALUES (5002, 2, 5.25), (5003, 3, 9)");
  }

  struct Extra {
    int64_t id;
    std::string nome;
    Currency valor;
    // Lets whole vectors be compared at once, so the tests also fix the order and the number of
    // extras.
    bool operator==(const Extra&) const = default;
  };
  // Loads the extras of a product from nothing but its id; the rest of the record stays at its
  // defaults. Each extra is expected to arrive already checked.
  std::vector<Extra> Extras(int64_t produtoId, const TTamanhoDto* tamanho) {
    TProdutoDto p(Conn());
    p.ID = produtoId;
    auto lista = p.GetOpcionais(tamanho);
    EXPECT_NE(lista, nullptr);
    std::vector<Extra> extras;
    for (const TOpcionalDto* o : *lista) {
      EXPECT_TRUE(o->Checked);
      extras.push_back({o->IdProduto, o->Nome, o->Valor});
    }
    return extras;
  }
};

TEST_F(ProdutoDtoDbTest, ExtrasAreTheActiveOnesPricedBySize) {
  EXPECT_TRUE(Extras(5005, nullptr).empty());
  // Without a size the extras cost their own sale price. Product 5004 is missing because it is
  // inactive.
  EXPECT_EQ(Extras(5001, nullptr), (std::vector<Extra>{{5002, "Bacon", C("3.5")}, {5003, "Catupiry", C("4")}}));
  TTamanhoDto media;
  media.ID = 2;
  // With size 2, Bacon takes the size price 5.25, while Catupiry has none for that size and keeps
  // its 4. Its price of 9 belongs to size 3 and must not be picked up.
  EXPECT_EQ(Extras(5001, &media), (std::vector<Extra>{{5002, "Bacon", C("5.25")}, {5003, "Catupiry", C("4")}}));
}

// GetControleLote asks the database on each call for a stored product, so a change made elsewhere
// is seen at once. For an id without a row, or for id 0, there is nothing to read and the flag in
// the record is returned as it stands.
TEST_F(ProdutoDtoDbTest, LotControlIsReadAgainOnlyForAStoredProduct) {
  Exec("UPDATE produtos SET controleLote = 'S' WHERE idProduto = 5001");
  TProdutoDto p(Conn());
  p.ID = 5001;
  EXPECT_TRUE(p.GetControleLote());
  Exec("UPDATE produtos SET controleLote = 'N' WHERE idProduto = 5001");
  EXPECT_FALSE(p.GetControleLote());
  p.controleLote = true;
  p.ID = 777777;  // no such row: the flag stays
  EXPECT_TRUE(p.GetControleLote());
  p.ID = 0;
  EXPECT_TRUE(p.GetControleLote());
}

}  // namespace
