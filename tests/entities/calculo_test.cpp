/*
 * Checks the money arithmetic: rounding and truncating, finding a quantity from a total, keeping a
 * percentage and its value in step, and sharing an amount over several values. The calculators
 * hold state, so the order of calls matters: a principal comes before a percentage or value, and
 * the values before the sharing. TRateamento writes its results straight into the variables handed
 * to it. Several tests also fix what remains after a refusal, which differs between the classes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "entities/calculo.h"
#include "platform/rtl/exception.h"
#include "support/currency_text.h"

namespace {

TEST(TCalculo, ArredondamentoAndTruncamento) {
  struct Case {
    double value;
    int digit;
    double rounded, truncated;
  };
  // An exact half goes to the even neighbour: 2.675 gives 2.68 but 2.665 gives 2.66, while 2.6651
  // is past the half and gives 2.67. Truncation cuts towards zero, so -2.679 gives -2.67. The sign
  // of the digit count does not matter: 2 and -2 agree. In binary 0.29 x 100 falls just below 29,
  // and the truncation must still keep 0.29.
  const Case cases[] = {
      {2.675, -2, 2.68, 2.67},   {2.665, -2, 2.66, 2.66}, {2.6651, -2, 2.67, 2.66}, {-2.675, -2, -2.68, -2.67},
      {2.675, 2, 2.68, 2.67},    {2.679, -2, 2.68, 2.67}, {-2.679, -2, -2.68, -2.67}, {0.29, -2, 0.29, 0.29},
      {3.3335, -3, 3.334, 3.333}, {7.0, 0, 7.0, 7.0},
      // Large amounts that already have the decimals keep their last unit.
      {65536.01, -2, 65536.01, 65536.01}, {100000.29, -2, 100000.29, 100000.29},
      {-100000.29, -2, -100000.29, -100000.29}, {1000000.07, -2, 1000000.07, 1000000.07},
      {999999.99, -2, 999999.99, 999999.99}, {8192.005, -3, 8192.005, 8192.005}, {512.0002, -4, 512.0002, 512.0002},
      {999999999.1234, -4, 999999999.1234, 999999999.1234},
  };
  for (const Case& c : cases) {
    // The comparison of doubles is exact, so the result must be the very double the literal stands
    // for.
    EXPECT_EQ(TCalculo::Arredondamento(c.value, static_cast<TRoundToRange>(c.digit)), c.rounded) << c.value;
    EXPECT_EQ(TCalculo::Truncamento(c.value, static_cast<TRoundToRange>(c.digit)), c.truncated) << c.value;
  }
}

TEST(TCalculo, CalcularQtde) {
  struct Case {
    const char *total, *price;
    TTipoCalculo tipo;
    const char* quantity;
  };
  // The quotient is rounded to three decimals, multiplied back and compared with the total; on a
  // difference it moves by 0.001. For 10.00 at 3.00, 3.333 gives 9.999, which rounds to 10.00 and
  // stands, but truncates to 9.99, so 3.334 is taken. For 1.50 at 1000.00 neither 0.001 nor 0.002
  // fits, so the limit on nudges ends the search.
  const Case cases[] = {
      {"10.00", "3.00", tcArredondamento, "3.333"},
      {"10.00", "3.00", tcTruncamento, "3.334"},    // 9.999 truncates to 9.99: one nudge up
      {"1.50", "1000.00", tcArredondamento, "0.001"},  // 0.002, 0.001, 0.002, 0.001: three nudges, the last kept
      {"25.00", "5.00", tcArredondamento, "5"},
      {"-10.00", "3.00", tcArredondamento, "-3.333"},
      {"65536.01", "1.00", tcTruncamento, "65536.010"},  // the product must not truncate to 65536.00
      {"100000.29", "1.00", tcTruncamento, "100000.290"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TCalculo::CalcularQtde(C(c.total), C(c.price), c.tipo, -3, -2), C(c.quantity))
        << c.total << " at " << c.price << " kind " << c.tipo;
}

TEST(TCalculo, CalcularQtdeAtPriceZeroRaisesTheDivisionError) {
  // A total divided by zero and zero divided by zero raise different exceptions, so a caller
  // guarding against price zero has to expect both.
  EXPECT_THROW(TCalculo::CalcularQtde(C("10"), Currency(), tcArredondamento, -3, -2), EZeroDivide);
  EXPECT_THROW(TCalculo::CalcularQtde(Currency(), Currency(), tcArredondamento, -3, -2), EInvalidOp);
}

TEST(TPercentualValor, PercentAndValueFollowEachOther) {
  TPercentualValor pv;
  EXPECT_EQ(pv.Principal(), Currency());
  pv.SetPrincipal(C("300.00"));
  pv.SetValor(C("100.00"));
  // 100.00 of 300.00 is kept to the four decimals of Currency.
  EXPECT_EQ(pv.Percentual(), C("33.3333"));
  // A negative percentage is accepted, although SetValor refuses a negative value. -5% of 300.00
  // is -15.00: true adds it, giving 285.00, and false subtracts it, giving 315.00.
  pv.SetPercentual(C("-5"));
  EXPECT_EQ(pv.Valor(), C("-15.00"));
  EXPECT_EQ(pv.GetMontante(true), C("285.00"));
  EXPECT_EQ(pv.GetMontante(false), C("315.00"));
}

TEST(TPercentualValor, Refusals) {
  const char* principal = "O valor principal deve ser maior que ZERO.";
  const char* valor = "O valor deve ser maior ou igual a que ZERO.";
  // Takes the call as a lambda and checks both the exception type and its text; a call that raises
  // nothing is recorded as a failure.
  auto expectParamError = [](auto action, const char* message) {
    try {
      action();
      ADD_FAILURE() << "no error for " << message;
    } catch (const EParamError& e) {
      EXPECT_EQ(e.Message(), message);
    }
  };
  TPercentualValor pv;
  expectParamError([&] { pv.SetPercentual(C("10")); }, principal);
  expectParamError([&] { pv.SetValor(C("10")); }, principal);
  expectParamError([&] { pv.SetValor(C("-10")); }, principal);  // the principal is checked first
  expectParamError([&] { pv.SetPrincipal(Currency()); }, principal);
  expectParamError([&] { pv.SetPrincipal(C("-1")); }, principal);
  pv.SetPrincipal(C("100.00"));
  pv.SetPercentual(C("10"));
  // The value is checked before anything is stored, so the 10% and its 10.00 from the line before
  // remain.
  expectParamError([&] { pv.SetValor(C("-5.00")); }, valor);
  EXPECT_EQ(pv.Valor(), C("10.00"));
  EXPECT_EQ(pv.Percentual(), C("10"));
}

TEST(TCalcAcrescimoDesconto, OneSideInForceAtATime) {
  TCalcAcrescimoDesconto calc;
  calc.SetPrincipal(C("100.00"));
  calc.SetPercentualDesconto(C("10"));
  EXPECT_EQ(calc.ValorDesconto(), C("10.00"));
  EXPECT_EQ(calc.Montante(), C("90.00"));

  // Setting a surcharge clears the discount, so the result is 125.00 and not 115.00.
  calc.SetValorAcrescimo(C("25.00"));
  EXPECT_EQ(calc.PercentualAcrescimo(), C("25.0000"));
  EXPECT_EQ(calc.PercentualDesconto(), Currency());
  EXPECT_EQ(calc.ValorDesconto(), Currency());
  EXPECT_EQ(calc.Montante(), C("125.00"));

  // A new principal touches neither the value nor the percentage: 25.00 stays although it is now
  // 12.5% of 200.00. Set one of them again to bring the pair back in step.
  calc.SetPrincipal(C("200.00"));
  EXPECT_EQ(calc.ValorAcrescimo(), C("25.00"));
  EXPECT_EQ(calc.PercentualAcrescimo(), C("25.0000")) << "not recomputed";
  EXPECT_EQ(calc.Montante(), C("225.00"));

  // The percentage now applies to the new principal: -5% of 200.00 is -10.00, and a negative
  // surcharge lowers the result to 190.00.
  calc.SetPercentualAcrescimo(C("-5"));
  EXPECT_EQ(calc.ValorAcrescimo(), C("-10.00"));
  EXPECT_EQ(calc.Montante(), C("190.00"));
}

TEST(TCalcAcrescimoDesconto, ARefusalKeepsTheStepsAlreadyDone) {
  TCalcAcrescimoDesconto fresh;
  EXPECT_THROW(fresh.SetPercentualAcrescimo(C("1")), EParamError);
  EXPECT_THROW(fresh.SetValorDesconto(C("1")), EParamError);
  EXPECT_THROW(fresh.SetPrincipal(Currency()), EParamError);

  TCalcAcrescimoDesconto calc;
  calc.SetPrincipal(C("100.00"));
  calc.SetValorAcrescimo(C("20.00"));
  EXPECT_THROW(calc.SetValorAcrescimo(C("-1.00")), EParamError);
  EXPECT_EQ(calc.ValorAcrescimo(), C("20.00")) << "nothing changed";
  // The other side is zeroed first and the value checked after, so this refusal loses the 20.00
  // surcharge. After catching the error a caller cannot count on the earlier state.
  EXPECT_THROW(calc.SetValorDesconto(C("-1.00")), EParamError);
  EXPECT_EQ(calc.ValorAcrescimo(), Currency()) << "the surcharge was zeroed before the refusal";
  EXPECT_EQ(calc.ValorDesconto(), Currency());
}

// The expected list holds the values after their shares were added, not the shares themselves.
struct ApportionCase {
  const char* amount;
  std::vector<const char*> values;
  std::vector<const char*> expected;
};

// Each share is rounded on its own and the difference goes to one of the largest values. 1.00 over
// three equal values gives 3 x 0.33 = 0.99, so the first gets 0.01 more; 2.00 gives 3 x 0.67 =
// 2.01, so the first gets 0.01 less. 0.10 over 1, 3 and 3 gives 0.01 + 0.04 + 0.04, and the
// missing 0.01 goes to the first 3.00.
const ApportionCase kApportionCases[] = {
    {"1.00", {"1.00", "1.00", "1.00"}, {"1.34", "1.33", "1.33"}},
    {"2.00", {"1.00", "1.00", "1.00"}, {"1.66", "1.67", "1.67"}},
    {"1.00", {"5.00", "5.00", "0.10", "0.10"}, {"5.49", "5.49", "0.11", "0.11"}},
    {"10.00", {"1000.00", "1000.00"}, {"1005.00", "1005.00"}},
    {"0.10", {"1.00", "3.00", "3.00"}, {"1.01", "3.05", "3.04"}},   // remainder to the first of the largest
    {"-1.00", {"1.00", "1.00", "1.00"}, {"0.66", "0.67", "0.67"}},  // a negative amount, a negative remainder
    {"1.005", {"2.00", "2.00"}, {"2.50", "2.50"}},                  // the amount rounded first (1.00)
};

std::vector<Currency> Values(const std::vector<const char*>& texts) {
  std::vector<Currency> values;
  for (const char* t : texts) values.push_back(C(t));
  return values;
}

Currency Sum(const std::vector<Currency>& values) {
  Currency sum;
  for (Currency v : values) sum += v;
  return sum;
}

TEST(TRateamento, RatearAddsTheSharesIntoTheValues) {
  for (const ApportionCase& c : kApportionCases) {
    std::vector<Currency> values = Values(c.values);
    const Currency before = Sum(values);
    TRateamento rateio;
    // The loop variable must be a reference: AddValor keeps hold of the variable itself and Ratear
    // writes into it. The vector may not grow or go away before that.
    for (Currency& v : values) rateio.AddValor(v);
    rateio.Ratear(C(c.amount));
    EXPECT_EQ(values, Values(c.expected)) << c.amount;
    // The shares must add up to the amount to the cent. 1.005 is the exception, since 1.00 is what
    // gets shared.
    EXPECT_EQ(Sum(values) - before, C(c.amount) == C("1.005") ? C("1.00") : C(c.amount)) << c.amount;
  }
}

TEST(TRateamento, RatearDescAcresPutsTheSameSharesIntoTheTargets) {
  for (const ApportionCase& c : kApportionCases) {
    std::vector<Currency> values = Values(c.values);
    // Targets start at 0.50, not zero, to show that the share is added to what is there.
    std::vector<Currency> targets(values.size(), C("0.50"));
    TRateamento rateio;
    for (size_t i = 0; i < values.size(); ++i) {
      // The two lists are matched by position, so a value and its target are added together.
      rateio.AddValor(values[i]);
      rateio.AddDescAcres(targets[i]);
    }
    rateio.RatearDescAcres(C(c.amount));
    EXPECT_EQ(values, Values(c.values)) << "the values stay";
    std::vector<Currency> expected = Values(c.expected);
    // Taking the value off the expected result leaves the share: in the first case 1.34 - 1.00 +
    // 0.50 = 0.84.
    for (size_t i = 0; i < values.size(); ++i)
      EXPECT_EQ(targets[i], expected[i] - values[i] + C("0.50")) << c.amount << " at " << i;
  }
}

TEST(TRateamento, DecimalsAndClear) {
  Currency a = C("1"), b = C("2");
  TRateamento rateio;
  EXPECT_EQ(rateio.QtdeDecimais(), -2);
  rateio.SetQtdeDecimais(-3);
  rateio.AddValor(a);
  rateio.AddValor(b);
  // With three decimals the shares are 0.000 and 0.001; with the default two, the amount itself
  // would round to zero.
  rateio.Ratear(C("0.001"));
  EXPECT_EQ(a + b, C("3.001"));
  // Clear drops the values but keeps the number of decimals.
  rateio.Clear();
  EXPECT_EQ(rateio.QtdeDecimais(), -3);
  EXPECT_THROW(rateio.Ratear(C("1")), EZeroDivide) << "no values after Clear";
}

TEST(TRateamento, NoValuesOrAZeroSumRaiseBeforeAnythingChanges) {
  TRateamento empty;
  EXPECT_THROW(empty.Ratear(C("1.00")), EZeroDivide);
  EXPECT_THROW(empty.RatearDescAcres(C("1.00")), EZeroDivide);
  // Zero over a zero sum raises the other exception, as with the price in CalcularQtde.
  EXPECT_THROW(empty.Ratear(Currency()), EInvalidOp);

  Currency plus = C("2.00"), minus = C("-2.00"), target;
  TRateamento zeroSum;
  zeroSum.AddValor(plus);
  zeroSum.AddValor(minus);
  // Having values is not enough: 2.00 and -2.00 add up to zero and cannot be shared over. Both are
  // unchanged afterwards.
  EXPECT_THROW(zeroSum.Ratear(C("1.00")), EZeroDivide);
  EXPECT_EQ(plus, C("2.00"));
  EXPECT_EQ(minus, C("-2.00"));

  Currency value = C("5.00");
  TRateamento unpaired;
  unpaired.AddValor(value);
  unpaired.AddValor(value);
  unpaired.AddDescAcres(target);
  // The count of targets is checked before the first share is written, so the one target present
  // stays at zero.
  EXPECT_THROW(unpaired.RatearDescAcres(C("1.00")), EParamError) << "a target is missing";
  EXPECT_EQ(target, Currency());
}

}  // namespace
