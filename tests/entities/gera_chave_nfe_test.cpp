// The access-key builder: where each part lands, the check digit the checker accepts, and the parts that do not
// fit their width.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/text_routines.h"
#include "entities/valida_chave_nfe.h"
#include "platform/rtl/datetime.h"

namespace {

// The clock is pinned to 15 June 2026, after the sample note's emission on 20 May, so a run does
// not depend on today's date. The source is set through a free function and would outlive the
// fixture object, hence the reset in TearDown.
class GeraChaveNFeTest : public ::testing::Test {
 protected:
  void SetUp() override { SetNowSource([] { return EncodeDate(2026, 6, 15); }); }
  void TearDown() override { SetNowSource(nullptr); }

  // A note of series 1, number 1234, normal emission, code 7654321 (seven digits), from a formatted CNPJ.
  static TGeraChaveNFe Gerador() {
    TGeraChaveNFe g(55, 2);
    g.cUF = 35;
    g.dhEmi = EncodeDateTime(2026, 5, 20, 10, 30, 0);
    g.CnpjCpf = "11.222.333/0001-81";
    g.modelo = "55";
    g.serie = 1;
    g.nNF = 1234;
    g.tpEmis = 1;
    // One digit short of the eight-digit field, so composing the key has to add a leading zero.
    g.cNF = "7654321";
    return g;
  }
};

TEST_F(GeraChaveNFeTest, EachPartLandsAtItsPositionAndTheCheckerAcceptsTheKey) {
  TGeraChaveNFe g = Gerador();
  EXPECT_EQ(g.versao, "3.10");
  ASSERT_TRUE(g.GeraID());
  // 47 is the "NFe" prefix plus 44 digits: 2 + 4 + 14 + 2 + 3 + 9 + 1 + 8 = 43 for the parts, then
  // the check digit.
  ASSERT_EQ(g.ID.size(), 47u);
  EXPECT_EQ(g.ID.substr(0, 3), "NFe");
  EXPECT_EQ(g.getID(), g.ID);
  const std::string chave = g.ID.substr(3);
  // Positions are 1-based in the layout.
  EXPECT_EQ(chave.substr(0, 2), "35");
  // Year and month of dhEmi; its day and time leave no trace in the key.
  EXPECT_EQ(chave.substr(2, 4), "2605");
  EXPECT_EQ(chave.substr(6, 14), "11222333000181");
  EXPECT_EQ(chave.substr(20, 2), "55");
  EXPECT_EQ(chave.substr(22, 3), "001");
  EXPECT_EQ(chave.substr(25, 9), "000001234");
  EXPECT_EQ(chave.substr(34, 1), "1");
  EXPECT_EQ(chave.substr(35, 8), "07654321");
  // For this note the weighted sum, taken as in the next test, is 538; 538 % 11 = 10, and 11 - 10
  // gives the digit 1.
  EXPECT_EQ(g.cDV, chave[43] - '0');
  EXPECT_EQ(Modulo11(chave.substr(0, 43), 9, "0"), chave.substr(43));

  TValidaChaveNFe v(chave);
  EXPECT_TRUE(v.GetResultado().Value) << v.GetResultado().Mensage;
  EXPECT_EQ(v.Numero(), 1234);
  EXPECT_EQ(v.Serie(), "001");
}

TEST_F(GeraChaveNFeTest, ASumLeavingRemainderZeroOrOneGivesDigitZero) {
  // The first numeric codes whose weighted sum leaves 0 and 1: both give the digit 0.
  bool visto[2] = {false, false};
  // With the other parts contributing 370, code 2 gives 374 = 34 * 11 (remainder 0) and code 8
  // gives 386 = 35 * 11 + 1 (remainder 1), so the loop ends at 8.
  for (int codigo = 1; codigo < 200 && !(visto[0] && visto[1]); ++codigo) {
    TGeraChaveNFe g = Gerador();
    g.cNF = std::to_string(codigo);
    ASSERT_TRUE(g.GeraID());
    const std::string corpo = g.ID.substr(3, 43);
    int soma = 0, peso = 2;
    // The weights run 2 to 9 from the rightmost digit and then start again at 2.
    for (auto it = corpo.rbegin(); it != corpo.rend(); ++it) {
      soma += (*it - '0') * peso;
      peso = peso == 9 ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    // Remainders 2 to 10 give a nonzero digit; skipping them also keeps the index within the two
    // entries of visto.
    if (resto > 1) continue;
    visto[resto] = true;
    EXPECT_EQ(g.cDV, 0) << corpo;
    EXPECT_EQ(g.ID.back(), '0') << corpo;
    EXPECT_TRUE(TValidaChaveNFe(g.ID.substr(3)).GetResultado().Value) << corpo;
  }
  // Without this the test would pass even if no code had reached the checks in the loop.
  EXPECT_TRUE(visto[0] && visto[1]);
}

TEST_F(GeraChaveNFeTest, APartThatDoesNotFitGivesFalseAndNoKey) {
  // Each row changes one field of a note that otherwise composes. Several sit on both sides of a
  // width: series 999 fills three digits and 1000 needs four.
  const struct {
    const char* caso;
    std::function<void(TGeraChaveNFe&)> mudar;
    bool gera;
  } casos[] = {
      {"one-digit state", [](TGeraChaveNFe& g) { g.cUF = 5; }, false},
      {"three-digit state", [](TGeraChaveNFe& g) { g.cUF = 135; }, false},
      {"three-digit model", [](TGeraChaveNFe& g) { g.modelo = "655"; }, false},
      {"model with a letter", [](TGeraChaveNFe& g) { g.modelo = "5A"; }, false},
      {"series 999", [](TGeraChaveNFe& g) { g.serie = 999; }, true},
      {"series 1000", [](TGeraChaveNFe& g) { g.serie = 1000; }, false},
      {"negative series", [](TGeraChaveNFe& g) { g.serie = -1; }, false},
      {"number 999999999", [](TGeraChaveNFe& g) { g.nNF = 999999999; }, true},
      {"number 1000000000", [](TGeraChaveNFe& g) { g.nNF = 1000000000; }, false},
      {"emission type 10", [](TGeraChaveNFe& g) { g.tpEmis = 10; }, false},
      {"eight-digit code", [](TGeraChaveNFe& g) { g.cNF = "12345678"; }, true},
      {"nine-digit code", [](TGeraChaveNFe& g) { g.cNF = "123456789"; }, false},
      {"code with a letter", [](TGeraChaveNFe& g) { g.cNF = "12A4"; }, false},
      {"CPF", [](TGeraChaveNFe& g) { g.CnpjCpf = "529.982.247-25"; }, true},
      {"15-digit document", [](TGeraChaveNFe& g) { g.CnpjCpf = "112223330001812"; }, false},
      {"document with a letter", [](TGeraChaveNFe& g) { g.CnpjCpf = "11222333X00181"; }, false},
  };
  for (const auto& c : casos) {
    TGeraChaveNFe g = Gerador();
    // A previous key must not survive a failed composition.
    ASSERT_TRUE(g.GeraID());
    c.mudar(g);
    EXPECT_EQ(g.GeraID(), c.gera) << c.caso;
    if (c.gera) {
      EXPECT_EQ(g.ID.size(), 47u) << c.caso;
    } else {
      EXPECT_EQ(g.ID, "") << c.caso;
      // Zero is also a valid check digit, so failure shows in the return value and the empty ID,
      // not here.
      EXPECT_EQ(g.cDV, 0) << c.caso;
    }
  }
}

TEST_F(GeraChaveNFeTest, ACpfIssuerIsPaddedToFourteenAndReadBackAsTheCpf) {
  TGeraChaveNFe g = Gerador();
  g.CnpjCpf = "529.982.247-25";
  ASSERT_TRUE(g.GeraID());
  // Offset 3 skips "NFe" and 6 skips state, year and month; the eleven CPF digits get three
  // leading zeros.
  EXPECT_EQ(g.ID.substr(3 + 6, 14), "00052998224725");
  // The prefix is left on here, unlike in the first test: the checker takes both forms.
  TValidaChaveNFe v(g.ID);
  EXPECT_TRUE(v.GetResultado().Value) << v.GetResultado().Mensage;
  EXPECT_EQ(v.Cnpj(), "52998224725");
}

TEST(StringListNFeTest, AnEmptyTextAddsNothing) {
  TStringListNFe lista;
  EXPECT_EQ(lista.Add("primeira"), 0);
  EXPECT_EQ(lista.Add(""), -1);
  // Index 1 shows that the refused empty text used no slot, and that a blank is not trimmed to
  // empty.
  EXPECT_EQ(lista.Add(" "), 1);
  ASSERT_EQ(lista.Count(), 2);
  EXPECT_EQ(lista[0], "primeira");
  EXPECT_EQ(lista[1], " ");
}

}  // namespace
