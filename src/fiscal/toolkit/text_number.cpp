#include "fiscal/toolkit/text_number.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

long double Pow10(int n) {
  long double p = 1.0L;
  for (int i = 0; i < n; ++i) p *= 10.0L;
  return p;
}

// Whole multiple m of 1/p as a double, m / p computed once in double when m is exact there, so the result is
// the double nearest the decimal instead of a twice-rounded long double.
double Scaled(long double m, long double p) {
  constexpr long double kExact = 9007199254740992.0L;  // 2^53
  if (std::fabs(m) < kExact && p < kExact) return static_cast<double>(m) / static_cast<double>(p);
  return static_cast<double>(m / p);
}

// Halves away from zero at a negative digit position: the whole number of 10^digit units. Scaling up by a
// power of ten, which is exact in binary, and dividing back keeps the result the correctly rounded neighbour
// of the decimal, unlike multiplying by 1e-9.
long double UnitsAt(long double value, long double p) {
  const long double scaled = value * p;
  return std::trunc(value >= 0 ? scaled + 0.5L : scaled - 0.5L);
}

long double RoundAtNinth(long double value) {
  const long double p = Pow10(9);
  return UnitsAt(value, p) / p;
}

// Decimals of the scaled part that a double still carries: a double holds 15 significant decimal digits, so
// for large amounts the digits up to the ninth decimal would be binary noise (999999.075 is stored as
// 999999.07499999995) and would turn exact halves into "below one half".
int MeaningfulDecimals(long double v, int decimals) {
  int digits = 0;
  for (long double limit = 1.0L; v >= limit && digits < 16; limit *= 10.0L) ++digits;
  return std::clamp(15 - digits - decimals, 0, 9);
}

}  // namespace

double ArredondarABNT(double value, int decimals, double tolerance) {
  const long double p = Pow10(std::abs(decimals));
  const bool negative = value < 0;
  const long double v = std::fabs(static_cast<long double>(value));

  // Split at the tens so the scaled part keeps its precision for large values.
  const long double tens = std::trunc(v / 10.0L);
  const long double units = 10.0L * (v / 10.0L - tens);

  const long double cleanup = Pow10(MeaningfulDecimals(v, std::abs(decimals)));
  const long double f = UnitsAt(units * p, cleanup) / cleanup;
  long double kept = std::trunc(f);
  const long double cut = std::trunc((f - kept) * 100.0L);
  if (cut > 50) {
    kept += 1;
  } else if (cut == 50) {
    if (std::fmod(kept, 2.0L) != 0) {
      kept += 1;
    } else {
      const long double rest = f * 10.0L;
      if (rest - std::trunc(rest) > tolerance) kept += 1;
    }
  }
  double result = Scaled(10.0L * tens * p + kept, p);
  return negative ? -result : result;
}

double ArredondarPara(double value, int digit) {
  const long double p = Pow10(std::abs(digit));
  if (digit < 0) return Scaled(UnitsAt(value, p), p);
  const long double scaled = value / p;
  return static_cast<double>(std::trunc(value >= 0 ? scaled + 0.5L : scaled - 0.5L) * p);
}

int64_t TruncarInteiro(double value) { return static_cast<int64_t>(std::trunc(RoundAtNinth(value))); }

double TruncarDecimais(double value, int decimals) {
  const double whole = std::trunc(value);
  if (whole == value) return value;
  const long double p = Pow10(std::abs(decimals));
  const int64_t part = TruncarInteiro((value - whole) * static_cast<double>(p));
  return Scaled(static_cast<long double>(whole) * p + static_cast<long double>(part), p);
}

int CompararComTolerancia(double a, double b, double tolerance) {
  if (ArredondarPara(std::fabs(a - b), -9) <= tolerance) return 0;
  return a < b ? -1 : 1;
}
