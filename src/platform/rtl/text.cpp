/*
 * Byte-wise text routines; apart from TrimView, whose result is a window into the caller's text,
 * those that yield text build a new string. They look at single bytes and do not check that the
 * text is well-formed UTF-8.
 */
#include "platform/rtl/text.h"

#include <array>

namespace {

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
// count as a blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
// Continuation bytes have the form 10xxxxxx; a byte of another form begins a character.
bool IsLeadByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

}  // namespace

std::string TrimLeft(std::string_view text) {
  size_t b = 0;
  while (b < text.size() && IsBlank(text[b])) ++b;
  return std::string(text.substr(b));
}

std::string TrimRight(std::string_view text) {
  size_t e = text.size();
  while (e > 0 && IsBlank(text[e - 1])) --e;
  return std::string(text.substr(0, e));
}

std::string_view TrimView(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Upper(c);
  return out;
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

size_t FindFirstOfAny(std::string_view text, std::string_view set, size_t from) {
  // Indexed by the unsigned byte value, so bytes from 0x80 up stay inside the table.
  std::array<bool, 256> procurado{};
  for (char c : set) procurado[static_cast<unsigned char>(c)] = true;
  for (size_t i = from; i < text.size(); ++i)
    if (procurado[static_cast<unsigned char>(text[i])]) return i;
  return std::string_view::npos;
}

std::string ConcatViews(std::initializer_list<std::string_view> pieces) {
  size_t size = 0;
  for (std::string_view p : pieces) size += p.size();
  std::string s;
  s.reserve(size);
  for (std::string_view p : pieces) s.append(p.data(), p.size());
  return s;
}

std::string Utf8Left(std::string_view text, size_t count) {
  size_t i = 0;
  size_t seen = 0;
  for (; i < text.size(); ++i) {
    // Stops at the lead byte after the last character kept, so that character's continuation bytes
    // are included: with count 1, "Água" gives the two bytes of "Á".
    if (IsLeadByte(text[i]) && seen++ == count) break;
  }
  return std::string(text.substr(0, i));
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      // Takes CR LF as one break; without the skip the LF would add an empty line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // A break at the very end opens no further line: "a\n" gives one line, "a\n\n" two.
  if (!line.empty()) lines.push_back(line);
  return lines;
}
