/*
 * Checks the yes-or-no validators for Brazilian registration numbers, postal codes, e-mail
 * addresses and product codes. Empty, formatted, bare and malformed texts go in, and bad input
 * must come back as an answer and not as an exception.
 */
#include "base/validation.h"

#include <gtest/gtest.h>

namespace {

// The state registration and Suframa numbers may be left empty, while CNPJ, CPF and CEP may not.
// For e-mail and GTIN the last argument decides whether an empty value passes.
TEST(Validation, EmptyValuesFollowTheirKind) {
  EXPECT_FALSE(ValidarCNPJ(""));
  EXPECT_FALSE(ValidarCPF(""));
  EXPECT_FALSE(ValidarCEP(""));
  EXPECT_TRUE(ValidarIE("", "CE"));
  EXPECT_TRUE(ValidarSuframa(""));
  EXPECT_TRUE(ValidarEmail("", true));
  EXPECT_FALSE(ValidarEmail("", false));
  EXPECT_TRUE(ValidarGTIN("", true));
  EXPECT_FALSE(ValidarGTIN("", false));
}

TEST(Validation, FormattedAndBareNumbersValidateAlike) {
  struct Case {
    bool (*check)(const std::string&);
    const char* formatted;
    const char* bare;
    bool valid;
  } cases[] = {
      {ValidarCNPJ, "11.222.333/0001-81", "11222333000181", true},
      {ValidarCNPJ, "11.222.333/0001-82", "11222333000182", false},
      {ValidarCPF, "529.982.247-25", "52998224725", true},
      {ValidarCPF, "111.111.111-11", "11111111111", false},
      {ValidarCEP, "60000-000", "60000000", true},
  };
  // The CPF made of eleven ones has correct check digits, so it must be refused for its
  // repetition.
  for (const Case& c : cases) {
    EXPECT_EQ(c.check(c.formatted), c.valid) << c.formatted;
    EXPECT_EQ(c.check(c.bare), c.valid) << c.bare;
  }
  EXPECT_TRUE(ValidarEmail("vendas@loja.com.br", false));
  EXPECT_FALSE(ValidarEmail("vendas@", false));
}

TEST(Validation, ThirteenCharacterCodesBeginningWithNineAreInternal) {
  // Both check digits are right.
  EXPECT_TRUE(ValidarGTIN("7891000000014", false));
  EXPECT_FALSE(ValidarGTIN("7891000000015", false));
  EXPECT_FALSE(ValidarGTIN("9891000000012", false));
}

TEST(Validation, NoInputMakesAValidatorRaise) {
  // Among these are bytes that are not valid UTF-8 and a number of 40 digits, longer than an
  // integer type holds.
  for (const char* text : {"", " ", "abc", "\xff\xfe", "1234567890123456789012345678901234567890", "@@", "-./"}) {
    EXPECT_NO_THROW({
      ValidarCNPJ(text);
      ValidarCPF(text);
      ValidarIE(text, "CE");
      ValidarIE(text, "ZZ");
      ValidarIE("123", text);
      ValidarEmail(text, false);
      ValidarCEP(text);
      ValidarSuframa(text);
      ValidarGTIN(text, false);
    }) << text;
  }
}

}  // namespace
