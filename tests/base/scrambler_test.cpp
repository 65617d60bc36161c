/*
 * Codes texts with Codificar and decodes them with Decodificar under the same key and alphabet,
 * expecting the original back at an unchanged length. Characters outside the alphabet and an
 * unknown alphabet must raise, and CalcularChave must be repeatable and not negative.
 */
#include "base/scrambler.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"

namespace {

TEST(Scrambler, RoundTripKeepsLengthWithinEachAlphabet) {
  struct Case {
    int alphabet;
    std::string text;
  } cases[] = {
      {kAlfabetoGeral, "S3nh@ com espaco? {[ASCII]} ~!"},
      {kAlfabetoGeral, "root"},
      {kAlfabetoHost, "db-01.loja.example"},
      {kAlfabetoHost, "192.168.0.10"},
      {kAlfabetoDigitos, "3306"},
      {kAlfabetoGeral, ""},
  };
  for (const Case& c : cases) {
    const std::string& text = c.text;
    for (int32_t key : {0, 1, 918273, -5}) {
      std::string coded = Codificar(text, key, c.alphabet);
      EXPECT_EQ(coded.size(), text.size());
      EXPECT_EQ(Decodificar(coded, key, c.alphabet), text) << text << " key " << key;
      // Of these texts only the empty one is this short, and with its length kept it can only code
      // to itself. The others must change even under key 0.
      if (text.size() > 3) {
        EXPECT_NE(coded, text);
      }
    }
  }
}

TEST(Scrambler, ACharacterOutsideTheAlphabetRaises) {
  try {
    Codificar("joão", 7, kAlfabetoGeral);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Password Contem o caractere inválido (ã)");
  }
  EXPECT_THROW(Decodificar("host name", 7, kAlfabetoHost), Exception);
  EXPECT_THROW(Codificar("a", 7, 99), EParamError);
  EXPECT_EQ(CalcularChave("VLMR"), CalcularChave("VLMR"));
  EXPECT_NE(CalcularChave("VLMR"), CalcularChave("XVLMR"));
  EXPECT_GE(CalcularChave("VLMR"), 0);
}

}  // namespace
