/*
 * Builds a comparison key: ASCII is lowered and two-byte accented letters become their base
 * letter, while other bytes are copied as they stand.
 */
#include "platform/rtl/text_fold.h"

#include <cctype>

namespace {

// Base letter of U+00C0..U+00FF, lower case; 0 where there is none.
constexpr char kLatin1Base[64] = {
    'a', 'a', 'a', 'a', 'a', 'a', 'a', 'c', 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i',  // C0-CF
    'd', 'n', 'o', 'o', 'o', 'o', 'o', 0,   'o', 'u', 'u', 'u', 'u', 'y', 0,   's',  // D0-DF
    'a', 'a', 'a', 'a', 'a', 'a', 'a', 'c', 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i',  // E0-EF
    'd', 'n', 'o', 'o', 'o', 'o', 'o', 0,   'o', 'u', 'u', 'u', 'u', 'y', 0,   'y',  // F0-FF
};

}  // namespace

std::string FoldForCompare(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(std::tolower(c));
    } else if (c == 0xC3 && i + 1 < utf8.size()) {
      unsigned char n = static_cast<unsigned char>(utf8[i + 1]);
      // Lead byte C3 stands for U+00C0 and up, so the low six bits pick the entry: C3 81 is
      // U+00C1, entry 1, 'a'.
      unsigned cp = 0xC0 + (n & 0x3F);
      if ((n & 0xC0) == 0x80 && kLatin1Base[cp - 0xC0] != 0) {
        out += kLatin1Base[cp - 0xC0];
        ++i;
      } else {
        // The index stays put, so the byte after C3 is handled by the next turn.
        out += static_cast<char>(c);
      }
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}
