#pragma once
// Small helpers on the program's values: dates as SQL literals, items that carry a code in brackets, texts to
// numbers, money as text. Formatting follows the program's number and date format (decimal comma).
#include <cstdint>
#include <string>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

struct THelperDate {
  // The date part formatted, as a quoted SQL literal: ToString(d, "yyyy-MM-dd") gives "'2021-03-15'".
  static std::string ToString(TDateTime value, const std::string& formato);
  // "" when the date part is 0; otherwise the whole value formatted, not quoted.
  static std::string ToStringOrEmpty(TDateTime value, const std::string& formato);
  static TDateTime DateOnly(TDateTime value);
};

struct THelperDateTime {
  static std::string ToString(TDateTime value, const std::string& formato);
  // "" only when the value is exactly 0.
  static std::string ToStringOrEmpty(TDateTime value, const std::string& formato);
};

struct THelperString {
  // The text between the first "[" and the first "]" (from the start without "["); the integer -1 without "]".
  static Variant GetCode(const std::string& texto);
  // Trimmed, without its first bracketed group. A text without "[" comes back trimmed.
  static std::string RemoveCode(const std::string& texto);
  // "1.234,56" gives 1234.56; 0 when it is not a number.
  static Currency ToCurrency(const std::string& texto);
  // Trimmed, then a 32-bit integer; otherwise EConvertError.
  static int64_t ToInt64(const std::string& texto);
  // A 32-bit integer; 0 when it is not one ("12 " is not).
  static int32_t ToIntegerDef(const std::string& texto);
};

struct THelperFloat {
  // ffNumber with thousands separators, ffFixed without; the given decimals.
  static std::string ToStringF(Currency value, TFloatFormat formato, int decimais);
};

struct THelperCurrency {
  // An SQL number: "1234.5".
  static std::string ToSQL(Currency value);
  // With the decimal separator of the number format: "1234,5".
  static std::string ToString(Currency value);
};

// A quoted SQL literal: the text in apostrophes with every apostrophe inside doubled.
std::string QuotedSQL(const std::string& texto);
