#include "platform/rtl/utf8_text.h"

#include "platform/rtl/encoding.h"

namespace {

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


std::string UpperCaseUtf8(std::string_view text) { return ChangeCase(text, true); }
std::string LowerCaseUtf8(std::string_view text) { return ChangeCase(text, false); }
