/*
 * Converts dates, character encodings and binary values to text and back, with free functions that
 * keep nothing between calls. Formatting walks the pattern one run of equal letters at a time.
 * Reading a masked date first unifies the separators of the text, then moves a DateScanner over it
 * and lets TryEncodeDate and TryEncodeTime decide whether the numbers make a real moment. Code
 * page conversions meet in UTF-8, so going from one page to another takes two steps. Reading a
 * masked date also depends on the system format settings and, for two-digit years, on today's
 * date.
 */
#include "dfe/date_encoding.h"

#include "platform/rtl/text.h"

#include <cmath>
#include <cstdlib>

#include "dfe/format_settings.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/utf8_text.h"

namespace {


// ASCII only: the C library's tolower would follow the C locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Pads but never cuts: 5 in width 2 gives "05", while 123 in width 2 stays "123".
std::string Padded(int value, size_t width) {
  std::string s = std::to_string(value);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

// Length of the run of the same letter (any case) starting at i.
size_t RunLength(std::string_view s, size_t i) {
  size_t n = 1;
  while (i + n < s.size() && Lower(s[i + n]) == Lower(s[i])) ++n;
  return n;
}

}  // namespace

// ---- Dates and times ----

std::string FormatarDataHoraBR(TDateTime value, std::string_view pattern) {
  TDateParts d;
  TTimeParts t;
  DecodeDateTime(value, d, t);
  std::string out;
  // Makes "hh:mm" print minutes and "mm/yyyy" the month; any code other than an hour clears it
  // again.
  bool afterHour = false;  // "mm" right after an hour code means minutes
  for (size_t i = 0; i < pattern.size();) {
    const char c = Lower(pattern[i]);
    const size_t n = RunLength(pattern, i);
    switch (c) {
      case 'y':
        // Three or more letters give the four-digit year; one or two give its last two digits, so
        // 2005 becomes "05".
        out += n >= 3 ? Padded(d.year, 4) : Padded(d.year % 100, 2);
        afterHour = false;
        break;
      case 'd':
        // Longer runs add nothing: "dddd" still prints a two-digit number, not the name of the
        // day.
        out += Padded(d.day, n >= 2 ? 2 : 1);
        afterHour = false;
        break;
      case 'm':
        out += Padded(afterHour ? t.minute : d.month, n >= 2 ? 2 : 1);
        afterHour = false;
        break;
      case 'h':
        out += Padded(t.hour, n >= 2 ? 2 : 1);
        afterHour = true;
        break;
      case 'n':
        out += Padded(t.minute, n >= 2 ? 2 : 1);
        afterHour = false;
        break;
      case 's':
        out += Padded(t.second, n >= 2 ? 2 : 1);
        afterHour = false;
        break;
      default:
        // Separators and other characters are copied; they do not end an hour's "mm".
        out.append(pattern.substr(i, n));
        break;
    }
    // The run length is at least 1, so the loop moves on even over characters that are no code.
    i += n;
  }
  return out;
}

std::string FormatarDataBR(TDateTime value, std::string_view pattern) {
  // DateOf drops the time first, so hour, minute and second codes in the pattern print as zeros.
  return FormatarDataHoraBR(DateOf(value), pattern);
}

std::string DataHoraCompacta(TDateTime value) { return FormatarDataHoraBR(value, "yyyymmddhhnnss"); }

TDateTime LerDataHoraCompacta(std::string_view text) {
  const std::string_view t = TrimView(text);
  // A part that is missing or holds a non-digit reads as 0. For the month or day that makes the
  // date invalid; for the time it means zero, so "202403151430" is 14:30:00. Characters after the
  // fourteenth are not read.
  auto part = [t](size_t from, size_t len) {
    if (from + len > t.size()) return 0;
    int v = 0;
    for (char c : t.substr(from, len)) {
      if (!IsDigit(c)) return 0;
      v = v * 10 + (c - '0');
    }
    return v;
  };
  TDateTime date, time;
  if (!TryEncodeDate(part(0, 4), part(4, 2), part(6, 2), date)) return 0;
  if (!TryEncodeTime(part(8, 2), part(10, 2), part(12, 2), 0, time)) return 0;
  return CombineDateTime(date, time);
}

std::string NormalizarSeparadoresData(std::string_view text, char dateSeparator, char timeSeparator) {
  std::string out(TrimView(text));
  // Each character is tested once as it was in the text, so a separator just written is not
  // replaced again by the other rule.
  for (char& c : out) {
    if (c == '.' || c == '-' || c == '/')
      c = dateSeparator;
    else if (c == ':')
      c = timeSeparator;
  }
  return out;
}

namespace {

[[noreturn]] void NotADate(std::string_view text) {
  throw EConvertError("\"" + std::string(text) + "\" não é uma data e hora válida");
}

// Two-digit years fall in the century window of the last 50 years.
int ExpandYear(int year, size_t digits) {
  if (digits > 2) return year;
  // The window starts 50 years before the current year and spans 100 years.
  const int threshold = DecodeDate(Date()).year - 50;
  // With the current year 2024 the threshold is 1974: 74 becomes 1974 and stays, while 73 becomes
  // 1973, falls below it and is moved to 2073.
  int full = threshold / 100 * 100 + year;
  if (full < threshold) full += 100;
  return full;
}

// A cursor that only moves forward over the text. It holds a view, so the string behind it must
// outlive the scanner.
class DateScanner {
 public:
  explicit DateScanner(std::string_view text) : s_(text) {}

  bool AtEnd() const { return i_ >= s_.size(); }
  bool Peek(char c) const { return i_ < s_.size() && s_[i_] == c; }
  bool Skip(char c) {
    if (!Peek(c)) return false;
    ++i_;
    return true;
  }
  void SkipBlanks() {
    while (i_ < s_.size() && s_[i_] == ' ') ++i_;
  }
  bool Number(int& value, size_t& digits) {
    digits = 0;
    value = 0;
    // Stopping at nine digits keeps the value within a 32-bit int. Further digits stay unread and
    // make the caller's next separator or end test fail.
    while (i_ < s_.size() && IsDigit(s_[i_]) && digits < 9) {
      value = value * 10 + (s_[i_++] - '0');
      ++digits;
    }
    return digits > 0;
  }
  // Position after the first number, to tell a time-only text from a date.
  bool FirstNumberFollowedBy(char c) const {
    // Looks ahead with its own index, so the cursor does not move and the same number can then be
    // read as an hour or a date part.
    size_t k = i_;
    while (k < s_.size() && IsDigit(s_[k])) ++k;
    return k < s_.size() && s_[k] == c;
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

// The day, month and year positions (0, 1, 2) of a short date pattern; day-month-year when unclear.
void DateOrder(std::string_view pattern, int& day, int& month, int& year) {
  const char codes[3] = {'d', 'm', 'y'};
  size_t pos[3];
  for (int k = 0; k < 3; ++k) {
    pos[k] = std::string_view::npos;
    for (size_t i = 0; i < pattern.size(); ++i)
      if (Lower(pattern[i]) == codes[k]) {
        pos[k] = i;
        break;
      }
  }
  // One missing code is enough to give up on the pattern, since the order of the other two would
  // not place the third.
  if (pos[0] == std::string_view::npos || pos[1] == std::string_view::npos || pos[2] == std::string_view::npos ||
      pos[0] == pos[1]) {
    day = 0, month = 1, year = 2;
    return;
  }
  // The rank of a code is how many codes start before it. In "yyyy-mm-dd" d, m and y start at 8, 5
  // and 0, which gives day 2, month 1 and year 0.
  auto rank = [&](int k) { return (pos[k] > pos[0]) + (pos[k] > pos[1]) + (pos[k] > pos[2]); };
  day = rank(0), month = rank(1), year = rank(2);
}

// Hour and minute are required, seconds and their fraction optional. The ranges are left to
// TryEncodeTime, and text after the time is left for the caller to judge.
bool ScanTime(DateScanner& sc, char timeSep, TDateTime& time) {
  int h = 0, n = 0, s = 0, ms = 0;
  size_t digits = 0;
  if (!sc.Number(h, digits)) return false;
  if (sc.Skip(timeSep)) {
    if (!sc.Number(n, digits)) return false;
    if (sc.Skip(timeSep)) {
      if (!sc.Number(s, digits)) return false;
      if (sc.Skip('.') || sc.Skip(',')) {
        if (!sc.Number(ms, digits) || digits > 3) return false;
        // Scales the fraction to milliseconds by its digit count: ",5" is 500 and ",05" is 50.
        for (; digits < 3; ++digits) ms *= 10;
      }
    }
  } else {
    return false;  // a bare number is no time
  }
  return TryEncodeTime(h, n, s, ms, time);
}

bool ScanDateTime(std::string_view text, const TFormatSettings& fs, TDateTime& out) {
  DateScanner sc(text);
  TDateTime date = 0, time = 0;
  // The character after the first number decides: "14:30" is a time alone and leaves the date at
  // zero, "14/03/2024" goes on to the date.
  if (sc.FirstNumberFollowedBy(fs.TimeSeparator)) {
    if (!ScanTime(sc, fs.TimeSeparator, time)) return false;
    sc.SkipBlanks();
    out = time;
    return sc.AtEnd();
  }
  int parts[3];
  size_t digits[3];
  for (int k = 0; k < 3; ++k) {
    if (k > 0 && !sc.Skip(fs.DateSeparator)) return false;
    if (!sc.Number(parts[k], digits[k])) return false;
  }
  int day, month, year;
  // The numbers are read in the order of the text first; the pattern then says which of them is
  // the day, the month and the year.
  DateOrder(fs.ShortDateFormat, day, month, year);
  // The digit count goes along with the year because "24" is expanded to a full year while "0024"
  // is taken as written.
  if (!TryEncodeDate(ExpandYear(parts[year], digits[year]), parts[month], parts[day], date)) return false;
  sc.SkipBlanks();
  if (!sc.AtEnd()) {
    if (!ScanTime(sc, fs.TimeSeparator, time)) return false;
    sc.SkipBlanks();
    if (!sc.AtEnd()) return false;
  }
  out = CombineDateTime(date, time);
  return true;
}

}  // namespace

TDateTime TextoParaDataHoraMascara(std::string_view text, std::string_view pattern) {
  // Tested before trimming, so text of blanks alone does not count as empty and ends in
  // EConvertError.
  if (text.empty() || text == "0") return 0;
  TFormatSettings fs = CopiarFormatoSistema();
  if (!pattern.empty()) {
    // The pattern is split at its first space; without one, the whole of it is the date part.
    const size_t space = pattern.find(' ');
    fs.ShortDateFormat = std::string(TrimView(pattern.substr(0, space)));
    if (space != std::string_view::npos) {
      const std::string_view time = TrimView(pattern.substr(space + 1));
      if (!time.empty()) fs.ShortTimeFormat = std::string(time);
    }
    // The pattern's separator replaces the system's, and the text is then normalised to it. This
    // is why "15.03.2024" is read with "DD/MM/YYYY".
    const auto holds = [pattern](char c) { return pattern.find(c) != std::string_view::npos; };
    if (fs.DateSeparator != '/' && holds('/'))
      fs.DateSeparator = '/';
    else if (fs.DateSeparator != '-' && holds('-'))
      fs.DateSeparator = '-';
    else if (fs.DateSeparator != '.' && holds('.'))
      fs.DateSeparator = '.';
  }
  TDateTime value = 0;
  // The normalised string is a temporary that lives until this condition has been evaluated, which
  // covers the scanner's view of it. The error quotes the text as it was passed in.
  if (!ScanDateTime(NormalizarSeparadoresData(text, fs.DateSeparator, fs.TimeSeparator), fs, value))
    NotADate(text);
  return value;
}

TDateTime TextoParaDataHoraPadrao(std::string_view text, std::string_view pattern, TDateTime defaultValue) {
  // Only empty or unreadable text gives the default; "0" still gives 0.
  if (text.empty()) return defaultValue;
  try {
    return TextoParaDataHoraMascara(text, pattern);
  } catch (const std::exception&) {
    return defaultValue;
  }
}

bool EhDiaUtil(TDateTime date) {
  // DayOfWeek counts from Sunday as 1, so 2 to 6 are Monday to Friday.
  const int dow = DayOfWeek(date);
  return dow >= 2 && dow <= 6;
}

int ContarDiasUteis(TDateTime start, TDateTime end) {
  if (start <= 0) return 0;
  const TDateTime first = DateOf(start);
  const double span = DateOf(end) - first;
  if (span <= 0) return 0;
  const auto days = static_cast<int64_t>(span);
  int64_t count = days / 7 * 5;  // whole weeks
  // Any seven days in a row hold five working days, so only the remainder is walked. From a Friday
  // to the Monday 10 days later, one week gives 5 and days 8 to 10 (Saturday, Sunday, Monday) add
  // 1, in all 6.
  for (int64_t k = days / 7 * 7 + 1; k <= days; ++k)
    if (EhDiaUtil(first + static_cast<double>(k))) ++count;
  return static_cast<int>(count);
}

TDateTime SomarDiasUteis(TDateTime date, int days) {
  const double step = days < 0 ? -1 : 1;
  TDateTime d = date;
  // The step is +1 here, so a weekend date moves forward to Monday and never back.
  if (days == 0) {
    while (!EhDiaUtil(d)) d += step;
    return d;
  }
  // Each round ends on a working day, so weekends are crossed without being counted: Friday plus 1
  // is Monday, and Saturday plus 1 is that same Monday.
  for (int k = std::abs(days); k > 0; --k) {
    d += step;
    while (!EhDiaUtil(d)) d += step;
  }
  return d;
}

// ---- Encodings ----

std::string TextoNativo(std::string_view text) { return std::string(text); }

// The round trip through Windows-1252 is what replaces the characters it lacks; the result is
// UTF-8 again.
std::string TextoCompativelAnsi(std::string_view text) { return AnsiParaTexto(TextoParaAnsi(text)); }

AnsiString TextoParaAnsi(std::string_view text) { return Utf8ToWin1252(text, TUnmappable::Replace); }

std::string AnsiParaTexto(const AnsiString& bytes) { return Win1252ToUtf8(bytes); }

AnsiString TextoParaUTF8(std::string_view text) { return RepairUtf8(text); }

// Replacement characters keep the decoding from ever failing altogether, so no ANSI fallback is needed.
std::string UTF8ParaTexto(const AnsiString& bytes) { return RepairUtf8(bytes); }

std::string DecodificarTexto(const AnsiString& bytes, bool utf8) {
  return utf8 ? UTF8ParaTexto(bytes) : AnsiParaTexto(bytes);
}

char CaractereAnsi(uint8_t value) { return static_cast<char>(value); }

namespace {

constexpr int kUtf8CodePage = 65001;

// iconv's name of a Windows code page number.
std::string CodePageName(int codePage) {
  if (codePage == 20127) return "ASCII";
  // 28592 gives "ISO-8859-2"; the next line treats 13 and 15 the same way.
  if (codePage >= 28591 && codePage <= 28599) return "ISO-8859-" + std::to_string(codePage - 28590);
  if (codePage == 28603 || codePage == 28605) return "ISO-8859-" + std::to_string(codePage - 28590);
  if (codePage == 20866) return "KOI8-R";
  if (codePage == 21866) return "KOI8-U";
  return "CP" + std::to_string(codePage);
}

}  // namespace

AnsiString TextoParaPaginaCodigo(std::string_view text, int codePage) {
  // UTF-8 needs no table, only the repair of invalid sequences, and so does not reach
  // CodePageName.
  if (codePage == kUtf8CodePage) return TextoParaUTF8(text);
  return Utf8ToCodePage(text, CodePageName(codePage).c_str(), TUnmappable::Replace);
}

std::string PaginaCodigoParaTexto(const AnsiString& bytes, int codePage) {
  if (codePage == kUtf8CodePage) return UTF8ParaTexto(bytes);
  return CodePageToUtf8(bytes, CodePageName(codePage).c_str());
}

AnsiString ConverterPaginaCodigo(const AnsiString& bytes, int targetCodePage, int sourceCodePage) {
  return TextoParaPaginaCodigo(PaginaCodigoParaTexto(bytes, sourceCodePage), targetCodePage);
}

// ---- Bits, bytes and hexadecimal ----

namespace {

// The remainder of a negative number is negative in C++, hence the added 32: -1 becomes 31 and 32
// becomes 0. The result is a valid shift for 32 bits.
unsigned BitIndex(int bit) { return static_cast<unsigned>(((bit % 32) + 32) % 32); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Leaves no partial result: a bad pair empties the bytes before returning false. Empty text
// succeeds with no bytes. The output is cleared before the text is read, so the text must not be a
// view of it.
bool DecodeHex(std::string_view text, AnsiString& bytes) {
  const std::string_view t = TrimView(text);
  bytes.clear();
  bytes.reserve(t.size() / 2);
  for (size_t i = 0; i + 1 < t.size(); i += 2) {
    const int hi = HexValue(t[i]), lo = HexValue(t[i + 1]);
    if (hi < 0 || lo < 0) {
      bytes.clear();
      return false;
    }
    bytes += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

}  // namespace

bool BitLigado(int32_t value, int bit) { return (static_cast<uint32_t>(value) >> BitIndex(bit)) & 1u; }

void LigarBit(int32_t& value, int bit) {
  // Works on the unsigned value so that bit 31 can be set without shifting into a sign bit.
  value = static_cast<int32_t>(static_cast<uint32_t>(value) | (1u << BitIndex(bit)));
}

std::string InteiroParaBinario(int64_t value, int width) {
  if (width <= 0) return {};
  std::string out(static_cast<size_t>(width), '0');
  // Fills from the right and stops when the value or the width runs out: 5 gives "00000101" in
  // width 8 and "01" in width 2.
  for (size_t pos = out.size(); value > 0 && pos > 0; value >>= 1) out[--pos] = (value & 1) ? '1' : '0';
  return out;
}

int64_t BinarioParaInteiro(std::string_view bits) {
  uint64_t value = 0;
  const size_t n = bits.size();
  // Counts from the right end, so "101" is 5. Only the last 64 characters matter, and a shift
  // never reaches 64.
  for (size_t k = 0; k < n && k < 64; ++k)
    if (bits[n - 1 - k] == '1') value |= uint64_t{1} << k;
  return static_cast<int64_t>(value);
}

AnsiString InteiroParaBytesLE(int64_t value, int count) {
  if (count <= 0) return {};
  // A negative 32-bit value is its 32-bit two's complement; bytes beyond the value are zero.
  const uint64_t bits = (value < 0 && value >= INT32_MIN) ? static_cast<uint32_t>(value) : static_cast<uint64_t>(value);
  AnsiString out;
  // Past the eighth byte a shift would exceed the 64 bits, so zero is written instead. 258 in 4
  // bytes is 02 01 00 00.
  for (int k = 0; k < count; ++k) out += static_cast<char>(k < 8 ? (bits >> (8 * k)) & 0xFF : 0);
  return out;
}

AnsiString HexParaBytes(std::string_view text) {
  AnsiString bytes;
  if (!DecodeHex(text, bytes)) throw EConvertError("\"" + std::string(text) + "\" não é um texto hexadecimal válido");
  return bytes;
}

bool TentarHexParaBytes(std::string_view text, AnsiString& bytes) { return DecodeHex(text, bytes); }

std::string BytesParaHex(const AnsiString& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Reading the bytes as unsigned keeps the table index within 0 to 15 for bytes above 7F.
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
  return out;
}

AnsiString EmbaralharXOR(const AnsiString& data, const AnsiString& key) {
  AnsiString out = data;
  // An empty key returns the data unchanged and keeps the modulo below from dividing by zero.
  if (data.empty() || key.empty()) return out;
  for (size_t i = 0; i < out.size(); ++i) {
    const char k = key[i % key.size()];
    // A byte equal to its key byte stays as it is in both passes. Any other non-zero byte gives a
    // result that differs from the key byte, so the second pass XORs it back: 41 with key 20 gives
    // 61, then 41 again.
    if (out[i] != k) out[i] = static_cast<char>(out[i] ^ k);
  }
  return out;
}
