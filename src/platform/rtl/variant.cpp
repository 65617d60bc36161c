/*
 * Reads the stored value in the form asked for, by a switch on the kind it holds. Kinds and texts
 * that do not fit end in CannotConvert, which throws. The conversions lean on one another:
 * AsInteger narrows the result of AsInt64, AsCurrency and AsFloat take integers and booleans
 * through it, and AsFloat leaves dates and times to AsDateTime. Text goes through the strict
 * parsers at the top, which refuse trailing characters.
 */
#include "platform/rtl/variant.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/rtl/exception.h"

namespace {

// Quotes the value through AsString, so AsString must not itself end here, or the two would call
// each other without end.
[[noreturn]] void CannotConvert(const Variant& v, const char* to) {
  throw EConvertError("Não foi possível converter o valor '" + v.AsString() + "' para " + to);
}

bool ParseInt64(const std::string& s, int64_t& out) {
  if (s.empty()) return false;
  // strtoll sets errno on overflow but does not clear it on success; a value left by an earlier
  // call would make a good number fail.
  errno = 0;
  char* end = nullptr;
  long long r = std::strtoll(s.c_str(), &end, 10);
  // Refuses overflow, text without digits and anything after the number: "12a" and "12 " fail,
  // while " 12" passes because strtoll skips leading blanks.
  if (errno != 0 || end == s.c_str() || *end != '\0') return false;
  out = r;
  return true;
}

// Always "." as the separator, whatever locale the process runs in (Qt sets the user's at start).
bool ParseDouble(const std::string& s, double& out) {
  const char* begin = s.c_str();
  const char* end = begin + s.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
  // from_chars accepts neither leading blanks nor a plus sign, so both are stepped over before it
  // runs.
  if (begin < end && *begin == '+') ++begin;
  const auto [ptr, ec] = std::from_chars(begin, end, out);
  return ec == std::errc() && ptr == end;
}

std::string FormatDouble(double d) {
  char buf[40];
  // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives "0.3". The price is that the
  // text need not read back as exactly the same double. From 1e15 the exponent form appears, as
  // "1e+15".
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
  return ec == std::errc() ? std::string(buf, ptr) : std::string();
}

}  // namespace

std::string Variant::AsString() const {
  switch (Kind()) {
    case TVarKind::vkNull: return "";
    case TVarKind::vkString: return std::get<std::string>(v_);
    case TVarKind::vkInteger: return std::to_string(std::get<int32_t>(v_));
    case TVarKind::vkInt64: return std::to_string(std::get<int64_t>(v_));
    case TVarKind::vkCurrency: return std::get<Currency>(v_).ToString();
    case TVarKind::vkDouble: return FormatDouble(std::get<double>(v_));
    case TVarKind::vkBoolean: return std::get<bool>(v_) ? "1" : "0";
    case TVarKind::vkDate: return DateToISO(std::get<TDateValue>(v_).value);
    case TVarKind::vkTime: return TimeToISO(std::get<TTimeValue>(v_).value);
    case TVarKind::vkDateTime: return DateTimeToISO(std::get<TDateTimeValue>(v_).value);
    case TVarKind::vkBlob: return std::get<TBlobValue>(v_).bytes;
  }
  return "";
}

int64_t Variant::AsInt64() const {
  switch (Kind()) {
    case TVarKind::vkNull: return 0;
    case TVarKind::vkInteger: return std::get<int32_t>(v_);
    case TVarKind::vkInt64: return std::get<int64_t>(v_);
    case TVarKind::vkBoolean: return std::get<bool>(v_) ? 1 : 0;
    case TVarKind::vkCurrency: {
      Currency c = std::get<Currency>(v_);
      // A remainder means the amount has decimals; it is refused, not rounded.
      if (c.Raw() % Currency::kScale != 0) CannotConvert(*this, "inteiro");
      return c.Raw() / Currency::kScale;
    }
    case TVarKind::vkDouble: {
      double d = std::get<double>(v_);
      // The limit lies just under the int64 maximum of about 9.22e18, because casting a double
      // outside the range is undefined. NaN fails the first test, being unequal to itself, and
      // infinity the second.
      if (d != std::trunc(d) || std::fabs(d) > 9.2e18) CannotConvert(*this, "inteiro");
      return static_cast<int64_t>(d);
    }
    case TVarKind::vkString: {
      int64_t r;
      if (!ParseInt64(std::get<std::string>(v_), r)) CannotConvert(*this, "inteiro");
      return r;
    }
    default: CannotConvert(*this, "inteiro");
  }
}

int32_t Variant::AsInteger() const {
  // The range is checked on the 64-bit result, before the cast could drop the upper bits.
  int64_t r = AsInt64();
  if (r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max())
    CannotConvert(*this, "inteiro de 32 bits");
  return static_cast<int32_t>(r);
}

Currency Variant::AsCurrency() const {
  switch (Kind()) {
    case TVarKind::vkNull: return Currency();
    case TVarKind::vkCurrency: return std::get<Currency>(v_);
    case TVarKind::vkDouble: return Currency::FromDouble(std::get<double>(v_));
    case TVarKind::vkString: {
      Currency c;
      // Currency's own parser goes first, so text it accepts does not pass through a double;
      // ParseDouble is tried on what it refuses.
      if (Currency::TryParse(std::get<std::string>(v_), c)) return c;
      double d;
      if (ParseDouble(std::get<std::string>(v_), d)) return Currency::FromDouble(d);
      CannotConvert(*this, "Currency");
    }
    case TVarKind::vkInteger:
    case TVarKind::vkInt64:
    case TVarKind::vkBoolean: {
      int64_t i = AsInt64();
      // The limits are divided instead of the value multiplied, since the product itself could
      // overflow, which is undefined for signed integers.
      if (i > std::numeric_limits<int64_t>::max() / Currency::kScale ||
          i < std::numeric_limits<int64_t>::min() / Currency::kScale)
        CannotConvert(*this, "Currency");
      return Currency::FromRaw(i * Currency::kScale);
    }
    default: CannotConvert(*this, "Currency");
  }
}

double Variant::AsFloat() const {
  switch (Kind()) {
    case TVarKind::vkNull: return 0;
    case TVarKind::vkDouble: return std::get<double>(v_);
    case TVarKind::vkCurrency: return std::get<Currency>(v_).ToDouble();
    case TVarKind::vkInteger:
    case TVarKind::vkInt64:
    case TVarKind::vkBoolean: return static_cast<double>(AsInt64());
    case TVarKind::vkDate:
    case TVarKind::vkTime:
    case TVarKind::vkDateTime: return AsDateTime();
    case TVarKind::vkString: {
      double d;
      if (!ParseDouble(std::get<std::string>(v_), d)) CannotConvert(*this, "número");
      return d;
    }
    default: CannotConvert(*this, "número");
  }
}

bool Variant::AsBoolean() const {
  switch (Kind()) {
    case TVarKind::vkNull: return false;
    case TVarKind::vkBoolean: return std::get<bool>(v_);
    case TVarKind::vkInteger:
    case TVarKind::vkInt64: return AsInt64() != 0;
    case TVarKind::vkCurrency: return std::get<Currency>(v_).Raw() != 0;
    case TVarKind::vkDouble: return std::get<double>(v_) != 0;
    case TVarKind::vkString: {
      const std::string& s = std::get<std::string>(v_);
      // Just these spellings count: "tRUE" or "2" throws, although the integer 2 reads as true.
      // Empty text is false, as null is.
      if (s == "1" || s == "true" || s == "True" || s == "TRUE") return true;
      if (s == "0" || s == "false" || s == "False" || s == "FALSE" || s.empty()) return false;
      CannotConvert(*this, "booleano");
    }
    default: CannotConvert(*this, "booleano");
  }
}

TDateTime Variant::AsDateTime() const {
  switch (Kind()) {
    case TVarKind::vkNull: return 0;
    case TVarKind::vkDate: return std::get<TDateValue>(v_).value;
    case TVarKind::vkTime: return std::get<TTimeValue>(v_).value;
    case TVarKind::vkDateTime: return std::get<TDateTimeValue>(v_).value;
    case TVarKind::vkDouble: return std::get<double>(v_);
    case TVarKind::vkInteger:
    case TVarKind::vkInt64: return static_cast<double>(AsInt64());
    case TVarKind::vkString: {
      const std::string& s = std::get<std::string>(v_);
      int y, mo, d, h = 0, mi = 0, sec = 0;
      TDateTime r;
      // Three parts are enough, the zero defaults supplying the rest: "2024-05-01" is midnight and
      // "2024-05-01 10:30" has 0 seconds. A valid date with an impossible hour such as 25 throws.
      if (std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &sec) >= 3 &&
          TryEncodeDate(y, mo, d, r)) {
        TDateTime t;
        if (!TryEncodeTime(h, mi, sec, 0, t)) CannotConvert(*this, "data");
        return CombineDateTime(r, t);
      }
      // A time on its own needs all three parts: "10:30:00" is read, "10:30" is not.
      if (std::sscanf(s.c_str(), "%2d:%2d:%2d", &h, &mi, &sec) == 3 && TryEncodeTime(h, mi, sec, 0, r)) return r;
      CannotConvert(*this, "data");
    }
    default: CannotConvert(*this, "data");
  }
}

// Returns a reference into this value, good only until the Variant is changed or destroyed.
// Numbers and dates are not formatted here; they throw.
const std::string& Variant::AsBytes() const {
  if (Kind() == TVarKind::vkString) return std::get<std::string>(v_);
  if (Kind() == TVarKind::vkBlob) return std::get<TBlobValue>(v_).bytes;
  // Static, so the reference handed out for null outlives the call.
  static const std::string kEmpty;
  if (Kind() == TVarKind::vkNull) return kEmpty;
  CannotConvert(*this, "bytes");
}
