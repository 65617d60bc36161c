#pragma once
// A small tagged value: what a database column, a parameter or a field filter can hold.
#include <cstdint>
#include <string>
#include <variant>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

enum class TVarKind {
  vkNull,
  vkString,
  vkInteger,   // 32-bit
  vkInt64,
  vkCurrency,
  vkDouble,
  vkBoolean,
  vkDate,
  vkTime,
  vkDateTime,
  vkBlob,      // bytes, not text
};

struct TDateValue {
  TDateTime value = 0;
  bool operator==(const TDateValue&) const = default;
};
struct TTimeValue {
  TDateTime value = 0;
  bool operator==(const TTimeValue&) const = default;
};
struct TDateTimeValue {
  TDateTime value = 0;
  bool operator==(const TDateTimeValue&) const = default;
};
struct TBlobValue {
  std::string bytes;
  bool operator==(const TBlobValue&) const = default;
};

class Variant {
 public:
  Variant() = default;
  Variant(const char* s) : v_(std::string(s)) {}
  Variant(std::string s) : v_(std::move(s)) {}
  Variant(int32_t i) : v_(i) {}
  Variant(int64_t i) : v_(i) {}
  Variant(Currency c) : v_(c) {}
  Variant(double d) : v_(d) {}
  Variant(bool b) : v_(b) {}
  Variant(TDateValue d) : v_(d) {}
  Variant(TTimeValue t) : v_(t) {}
  Variant(TDateTimeValue dt) : v_(dt) {}
  Variant(TBlobValue b) : v_(std::move(b)) {}

  static Variant Date(TDateTime d) { return Variant(TDateValue{d}); }
  static Variant Time(TDateTime t) { return Variant(TTimeValue{t}); }
  static Variant DateTime(TDateTime dt) { return Variant(TDateTimeValue{dt}); }
  static Variant Blob(std::string bytes) { return Variant(TBlobValue{std::move(bytes)}); }

  TVarKind Kind() const { return static_cast<TVarKind>(v_.index()); }
  bool IsNull() const { return Kind() == TVarKind::vkNull; }

  // Conversions as the value allows; EConvertError when it cannot be read in that form.
  // Null reads as the zero value ("", 0, false).
  std::string AsString() const;
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  Currency AsCurrency() const;
  double AsFloat() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  const std::string& AsBytes() const;  // the text or blob bytes themselves

  bool operator==(const Variant&) const = default;

 private:
  std::variant<std::monostate, std::string, int32_t, int64_t, Currency, double, bool, TDateValue, TTimeValue,
               TDateTimeValue, TBlobValue>
      v_;
};
