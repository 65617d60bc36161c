/*
 * Checks the tax calculation of one sale item with amounts worked out by hand. A test sets
 * quantity, price, charges and the rates in the tax holders, calls Calcular(), and then reads each
 * holder's base and value; the subtotal can be read without that call. The other tests cover
 * refused input, a new calculator and what Limpar() leaves in place. Amounts are compared exactly,
 * so a change in rounding or in the order of the steps shows up at once.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "entities/calcular_impostos.h"
#include "platform/rtl/exception.h"
#include "support/currency_text.h"

namespace {

// The worked item: 3 x 10.00, discount 1.00, other 2.00, insurance 0.50, freight 5.00.
void Preparar(TcalcularImpostos& calc, int modFrete) {
  // Only the freight mode varies between callers. The subtotal is 30.00, and 29.00 after the
  // discount.
  calc.SetQtde(C("3"));
  calc.SetValorUnit(C("10.00"));
  calc.SetValorDesconto(C("1.00"));
  calc.SetValorOutrasDespesas(C("2.00"));
  calc.SetValorSeguro(C("0.50"));
  calc.SetFrete(modFrete, C("5.00"));
  calc.ICMS().Aliquota = C("18");
  calc.ICMSST().PercentAgr = C("40");
  calc.ICMSST().Aliquota = C("18");
  calc.IPI().Aliquota = C("10");
  calc.PIS().Aliquota = C("1.65");
  calc.COMFINS().Aliquota = C("7.6");
  calc.FCP().Aliquota = C("2");
}

TEST(TcalcularImpostos, WorkedItemByFreightMode) {
  struct Case {
    int modFrete;
    const char *icmsBC, *icmsValor, *stBC, *stValor;
  };
  // Mode 0: 29.00 + 2.00 + 0.50 + 5.00 = 36.50, and 18% of it is 6.57. The ST base adds the IPI
  // and the 40% margin: (36.50 + 2.90) x 1.40 = 55.16; 18% is 9.9288, less 6.57 gives 3.36. Mode 1
  // leaves out the 5.00: 31.50 gives 5.67, and 34.40 x 1.40 = 48.16 gives 8.6688 - 5.67 = 3.00.
  const Case cases[] = {
      {0, "36.50", "6.57", "55.16", "3.36"},  // the freight enters both ICMS bases
      {1, "31.50", "5.67", "48.16", "3.00"},  // freight on the buyer: out of the bases, still in the total
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modFrete);
    TcalcularImpostos calc;
    Preparar(calc, c.modFrete);
    calc.Calcular();
    EXPECT_EQ(calc.GetSubTotal(), C("30.00"));
    // These four taxes use the subtotal less the discount, 29.00, whatever the freight mode. PIS
    // is 0.4785, rounded to 0.48, and COMFINS 2.204, rounded to 2.20.
    EXPECT_EQ(calc.PIS().BC, C("29.00"));
    EXPECT_EQ(calc.PIS().Valor, C("0.48"));
    EXPECT_EQ(calc.COMFINS().BC, C("29.00"));
    EXPECT_EQ(calc.COMFINS().Valor, C("2.20"));
    EXPECT_EQ(calc.IPI().BC, C("29.00"));
    EXPECT_EQ(calc.IPI().Valor, C("2.90"));
    EXPECT_EQ(calc.FCP().BC, C("29.00"));
    EXPECT_EQ(calc.FCP().Valor, C("0.58"));
    EXPECT_EQ(calc.ICMS().BC, C(c.icmsBC));
    EXPECT_EQ(calc.ICMS().Valor, C(c.icmsValor));
    EXPECT_EQ(calc.ICMSST().BC, C(c.stBC));
    EXPECT_EQ(calc.ICMSST().Valor, C(c.stValor));
    EXPECT_EQ(calc.GetTotal(), C("36.00"));
    // No FCP ST rates: those holders are left alone.
    EXPECT_EQ(calc.FCPST().BC, Currency());
    EXPECT_EQ(calc.FCPSTRet().Valor, Currency());
  }
}

TEST(TcalcularImpostos, SubtotalRuleFollowsTheText) {
  struct Case {
    const char* regra;
    const char* subtotal;
  };
  // 1.235 x 9.99 = 12.33765, which truncates to 12.33 and rounds to 12.34. Only the capital C
  // truncates; lower case, empty and other texts round.
  const Case cases[] = {{"C", "12.33"}, {"c", "12.34"}, {"", "12.34"}, {"P", "12.34"}};
  for (const Case& c : cases) {
    TcalcularImpostos calc;
    calc.SetQtde(C("1.235"));
    calc.SetValorUnit(C("9.99"));
    calc.SetRegraCalculo(std::string(c.regra));
    EXPECT_EQ(calc.GetSubTotal(), C(c.subtotal)) << '"' << c.regra << '"';
  }
  TcalcularImpostos calc;
  calc.SetRegraCalculo(std::string("C"));
  // An unknown text does not keep the rule in force: it puts rounding back after the C.
  calc.SetRegraCalculo(std::string("x"));
  EXPECT_EQ(calc.RegraCalculo(), rcArredondamento);
}

TEST(TcalcularImpostos, IcmsReductionAndStNeverNegative) {
  TcalcularImpostos calc;
  calc.SetQtde(C("1"));
  calc.SetValorUnit(C("100.00"));
  // The base is 100.00 less 33.33%, so 66.67, and 18% of that is 12.0006, stored as 12.00.
  calc.ICMS().PercentRed = C("33.33");
  calc.ICMS().Aliquota = C("18");
  // With rate zero the ST tax is 0 and taking off the ICMS would give -12.00; the value stops at
  // zero instead. The ICMS reduction does not reach the ST base, which stays 100.00.
  calc.ICMSST().Aliquota = Currency();
  calc.Calcular();
  EXPECT_EQ(calc.ICMS().BC, C("66.67"));
  EXPECT_EQ(calc.ICMS().Valor, C("12.00"));
  EXPECT_EQ(calc.ICMSST().BC, C("100.00"));  // the base stays even when the value is cut to zero
  EXPECT_EQ(calc.ICMSST().Valor, Currency());
}

TEST(TcalcularImpostos, FcpWithoutRateKeepsItsHolder) {
  TcalcularImpostos calc;
  calc.SetQtde(C("2"));
  calc.SetValorUnit(C("10.00"));
  // Amounts that the calculation would not produce, so any overwriting shows. Without a rate
  // Calcular() skips this holder and does not zero it, so amounts from an earlier calculation stay
  // there too.
  calc.FCP().BC = C("7.00");
  calc.FCP().Valor = C("0.14");
  calc.Calcular();
  EXPECT_EQ(calc.FCP().BC, C("7.00"));
  EXPECT_EQ(calc.FCP().Valor, C("0.14"));
  // Once it has a rate the holder is filled: 2 x 10.00 = 20.00, and 1% of it is 0.20.
  calc.FCPST().Aliquota = C("1");
  calc.Calcular();
  EXPECT_EQ(calc.FCPST().BC, C("20.00"));
  EXPECT_EQ(calc.FCPST().Valor, C("0.20"));
}

TEST(TcalcularImpostos, DiscountAboveSubtotalGivesNegativeBases) {
  TcalcularImpostos calc;
  calc.SetQtde(C("1"));
  calc.SetValorUnit(C("5.00"));
  // 5.00 - 8.00 = -3.00, and 10% of that is -0.30. Here nothing is cut at zero, unlike the ST
  // value.
  calc.SetValorDesconto(C("8.00"));
  calc.PIS().Aliquota = C("10");
  calc.Calcular();
  EXPECT_EQ(calc.PIS().BC, C("-3.00"));
  EXPECT_EQ(calc.PIS().Valor, C("-0.30"));
  EXPECT_EQ(calc.GetTotal(), C("-3.00"));
}

// Each row pairs a setter call that must fail with the getter for the same field and the exact
// message, so one loop can check that the old value survives.
TEST(TcalcularImpostos, SettersRefuseAndChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(TcalcularImpostos&)> set;
    std::function<Currency(const TcalcularImpostos&)> get;
    const char* message;
  };
  const Case cases[] = {
      {"SetQtde 0", [](auto& c) { c.SetQtde(Currency()); }, [](auto& c) { return c.Qtde(); },
       "A quantidade deve ser maior que zero."},
      {"SetQtde -1", [](auto& c) { c.SetQtde(C("-1")); }, [](auto& c) { return c.Qtde(); },
       "A quantidade deve ser maior que zero."},
      {"SetValorUnit", [](auto& c) { c.SetValorUnit(C("-0.01")); }, [](auto& c) { return c.ValorUnit(); },
       "O valor unitário deve ser maior ou igual a ZERO."},
      {"SetValorDesconto", [](auto& c) { c.SetValorDesconto(C("-1")); }, [](auto& c) { return c.ValorDesconto(); },
       "O valor do desconto deve ser maior ou igual a ZERO."},
      {"SetValorOutrasDespesas", [](auto& c) { c.SetValorOutrasDespesas(C("-1")); },
       [](auto& c) { return c.ValorOutrasDespesas(); }, "O valor de outras despesas deve ser maior ou igual a ZERO."},
      {"SetValorSeguro", [](auto& c) { c.SetValorSeguro(C("-1")); }, [](auto& c) { return c.ValorSeguro(); },
       "O valor do seguro deve ser maior ou igual a ZERO."},
      {"SetFrete", [](auto& c) { c.SetFrete(2, C("-1")); }, [](auto& c) { return c.Frete(); },
       "O valor do frete deve ser maior ou igual a ZERO."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TcalcularImpostos calc;
    // Every field starts at 4, which no refused call uses, so a value stored before the check
    // would be seen.
    calc.SetQtde(C("4"));
    calc.SetValorUnit(C("4"));
    calc.SetValorDesconto(C("4"));
    calc.SetValorOutrasDespesas(C("4"));
    calc.SetValorSeguro(C("4"));
    // The freight case tries mode 2 with a negative amount, so mode 1 surviving shows that the
    // amount is checked before either is stored.
    calc.SetFrete(1, C("4"));
    try {
      c.set(calc);
      // Records the failure without leaving the test, so the remaining rows still run.
      ADD_FAILURE() << "accepted";
    } catch (const EParamError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(c.get(calc), C("4"));
    EXPECT_EQ(calc.ModFrete(), 1);  // a refused freight keeps the previous mode
  }
  TcalcularImpostos calc;
  // Zero is refused for the quantity alone; a unit price or a freight of zero is accepted.
  EXPECT_NO_THROW(calc.SetValorUnit(Currency()));
  // The mode itself is not checked against a list: 9 is stored as given.
  EXPECT_NO_THROW(calc.SetFrete(9, Currency()));
  EXPECT_EQ(calc.ModFrete(), 9);
}

TEST(TcalcularImpostos, NewCalculatorComputesWithZero) {
  TcalcularImpostos calc;
  EXPECT_EQ(calc.RegraCalculo(), rcArredondamento);
  // SetQtde refuses zero, yet a new calculator holds zero, and calculating in that state must give
  // zeros and raise nothing.
  calc.Calcular();
  EXPECT_EQ(calc.GetSubTotal(), Currency());
  EXPECT_EQ(calc.GetTotal(), Currency());
  EXPECT_EQ(calc.ICMS().BC, Currency());
  EXPECT_EQ(calc.ICMSST().Valor, Currency());
}

TEST(TcalcularImpostos, LimparClearsOnlyItsShare) {
  TcalcularImpostos calc;
  Preparar(calc, 1);
  calc.SetRegraCalculo(std::string("C"));
  calc.ICMS().PercentRed = C("10");
  calc.ICMS().CST = "20";
  calc.ICMSST().PercentRed = C("5");
  calc.PIS().CST = "01";
  calc.COMFINS().CST = "02";
  calc.IPI().CST = "50";
  calc.FCPST().Aliquota = C("1");
  calc.FCPSTRet().Aliquota = C("1");
  // Fills the bases and values first; without it the zeros checked after Limpar() would have been
  // there from the start.
  calc.Calcular();
  calc.Limpar();

  EXPECT_EQ(calc.Qtde(), Currency());
  EXPECT_EQ(calc.ValorUnit(), Currency());
  const impostos::TICMS& icms = calc.ICMS();
  for (Currency v : {icms.BC, icms.Aliquota, icms.Valor, icms.PercentRed}) EXPECT_EQ(v, Currency());
  // The CST of the ICMS is cleared, while PIS, COMFINS and IPI keep theirs, as checked below.
  EXPECT_EQ(icms.CST, "");
  const impostos::TICMSST& st = calc.ICMSST();
  for (Currency v : {st.BC, st.Aliquota, st.Valor, st.PercentRed, st.PercentAgr}) EXPECT_EQ(v, Currency());
  // The list holds pointers so that the calculator's own holders are read.
  for (impostos::TPisCofinsIpi* t : {&calc.PIS(), &calc.COMFINS(), &calc.IPI()})
    for (Currency v : {t->BC, t->Aliquota, t->Valor}) EXPECT_EQ(v, Currency());
  for (impostos::TFCP* t : {&calc.FCP(), &calc.FCPST(), &calc.FCPSTRet()})
    for (Currency v : {t->BC, t->Aliquota, t->Valor}) EXPECT_EQ(v, Currency());

  EXPECT_EQ(calc.PIS().CST, "01");
  EXPECT_EQ(calc.COMFINS().CST, "02");
  EXPECT_EQ(calc.IPI().CST, "50");
  // The charges, the freight with its mode and the calculation rule also survive, so code that
  // reuses a calculator for another item must set them again if they differ.
  EXPECT_EQ(calc.ValorDesconto(), C("1.00"));
  EXPECT_EQ(calc.ValorSeguro(), C("0.50"));
  EXPECT_EQ(calc.ValorOutrasDespesas(), C("2.00"));
  EXPECT_EQ(calc.Frete(), C("5.00"));
  EXPECT_EQ(calc.ModFrete(), 1);
  EXPECT_EQ(calc.RegraCalculo(), rcTruncamento);
}

}  // namespace
