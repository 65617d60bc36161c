#include "platform/rtl/utf8_text.h"

#include "platform/rtl/encoding.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point of the well-formed sequence of len bytes at text[i].
char32_t Decode(std::string_view text, size_t i, size_t len) {
  static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t cp = static_cast<unsigned char>(text[i]) & kLeadMask[len];
  for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return cp;
}

// Latin-1 letters are U+00C0..U+00FF, encoded C3 80..C3 BF: upper and lower case differ by 0x20 in
// the second byte. × (C3 97) and ÷ (C3 B7) are not letters; ß and ÿ have no Latin-1 partner.
std::string ChangeCase(std::string_view text, bool upper) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c < 0x80) {
      if (upper && c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 0x20);
      if (!upper && c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + 0x20);
      continue;
    }
    if (c != 0xC3 || i + 1 >= out.size()) continue;
    unsigned char n = static_cast<unsigned char>(out[i + 1]);
    if ((n & 0xC0) != 0x80) continue;
    if (upper && n >= 0xA0 && n <= 0xBE && n != 0xB7) out[i + 1] = static_cast<char>(n - 0x20);
    if (!upper && n >= 0x80 && n <= 0x9E && n != 0x97) out[i + 1] = static_cast<char>(n + 0x20);
    ++i;
  }
  return out;
}

}  // namespace

std::u32string Utf8ToUtf32(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t len = Utf8SequenceLength(text, i);
    out.push_back(len ? Decode(text, i, len) : kReplacement);
    i += len ? len : 1;
  }
  return out;
}

std::string Utf32ToUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string RepairUtf8(std::string_view bytes) {
  // Well-formed text comes back as it stands; decoding and encoding it again would only cost time.
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Utf32ToUtf8(Utf8ToUtf32(bytes));
}

size_t Utf8Length(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++n) {
    size_t len = Utf8SequenceLength(text, i);
    i += len ? len : 1;
  }
  return n;
}

std::string UpperCaseUtf8(std::string_view text) { return ChangeCase(text, true); }
std::string LowerCaseUtf8(std::string_view text) { return ChangeCase(text, false); }
