/*
 * Converts typed values to and from the single text a field stores. Each setter formats its value
 * and ends in Store, which replaces text and type together; the getters parse the text afresh
 * without looking at the type. Date and time getters first reduce the text to its digits and then
 * cut it by position, so separators do not matter. A float must be read with the same number of
 * decimal places it was written with, because the text does not record it.
 */
#include "dfe/information.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "dfe/date_encoding.h"
#include "dfe/text_number.h"
#include "platform/rtl/text.h"

namespace {

// The whole text as a number of type T; 0 when it is not one.
template <class T>
T Number(std::string_view text) {
  // from_chars accepts neither leading blanks nor a plus sign, and a number followed by anything
  // else is refused whole: "12a" gives 0, not 12.
  T value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return T{};
  return value;
}

// Digits [from, from + length) of a digit-only text, 0 when missing.
int Part(const std::string& digits, size_t from, size_t length) {
  // substr throws when the start lies past the end, so a text too short for this group stops here.
  if (from >= digits.size()) return 0;
  return Number<int>(std::string_view(digits).substr(from, length));
}

int CurrentYear() { return DecodeDate(Date()).year; }

// Both halves must be valid: 31 February gives 0 instead of rolling over into March.
TDateTime DateOrZero(int year, int month, int day, int hour, int minute, int second) {
  TDateTime date, time;
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, 0, time)) return 0;
  return CombineDateTime(date, time);
}

}  // namespace

void TDAZoInformacao::SetFloatDecimalDigits(int value) { fFloatDecimalDigits = std::abs(value); }

void TDAZoInformacao::Store(std::string info, TDAZoInformacaoTipo tipo) {
  fInfo = std::move(info);
  fTipo = tipo;
}

std::string TDAZoInformacao::Digits() const { return ApenasDigitos(TrimView(fInfo)); }

void TDAZoInformacao::SetAsString(std::string value) { Store(std::move(value), tiString); }

AnsiString TDAZoInformacao::AsBinary() const { return DesescaparHex(fInfo); }

void TDAZoInformacao::SetAsBinary(const AnsiString& value) { Store(EscaparNaoImprimiveis(value), tiAnsiString); }

bool TDAZoInformacao::AsBoolean() const { return fInfo == "1"; }

void TDAZoInformacao::SetAsBoolean(bool value) { Store(value ? "1" : "0", tiBoolean); }

int32_t TDAZoInformacao::AsInteger() const { return Number<int32_t>(TrimView(fInfo)); }

void TDAZoInformacao::SetAsInteger(int32_t value) { Store(value == 0 ? "" : std::to_string(value), tiInteger); }

int64_t TDAZoInformacao::AsInt64() const { return Number<int64_t>(TrimView(fInfo)); }

void TDAZoInformacao::SetAsInt64(int64_t value) { Store(value == 0 ? "" : std::to_string(value), tiInt64); }

double TDAZoInformacao::AsFloat() const {
  std::string text(TrimView(fInfo));
  std::erase_if(text, [](char c) { return c == ',' || c == '.'; });
  const double value = Number<double>(text);
  // from_chars also accepts "inf" and "nan", which must not reach the caller. The places count
  // from the right, so "150" with two of them gives 1.5.
  return std::isfinite(value) ? value / std::pow(10.0, fFloatDecimalDigits) : 0;
}

void TDAZoInformacao::SetAsFloat(double value) {
  if (value == 0) {
    Store("", tiFloat);
    return;
  }
  // With two places 0.05 becomes 5 and is stored as "005"; -0.05 becomes "-005", since the padding
  // is done before the sign is added.
  const long long scaled = std::llround(static_cast<long double>(value) * std::pow(10.0L, fFloatDecimalDigits));
  // At least three digits; the sign stays in front so that a negative value reads back.
  std::string digits = std::to_string(std::llabs(scaled));
  if (digits.size() < 3) digits = PreencherEsquerda(digits, 3, U'0');  // it would cut a longer one
  Store(scaled < 0 ? "-" + digits : digits, tiFloat);
}

void TDAZoInformacao::StoreDateTime(TDateTime value, const char* pattern, TDAZoInformacaoTipo tipo) {
  Store(value == 0 ? "" : FormatarDataHoraBR(value, pattern), tipo);
}

TDateTime TDAZoInformacao::AsDate() const {
  std::string d = Digits();
  // The century goes in after day and month: in 2024, "250324" becomes "25032024".
  if (d.size() == 6) d.insert(4, std::to_string(CurrentYear()).substr(0, 2));
  return DateOrZero(Part(d, 4, 4), Part(d, 2, 2), Part(d, 0, 2), 0, 0, 0);
}

void TDAZoInformacao::SetAsDate(TDateTime value) { StoreDateTime(value, "DDMMYYYY", tiDate); }

TDateTime TDAZoInformacao::AsTime() const {
  std::string d = Digits();
  TDateTime time;
  // Missing groups count as 0, so "1530" reads as 15:30:00.
  if (!TryEncodeTime(Part(d, 0, 2), Part(d, 2, 2), Part(d, 4, 2), 0, time)) return 0;
  return time;
}

void TDAZoInformacao::SetAsTime(TDateTime value) { StoreDateTime(value, "HHNNSS", tiTime); }

TDateTime TDAZoInformacao::AsTimeStamp() const {
  std::string d = Digits();
  if (d.size() < 4) return 0;  // day and month are required
  return DateOrZero(CurrentYear(), Part(d, 2, 2), Part(d, 0, 2), Part(d, 4, 2), Part(d, 6, 2), Part(d, 8, 2));
}

void TDAZoInformacao::SetAsTimeStamp(TDateTime value) { StoreDateTime(value, "DDMMHHNNSS", tiDateTime); }

TDateTime TDAZoInformacao::AsTimeStampSQL() const { return LerDataHoraCompacta(Digits()); }

void TDAZoInformacao::SetAsTimeStampSQL(TDateTime value) { StoreDateTime(value, "YYYYMMDDHHNNSS", tiDateTime); }
