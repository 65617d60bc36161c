/*
 * Checks amounts written out in Portuguese words, in the default form and in the dollar form,
 * along with the upper limit. One converter object is reused for many values, so the tests also
 * show that nothing of an earlier amount stays in the next text.
 */
#include "devices/cheque/amount_words.h"

#include <gtest/gtest.h>

namespace {

TEST(AmountWords, DefaultForm) {
  const struct {
    double valor;
    const char* texto;
  } casos[] = {
      {0, "Zero Reais"},
      {0.50, "Zero Reais e Cinquenta Centavos"},
      {1, "Um Real"},
      {1.01, "Um Real e Um Centavo"},
      {100, "Cem Reais"},
      {101, "Cento e Um Reais"},
      {115, "Cento e Quinze Reais"},
      {1000, "Hum Mil Reais"},
      {1015, "Hum Mil e Quinze Reais"},
      {1234.56, "Hum Mil e Duzentos e Trinta e Quatro Reais e Cinquenta e Seis Centavos"},
      {21000, "Vinte e Um Mil Reais"},
      {1000000, "Um Milhão de Reais"},
      {1000001, "Um Milhão e Um Reais"},
      {2500000.50, "Dois Milhões, Quinhentos Mil Reais e Cinquenta Centavos"},
      {1000000000, "Um Bilhão de Reais"},
      {999999999999.99, "Novecentos e Noventa e Nove Bilhões, Novecentos e Noventa e Nove Milhões, Novecentos e "
                        "Noventa e Nove Mil e Novecentos e Noventa e Nove Reais e Noventa e Nove Centavos"},
  };
  TDAZoExtenso ext;
  for (const auto& c : casos) {
    ext.SetValor(c.valor);
    EXPECT_EQ(ext.Texto(), c.texto) << c.valor;
  }
}

TEST(AmountWords, DollarFormAndNoLeadingZero) {
  TDAZoExtenso ext;
  // This form puts the currency word first and writes the cents as a fraction, 56/100, even when
  // they are zero.
  EXPECT_EQ(ext.ValorToTexto(1234.56, TDAZoExtensoFormato::extDolar),
            "Reais Um Mil e Duzentos e Trinta e Quatro com 56/100");
  EXPECT_EQ(ext.ValorToTexto(1, TDAZoExtensoFormato::extDolar), "Real Um com 00/100");
  ext.SetFormato(TDAZoExtensoFormato::extPadrao);
  // Without the leading zero, 0.50 drops its "Zero Reais e" part, and 0 leaves an empty text.
  ext.SetZeroAEsquerda(false);
  ext.SetValor(0.50);
  EXPECT_EQ(ext.Texto(), "Cinquenta Centavos");
  ext.SetValor(0);
  EXPECT_EQ(ext.Texto(), "");
}

TEST(AmountWords, LimitAndReuse) {
  TDAZoExtenso ext;
  ext.SetValor(12.3);
  try {
    // One trillion is the first value refused. The check comes before any change, so the object
    // keeps 12.3 and its text.
    ext.SetValor(1000000000000.0);
    FAIL();
  } catch (const EDAZoException& e) {
    EXPECT_STREQ(e.what(), "Valor acima do permitido");
  }
  EXPECT_DOUBLE_EQ(ext.Valor(), 12.3);
  EXPECT_EQ(ext.Texto(), "Doze Reais e Trinta Centavos");
  EXPECT_EQ(ext.ValorToTexto(0, TDAZoExtensoFormato::extPadrao), "Zero Reais");
}

}  // namespace
