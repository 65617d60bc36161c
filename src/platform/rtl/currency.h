#pragma once
// Fixed-point money and quantity: int64 of ten-thousandths.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

class Currency {
 public:
  static constexpr int64_t kScale = 10000;

  constexpr Currency() = default;
  // Whole units: Currency(5) is 5.0000.
  constexpr Currency(int units) : raw_(static_cast<int64_t>(units) * kScale) {}

  static constexpr Currency FromRaw(int64_t raw) {
    Currency c;
    c.raw_ = raw;
    return c;
  }
  // Nearest ten-thousandth, ties to even; EConvertError when out of range or not finite.
  static Currency FromDouble(double value);
  static Currency FromLongDouble(long double value);
  // "1234.5678", "-0.5", "10" (dot as decimal separator, no grouping). EConvertError on bad text
  // or more than four decimals.
  static Currency Parse(std::string_view text);
  static bool TryParse(std::string_view text, Currency& out);

  constexpr int64_t Raw() const { return raw_; }
  double ToDouble() const { return static_cast<double>(raw_) / kScale; }
  long double ToLongDouble() const { return static_cast<long double>(raw_) / kScale; }
  // Plain text with a dot and only the decimals needed: "0.5", "-1234.0001", "10".
  std::string ToString() const;
  // Fixed number of decimals (0..4), rounded half to even: ToFixed(2) of 1.005 gives "1.00".
  std::string ToFixed(int decimals) const;

  constexpr auto operator<=>(const Currency&) const = default;
  Currency operator-() const { return FromRaw(-raw_); }
  Currency& operator+=(Currency other);
  Currency& operator-=(Currency other);
  friend Currency operator+(Currency a, Currency b) { return a += b; }
  friend Currency operator-(Currency a, Currency b) { return a -= b; }
  // Exact product and quotient, rounded to four decimals half to even.
  friend Currency operator*(Currency a, Currency b);
  friend Currency operator/(Currency a, Currency b);

 private:
  int64_t raw_ = 0;
};
