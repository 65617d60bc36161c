/*
 * Checks the sale price, margin and instalment calculations against worked figures. Compra
 * supplies a shared purchase; a test changes some percentages, runs one of the calculations and
 * reads the results from the same object. Amounts are compared exactly, so the expected values
 * also fix the rounding of the intermediate steps.
 */
#include "entities/financeiro.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "support/currency_text.h"

namespace {

// The worked purchase: 100.00 with 5 % freight, 10 % IPI, 12 % purchase taxes, 10 % cost, 30 % profit, 18 %
// sale taxes and 2 % commission.
TCalculaPrecoVenda Compra() {
  TCalculaPrecoVenda p;
  p.SetPrecoCompra(Currency(100));
  p.SetFretePer(Currency(5));
  p.SetIPIPer(Currency(10));
  p.SetImpCompraPer(Currency(12));
  p.SetCustoPer(Currency(10));
  p.SetLucroPer(Currency(30));
  p.SetImpVendaPer(Currency(18));
  p.SetComissaoPer(Currency(2));
  return p;
}

TEST(CalculoEspecial, WorkedExamples) {
  TCalculaPrecoVenda p = Compra();
  // Freight and IPI are taken on 100, and the 12 % on 100 + 5 + 10 = 115, giving 13.8. Cost and
  // profit are taken on the acquisition value 128.8, so the base of the price is 128.8 + 12.88 +
  // 38.64 = 180.32. Sale taxes and commission make 20 %, hence the factor 100 / 80 = 1.25.
  p.CalculoEspecial();
  EXPECT_EQ(p.FreteVal(), C("5"));
  EXPECT_EQ(p.IPIVal(), C("10"));
  EXPECT_EQ(p.ImpCompraVal(), C("13.8"));
  EXPECT_EQ(p.ValorAquisicao(), C("128.8"));
  EXPECT_EQ(p.CustoVal(), C("12.88"));
  EXPECT_EQ(p.LucroVal(), C("38.64"));
  EXPECT_EQ(p.PrecoVenda(), C("225.4"));  // factor 1.25
  EXPECT_EQ(p.ImpVendaVal(), C("40.572"));
  EXPECT_EQ(p.ComissaoVal(), C("4.508"));

  p.SetImpVendaPer(Currency(17));
  p.SetComissaoPer(Currency(0));
  p.CalculoEspecial();
  // 180.32 × 1.2048, the factor cut to four decimals before it is used.
  EXPECT_EQ(p.PrecoVenda(), C("217.2495"));
}

TEST(CalculoEspecial, RoundsThreeDecimalsHalfToEvenAndThePurchaseTaxesTwo) {
  TCalculaPrecoVenda p;
  p.SetPrecoCompra(C("20.01"));
  p.SetFretePer(Currency(5));       // 1.0005: the tie goes to the even 1.000
  p.SetSeguroPer(C("5.5"));         // 1.10055 → 1.101
  p.SetImpCompraPer(C("12.5"));     // 22.111 × 12.5 % = 2.763875 → 2.76
  p.CalculoEspecial();
  EXPECT_EQ(p.FreteVal(), C("1"));
  EXPECT_EQ(p.SeguroVal(), C("1.101"));
  EXPECT_EQ(p.ImpCompraVal(), C("2.76"));
  EXPECT_EQ(p.ValorAquisicao(), C("24.871"));
}

TEST(CalculoFiscal, WorkedExample) {
  TCalculaPrecoVenda p = Compra();
  // IPI takes no part here: 105 plus 12 % is 117.6. The factor is 100 / (100 - 18 - 10 - 30) =
  // 2.38095, used as 2.3810; the commission is not among the percentages deducted.
  p.CalculoFiscal();
  EXPECT_EQ(p.IPIVal(), C("0"));  // untouched
  EXPECT_EQ(p.ValorAquisicao(), C("117.6"));
  EXPECT_EQ(p.ImpCompraVal(), C("12.6"));
  EXPECT_EQ(p.PrecoVenda(), C("280.0056"));  // factor 2.3810
  EXPECT_EQ(p.ImpVendaVal(), C("50.4"));
  EXPECT_EQ(p.CustoVal(), C("28"));
  EXPECT_EQ(p.ComissaoVal(), C("5.6"));
  EXPECT_EQ(p.LucroVal(), C("84"));
}

TEST(CalculoInverso, TheMarginThatASalePriceLeaves) {
  TCalculaPrecoVenda p = Compra();
  p.SetPrecoVenda(Currency(250));
  // Works back from 250: less 45 and 5, the acquisition value 128.8 and the cost 12.88, there
  // remain 58.32, which is 45.2795 % of 128.8.
  p.CalculoInverso();
  EXPECT_EQ(p.ImpVendaVal(), C("45"));
  EXPECT_EQ(p.ComissaoVal(), C("5"));
  EXPECT_EQ(p.LucroVal(), C("58.32"));
  EXPECT_EQ(p.LucroPer(), C("45.2795"));

  // With nothing purchased there is no base to divide by: the whole price is profit and the
  // percentage set before stays.
  TCalculaPrecoVenda semCompra;
  semCompra.SetLucroPer(C("33.3"));
  semCompra.SetPrecoVenda(Currency(50));
  semCompra.CalculoInverso();
  EXPECT_EQ(semCompra.LucroVal(), Currency(50));
  EXPECT_EQ(semCompra.LucroPer(), C("33.3"));
}

TEST(PrecoVenda, PercentagesOfExactlyOneHundredRaiseEZeroDivideKeepingTheEarlierSteps) {
  {
    TCalculaPrecoVenda p = Compra();
    p.SetPrecoVenda(Currency(7));
    // 60 + 40 leaves 0 as the divisor. The steps before the division have stored their results,
    // while the sale price keeps the 7 set beforehand.
    p.SetImpVendaPer(Currency(60));
    p.SetComissaoPer(Currency(40));
    EXPECT_THROW(p.CalculoEspecial(), EZeroDivide);
    EXPECT_EQ(p.ValorAquisicao(), C("128.8"));
    EXPECT_EQ(p.LucroVal(), C("38.64"));
    EXPECT_EQ(p.PrecoVenda(), Currency(7));
  }
  {
    TCalculaPrecoVenda p = Compra();
    p.SetPrecoVenda(Currency(7));
    p.SetImpVendaPer(Currency(50));
    p.SetCustoPer(Currency(20));
    p.SetLucroPer(Currency(30));
    EXPECT_THROW(p.CalculoFiscal(), EZeroDivide);
    EXPECT_EQ(p.ValorAquisicao(), C("117.6"));
    EXPECT_EQ(p.PrecoVenda(), Currency(7));
  }
  {
    // Above 100 the price turns negative, unchecked.
    TCalculaPrecoVenda p = Compra();
    // 100 + 25 gives a factor of 100 / -25 = -4.
    p.SetImpVendaPer(Currency(100));
    p.SetComissaoPer(Currency(25));
    p.CalculoEspecial();
    EXPECT_LT(p.PrecoVenda(), Currency(0));
  }
}

TEST(CalcularComJurosComposto, WorkedExamples) {
  const struct {
    const char* caso;
    bool comEntrada;
    const char* entrada;
    int quantidade;
    const char *entradaFinal, *capitalParcelado, *juros, *parcela, *montante;
  } casos[] = {
      {"no down payment", false, "100", 3, "0", "1061.2", "61.2", "353.7333", "1061.1999"},
      {"down payment", true, "100", 3, "100", "955.08", "55.08", "318.36", "1055.08"},
      {"down payment above the capital", true, "1200", 3, "1000", "0", "0", "0", "1000"},
      {"no instalments", true, "100", 0, "100", "900", "0", "7.77", "1000"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    TCalcularParcelamento p;
    p.Capital = Currency(1000);
    p.PerJuros = Currency(2);
    p.ComEntrada = c.comEntrada;
    p.Entrada = C(c.entrada);
    p.Quantidade = c.quantidade;
    // A marker value: with no instalments it must come through unchanged, which shows that Parcela
    // is not assigned then.
    p.Parcela = C("7.77");
    // With 3 instalments at 2 % the growth is 1.02 cubed, and the figures fit 1.0612: 900 × 1.0612
    // = 955.08. The total is the instalment times 3 plus the down payment, so 353.7333 × 3 gives
    // 1061.1999 and not 1061.2.
    p.CalcularComJurosComposto();
    EXPECT_EQ(p.Entrada, C(c.entradaFinal));
    EXPECT_EQ(p.CapitalParcelado, C(c.capitalParcelado));
    EXPECT_EQ(p.ValJuros, C(c.juros));
    EXPECT_EQ(p.Parcela, C(c.parcela));
    EXPECT_EQ(p.Montante, C(c.montante));
  }
}

}  // namespace
