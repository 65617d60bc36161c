/*
 * Does decimal arithmetic on an int64 count of ten-thousandths, with text and floating point
 * converted at the edges. Sums, products and quotients are computed in 128 bits, rounded by
 * DivRoundEven where digits are lost, and narrowed by Checked, which throws instead of wrapping.
 * Parsing builds the raw value from its digits without passing through floating point, and
 * formatting goes the other way.
 */
#include "platform/rtl/currency.h"

#include <cmath>
#include <limits>

#include "platform/rtl/exception.h"

namespace {

[[noreturn]] void Overflow() { throw EConvertError("Valor fora da faixa de Currency"); }

int64_t Checked(__int128 v) {
  if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min()) Overflow();
  return static_cast<int64_t>(v);
}

// num / den rounded half to even, den > 0.
__int128 DivRoundEven(__int128 num, __int128 den) {
  __int128 q = num / den;
  __int128 r = num % den;
  // Division truncates toward zero, so a negative remainder is moved up to make q the floor and
  // let one tie test serve both signs. For -5 / 2, q goes from -2 to -3 with r 1; that is a tie on
  // an odd q, so the result is -2.
  if (r < 0) {
    q -= 1;
    r += den;
  }
  __int128 twice = r * 2;
  if (twice > den || (twice == den && (q & 1) != 0)) q += 1;
  return q;
}

}  // namespace

Currency Currency::FromLongDouble(long double value) {
  // Tested first because a NaN would pass both range comparisons below.
  if (!std::isfinite(value)) throw EConvertError("Valor inválido para Currency");
  long double scaled = value * static_cast<long double>(kScale);
  // Must come before llrint, whose result is unspecified outside the int64 range.
  if (scaled >= 9.2233720368547758e18L || scaled <= -9.2233720368547758e18L) Overflow();
  return FromRaw(std::llrint(scaled));  // default rounding mode: nearest, ties to even
}

Currency Currency::FromDouble(double value) { return FromLongDouble(static_cast<long double>(value)); }

bool Currency::TryParse(std::string_view text, Currency& out) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  size_t end = text.size();
  while (end > i && text[end - 1] == ' ') --end;
  bool negative = false;
  if (i < end && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Every amount of a result row passes here: 64-bit steps, since fifteen digits and four decimals stay below
  // 2^64 and only the total needs the range check.
  uint64_t whole = 0;
  int digits = 0;
  while (i < end && text[i] >= '0' && text[i] <= '9') {
    whole = whole * 10 + static_cast<uint64_t>(text[i++] - '0');
    // Leading zeros count toward the fifteen digits too.
    if (++digits > 15) return false;
  }
  uint64_t fraction = 0;
  int decimals = 0;
  if (i < end && text[i] == '.') {
    ++i;
    while (i < end && text[i] >= '0' && text[i] <= '9') {
      if (++decimals > 4) return false;
      fraction = fraction * 10 + static_cast<uint64_t>(text[i++] - '0');
    }
  }
  // Accepts "5." and ".5", but not "." or a lone sign, and nothing may follow the number. out is
  // left untouched on failure.
  if (i != end || (digits == 0 && decimals == 0)) return false;
  static constexpr uint64_t kPow[] = {10000, 1000, 100, 10, 1};
  // "12.5" has whole 12, fraction 5 and one decimal: 120000 + 5 * 1000 = 125000.
  const uint64_t raw = whole * static_cast<uint64_t>(kScale) + fraction * kPow[decimals];
  // The negative range reaches one further than the positive one.
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
  if (raw > limit) return false;
  // Negating while unsigned lets the lowest int64 through without signed overflow.
  out = FromRaw(negative ? static_cast<int64_t>(0 - raw) : static_cast<int64_t>(raw));
  return true;
}

Currency Currency::Parse(std::string_view text) {
  Currency c;
  if (!TryParse(text, c)) throw EConvertError("'" + std::string(text) + "' não é um valor Currency válido");
  return c;
}

std::string Currency::ToFixed(int decimals) const {
  if (decimals < 0) decimals = 0;
  if (decimals > 4) decimals = 4;
  static constexpr int64_t kPow[] = {10000, 1000, 100, 10, 1};
  __int128 scaled = DivRoundEven(raw_, kPow[decimals]);
  // The sign is taken after rounding, so -0.05 with one decimal becomes "0.0" and not "-0.0".
  bool negative = scaled < 0;
  unsigned __int128 mag = negative ? static_cast<unsigned __int128>(-scaled) : static_cast<unsigned __int128>(scaled);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(mag % 10)));
    mag /= 10;
  } while (mag != 0);
  while (static_cast<int>(digits.size()) <= decimals) digits.insert(digits.begin(), '0');
  // The padding above guarantees a digit before the dot: 0.05 with two decimals goes from "5" to
  // "005" to "0.05".
  if (decimals > 0) digits.insert(digits.end() - decimals, '.');
  return negative ? "-" + digits : digits;
}

std::string Currency::ToString() const {
  // Four decimals ensure a dot that stops the trimming, so "10.0000" ends as "10" and keeps its
  // own zero.
  std::string s = ToFixed(4);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

Currency& Currency::operator+=(Currency other) {
  // When Checked throws, raw_ still has its old value.
  raw_ = Checked(static_cast<__int128>(raw_) + other.raw_);
  return *this;
}

Currency& Currency::operator-=(Currency other) {
  raw_ = Checked(static_cast<__int128>(raw_) - other.raw_);
  return *this;
}

Currency operator*(Currency a, Currency b) {
  // The raw product carries the scale twice, so one factor is divided out: 1.5 * 2 is 15000 *
  // 20000 / 10000 = 30000.
  return Currency::FromRaw(Checked(DivRoundEven(static_cast<__int128>(a.raw_) * b.raw_, Currency::kScale)));
}

Currency operator/(Currency a, Currency b) {
  if (b.raw_ == 0) throw Exception("Divisão por zero");
  // Scaled up before dividing to keep four decimals: 1 / 3 is 100000000 / 30000, giving raw 3333.
  __int128 num = static_cast<__int128>(a.raw_) * Currency::kScale;
  __int128 den = b.raw_;
  // DivRoundEven needs a positive divisor, so the sign moves to the numerator.
  if (den < 0) {
    num = -num;
    den = -den;
  }
  return Currency::FromRaw(Checked(DivRoundEven(num, den)));
}
