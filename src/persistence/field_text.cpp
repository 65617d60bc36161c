/*
 * Holds the value rules for field objects: SQL literals, display text, cutting and rounding, and
 * checked conversion from a Variant to a typed value. The functions keep no state and take what
 * they need as arguments. The conversions that receive a field name turn null into the type's zero
 * or empty value and raise EConvertError, naming the field, for a kind they don't accept. ToSN and
 * ToOrdinal have no such null default.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dfe/text_number.h"
#include "persistence/custom_field.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8_text.h"

namespace field_text {

namespace {

// Doubles each apostrophe so it can't end the literal early: O'Brien becomes 'O''Brien'.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

std::string DateDisplay(TDateTime value) {
  TDateParts d = DecodeDate(value);
  char buf[16];
  // Day first, zero-padded: 17 January 2021 gives 17/01/2021. That is ten characters plus the
  // terminator, within the buffer.
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.day, d.month, d.year);
  return buf;
}

bool IsNumber(TVarKind kind) {
  return kind == TVarKind::vkInteger || kind == TVarKind::vkInt64 || kind == TVarKind::vkCurrency ||
         kind == TVarKind::vkDouble;
}

bool IsDate(TVarKind kind) {
  return kind == TVarKind::vkDate || kind == TVarKind::vkTime || kind == TVarKind::vkDateTime;
}

[[noreturn]] void InvalidCast(const Variant& value, const std::string& fieldName) {
  throw EConvertError(fieldName + ": conversão inválida do valor '" + value.AsString() + "'");
}

}  // namespace

std::string SqlText(TFieldType type, const Variant& value) {
  switch (type) {
    case TFieldType::String: return Quoted(value.AsString());
    case TFieldType::Currency: return value.AsCurrency().ToString();
    case TFieldType::Boolean: return value.AsBoolean() ? "'S'" : "'N'";
    case TFieldType::Date: return Concat("'", DateToISO(value.AsDateTime()), "'");
    case TFieldType::Time: return Concat("'", TimeToISO(value.AsDateTime()), "'");
    case TFieldType::DateTime: return Concat("'", DateTimeToISO(value.AsDateTime()), "'");
    // Integers, 64-bit integers and enums end up here and are written without quotes.
    default: return value.AsString();
  }
}

std::string DisplayText(TFieldType type, const Variant& value) {
  switch (type) {
    case TFieldType::Boolean: return value.AsBoolean() ? "S" : "N";
    case TFieldType::Date: return DateDisplay(value.AsDateTime());
    case TFieldType::Time: return TimeToISO(value.AsDateTime());
    case TFieldType::DateTime: return DateDisplay(value.AsDateTime()) + " " + TimeToISO(value.AsDateTime());
    case TFieldType::Currency: {
      std::string text = value.AsCurrency().ToString();
      for (char& c : text)
        if (c == '.') c = ',';
      return text;
    }
    default: return value.AsString();
  }
}

// maxSize counts characters, not bytes, and zero or less means no limit. Cutting "ação" to 2 gives
// "aç", which is three bytes, so a multi-byte letter isn't split.
std::string CutText(const std::string& text, int32_t maxSize) {
  if (maxSize <= 0) return text;
  size_t pos = 0;
  for (int32_t n = 0; n < maxSize && pos < text.size(); ++n) {
    size_t len = Utf8SequenceLength(text, pos);
    pos += len ? len : 1;  // a stray byte counts as one character
  }
  return text.substr(0, pos);
}

Currency RoundCurrency(Currency value, int decimals) {
  // Four decimals or more: the fixed point already holds the value exactly, and a trip through double would
  // only lose digits of large amounts.
  if (std::abs(decimals) >= 4) return value;
  return Currency::FromDouble(ArredondarABNT(value.ToDouble(), decimals, 0.00001));
}

// Accepts strings only; a number is refused, not formatted.
std::string ToText(const Variant& value, const std::string& fieldName) {
  if (value.IsNull()) return {};
  if (value.Kind() != TVarKind::vkString) InvalidCast(value, fieldName);
  return value.AsString();
}

// A numeric string such as "12" is refused here, although the DTO's JSON reader accepts one.
int32_t ToInt32(const Variant& value, const std::string& fieldName) {
  if (value.IsNull()) return 0;
  if (!IsNumber(value.Kind())) InvalidCast(value, fieldName);
  return value.AsInteger();
}

int64_t ToInt64(const Variant& value, const std::string& fieldName) {
  if (value.IsNull()) return 0;
  if (!IsNumber(value.Kind())) InvalidCast(value, fieldName);
  return value.AsInt64();
}

Currency ToCurrency(const Variant& value, const std::string& fieldName) {
  if (value.IsNull()) return Currency();
  if (!IsNumber(value.Kind())) InvalidCast(value, fieldName);
  return value.AsCurrency();
}

// Plain numbers pass too, since a TDateTime is itself a number; null gives 0, the empty date.
TDateTime ToDateTime(const Variant& value, const std::string& fieldName) {
  if (value.IsNull()) return 0;
  if (!IsDate(value.Kind()) && !IsNumber(value.Kind())) InvalidCast(value, fieldName);
  return value.AsDateTime();
}

// Strict counterpart of ToSN: an "S" or "N" string is refused here.
bool ToBoolean(const Variant& value, const std::string& fieldName) {
  if (value.IsNull()) return false;
  if (value.Kind() != TVarKind::vkBoolean) InvalidCast(value, fieldName);
  return value.AsBoolean();
}

// Reads back the 'S'/'N' that SqlText writes. "s" and "S" are true; any other string, including
// "TRUE" or an empty one, is false without an error.
bool ToSN(const Variant& value) {
  if (value.Kind() == TVarKind::vkString) return UpperCaseUtf8(value.AsString()) == "S";
  if (value.Kind() == TVarKind::vkBoolean) return value.AsBoolean();
  throw EConvertError("BOLEANO: O valor informado não é uma string válida");
}

int32_t ToOrdinal(const Variant& value, size_t count) {
  static const char* const kNotInteger = "ENUMERATOR: O valor informado não é um inteiro";
  if (!IsNumber(value.Kind())) throw EConvertError(kNotInteger);
  int64_t ordinal;
  try {
    ordinal = value.AsInt64();
  } catch (const EConvertError&) {
    throw EConvertError(kNotInteger);  // a fraction
  }
  // Compared in 64 bits before narrowing, so a huge value can't wrap into range. With a count of
  // 3, ordinals 0 to 2 pass and 3 raises.
  if (ordinal < 0 || static_cast<uint64_t>(ordinal) >= count)
    throw EConvertError("ENUMERATOR: O valor informado não pertence à enumeração (" + std::to_string(ordinal) +
                        ")");
  return static_cast<int32_t>(ordinal);
}

// Hands the key back unchanged when it is acceptable, so the check can sit inside an expression
// such as a constructor argument.
TKeyField RefusePrimaryKey(TKeyField keyField, const char* message) {
  if (keyField == TKeyField::PrimaryKey) throw ENotImplemented(message);
  return keyField;
}

}  // namespace field_text
