/*
 * Builds cheque bands from separate fields or from three blocks, reads others as whole strings,
 * and checks the parts the component splits them into. Refusals are compared by their exact
 * message, and a helper also checks that the component holds no band afterwards.
 */
#include "devices/cheque/cmc7.h"

#include <gtest/gtest.h>

namespace {

// One separator, 8 digits, one separator, 10 digits, one separator, 12 digits and a closing
// character make the required 34. The third block holds DvBcoAg 5, ten account digits and DvCMC7
// 6; Conta gives the account as eight digits, 00123456.
const std::string kBanda = "<00123451<0180001235>500001234566:";

// The message of a refused band; the component is left empty.
std::string Erro(TDAZoCMC7& c, const std::string& banda) {
  try {
    c.SetCMC7(banda);
  } catch (const EDAZoException& e) {
    EXPECT_EQ(c.Banco(), "") << banda;
    EXPECT_EQ(c.CMC7(), "") << banda;
    return e.what();
  }
  return "";
}

TEST(CMC7, BuiltFromItsFieldsAndSplit) {
  TDAZoCMC7 c;
  c.MontaCMC7("1", "2345", "123456", "123", "18", "5");
  EXPECT_EQ(c.CMC7(), kBanda);
  EXPECT_EQ(c.DvCCT(), '1');
  EXPECT_EQ(c.DvBcoAg(), '5');
  EXPECT_EQ(c.DvCMC7(), '6');
  EXPECT_EQ(c.Banco(), "001");
  EXPECT_EQ(c.Agencia(), "2345");
  EXPECT_EQ(c.Comp(), "018");
  EXPECT_EQ(c.Numero(), "000123");
  EXPECT_EQ(c.Tipificacao(), '5');
  EXPECT_EQ(c.Conta(), "00123456");
  EXPECT_EQ(c.C1(), 8);
  EXPECT_EQ(c.C2(), 0);
  EXPECT_EQ(c.C3(), 6);
  EXPECT_EQ(c.CMC7Bloco1(), "00123451");
  EXPECT_EQ(c.CMC7Bloco2(), "0180001235");
  EXPECT_EQ(c.CMC7Bloco3(), "500001234566");
}

TEST(CMC7, AlternativeSeparatorsAndAnyLastCharacter) {
  TDAZoCMC7 c;
  c.SetCMC7("=00123451=0180001235^500001234566/");
  EXPECT_EQ(c.Conta(), "00123456");
  c.SetCMC7("<00123451<0180001235>500001234566X");
  EXPECT_EQ(c.C1(), 8);
  c.SetCMC7("");
  EXPECT_EQ(c.Banco(), "");
  EXPECT_EQ(c.DvCMC7(), ' ');
  // Three blocks are padded and cut.
  c.MontaCMC7("123451", "180001235", "5000012345669");
  EXPECT_EQ(c.CMC7(), kBanda);
}

TEST(CMC7, RefusedBands) {
  TDAZoCMC7 c;
  const struct {
    std::string banda, erro;
  } casos[] = {
      {"<00123451<0180001235>500001234576:", "CMC7 Inválido"},
      {"<00123451<0180001235>5000012345666:", "Banda CMC7 deve ter 34 caracteres"},
      {"<0012345A<0180001235>500001234566:", "Caracter da posição 9 da Banda deve ser numérico"},
      {"<00123451<0180001235<500001234566:", "Caracter da posição 21 da Banda deve ser > ou ^"},
  };
  for (const auto& k : casos) EXPECT_EQ(Erro(c, k.banda), k.erro) << k.banda;
  try {
    // The last field goes into the band uncut, so "05" makes 35 characters and the length is what
    // gets refused; "4" keeps the length at 34 and fails on the range instead.
    c.MontaCMC7("1", "2345", "123456", "123", "18", "05");
    FAIL();
  } catch (const EDAZoException& e) {
    EXPECT_STREQ(e.what(), "Banda CMC7 deve ter 34 caracteres");
  }
  try {
    c.MontaCMC7("1", "2345", "123456", "123", "18", "4");
    FAIL();
  } catch (const EDAZoException& e) {
    EXPECT_STREQ(e.what(), "Campo Tipificação deve estar na faixa 5..9");
  }
}

}  // namespace
