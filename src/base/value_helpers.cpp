/*
 * Converts between the program's values and the texts used in SQL, lists and screens. Date
 * literals are formatted first and then pass through QuotedSQL; number texts go through Currency
 * or Variant, with the decimal separator read from the system format on each call.
 */
#include "base/value_helpers.h"

#include <cmath>

#include "base/text_routines.h"
#include "dfe/date_encoding.h"
#include "dfe/format_settings.h"
#include "dfe/text_number.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

std::string QuotedSQL(const std::string& texto) {
  std::string r = "'";
  for (char c : texto) {
    r += c;
    // Doubling happens while copying, so D'Agua becomes 'D''Agua' once the outer apostrophes are
    // added.
    if (c == '\'') r += '\'';
  }
  return r + "'";
}

std::string THelperDate::ToString(TDateTime value, const std::string& formato) {
  return QuotedSQL(FormatarDataHoraBR(DateOnly(value), formato));
}

std::string THelperDate::ToStringOrEmpty(TDateTime value, const std::string& formato) {
  // Only the day decides: 0.5 (noon on day 0) gives "" here, while THelperDateTime formats it.
  return DateOnly(value) == 0 ? std::string() : FormatarDataHoraBR(value, formato);
}

TDateTime THelperDate::DateOnly(TDateTime value) { return DateOf(value); }

std::string THelperDateTime::ToString(TDateTime value, const std::string& formato) {
  return QuotedSQL(FormatarDataHoraBR(value, formato));
}

std::string THelperDateTime::ToStringOrEmpty(TDateTime value, const std::string& formato) {
  return value == 0 ? std::string() : FormatarDataHoraBR(value, formato);
}

Variant THelperString::GetCode(const std::string& texto) {
  if (texto.find(']') == std::string::npos) return Variant(-1);
  return Variant(ExtrairCodigo(texto));
}

std::string THelperString::RemoveCode(const std::string& texto) {
  std::string r = Trim(texto);
  size_t open = r.find('[');
  if (open == std::string::npos) return r;
  // The search starts at the "[", so a stray "]" before it is ignored.
  size_t close = r.find(']', open);
  if (close == std::string::npos) return r;
  r.erase(open, close - open + 1);
  return Trim(r);
}

Currency THelperString::ToCurrency(const std::string& texto) {
  std::string t = Trim(texto);
  // Dots must go before the decimal separator turns into one: "1.234,56" becomes "1234,56", then
  // "1234.56". In the other order the decimal point would be erased too.
  std::erase(t, '.');
  const char sep = CopiarFormatoSistema().DecimalSeparator;
  for (char& c : t)
    if (c == sep) c = '.';
  Currency r;
  if (Currency::TryParse(t, r)) return r;
  // What TryParse refuses gets a second chance through Variant; only EConvertError turns into 0,
  // other exceptions pass through.
  try {
    return Variant(t).AsCurrency();
  } catch (const EConvertError&) {
    return Currency();
  }
}

int64_t THelperString::ToInt64(const std::string& texto) { return Variant(Trim(texto)).AsInteger(); }

int32_t THelperString::ToIntegerDef(const std::string& texto) {
  // An empty text is the common case (a code not filled in) and no number: without the exception's cost.
  if (texto.empty()) return 0;
  try {
    return Variant(texto).AsInteger();
  } catch (const EConvertError&) {
    return 0;
  }
}

std::string THelperFloat::ToStringF(Currency value, TFloatFormat formato, int decimais) {
  return FormatarFloatBR(value.ToDouble(), MascaraDecimais(decimais, formato == TFloatFormat::ffNumber));
}

std::string THelperCurrency::ToSQL(Currency value) { return value.ToString(); }

std::string THelperCurrency::ToString(Currency value) {
  std::string r = value.ToString();
  const char sep = CopiarFormatoSistema().DecimalSeparator;
  for (char& c : r)
    if (c == '.') c = sep;
  return r;
}
