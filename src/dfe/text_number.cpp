/*
 * Provides the text and number routines shared by the rest of the program: padding, searching,
 * splitting, wrapping, escaping, decimal rounding and number formatting. Functions that measure
 * UTF-8 text in characters convert it to UTF-32 and back, while those taking AnsiString count
 * bytes. Rounding scales by powers of ten in long double and clears binary noise before a half is
 * judged. Number formatting first fixes the decimal digits as text and then lays them into a mask;
 * reading goes the other way, normalising separators before a strict parse. The system separators
 * are fetched anew on each call that needs them, so nothing is cached here.
 */
#include "dfe/text_number.h"

#include "platform/rtl/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "dfe/date_encoding.h"
#include "dfe/format_settings.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/utf8_text.h"

namespace {

// Zero or a negative count gives 1, which is why callers pass the absolute value.
long double Pow10(int n) {
  long double p = 1.0L;
  for (int i = 0; i < n; ++i) p *= 10.0L;
  return p;
}

// Whole multiple m of 1/p as a double, m / p computed once in double when m is exact there, so the result is
// the double nearest the decimal instead of a twice-rounded long double.
double Scaled(long double m, long double p) {
  constexpr long double kExact = 9007199254740992.0L;  // 2^53
  if (std::fabs(m) < kExact && p < kExact) return static_cast<double>(m) / static_cast<double>(p);
  // From 2^53 on, an integer may not fit a double exactly, so the division stays in long double
  // and is rounded once at the end.
  return static_cast<double>(m / p);
}

// Halves away from zero at a negative digit position: the whole number of 10^digit units. Scaling up by a
// power of ten, which is exact in binary, and dividing back keeps the result the correctly rounded neighbour
// of the decimal, unlike multiplying by 1e-9.
long double UnitsAt(long double value, long double p) {
  const long double scaled = value * p;
  // The half takes the sign of the value because trunc cuts towards zero: -2.5 becomes -3.0 and
  // stays -3, while 2.4 becomes 2.9 and then 2.
  return std::trunc(value >= 0 ? scaled + 0.5L : scaled - 0.5L);
}

long double RoundAtNinth(long double value) {
  const long double p = Pow10(9);
  return UnitsAt(value, p) / p;
}

// Decimals of the scaled part that a double still carries: a double holds 15 significant decimal digits, so
// for large amounts the digits up to the ninth decimal would be binary noise (999999.075 is stored as
// 999999.07499999995) and would turn exact halves into "below one half".
int MeaningfulDecimals(long double v, int decimals) {
  // Counts integer digits: 999999.075 gives 6, so with two decimals 15 - 6 - 2 = 7 places are left
  // to clean at. Values below 1 count 0. The limit of 16 also ends the loop for an infinite value.
  int digits = 0;
  for (long double limit = 1.0L; v >= limit && digits < 16; limit *= 10.0L) ++digits;
  return std::clamp(15 - digits - decimals, 0, 9);
}

}  // namespace

double ArredondarABNT(double value, int decimals, double tolerance) {
  const long double p = Pow10(std::abs(decimals));
  const bool negative = value < 0;
  const long double v = std::fabs(static_cast<long double>(value));

  // Split at the tens so the scaled part keeps its precision for large values.
  const long double tens = std::trunc(v / 10.0L);
  const long double units = 10.0L * (v / 10.0L - tens);

  const long double cleanup = Pow10(MeaningfulDecimals(v, std::abs(decimals)));
  const long double f = UnitsAt(units * p, cleanup) / cleanup;
  long double kept = std::trunc(f);
  // The first two digits that are cut off. 50 covers everything from .50 up to just below .51, so
  // it does not yet prove an exact half.
  const long double cut = std::trunc((f - kept) * 100.0L);
  if (cut > 50) {
    kept += 1;
  } else if (cut == 50) {
    if (std::fmod(kept, 2.0L) != 0) {
      kept += 1;
    } else {
      const long double rest = f * 10.0L;
      // Looks past the 5 for anything left over: 2.34505 scales to 234.505, `rest` is 2345.05, and
      // the .05 rounds up when it exceeds the tolerance.
      if (rest - std::trunc(rest) > tolerance) kept += 1;
    }
  }
  // A carry needs no special case: 19.999 at two decimals has tens 1 and kept 1000, so 1000 + 1000
  // = 2000 gives 20.00.
  double result = Scaled(10.0L * tens * p + kept, p);
  return negative ? -result : result;
}

double ArredondarPara(double value, int digit) {
  const long double p = Pow10(std::abs(digit));
  if (digit < 0) return Scaled(UnitsAt(value, p), p);
  // Here the unit is a whole number, so the value is divided by it first and multiplied back
  // exactly.
  const long double scaled = value / p;
  return static_cast<double>(std::trunc(value >= 0 ? scaled + 0.5L : scaled - 0.5L) * p);
}

// Rounding at the ninth decimal first undoes noise such as 1.15 * 100 being stored just below 115,
// which a bare trunc would make 114. The result must fit 64 bits, since the cast is undefined
// otherwise.
int64_t TruncarInteiro(double value) { return static_cast<int64_t>(std::trunc(RoundAtNinth(value))); }

double TruncarDecimais(double value, int decimals) {
  const double whole = std::trunc(value);
  // Whole and infinite values have nothing to cut and skip the scaling.
  if (whole == value) return value;
  const int places = std::abs(decimals);
  const long double p = Pow10(places);
  // The noise is cleared only at the decimals the double still carries: at a fixed ninth decimal 100000.29
  // (stored as 100000.28999999999) would lose its last cent.
  const long double cleanup = Pow10(MeaningfulDecimals(std::fabs(static_cast<long double>(value)), places));
  // Only the fraction is scaled, which keeps precision for large amounts. It carries the sign of
  // the value, so -1.239 at two decimals gives -100 - 23 = -123 and then -1.23.
  const long double scaled = static_cast<long double>(value - whole) * p;
  const long double part = std::trunc(UnitsAt(scaled, cleanup) / cleanup);
  return Scaled(static_cast<long double>(whole) * p + part, p);
}

int CompararComTolerancia(double a, double b, double tolerance) {
  // The difference is rounded to nine decimals first, so 0.1 + 0.2 equals 0.3 even with tolerance
  // 0. A difference equal to the tolerance still counts as equal.
  if (ArredondarPara(std::fabs(a - b), -9) <= tolerance) return 0;
  return a < b ? -1 : 1;
}

// ---- Shared helpers ----

namespace {

constexpr char32_t kLF = U'\n';


// Control characters are trimmed along with blanks, as their codes are below the space.
std::u32string_view Trim(std::u32string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= U' ') ++b;
  while (e > b && s[e - 1] <= U' ') --e;
  return s.substr(b, e - b);
}

// Follows the Windows-1252 layout: most accented capitals sit 32 below their small letters, a few
// in the 0x80 row sit 16 below, and 0xD7 is a sign, not a letter. One byte in gives one byte out,
// which LocalizarTag relies on for its lengths.
char LowerAnsi(char c) {
  unsigned char b = static_cast<unsigned char>(c);
  if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) return static_cast<char>(b + 32);
  if (b == 0x8A || b == 0x8C || b == 0x8E) return static_cast<char>(b + 16);
  if (b == 0x9F) return static_cast<char>(0xFF);
  return c;
}

// Character position (from 1) of a byte offset of UTF-8 text.
int CharPosition(std::string_view text, size_t byteOffset) {
  // Bytes of the form 10xxxxxx continue a character and are not counted: in "aéb" the "b" has byte
  // offset 3 and position 3.
  int pos = 1;
  for (size_t i = 0; i < byteOffset && i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++pos;
  return pos;
}

// Text that is too long loses its right end even when the filling goes on the left. A width of
// zero or less gives an empty result.
std::u32string FillLeftOrRight(std::u32string_view text, int width, char32_t fill, bool left) {
  if (width <= 0) return {};
  const size_t w = static_cast<size_t>(width);
  if (text.size() >= w) return std::u32string(text.substr(0, w));
  std::u32string out;
  out.reserve(w);
  if (left) out.append(w - text.size(), fill);
  out.append(text);
  if (!left) out.append(w - text.size(), fill);
  return out;
}

// An odd surplus goes to the right: "abc" in width 6 gets one fill before it and two after. The
// template serves both UTF-32 text and single-byte text.
template <typename S, typename V, typename C>
S Centre(V text, int width, C fill) {
  if (width <= 0) return {};
  const size_t w = static_cast<size_t>(width);
  if (text.size() >= w) return S(text.substr(0, w));
  S out;
  out.reserve(w);
  out.append((w - text.size()) / 2, fill);
  out.append(text);
  out.append(w - out.size(), fill);
  return out;
}

}  // namespace

// ---- Filling, cutting and aligning ----

std::string PreencherDireita(std::string_view text, int width, char32_t fill) {
  // The round trip through UTF-32 makes the width count characters; an accented letter takes two
  // bytes in UTF-8.
  return Utf32ToUtf8(FillLeftOrRight(Utf8ToUtf32(text), width, fill, false));
}

std::string PreencherEsquerda(std::string_view text, int width, char32_t fill) {
  return Utf32ToUtf8(FillLeftOrRight(Utf8ToUtf32(text), width, fill, true));
}

std::string Centralizar(std::string_view text, int width, char32_t fill) {
  const std::u32string chars = Utf8ToUtf32(text);
  return Utf32ToUtf8(Centre<std::u32string>(std::u32string_view(chars), width, fill));
}

// Widens the separators until the line fills the width. "a|b|c" in width 10 has 3 other
// characters, so 7 fills are shared by 2 separators: 3 for the first and 4 for the second.
std::string JustificarNoSeparador(std::string_view text, int width, char32_t separator, char32_t fill, bool trim) {
  if (width <= 0) return {};
  std::u32string t = Utf8ToUtf32(text);
  if (t.size() > static_cast<size_t>(width)) t.resize(static_cast<size_t>(width));
  if (separator == fill) {
    // The separators must stay apart from the fill characters added below.
    constexpr char32_t kPlaceholder = U'\u00FF';
    for (char32_t& c : t)
      if (c == separator) c = kPlaceholder;
    separator = kPlaceholder;
  }
  // Without a separator there is nothing to stretch and no divisor for the shares, so the text is
  // padded on the right.
  const auto n = static_cast<int>(std::count(t.begin(), t.end(), separator));
  if (n == 0) return Utf32ToUtf8(FillLeftOrRight(t, width, fill, false));
  if (trim) t = std::u32string(Trim(t));
  // The text was cut to the width above, so at least one fill is left for each separator.
  const int free = width - (static_cast<int>(t.size()) - n);
  const int q = free / n;
  const int r = free - q * n;
  std::u32string out;
  out.reserve(static_cast<size_t>(width));
  int seen = 0;
  for (char32_t c : t) {
    if (c != separator) {
      out += c;
      continue;
    }
    ++seen;
    // The remainder is given to the last `r` separators, one fill each.
    out.append(static_cast<size_t>(std::max(0, q + (seen > n - r ? 1 : 0))), fill);
  }
  return Utf32ToUtf8(out);
}

// Blanks are trimmed before filling, so they do not end up between the zeros and the digits. Text
// longer than the width keeps its first characters.
std::string ZerosEsquerda(std::string_view text, int width) { return PreencherEsquerda(TrimView(text), width, U'0'); }

std::string InteiroComZeros(int32_t value, int width) { return ZerosEsquerda(std::to_string(value), width); }

std::string Int64ComZeros(int64_t value, int width) { return ZerosEsquerda(std::to_string(value), width); }

std::string Espacos(int count) { return count > 0 ? std::string(static_cast<size_t>(count), ' ') : std::string(); }

std::string EsquerdaTexto(std::string_view text, int count) {
  if (count <= 0) return {};
  std::u32string chars = Utf8ToUtf32(text);
  if (chars.size() > static_cast<size_t>(count)) chars.resize(static_cast<size_t>(count));
  return Utf32ToUtf8(chars);
}

int TamanhoTexto(std::string_view text) { return static_cast<int>(Utf8Length(text)); }

AnsiString PreencherDireitaAnsi(const AnsiString& text, int width, char fill) {
  if (width <= 0) return {};
  // The width is in bytes here; substr shortens what is too long and resize fills what is too
  // short.
  AnsiString out = text.substr(0, static_cast<size_t>(width));
  out.resize(static_cast<size_t>(width), fill);
  return out;
}

AnsiString PreencherEsquerdaAnsi(const AnsiString& text, int width, char fill) {
  if (width <= 0) return {};
  const size_t w = static_cast<size_t>(width);
  if (text.size() >= w) return text.substr(0, w);
  return AnsiString(w - text.size(), fill) + text;
}

AnsiString CentralizarAnsi(const AnsiString& text, int width, char fill) {
  return Centre<AnsiString>(std::string_view(text), width, fill);
}

// ---- Character tests and filters ----

bool CaractereLetra(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }
// A signed char above 0x7F passed without a cast turns into a very large code and fails the test
// as well.
bool CaractereDigito(char32_t c) { return c >= U'0' && c <= U'9'; }
bool CaractereAlfanumerico(char32_t c) { return CaractereLetra(c) || CaractereDigito(c); }
bool CaractereHexa(char32_t c) { return CaractereDigito(c) || (c >= U'A' && c <= U'F') || (c >= U'a' && c <= U'f'); }
bool CaractereBinario(char32_t c) { return c == U'0' || c == U'1'; }
bool CaractereBase64(char32_t c) { return CaractereAlfanumerico(c) || c == U'+' || c == U'/'; }

namespace {

// Non-ASCII bytes belong to no class, so the tests can run on the UTF-8 bytes.
bool AllOf(std::string_view text, bool (*test)(char32_t)) {
  return std::all_of(text.begin(), text.end(), [test](char c) { return test(static_cast<unsigned char>(c)); });
}

// Every byte of a non-ASCII character fails the classes used here, so such a character disappears
// whole.
std::string Filter(std::string_view text, bool (*test)(char32_t)) {
  std::string out;
  for (char c : text)
    if (test(static_cast<unsigned char>(c))) out += c;
  return out;
}

}  // namespace

// AllOf is true for empty text, hence the extra test. The three functions below it do accept an
// empty string.
bool TextoNumerico(std::string_view text) { return !text.empty() && AllOf(text, CaractereDigito); }
bool TextoAlfanumerico(std::string_view text) { return AllOf(text, CaractereAlfanumerico); }
bool TextoHexadecimal(std::string_view text) { return AllOf(text, CaractereHexa); }
bool TextoBinario(std::string_view text) { return AllOf(text, CaractereBinario); }

bool TextoBase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return false;
  size_t end = text.size();
  // At most two "=" are taken off the end, so "QQ==" is tested as "QQ"; a further "=" or a line
  // break makes the test fail.
  for (int i = 0; i < 2 && end > 0 && text[end - 1] == '='; ++i) --end;
  return AllOf(text.substr(0, end), CaractereBase64);
}

std::string ApenasDigitos(std::string_view text) { return Filter(text, CaractereDigito); }
std::string ApenasAlfanumericos(std::string_view text) { return Filter(text, CaractereAlfanumerico); }

std::string ApenasCaracteres(std::string_view text, std::string_view allowed) {
  // Compares whole characters, because `allowed` may hold accented letters whose separate bytes
  // would match parts of other ones.
  const std::u32string set = Utf8ToUtf32(allowed);
  std::u32string out;
  for (char32_t c : Utf8ToUtf32(text))
    if (set.find(c) != std::u32string::npos) out += c;
  return Utf32ToUtf8(out);
}

bool TextoVazio(std::string_view text) { return text.empty(); }
bool TextoPreenchido(std::string_view text) { return !text.empty(); }
// An exact comparison: -0.0 counts as zero, but a tiny rounding residue does not.
bool ValorZerado(double value) { return value == 0; }
bool ValorNaoZerado(double value) { return value != 0; }
bool InteiroZerado(int64_t value) { return value == 0; }

std::string SeVazio(std::string_view text, std::string_view defaultText, bool trim) {
  // Trimming affects only the test; text that is not blank is returned with its surrounding
  // spaces.
  const std::string_view checked = trim ? TrimView(text) : text;
  return std::string(checked.empty() ? defaultText : text);
}

bool TextoNaLista(std::string_view text, const std::vector<std::string>& list) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// ---- Search, replace and remove ----

std::string SubstituirTextoRapido(std::string_view text, std::string_view oldText, std::string_view newText,
                                  bool replaceAll, bool ignoreCase) {
  if (text.empty()) return {};
  // An empty search text would match at every position, so it leaves the text as it is.
  if (oldText.empty()) return std::string(text);
  // Case-mapped copies keep every character at its byte offset, so positions found there hold in `text`.
  std::string upperText, upperOld;
  std::string_view haystack = text, needle = oldText;
  if (ignoreCase) {
    upperOld = UpperCaseUtf8(oldText);
    needle = upperOld;
    // A search text without upper and lower forms, such as digits, matches the original directly
    // and saves mapping the whole text.
    if (upperOld != LowerCaseUtf8(oldText)) {
      upperText = UpperCaseUtf8(text);
      haystack = upperText;
    }
  }
  std::vector<size_t> matches;
  matches.reserve(32);
  // Continues behind the match, so matches do not overlap: "aa" is found once in "aaa". Positions
  // are collected before anything is written, so inserted text is never searched again.
  for (size_t p = haystack.find(needle); p != std::string_view::npos; p = haystack.find(needle, p + needle.size())) {
    matches.push_back(p);
    if (!replaceAll) break;
  }
  if (matches.empty()) return std::string(text);
  std::string out;
  // With equal lengths the later positions stay valid after each overwrite, so no rebuild is
  // needed.
  if (oldText.size() == newText.size()) {
    out.assign(text);
    for (size_t p : matches) out.replace(p, newText.size(), newText);
    return out;
  }
  // The addition comes first so that the unsigned intermediate result does not wrap when the new
  // text is shorter.
  out.reserve(text.size() + matches.size() * newText.size() - matches.size() * oldText.size());
  size_t from = 0;
  for (size_t p : matches) {
    // Copies from the original text rather than the mapped copy, so the untouched parts keep their
    // case.
    out.append(text.substr(from, p - from));
    out.append(newText);
    from = p + oldText.size();
  }
  out.append(text.substr(from));
  return out;
}

std::string SubstituirTexto(std::string_view text, std::string_view oldText, std::string_view newText) {
  return SubstituirTextoRapido(text, oldText, newText, true, false);
}

std::string RemoverTrecho(std::string_view piece, std::string_view text) { return SubstituirTexto(text, piece, ""); }

AnsiString RemoverTextos(const AnsiString& text, const std::vector<AnsiString>& pieces) {
  // Longest pieces go first, so a short one cannot break up a longer one: removing "abc" and then
  // "ab" from "abcd" leaves "d", while the reverse leaves "cd". Pieces of equal length run from
  // the last in the list to the first, since the stable sort keeps the reversed order.
  std::vector<AnsiString> order(pieces.rbegin(), pieces.rend());
  std::stable_sort(order.begin(), order.end(),
                   [](const AnsiString& a, const AnsiString& b) { return a.size() > b.size(); });
  AnsiString out = text;
  for (const AnsiString& piece : order) out = SubstituirTexto(out, piece, "");
  return out;
}

// Overlapping matches count, unlike in SubstituirTextoRapido: "aa" occurs twice in "aaa".
int ContarOcorrencias(std::string_view text, std::string_view piece) {
  if (piece.empty()) return 0;
  int count = 0;
  // A UTF-8 piece cannot match from inside a character, so resuming one byte further is one character further.
  for (size_t p = text.find(piece); p != std::string_view::npos; p = text.find(piece, p + 1)) ++count;
  return count;
}

int UltimaPosicao(std::string_view piece, std::string_view text) {
  if (piece.empty()) return 0;
  const size_t p = text.rfind(piece);
  // The byte offset is turned into a character position from 1, and 0 means not found.
  return p == std::string_view::npos ? 0 : CharPosition(text, p);
}

int PosicaoAnsi(const AnsiString& piece, const AnsiString& text, int start) {
  if (piece.empty()) return 0;
  // `start` counts bytes from 1, and anything below 1 means the beginning.
  const size_t from = start > 1 ? static_cast<size_t>(start - 1) : 0;
  const size_t p = text.find(piece, from);
  return p == AnsiString::npos ? 0 : static_cast<int>(p) + 1;
}

std::string TextoEntre(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                       bool withMarkers) {
  if (startMarker.empty()) return {};
  const size_t s = text.find(startMarker);
  if (s == std::string_view::npos) return {};
  const size_t after = s + startMarker.size();
  // The search starts behind the first marker, so the two cannot share characters. An empty end
  // marker is treated as not found, which gives an empty result.
  const size_t e = endMarker.empty() ? std::string_view::npos : text.find(endMarker, after);
  if (e == std::string_view::npos) return {};
  if (withMarkers) return std::string(text.substr(s, e + endMarker.size() - s));
  return std::string(text.substr(after, e - after));
}

std::string RemoverEspacosRepetidos(std::string_view text) {
  std::string out;
  for (char c : TrimView(text))
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  return out;
}

std::string RemoverZerosEsquerda(std::string_view text) {
  size_t i = 0;
  while (i + 1 < text.size() && text[i] == '0') ++i;
  // The last character is kept even when it is zero, so "000" gives "0".
  return std::string(text.substr(i));
}

// Returns the tag in lower case, and its byte position from 1 in `position`; 0 there means that no
// complete tag follows `start`.
AnsiString LocalizarTag(const AnsiString& text, int start, int& position) {
  position = 0;
  const size_t from = start > 1 ? static_cast<size_t>(start - 1) : 0;
  const size_t open = text.find('<', from);
  if (open == AnsiString::npos) return {};
  const size_t close = text.find('>', open + 1);
  if (close == AnsiString::npos) return {};
  // Goes back from the ">" to the nearest "<", so a stray sign before it is not taken as the
  // start: "a < b <c>" gives "<c>" at position 7.
  const size_t last = text.rfind('<', close);
  AnsiString tag = text.substr(last, close - last + 1);
  for (char& c : tag) c = LowerAnsi(c);
  position = static_cast<int>(last) + 1;
  return tag;
}

std::string RemoverTags(std::string_view text) {
  AnsiString bytes = TextoParaAnsi(text);
  int from = 1;
  for (;;) {
    int position = 0;
    const AnsiString tag = LocalizarTag(bytes, from, position);
    if (position == 0) break;
    // The tag has the same length as the span it came from. After the removal the following text
    // begins at that same position, so the search resumes there.
    bytes.erase(static_cast<size_t>(position - 1), tag.size());
    from = position;
  }
  return AnsiParaTexto(bytes);
}

void RemoverLinhasVazias(std::vector<std::string>& lines) {
  std::erase_if(lines, [](const std::string& line) { return TrimView(line).empty(); });
}

// ---- Splitting ----

char32_t DetectarDelimitador(std::string_view text, std::string_view candidates) {
  // The order of the candidates decides, not their place in the text: for "a;b,c" with candidates
  // ",;" the answer is the comma. A space is the answer when none occurs.
  const std::u32string chars = Utf8ToUtf32(text);
  for (char32_t c : Utf8ToUtf32(candidates))
    if (chars.find(c) != std::u32string::npos) return c;
  return U' ';
}

namespace {

// The fields of one delimited line; a delimiter at the end gives a last empty field.
std::vector<std::string> SplitFields(std::string_view text, char32_t delimiter, char32_t quote,
                                     bool skipBlanksAfterDelimiter) {
  std::vector<std::string> fields;
  const std::u32string s = Utf8ToUtf32(text);
  // Empty text has no fields at all, rather than one empty field.
  if (s.empty()) return fields;
  size_t i = 0;
  for (;;) {
    std::u32string field;
    // A quote has meaning only at the start of a field. Inside, delimiters are plain text and a
    // doubled quote stands for one: with ";" between fields, "a""b";c gives a"b and c. Characters
    // between the closing quote and the next delimiter are added to the field.
    if (i < s.size() && s[i] == quote) {
      for (++i; i < s.size(); ++i) {
        if (s[i] != quote) {
          field += s[i];
        } else if (i + 1 < s.size() && s[i + 1] == quote) {
          field += quote;
          ++i;
        } else {
          ++i;
          break;
        }
      }
    }
    while (i < s.size() && s[i] != delimiter) field += s[i++];
    fields.push_back(Utf32ToUtf8(field));
    if (i >= s.size()) break;
    ++i;  // the delimiter
    if (skipBlanksAfterDelimiter)
      while (i < s.size() && s[i] >= 0x01 && s[i] <= 0x20) ++i;
    // Without this, "a;" would end after its first field, and the empty one behind the delimiter
    // would be lost.
    if (i >= s.size()) {
      fields.emplace_back();
      break;
    }
  }
  return fields;
}

}  // namespace

int DividirTexto(std::string_view text, char32_t delimiter, std::vector<std::string>& list, char32_t quote) {
  std::vector<std::string> fields = SplitFields(text, delimiter, quote, false);
  list.insert(list.end(), fields.begin(), fields.end());
  // The count covers the fields just added, not what the list already held.
  return static_cast<int>(fields.size());
}

std::vector<std::string> SepararDelimitado(char32_t delimiter, std::string_view text) {
  return SplitFields(text, delimiter, U'"', false);
}

void SepararCampos(std::string_view text, std::vector<std::string>& list, char32_t quote, char32_t delimiter) {
  // Replaces the list, unlike DividirTexto, and drops blanks that follow a delimiter.
  list = SplitFields(text, delimiter, quote, true);
}

// ---- Lines ----

namespace {

std::string ToLF(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // The LF of a CR LF pair is skipped, so the pair gives one break; a lone CR gives one too.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string AjustarQuebrasLinha(std::string_view text, std::string_view lineBreak) {
  // Text made only of blanks and breaks is returned untouched.
  if (TrimView(text).empty()) return std::string(text);
  // Without a CR there is nothing for ToLF to change, and documents are mostly such texts.
  const std::string lf = text.find('\r') == std::string_view::npos ? std::string(text) : ToLF(text);
  // Every break is a single LF by now, so a target of CR LF cannot double an existing CR.
  return lineBreak == "\n" ? lf : SubstituirTexto(lf, "\n", lineBreak);
}

std::string RemoverQuebraFinal(std::string_view text, std::string_view ending) {
  // Removes one ending only; a second one before it stays.
  if (!ending.empty() && text.ends_with(ending)) text.remove_suffix(ending.size());
  return std::string(text);
}

std::string QuebrarLinhas(std::string_view text, int columns, char32_t breakChar) {
  // Breaks are single LFs while wrapping, so each takes one character; CR LF is restored on
  // return.
  const std::u32string s = Utf8ToUtf32(SubstituirTexto(TextoCompativelAnsi(text), "\r\n", "\n"));
  std::u32string out;
  if (columns <= 0) {
    out = s;
  } else {
    const size_t cols = static_cast<size_t>(columns);
    const size_t len = s.size();
    size_t p = 0;  // 0-based: s[p] is the first character of the line
    while (p < len) {
      // Starts a new line, unless the previous character already was a break copied from the text.
      if (p > 0 && s[p - 1] != kLF) out += kLF;
      size_t e = p + cols - 1;  // last character of the line
      if (e + 1 < len) {
        // A break character just past the width still belongs to this line: "abc def" at 3 columns
        // gives "abc " with its space, then "def".
        if (s[e + 1] == kLF || s[e + 1] == breakChar) {
          ++e;
        } else {
          while (e > p && s[e] != kLF && s[e] != breakChar) --e;
          if (e == p) e = p + cols - 1;  // no break point: a hard cut
        }
      }
      // A break inside the chosen stretch ends the line early, even where a later break character
      // was found.
      for (size_t k = p + 1; k < e && k < len; ++k) {
        if (s[k] == kLF) {
          e = k;
          break;
        }
      }
      out.append(s, p, std::min(e, len - 1) - p + 1);
      p = e + 1;
      // Drops the break characters that would start the next line, but keeps line feeds so that
      // empty lines survive.
      for (; p < len && (s[p] == breakChar || s[p] == kLF); ++p)
        if (s[p] == kLF) out += kLF;
    }
  }
  return SubstituirTexto(Utf32ToUtf8(out), "\n", "\r\n");
}

AnsiString QuebrarLinhasAnsi(const AnsiString& text, int columns, int maxLines, bool pad) {
  // Without a width the lines end only at their LFs (a zero width would never consume the text).
  const size_t cols = columns > 0 ? static_cast<size_t>(columns) : text.size() + 1;
  std::string_view rest;
  // `rest` is a view into this string, so it must live as long as the loop.
  const AnsiString lf = ToLF(text);
  rest = lf;
  AnsiString out;
  int lines = 0;
  while (!rest.empty() && (maxLines <= 0 || lines < maxLines)) {
    // `cut` is 1-based: the line is the text before it.
    const size_t nl = rest.find('\n');
    size_t cut = nl != std::string_view::npos ? std::min(nl + 1, cols + 1) : std::min(rest.size(), cols) + 1;
    // A line ending in "<" or "</" takes two more characters so that a short tag is not split:
    // "abc<b>" at 4 columns stays whole.
    if ((cut >= 2 && rest[cut - 2] == '<') || (cut >= 3 && rest.substr(cut - 3, 2) == "</"))
      cut = std::min(cut + 2, rest.size() + 1);
    AnsiString line(rest.substr(0, cut - 1));
    // Padding never cuts: the two characters kept with a tag stay on the line.
    if (pad && line.size() < cols) line.resize(cols, ' ');
    out += line;
    out += '\n';
    ++lines;
    rest.remove_prefix(std::min(cut - 1, rest.size()));
    // Takes the LF that ended the line; without this it would produce an extra empty line.
    if (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
  }
  // Empty text still gives one line, filled with blanks when padding to a width.
  if (lines == 0) out = (pad && columns > 0 ? AnsiString(cols, ' ') : AnsiString()) + "\n";
  return out;
}

// ---- Accents and control characters ----

char CaractereSemAcento(char c) {
  static constexpr char kMap[] = "AAAAAAACEEEEIIIIDNOOOOOx0UUUUYbBaaaaaaaceeeeiiiionooooo/0uuuuyby";
  const unsigned char b = static_cast<unsigned char>(c);
  // The table has 64 entries, one for each code from 0xC0 to 0xFF, so its length must not change.
  return b >= 0xC0 ? kMap[b - 0xC0] : c;
}

std::string TirarAcentos(std::string_view text) {
  AnsiString bytes = TextoParaAnsi(text);
  for (char& c : bytes) {
    c = CaractereSemAcento(c);
    const unsigned char b = static_cast<unsigned char>(c);
    // Whatever the accent table does not turn into printable ASCII becomes a space, tabs included,
    // so the number of bytes stays the same.
    if (!(b == 0x08 || b == 0x0A || b == 0x0D || (b >= 0x20 && b <= 0x7E))) c = ' ';
  }
  return bytes;  // printable ASCII: the same bytes as text
}

std::string TraduzirControles(const AnsiString& bytes) {
  static const std::pair<unsigned char, const char*> kNames[] = {
      {0x00, "[NUL]"}, {0x01, "[SOH]"}, {0x02, "[STX]"}, {0x03, "[ETX]"}, {0x05, "[ENQ]"}, {0x06, "[ACK]"},
      {0x08, "[BS]"},  {0x09, "[TAB]"}, {0x0A, "[LF]"},  {0x0C, "[FF]"},  {0x0D, "[CR]"},  {0x11, "[WAK]"},
      {0x15, "[NAK]"}, {0x1B, "[ESC]"}, {0x1C, "[FS]"},  {0x1D, "[GS]"},
  };
  std::string out;
  for (char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b <= 0x7E) {
      out += c;
      continue;
    }
    const auto* named = std::find_if(std::begin(kNames), std::end(kNames), [b](const auto& n) { return n.first == b; });
    // Bytes without a name are written by their decimal code, so 0x7F gives "[127]".
    out += named != std::end(kNames) ? std::string(named->second) : "[" + std::to_string(b) + "]";
  }
  return out;
}

std::string EscaparNaoImprimiveis(const AnsiString& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    // Writes two upper-case hex digits, high half first: byte 0x1B gives \x1B. A backslash already
    // in the data is copied as it is.
    if (b < 0x20 || b > 0x7F) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

AnsiString DesescaparHex(std::string_view text) {
  AnsiString bytes = TextoParaAnsi(text);
  size_t p = bytes.find("\\x");
  while (p != AnsiString::npos) {
    if (p + 3 < bytes.size() && CaractereHexa(static_cast<unsigned char>(bytes[p + 2])) &&
        CaractereHexa(static_cast<unsigned char>(bytes[p + 3]))) {
      const AnsiString escape = bytes.substr(p, 4);
      const char byte = static_cast<char>(std::stoi(escape.substr(2), nullptr, 16));
      // Replaces every copy of this escape at once, in the same letter case.
      bytes = SubstituirTexto(bytes, escape, std::string(1, byte));
      // Resuming behind the new byte keeps it from being read as the start of another escape when
      // it is a backslash itself.
      p = bytes.find("\\x", p + 1);
    } else {
      // Not two hex digits: the text is left as written.
      p = bytes.find("\\x", p + 4);
    }
  }
  return bytes;
}

std::string ConverterEntidadesXML(const AnsiString& bytes, bool decode, bool utf8) {
  if (!decode) {
    std::string text = AnsiParaTexto(bytes);
    if (text.find_first_of("&<>\"'") == std::string::npos) return text;
    // "&" must go first, or it would also escape the ones added by the other replacements and turn
    // "&lt;" into "&amp;lt;".
    for (auto [from, to] : {std::pair{"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}, {"\"", "&quot;"}, {"'", "&#39;"}})
      text = SubstituirTexto(text, from, to);
    return text;
  }
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&amp;", "&"},       {"&lt;", "<"},        {"&gt;", ">"},        {"&quot;", "\""},     {"&#39;", "'"},
      {"&aacute;", "á"},    {"&Aacute;", "Á"},    {"&acirc;", "â"},     {"&Acirc;", "Â"},     {"&atilde;", "ã"},
      {"&Atilde;", "Ã"},    {"&agrave;", "à"},    {"&Agrave;", "À"},    {"&eacute;", "é"},    {"&Eacute;", "É"},
      {"&ecirc;", "ê"},     {"&Ecirc;", "Ê"},     {"&iacute;", "í"},    {"&Iacute;", "Í"},    {"&oacute;", "ó"},
      {"&Oacute;", "Ó"},    {"&otilde;", "õ"},    {"&Otilde;", "Õ"},    {"&ocirc;", "ô"},     {"&Ocirc;", "Ô"},
      {"&uacute;", "ú"},    {"&Uacute;", "Ú"},    {"&uuml;", "ü"},      {"&Uuml;", "Ü"},      {"&ccedil;", "ç"},
      {"&Ccedil;", "Ç"},    {"&apos;", "'"},
  };
  // The bytes become text before the replacements, since the table inserts its characters as text.
  // `utf8` plays no part when encoding.
  std::string text = DecodificarTexto(bytes, utf8);
  // Every entity begins with "&".
  if (text.find('&') == std::string::npos) return text;
  for (const auto& [entity, character] : kEntities) text = SubstituirTexto(text, entity, character);
  return text;
}

// ---- Numbers ----

namespace {

// The value rounded to `decimals` decimals, halves away from zero, on its 15-significant-digit decimal form
// (so 1.005 writes 1.01, as the amount was typed), as integer digits without leading zeros and exactly
// `decimals` fraction digits.
struct DecimalText {
  bool negative = false;
  std::string integer;
  std::string fraction;
};

// Needs a finite value, because the code looks for an exponent. For 1.005 at two decimals the
// digits are 1005 and zeros, the fourth is 5, and 100 becomes 101: integer "1", fraction "01".
DecimalText RoundDecimal(double value, int decimals) {
  DecimalText d;
  d.negative = std::signbit(value);
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
  const std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  const size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int intLen = std::stoi(std::string(sci.substr(e + 1))) + 1;  // digits before the decimal point
  const int keep = intLen + decimals;
  // The value is below a tenth of the last place, so it cannot round up: 0.0001 at two decimals
  // has keep -1.
  if (keep < 0) {
    digits = "0";
    intLen = 1;
  } else if (keep < static_cast<int>(digits.size())) {
    const bool up = digits[static_cast<size_t>(keep)] >= '5';
    digits.resize(static_cast<size_t>(keep));
    if (up) {
      int i = keep - 1;
      for (; i >= 0 && digits[static_cast<size_t>(i)] == '9'; --i) digits[static_cast<size_t>(i)] = '0';
      if (i >= 0) {
        ++digits[static_cast<size_t>(i)];
      } else {
        // The carry ran past the first digit: 9.996 leaves 000, which becomes 1000 with two
        // integer digits. With nothing kept, as for 0.006 at two decimals, the inserted 1 is the
        // whole result.
        digits.insert(digits.begin(), '1');
        ++intLen;
      }
    }
  }
  // Place the digits: zeros before them for small values, after them up to the decimals.
  if (intLen < 1) {
    // Restores the zeros the exponent form leaves out: after 0.006 has rounded to the single digit
    // 1, two zeros make 001, read as 0 and 01.
    digits.insert(0, static_cast<size_t>(1 - intLen), '0');
    intLen = 1;
  }
  const size_t total = static_cast<size_t>(intLen + decimals);
  if (digits.size() < total) digits.append(total - digits.size(), '0');
  digits.resize(total);
  d.integer = digits.substr(0, static_cast<size_t>(intLen));
  d.fraction = digits.substr(static_cast<size_t>(intLen));
  // Values below 1 end with an empty integer part; the mask decides whether a zero is shown there.
  d.integer.erase(0, std::min(d.integer.find_first_not_of('0'), d.integer.size()));
  // A negative value that rounds to zero loses its sign, so "-0.00" is never written.
  if (d.integer.empty() && d.fraction.find_first_not_of('0') == std::string::npos) d.negative = false;
  return d;
}

bool IsPlaceholder(char c) { return c == '0' || c == '#'; }

// The picture rules: "0" a digit always written, "#" a digit written when significant, "." the decimal point,
// "," before it groups the integer digits by three; any other character is copied.
std::string FormatPicture(double value, std::string_view mask, char decimalSep, char thousandSep) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // Text before the first picture character and after the last is copied around the number, like
  // the "%" of "#00%". A mask without picture characters becomes the prefix, with the integer
  // digits behind it.
  const size_t first = mask.find_first_of("0#.,");
  const size_t last = mask.find_last_of("0#.,");
  const std::string_view prefix = first == std::string_view::npos ? mask : mask.substr(0, first);
  const std::string_view body =
      first == std::string_view::npos ? std::string_view() : mask.substr(first, last - first + 1);
  const std::string_view suffix = first == std::string_view::npos ? std::string_view() : mask.substr(last + 1);
  const size_t point = body.find('.');
  const std::string_view intMask = body.substr(0, point);
  const std::string_view fracMask = point == std::string_view::npos ? std::string_view() : body.substr(point + 1);
  const bool group = intMask.find(',') != std::string_view::npos;

  int decimals = 0, minFrac = 0;
  for (char c : fracMask) {
    if (!IsPlaceholder(c)) continue;
    ++decimals;
    // Ends up as the place of the last "0", since every digit up to it must be written: "0.0#" has
    // two decimals, one of them fixed.
    if (c == '0') minFrac = decimals;
  }
  // Rounding comes before the layout because a carry can add an integer digit.
  const DecimalText d = RoundDecimal(value, decimals);

  int minInt = 0;
  const size_t firstZero = intMask.find('0');
  // From the first "0" on, "#" counts as required too, so "#00" turns 5 into "05".
  if (firstZero != std::string_view::npos)
    for (char c : intMask.substr(firstZero)) minInt += IsPlaceholder(c) ? 1 : 0;
  std::string digits = d.integer;
  if (static_cast<int>(digits.size()) < minInt) digits.insert(0, static_cast<size_t>(minInt) - digits.size(), '0');

  // Integer part, right to left: each placeholder takes a digit, the leftmost one all that are left.
  std::string rev;
  size_t left = digits.size();
  int written = 0;
  auto emitDigit = [&] {
    // Separators are placed by digits written, not by where the comma stands in the mask: 1234567
    // with "#,##0" gets one after every third digit from the right.
    if (group && written > 0 && written % 3 == 0) rev += thousandSep;
    rev += digits[--left];
    ++written;
  };
  // Digits beyond the mask all go to this placeholder, so a short mask never cuts a large number.
  const size_t leftmost = intMask.find_first_of("0#");
  if (leftmost == std::string_view::npos)
    while (left > 0) emitDigit();
  for (size_t i = intMask.size(); i-- > 0;) {
    const char c = intMask[i];
    if (IsPlaceholder(c)) {
      if (i == leftmost) {
        while (left > 0) emitDigit();
      } else if (left > 0) {
        emitDigit();
      }
    } else if (c != ',') {
      rev += c;
    }
  }
  // The sign precedes the prefix text.
  std::string out = d.negative ? "-" : "";
  out += prefix;
  out.append(rev.rbegin(), rev.rend());

  // Fraction part, left to right; "#" places drop their trailing zeros.
  size_t shown = d.fraction.size();
  while (static_cast<int>(shown) > minFrac && d.fraction[shown - 1] == '0') --shown;
  // The decimal separator is left out when no decimals remain: 3 with "0.##" gives "3".
  if (shown > 0 || minFrac > 0) {
    out += decimalSep;
    size_t j = 0;
    for (char c : fracMask) {
      if (IsPlaceholder(c)) {
        if (j < shown) out += d.fraction[j];
        ++j;
      } else if (c != ',') {
        out += c;
      }
    }
  }
  out += suffix;
  return out;
}

// The shortest text with at most 15 significant digits; exponents as "1E15" and "1E-5".
std::string GeneralFormat(double value, char decimalSep) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  char buf[64];
  // Precision 15 hides binary noise, so 0.1 + 0.2 is written as 0.3.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  std::string text(buf, res.ptr);
  const size_t e = text.find('e');
  if (e != std::string::npos) {
    std::string exponent = text.substr(e + 1);
    const bool minus = exponent[0] == '-';
    // Removes the plus sign and the leading zeros, so "-05" becomes "5" and the minus is added
    // again. An exponent is written only for very large or small values, so it is never all zeros.
    exponent.erase(0, exponent.find_first_not_of("+-0"));
    text = text.substr(0, e) + "E" + (minus ? "-" : "") + exponent;
  }
  std::replace(text.begin(), text.end(), '.', decimalSep);
  return text;
}

// A number written with `decimalSep` and no grouping, blanks around it allowed.
bool ReadFloat(std::string_view text, char decimalSep, double& out) {
  text = TrimView(text);
  // The number is rebuilt in the form from_chars takes: a point for the decimals and no leading
  // plus sign.
  std::string plain;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') plain += '-';
    ++i;
  }
  // Counts digits on both sides of the separator, so "5," and ",5" pass while a lone separator
  // does not.
  size_t digits = 0;
  for (; i < text.size() && CaractereDigito(static_cast<unsigned char>(text[i])); ++i, ++digits) plain += text[i];
  if (i < text.size() && text[i] == decimalSep) {
    plain += '.';
    for (++i; i < text.size() && CaractereDigito(static_cast<unsigned char>(text[i])); ++i, ++digits) plain += text[i];
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
    size_t expDigits = 0;
    for (; i < text.size() && CaractereDigito(static_cast<unsigned char>(text[i])); ++i, ++expDigits) plain += text[i];
    if (expDigits == 0) return false;
  }
  // Any leftover character rejects the text, including a second separator.
  if (i != text.size()) return false;
  const auto res = std::from_chars(plain.data(), plain.data() + plain.size(), out);
  // Values out of range for a double, such as 1e999, also fail.
  return res.ec == std::errc() && res.ptr == plain.data() + plain.size() && std::isfinite(out);
}

[[noreturn]] void NotANumber(std::string_view text) {
  throw EConvertError("\"" + std::string(text) + "\" não é um número válido");
}

}  // namespace

std::string FormatarFloatBR(double value, std::string_view mask) {
  TFormatSettings br = CopiarFormatoSistema();
  br.DecimalSeparator = ',';
  br.ThousandSeparator = '.';
  // Both separators are fixed here whatever the system uses, so 1234.5 gives "1.234,50" with the
  // default mask.
  return FormatPicture(value, mask.empty() ? ",0.00" : mask, br.DecimalSeparator, br.ThousandSeparator);
}

std::string MascaraDecimais(int decimals, bool thousands) {
  // Without decimals the grouping is dropped as well.
  if (decimals <= 0) return "0";
  return std::string(thousands ? "," : "") + "0." + std::string(static_cast<size_t>(decimals), '0');
}

std::string FormatarValorMascara(int maskIndex, double value) {
  static constexpr const char* kMasks[] = {
      "#,##0.00",         "#,###,##0.00",         "###,###,##0.00", "#,###,###,##0.00",
      "#,###,###,###,##0.00", "###,###,###,###,##0.00", ",0.000",         ",0.0000",
      "#00%",
  };
  // An unknown index passes an empty mask on, and FormatarFloatBR then applies its default.
  const bool known = maskIndex >= 0 && maskIndex < static_cast<int>(std::size(kMasks));
  return FormatarFloatBR(value, known ? kMasks[maskIndex] : "");
}

std::string FloatParaTexto(double value, char decimalSeparator, std::string_view mask) {
  const TFormatSettings fs = CopiarFormatoSistema();
  std::string text = mask.empty() ? GeneralFormat(value, fs.DecimalSeparator)
                                  : FormatPicture(value, mask, fs.DecimalSeparator, fs.ThousandSeparator);
  // Skipped when both separators are the same character, since erasing would take the decimal one
  // too. It must also precede the replacement below, or a requested separator equal to the
  // thousands one would be erased.
  if (fs.DecimalSeparator != fs.ThousandSeparator) std::erase(text, fs.ThousandSeparator);
  if (decimalSeparator != fs.DecimalSeparator)
    std::replace(text.begin(), text.end(), fs.DecimalSeparator, decimalSeparator);
  return text;
}

double TextoParaFloat(std::string_view text) {
  const char sep = CopiarFormatoSistema().DecimalSeparator;
  std::string t(TrimView(text));
  // Points and commas are made alike first, so "1.234,56" and "1,234.56" both read as 1234.56. A
  // single separator is taken as the decimal point: "1.234" is 1.234.
  std::replace_if(t.begin(), t.end(), [](char c) { return c == '.' || c == ','; }, sep);
  // Of several separators only the last is the decimal point; the others group thousands.
  for (size_t last = t.rfind(sep), p = t.find(sep); p != last; p = t.find(sep)) {
    t.erase(p, 1);
    // The erased character stood before the last separator, which has moved one place left.
    --last;
  }
  double value = 0;
  if (!ReadFloat(t, sep, value)) NotANumber(text);
  return value;
}

double TextoParaFloatPadrao(std::string_view text, double defaultValue) {
  // Text that cannot be read gives the default as well, through the handler below.
  if (text.empty()) return defaultValue;
  try {
    return TextoParaFloat(text);
  } catch (const std::exception&) {
    return defaultValue;
  }
}

double TextoParaFloatDecimaisImplicitos(std::string_view text, int decimals) {
  const char sep = CopiarFormatoSistema().DecimalSeparator;
  std::string t(text);
  if (decimals > 0) {
    const size_t n = static_cast<size_t>(decimals);
    // Fills up to the number of decimals: "5" with two becomes "05" and then 0.05, as ReadFloat
    // accepts a number without integer digits.
    if (t.size() < n) t.insert(0, n - t.size(), '0');
    // Sets the separator `decimals` places from the end, so "1234" with two decimals reads as
    // 12.34. With none, the text is read unchanged.
    t.insert(t.size() - n, 1, sep);
  }
  double value = 0;
  if (!ReadFloat(t, sep, value)) NotANumber(text);
  return value;
}
