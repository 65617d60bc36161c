#pragma once
// A named value kept as text in fixed formats (the fields of the TEF requests and replies).
#include <cstdint>
#include <string>

#include "platform/rtl/datetime.h"
#include "platform/rtl/encoding.h"

enum TDAZoInformacaoTipo {
  tiString,
  tiAnsiString,
  tiBoolean,
  tiInteger,
  tiInt64,
  tiFloat,
  tiDate,
  tiTime,
  tiDateTime
};

// Each writer sets Tipo; the readers never raise: text without the expected digits reads 0, false or "".
class TDAZoInformacao {
 public:
  const std::string& Nome() const { return fNome; }
  void SetNome(std::string value) { fNome = std::move(value); }
  TDAZoInformacaoTipo Tipo() const { return fTipo; }
  int FloatDecimalDigits() const { return fFloatDecimalDigits; }
  // Its absolute value.
  void SetFloatDecimalDigits(int value);

  const std::string& AsString() const { return fInfo; }
  void SetAsString(std::string value);
  // Bytes below 0x20 and above 0x7F kept as "\x" and two hexadecimal digits.
  AnsiString AsBinary() const;
  void SetAsBinary(const AnsiString& value);
  // "1" or "0"; only "1" reads true.
  bool AsBoolean() const;
  void SetAsBoolean(bool value);
  // 0 is written as "".
  int32_t AsInteger() const;
  void SetAsInteger(int32_t value);
  int64_t AsInt64() const;
  void SetAsInt64(int64_t value);
  // The value times 10^FloatDecimalDigits as a whole number, at least three digits: 1.5 gives "150".
  double AsFloat() const;
  void SetAsFloat(double value);
  // "DDMMYYYY"; six digits read with the century of the current year.
  TDateTime AsDate() const;
  void SetAsDate(TDateTime value);
  // "HHNNSS".
  TDateTime AsTime() const;
  void SetAsTime(TDateTime value);
  // "DDMMHHNNSS", read in the current year.
  TDateTime AsTimeStamp() const;
  void SetAsTimeStamp(TDateTime value);
  // "YYYYMMDDHHNNSS"; the date digits alone read as midnight.
  TDateTime AsTimeStampSQL() const;
  void SetAsTimeStampSQL(TDateTime value);

 private:
  void Store(std::string info, TDAZoInformacaoTipo tipo);
  void StoreDateTime(TDateTime value, const char* pattern, TDAZoInformacaoTipo tipo);
  std::string Digits() const;

  std::string fNome;
  TDAZoInformacaoTipo fTipo = tiString;
  std::string fInfo;
  int fFloatDecimalDigits = 2;
};
