#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <string>

#include "dfe/text_number.h"

namespace {

struct RoundCase {
  double value;
  int decimals;
  double expected;
};

TEST(ArredondarABNT, CaseTable) {
  const RoundCase cases[] = {
      {2.345, 2, 2.34},   {2.355, 2, 2.36},  {2.3451, 2, 2.35}, {2.344, 2, 2.34},    {12.345, 2, 12.34},
      {0.125, 2, 0.12},   {0.135, 2, 0.14},  {10.005, 2, 10.0}, {10.015, 2, 10.02},  {99.995, 2, 100.0},
      {-2.345, 2, -2.34}, {2.345, -2, 2.34}, {2.355, -2, 2.36}, {2.5, 0, 2.0},       {3.5, 0, 4.0},
      {0.0, 2, 0.0},      {-0.5, 0, -0.0},   {1.5, 0, 2.0},     {2.675, 2, 2.68},    {2.665, 2, 2.66},
      {2.6651, 2, 2.67},  {-2.675, 2, -2.68}, {1234567.125, 2, 1234567.12}, {1234567.135, 2, 1234567.14},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ArredondarABNT(c.value, c.decimals), c.expected) << c.value << " with " << c.decimals;
}

TEST(ArredondarABNT, ToleranceDecidesTheDigitsAfterTheHalf) {
  // 2.34501: the digits after the 5 are 0.01 at the cut, above the default tolerance.
  EXPECT_EQ(ArredondarABNT(2.34501, 2), 2.35);
  // A tolerance above what follows the 5 treats the value as an exact half.
  EXPECT_EQ(ArredondarABNT(2.34501, 2, 0.1), 2.34);
}

// Half to even, on integers only: value m / 10^4 rounded to n decimals, answered in units of 10^-n.
int64_t HalfEven(int64_t m, int n) {
  int64_t div = 1;
  for (int i = n; i < 4; ++i) div *= 10;
  const bool negative = m < 0;
  const int64_t a = negative ? -m : m;
  int64_t q = a / div;
  const int64_t r = a % div;
  if (2 * r > div || (2 * r == div && q % 2 == 1)) ++q;
  return negative ? -q : q;
}

void Sweep(int64_t from, int64_t to, int64_t step) {
  static const double kPow[] = {1, 10, 100, 1000, 10000};
  int failures = 0;
  for (int n = 0; n <= 4; ++n) {
    for (int64_t m = from; m <= to && failures < 10; m += step) {
      const double value = static_cast<double>(m) / 10000.0;
      const double expected = static_cast<double>(HalfEven(m, n)) / kPow[n];
      const double got = ArredondarABNT(value, n);
      if (got != expected && !(got == 0 && expected == 0)) {
        ++failures;
        ADD_FAILURE() << std::to_string(m) << "e-4 to " << n << " decimals: got " << got << ", want " << expected;
      }
    }
  }
}

TEST(ArredondarABNT, SweepAgreesWithHalfToEvenUpTo1000) { Sweep(-10000000, 10000000, 1); }

TEST(ArredondarABNT, SweepAgreesWithHalfToEvenForLargeAmounts) {
  Sweep(9999990000, 10000010000, 1);      // around 1 000 000
  Sweep(1234567000000, 1234567020000, 7);  // around 123 456 700
}

TEST(ArredondarPara, HalvesAwayFromZero) {
  EXPECT_EQ(ArredondarPara(2.5, 0), 3.0);
  EXPECT_EQ(ArredondarPara(-2.5, 0), -3.0);
  EXPECT_EQ(ArredondarPara(2.345, -2), 2.35);
  EXPECT_EQ(ArredondarPara(-2.345, -2), -2.35);
  EXPECT_EQ(ArredondarPara(1250, 2), 1300.0);
  EXPECT_EQ(ArredondarPara(-1249, 2), -1200.0);
  EXPECT_EQ(ArredondarPara(234.4999999999, -9), 234.5);
}

TEST(TruncarInteiro, BinaryNoiseKeepsItsUnit) {
  EXPECT_EQ(TruncarInteiro(2.9999999999), 3);
  EXPECT_EQ(TruncarInteiro(2.99), 2);
  EXPECT_EQ(TruncarInteiro(-2.99), -2);
  EXPECT_EQ(TruncarInteiro(0.29 * 100), 29);
  EXPECT_EQ(TruncarInteiro(9e15), 9000000000000000);
}

TEST(TruncarDecimais, CaseTable) {
  const RoundCase cases[] = {
      {1.999, 2, 1.99}, {5, 2, 5},         {-1.239, 2, -1.23}, {0.29, 2, 0.29},  {2.679, 2, 2.67},
      {-2.679, 2, -2.67}, {1.999, -2, 1.99}, {3.3339, 3, 3.333}, {7.9, 0, 7},     {1e20, 2, 1e20},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TruncarDecimais(c.value, c.decimals), c.expected) << c.value << " with " << c.decimals;
}

TEST(TruncarDecimais, LargeAmountsKeepTheirLastUnit) {
  const RoundCase cases[] = {
      {65536.01, 2, 65536.01},          {100000.29, 2, 100000.29},  {-100000.29, 2, -100000.29},
      {1000000.07, 2, 1000000.07},      {999999.99, 2, 999999.99},  {8192.005, 3, 8192.005},
      {512.0002, 4, 512.0002},          {999999999.1234, 4, 999999999.1234},
      {100000.299, 2, 100000.29},       {-65536.019, 2, -65536.01}, {999999999.12349, 4, 999999999.1234},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TruncarDecimais(c.value, c.decimals), c.expected) << std::setprecision(17) << c.value << " with "
                                                                << c.decimals;
}

// Against whole numbers of units: an amount with d decimals comes back as it is, and one with a ninth unit in
// the next decimal is cut to the same amount. The units run to 10^9 (10,000,000.00 at two decimals) with a
// prime step, so every few-digit pattern of the low digits is met.
TEST(TruncarDecimais, SweepAgainstWholeUnits) {
  struct Range {
    int decimals;
    int64_t step;
  } ranges[] = {{2, 97}, {3, 389}, {4, 1553}};
  constexpr int64_t kLastUnit = 1000000000;
  for (const Range& r : ranges) {
    const double p = std::pow(10.0, r.decimals);
    int failures = 0;
    for (int64_t n = 0; n <= kLastUnit && failures < 5; n += r.step) {
      for (int sign : {1, -1}) {
        const double exact = static_cast<double>(sign * n) / p;  // the double nearest n units
        const double longer = static_cast<double>(sign * (10 * n + 9)) / (10 * p);
        const double kept = TruncarDecimais(exact, r.decimals), cut = TruncarDecimais(longer, r.decimals);
        if (kept != exact || cut != exact) {
          ++failures;
          ADD_FAILURE() << sign * n << " units at " << r.decimals << " decimals gave " << std::setprecision(17) << kept
                        << " and " << cut;
        }
      }
    }
  }
}

TEST(CompararComTolerancia, DifferenceAgainstTolerance) {
  EXPECT_EQ(CompararComTolerancia(1.0, 1.004, 0.005), 0);
  EXPECT_EQ(CompararComTolerancia(1.0, 1.004, 0.001), -1);
  EXPECT_EQ(CompararComTolerancia(1.004, 1.0, 0.001), 1);
  // Exactly the tolerance apart is still equal, binary noise of the difference notwithstanding.
  EXPECT_EQ(CompararComTolerancia(1.0, 1.005, 0.005), 0);
  EXPECT_EQ(CompararComTolerancia(0.1 + 0.2, 0.3, 0), 0);
}

}  // namespace
