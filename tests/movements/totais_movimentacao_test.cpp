// The header totals and volumes summed from a small table of item rows.
#include <gtest/gtest.h>

#include <string>

#include "movements/movimentacao_nfe.h"
#include "movements_fixture.h"
#include "platform/rtl/currency.h"

namespace {

using namespace movimentacao_nfe;

// Checks how RecalcularTotais sums item rows into the movement header. SetUp seeds two items that
// count and a cancelled one, then SQLAbrir opens the header and its items on the data module's
// shared queries. The tests run the calculation and read the header fields back before anything is
// posted, as text through Cabecalho or as raw money through Dinheiro. A test that changes the
// tables directly has to reload the queries before it calculates again.
class TotaisMovimentacaoTest : public testsupport::MovimentacaoDbTest {
 protected:
  void SetUp() override {
    MovimentacaoDbTest::SetUp();
    if (HasFatalFailure()) return;
    Executar("INSERT INTO produtos (idProduto, nome) VALUES (1, 'Arroz'), (2, 'Feijao'), (3, 'Oleo')");
    Movimento(1, "S", "NFe", "M", "2026-12-10");
    // The item columns keep cents, so 10.005 is stored as 10.01. Item: qtde, pesoBruto, pesoLiquido, subTotal,
    // desconto, frete, seguro, outras, bcICMS, vICMS, cstICMS, bcICMSST, vICMSST, vPIS, vCOFINS, vIPI, vII, vFCP, vFCPST, vFCPSTRet, cancelado.
    Item(1, 1, "2.000, 1.2500, 1.0000, 10.005, 1.00, 2.00, 0.50, 0.25, 10.00, 1.805, '000', 5.00, 0.505, 0.10, 0.20, "
               "0.30, 0.40, 0.11, 0.22, 0.33, 'N'");
    // A NULL in cancelado counts as not cancelled, so this item belongs to the sums.
    Item(2, 2, "1.500, 2.0000, 1.5000, 20.00, 0.00, 1.00, 0.00, 0.00, 20.00, 2.40, '101', 0.00, 0.00, 0.15, 0.25, "
               "0.00, 0.00, 0.00, 0.10, 0.00, NULL");
    // Cancelled: drawn struck out, counted nowhere.
    Item(3, 3, "5.000, 9.0000, 9.0000, 99.00, 9.00, 9.00, 9.00, 9.00, 99.00, 9.00, '000', 9.00, 9.00, 9.00, 9.00, "
               "9.00, 9.00, 9.00, 9.00, 9.00, 'S'");
    Executar("UPDATE movimentacao SET especieVolumes = 'CAIXA' WHERE idMovimentacao = 1");
    SQLAbrir();
  }
  // The values are pasted into the statement as SQL, so there must be 21 of them in column order,
  // from qtde to cancelado, with texts already quoted.
  void Item(int item, int produto, const std::string& valores) {
    Executar("INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, pesoBruto, pesoLiquido, subTotal, valDesconto, "
             "valFrete, valSeguro, valOutrasDespesas, bcICMS, vICMS, cstICMS, bcICMSST, vICMSST, vPIS, vCOFINS, vIPI, "
             "vII, vFCP, vFCPST, vFCPSTRet, cancelado) VALUES (1, " +
             std::to_string(item) + ", " + std::to_string(produto) + ", " + valores + ")");
  }
  void SQLAbrir() {
    dm->zqMovimentacao.Close();
    // Replaces the sixth line of the query, counted from 0, so it relies on the condition standing
    // at that place in the data module's SQL. The query is closed first and reads the table afresh
    // when reopened.
    dm->zqMovimentacao.SQL()[5] = "WHERE m.idMovimentacao = 1";
    dm->zqMovimentacao.Open();
    if (!dm->zqItens.Active()) dm->zqItens.Open();
  }
  std::string Cabecalho(const char* campo) { return dm->zqMovimentacao.FieldByName(campo).AsString(); }
  std::string Dinheiro(const char* campo) {
    // The raw value is compared instead of a formatted text, so the number of decimals written in
    // an expectation does not matter: C("0") equals C("0.0000").
    return std::to_string(dm->zqMovimentacao.FieldByName(campo).AsCurrency().Raw());
  }
  static std::string C(const char* texto) { return std::to_string(Currency::Parse(texto).Raw()); }
};

TEST_F(TotaisMovimentacaoTest, EachHeaderSumLeavesOutCancelledItemsAndIsRoundedToCents) {
  // Item 2 shows that base and tax are treated apart: its 20.00 still enters bcICMS, while its
  // 2.40 stays out of valICMS.
  RecalcularTotais(dm->zqMovimentacao, dm->zqItens, "S");
  const struct {
    const char* campo;
    std::string valor;
  } casos[] = {
      {"bcICMS", C("30.0000")},      {"valICMS", C("1.8100")},  // the CSOSN 101 item's ICMS is left out
      {"bcICMSST", C("5.0000")},     {"valICMSST", C("0.5100")},  {"totalBruto", C("30.0100")},
      {"valDesconto", C("1.0000")},  {"valFrete", C("3.0000")},   {"valSeguro", C("0.5000")},
      {"valOutrasDespesas", C("0.2500")}, {"valPIS", C("0.2500")}, {"valCOFINS", C("0.4500")},
      {"valIPI", C("0.3000")},       {"valII", C("0.4000")},      {"valFCP", C("0.1100")},
      {"valFCPST", C("0.3200")},     {"valFCPSTRet", C("0.3300")},
      // 30.01 - 1 + 3 + 0.5 + 0.25 + 0.4 + 0.3, then + 0.51 + 0.32 of ST and FCP ST.
      {"totalLiquido", C("34.2900")},
  };
  for (const auto& c : casos) EXPECT_EQ(Dinheiro(c.campo), c.valor) << c.campo;
}

TEST_F(TotaisMovimentacaoTest, TheNetTotalAddsStOnlyWhenAsked) {
  dm->zqMovimentacao.Edit();
  // Set on the row while it is being edited, so the calculation has to take the pending value and
  // not the stored one.
  dm->zqMovimentacao.FieldByName("somaICMSST") = Variant("N");
  RecalcularTotais(dm->zqMovimentacao, dm->zqItens, "S");
  // Both ST amounts drop out together: 34.29 - 0.51 - 0.32 = 33.46.
  EXPECT_EQ(Dinheiro("totalLiquido"), C("33.4600"));
}

TEST_F(TotaisMovimentacaoTest, VolumesOnlyForExitsWithSpeciesOrBrand) {
  RecalcularTotais(dm->zqMovimentacao, dm->zqItens, "S");
  // 2 + 1.5 rounded; 2 x 1.25 + 1.5 x 2; 2 x 1 + 1.5 x 1.5.
  EXPECT_EQ(Cabecalho("qtdeVolumes"), "4");
  EXPECT_EQ(Dinheiro("pesoB"), C("5.5000"));
  EXPECT_EQ(Dinheiro("pesoL"), C("4.2500"));

  // The order matters: the species is removed for good in the second round, so the entry has to be
  // tried while "CAIXA" is still there. Otherwise it could stay empty for the wrong reason.
  for (const char* caso : {"entry", "no species"}) {
    Executar("UPDATE movimentacao SET qtdeVolumes = NULL, pesoB = NULL, pesoL = NULL WHERE idMovimentacao = 1");
    if (std::string(caso) == "no species") Executar("UPDATE movimentacao SET especieVolumes = NULL WHERE idMovimentacao = 1");
    // The calculation leaves the header in edit with its volumes filled in. Dropping that edit and
    // reopening brings in the NULLs just written to the table.
    dm->zqMovimentacao.Cancel();
    SQLAbrir();
    RecalcularTotais(dm->zqMovimentacao, dm->zqItens, std::string(caso) == "entry" ? "E" : "S");
    EXPECT_EQ(Cabecalho("qtdeVolumes"), "") << caso;
    EXPECT_EQ(Cabecalho("pesoB"), "") << caso;
  }
}

TEST_F(TotaisMovimentacaoTest, DeletingTheLastItemGivesZeroTotals) {
  RecalcularTotais(dm->zqMovimentacao, dm->zqItens, "S");
  // Stores the totals of the first run, so the second one starts from a header that is not zero
  // and must overwrite it.
  dm->zqMovimentacao.Post();
  Executar("DELETE FROM itens WHERE idMovimentacao = 1");
  // The DELETE went straight to the table, so the open query would still hold the old rows.
  dm->zqItens.Refresh();
  ASSERT_TRUE(dm->zqItens.IsEmpty());
  RecalcularTotais(dm->zqMovimentacao, dm->zqItens, "S");
  // An empty item list has to write zeros; leaving the header alone would keep the 34.29 of the
  // first run.
  for (const char* campo : {"bcICMS", "valICMS", "totalBruto", "valFrete", "valFCPST", "totalLiquido"})
    EXPECT_EQ(Dinheiro(campo), C("0")) << campo;
}

}  // namespace
