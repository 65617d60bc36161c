/*
 * Checks the check-digit arithmetic at three levels: the configurable calculator, the one-call
 * modulo 11 function and the helpers for weight cycles, weighted sums and the final digit.
 * Characters are weighted from the right, the weights start over when the cycle ends, and the
 * remainder of the sum decides the digit. The expected sums and remainders are written out, so a
 * failure shows which step went wrong.
 */
#include "dfe/check_digit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One setting of the calculator with its expected sum, remainder and digit. atual is the weight to
// start from; 0 stands for none.
struct CalcCase {
  const char* name;
  const char* documento;
  int inicial;
  int final;
  int atual;
  TDAZoCalcDigFormula formula;
  int soma;
  int modulo;
  int digito;
};

TEST(CheckDigit, WeightsFormulasAndRanges) {
  const CalcCase cases[] = {
      // 9*2 + 8*3 + ... + 2*9, then the ninth digit from the right starts the cycle again with 2.
      {"defaults", "123456789", 2, 9, 0, frModulo11, 202, 4, 7},
      {"empty mod 11", "", 2, 9, 0, frModulo11, 0, 0, 0},
      {"empty mod 10 PIS", "", 2, 9, 0, frModulo10PIS, 0, 0, 0},
      {"empty mod 10", "", 2, 9, 0, frModulo10, 0, 0, 0},
      // 9*9 + 8*8 + ... + 2*2, then back to 9 for the first digit.
      {"descending 9 to 2", "123456789", 9, 2, 0, frModulo11, 293, 7, 4},
      // Weights 5, 6, 7, 8, 9, 2, 3, 4, 5 from the right.
      {"starting weight 5", "123456789", 2, 9, 5, frModulo11, 265, 1, 0},
      {"starting weight outside range ignored", "123456789", 2, 9, 10, frModulo11, 202, 4, 7},
      {"starting weight below range ignored", "123456789", 2, 9, 1, frModulo11, 202, 4, 7},
      // The letter weighs 0 but takes weight 3, so the "1" is weighted 4.
      {"letter takes its weight", "1A3", 2, 9, 0, frModulo11, 10, 10, 1},
      {"remainder 1 gives 0", "6", 2, 9, 0, frModulo11, 12, 1, 0},
      // 9 x 2 = 18 counts 1 + 8.
      {"mod 10 adds the figures of a product", "9", 2, 9, 0, frModulo10, 9, 9, 1},
      {"mod 10 product below 10 kept", "4", 2, 9, 0, frModulo10, 8, 8, 2},
      {"mod 10 product 10 counts 1", "5", 2, 2, 0, frModulo10, 1, 1, 9},
      {"mod 10 PIS remainder 1 gives 0", "6", 2, 9, 0, frModulo10PIS, 12, 1, 0},
      {"mod 10 PIS remainder 3", "7", 2, 9, 0, frModulo10PIS, 14, 3, 8},
      {"mod 10 PIS remainder 0 gives 0", "31", 2, 9, 0, frModulo10PIS, 11, 0, 0},
  };
  // The first case shows the path: the sum 202 leaves 4 when divided by 11, and 11 - 4 = 7.
  // frModulo10PIS also divides by 11, so 14 leaves 3 and gives 8, while frModulo10 takes 10 minus
  // the remainder, so 9 gives 1.
  for (const CalcCase& c : cases) {
    TDAZoCalcDigito calc;
    calc.SetDocumento(c.documento);
    calc.SetMultiplicadorInicial(c.inicial);
    calc.SetMultiplicadorFinal(c.final);
    calc.SetMultiplicadorAtual(c.atual);
    calc.SetFormulaDigito(c.formula);
    calc.Calcular();
    EXPECT_EQ(calc.SomaDigitos(), c.soma) << c.name;
    EXPECT_EQ(calc.ModuloFinal(), c.modulo) << c.name;
    EXPECT_EQ(calc.DigitoFinal(), c.digito) << c.name;
    EXPECT_EQ(calc.MultiplicadorAtual(), c.atual) << c.name << ": the calculation never moves the setting";
  }
}

TEST(CheckDigit, DefaultsAndStandardCalculation) {
  TDAZoCalcDigito calc;
  EXPECT_EQ(calc.MultiplicadorInicial(), 2);
  EXPECT_EQ(calc.MultiplicadorFinal(), 9);
  EXPECT_EQ(calc.MultiplicadorAtual(), 0);
  EXPECT_EQ(calc.FormulaDigito(), frModulo11);
  EXPECT_EQ(calc.SomaDigitos(), 0);

  calc.SetDocumento("123456789");
  // None of these settings is a default, so the digit 7 further down can come out only if
  // CalculoPadrao puts them back. A start weight left at 5 would give 0, as in the table above.
  calc.SetMultiplicadorInicial(1);
  calc.SetMultiplicadorFinal(15);
  calc.SetMultiplicadorAtual(5);
  calc.SetFormulaDigito(frModulo10);
  calc.CalculoPadrao();
  EXPECT_EQ(calc.Documento(), "123456789");
  calc.Calcular();
  EXPECT_EQ(calc.DigitoFinal(), 7);

  // A new calculation starts from zero.
  calc.SetDocumento("");
  calc.Calcular();
  EXPECT_EQ(calc.SomaDigitos(), 0);
  EXPECT_EQ(calc.DigitoFinal(), 0);
}

TEST(CheckDigit, CalcularModulo11GivesTheDigitAsText) {
  EXPECT_EQ(CalcularModulo11("123456789", 2, 9), "7");
  EXPECT_EQ(CalcularModulo11("123456789", 9, 2), "4");
  EXPECT_EQ(CalcularModulo11("", 2, 9), "0");
  // 5*2 + 3*3 = 19, which leaves 8, and 11 - 8 = 3.
  EXPECT_EQ(CalcularModulo11("35", 2, 9), "3");
  EXPECT_EQ(CalcularModulo11("6", 2, 9), "0");
}

// The weight cycles that every check digit of the program is computed with.
TEST(CheckDigitSum, WeightCyclesAndTheSumFromTheRightmostCharacter) {
  // pesos holds one full cycle, rotated to begin at atual when the cycle runs upwards and atual
  // lies within it.
  const struct {
    int inicial, final, atual;
    std::vector<int> pesos;
  } ciclos[] = {
      {2, 9, 0, {2, 3, 4, 5, 6, 7, 8, 9}},
      {2, 9, 5, {5, 6, 7, 8, 9, 2, 3, 4}},
      {2, 9, 9, {9, 2, 3, 4, 5, 6, 7, 8}},
      {2, 9, 10, {2, 3, 4, 5, 6, 7, 8, 9}},  // outside the range: ignored
      {9, 2, 5, {9, 8, 7, 6, 5, 4, 3, 2}},   // downwards: the start weight is not used
      {2, 2, 0, {2}},
  };
  for (const auto& c : ciclos)
    EXPECT_EQ(PesosCiclicos(c.inicial, c.final, c.atual), c.pesos) << c.inicial << ".." << c.final << " @" << c.atual;

  // The third character has no weight of its own and takes the first one again.
  EXPECT_EQ(SomaPonderada("123", {2, 3}), 3 * 2 + 2 * 3 + 1 * 2);
  EXPECT_EQ(SomaPonderada("1a3", {2, 3}), 3 * 2 + 0 * 3 + 1 * 2) << "a non-digit weighs 0 and takes its weight";
  EXPECT_EQ(SomaPonderada("", {2, 3}), 0);
  EXPECT_EQ(SomaPonderada("123", {}), 0);
  // The last argument adds the figures of each product: 8*2 = 16 counts 1 + 6 and 9*2 = 18 counts
  // 1 + 8.
  EXPECT_EQ(SomaPonderada("98", {2}, true), 7 + 9) << "16 counts 7, 18 counts 9";
  const struct {
    // Remainders 0 and 1 would give 11 and 10, which are no single figure, so both become 0. 13
    // leaves 2 and gives 9; 21 leaves 10 and gives 1.
    int soma, digito;
  } modulo11[] = {{0, 0}, {11, 0}, {12, 0}, {13, 9}, {21, 1}, {22, 0}};
  for (const auto& c : modulo11) EXPECT_EQ(DigitoModulo11(c.soma), c.digito) << c.soma;
}

}  // namespace

