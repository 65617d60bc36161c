// The wizard's item rules on the whole schema: the tax columns that the situation codes clear on an outgoing item,
// and a fuel product's tanks.
#include "movements/item_nfe_assistente.h"

#include <gtest/gtest.h>

#include "movements_fixture.h"

namespace {

using namespace movimentacao_nfe;

class ItemNFeAssistenteTest : public testsupport::MovimentacaoDbTest {
 protected:
  void SetUp() override {
    MovimentacaoDbTest::SetUp();
    if (HasFatalFailure()) return;
    Movimento(1, "S", "NFe", "M", "2026-12-10");
    itens = std::make_unique<db::TQueryDataSet>(dm->FDConnection);
    itens->SetSQLText("SELECT * FROM itens WHERE idMovimentacao = 1");
    itens->Open();
  }
  void TearDown() override {
    itens.reset();
    MovimentacaoDbTest::TearDown();
  }
  std::unique_ptr<db::TQueryDataSet> itens;
};

// Every tax column of the rule, each 1 before the clearing.
const char* const kColunas[] = {"pRedICMS", "bcICMS",  "pICMS",   "vICMS", "pAgrICMSST", "pRedICMSST",
                                "bcICMSST", "pICMSST", "vICMSST", "bcPIS", "pPIS",       "vPIS",
                                "bcCOFINS", "pCOFINS", "vCOFINS", "bcIPI", "pIPI",       "vIPI"};

TEST_F(ItemNFeAssistenteTest, TheSituationCodesClearTheTaxesTheyLeaveOut) {
  // The cleared columns, by their first letters: I own ICMS, S ICMS ST, P PIS, C COFINS, V IPI.
  const struct {
    int icms, pis, ipi, cofins;
    const char* zerados;
  } casos[] = {
      {0, 1, 50, 1, "S"},   {20, 1, 50, 1, "S"},  {30, 1, 50, 1, "I"},  {10, 1, 50, 1, ""},    {70, 1, 50, 1, ""},
      {900, 1, 50, 1, ""},  {40, 1, 50, 1, "IS"}, {60, 1, 50, 1, "IS"}, {102, 1, 50, 1, "IS"}, {500, 1, 50, 1, "IS"},
      {201, 1, 50, 1, "I"}, {203, 1, 50, 1, "I"}, {10, 7, 50, 1, "P"},  {10, 4, 50, 9, "PC"},  {10, 5, 50, 6, "C"},
      {10, 1, 51, 1, "V"},  {10, 1, 55, 1, "V"},  {10, 1, 99, 1, ""},
  };
  for (const auto& caso : casos) {
    itens->Append();
    for (const char* c : kColunas) itens->FieldByName(c) = Variant(Currency(1));
    ZerarImpostosPorCST(*itens, caso.icms, caso.pis, caso.ipi, caso.cofins);
    std::string zerados;
    auto grupo = [](const std::string& c) {
      if (c.find("ST") != std::string::npos) return 'S';
      if (c.find("ICMS") != std::string::npos) return 'I';
      if (c.find("COFINS") != std::string::npos) return 'C';
      if (c.find("PIS") != std::string::npos) return 'P';
      return 'V';
    };
    for (const char* c : kColunas)
      if (itens->FieldByName(c).AsCurrency() == Currency() && zerados.find(grupo(c)) == std::string::npos)
        zerados += grupo(c);
    EXPECT_EQ(zerados, caso.zerados) << caso.icms << " " << caso.pis << " " << caso.ipi << " " << caso.cofins;
    // A group is cleared whole or not at all.
    for (const char* c : kColunas)
      if (zerados.find(grupo(c)) == std::string::npos) {
        EXPECT_EQ(itens->FieldByName(c).AsCurrency(), Currency(1)) << c;
      }
    itens->Cancel();
  }
}

TEST_F(ItemNFeAssistenteTest, AFuelProductsTanksByKey) {
  Executar(
      "REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (9, 'COMBUSTIVEIS', 'C', '00')");
  Executar("INSERT INTO produtos (idProduto, idgrupoProduto, nome) VALUES (9, 9, 'DIESEL'), (8, 9, 'GASOLINA')");
  Executar("INSERT INTO tanques (idTanque, idProduto) VALUES (12, 9), (3, 9), (4, 8)");
  EXPECT_EQ(ListaTanques(dm->FDConnection, 9), (std::vector<std::string>{"[03] TANQUE 3", "[12] TANQUE 12"}));
  EXPECT_TRUE(ListaTanques(dm->FDConnection, 7).empty());
}

}  // namespace
