// TextoParaData, TextoParaHora and TextoParaDataHora: dates and times read against a mask.
#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/text_routines.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/utf8_text.h"

namespace {

TDateTime Today() { return Date(); }

// The characters of the text at the positions where the mask holds one of the letters, in order.
struct TMaskedParts {
  std::u32string parts[3];
  bool blank = false;
};

TMaskedParts SplitByMask(std::string_view mascara, std::string_view texto, const char32_t (&letters)[3]) {
  const std::u32string mask = Utf8ToUtf32(LowerCaseUtf8(mascara));
  const std::u32string text = Utf8ToUtf32(texto);
  if (mask.size() != text.size()) throw Exception("O formato não confere com a string.");
  TMaskedParts result;
  result.blank = std::all_of(text.begin(), text.end(), [](char32_t c) { return c <= U' '; });
  if (result.blank) return result;
  for (size_t i = 0; i < mask.size(); ++i)
    for (int k = 0; k < 3; ++k)
      if (mask[i] == letters[k]) result.parts[k].push_back(text[i]);
  return result;
}

// Leading blanks, then decimal digits only; false when the part holds anything else or is too large.
bool ReadInteger(const std::u32string& part, int& value) {
  size_t i = 0;
  while (i < part.size() && part[i] == U' ') ++i;
  if (i == part.size()) return false;
  long long v = 0;
  for (; i < part.size(); ++i) {
    if (part[i] < U'0' || part[i] > U'9') return false;
    v = v * 10 + (part[i] - U'0');
    if (v > INT_MAX) return false;
  }
  value = static_cast<int>(v);
  return true;
}

// The part's value when it reads as a non-zero integer of at most two characters; tooLong when it
// reads as one but is longer; otherwise the fallback.
int ShortPart(const std::u32string& part, int fallback, const char* tooLong) {
  int value = 0;
  if (!ReadInteger(part, value) || value == 0) return fallback;
  if (part.size() > 2) throw Exception(tooLong);
  return value;
}

}  // namespace

TDateTime TextoParaData(std::string_view mascara, std::string_view texto) {
  const TMaskedParts p = SplitByMask(mascara, texto, {U'd', U'm', U'y'});
  if (p.blank) return 0;
  const int day = ShortPart(p.parts[0], 1, "O dia deve conter ate 2 dígitos.");
  const int month = ShortPart(p.parts[1], 1, "O mês deve conter ate 2 dígitos.");
  const std::u32string& yearText = p.parts[2];
  int year = 0;
  if (ReadInteger(yearText, year) && year != 0) {
    if (yearText.size() == 2)
      year += DecodeDate(Today()).year / 100 * 100;
    else if (yearText.size() != 4)
      throw Exception("O ano deve conter 2 ou 4 dígitos.");
  } else {
    year = DecodeDate(Today()).year;
  }
  TDateTime result = 0;
  if (!TryEncodeDate(year, month, day, result)) throw Exception("Não é uma data válida.");
  return result;
}

TDateTime TextoParaHora(std::string_view mascara, std::string_view texto) {
  const TMaskedParts p = SplitByMask(mascara, texto, {U'h', U'n', U's'});
  if (p.blank) return 0;
  const int hour = ShortPart(p.parts[0], 0, "A hora deve conter ate 2 dígitos.");
  const int minute = ShortPart(p.parts[1], 0, "Os minutos devem conter ate 2 dígitos.");
  const int second = ShortPart(p.parts[2], 0, "Os segundos devem conter ate 2 dígitos.");
  TDateTime result = 0;
  if (!TryEncodeTime(hour, minute, second, 0, result)) throw Exception("Não é uma hora válida.");
  return result;
}

TDateTime TextoParaDataHora(std::string_view mascara, std::string_view texto) {
  return CombineDateTime(TextoParaData(mascara, texto), TextoParaHora(mascara, texto));
}
