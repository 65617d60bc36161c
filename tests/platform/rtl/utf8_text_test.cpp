#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/utf8_text.h"

namespace {

TEST(Utf8Text, LetterCase) {
  struct Case {
    const char* text;
    const char* upper;
    const char* lower;
  } cases[] = {
      {"São João", "SÃO JOÃO", "são joão"},
      {"ação ÇÉÊÍÓÔÕÚÜÀÂ", "AÇÃO ÇÉÊÍÓÔÕÚÜÀÂ", "ação çéêíóôõúüàâ"},
      {"àáâãäåæçèéêëìíîïðñòóôõöøùúûüýþ", "ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖØÙÚÛÜÝÞ", "àáâãäåæçèéêëìíîïðñòóôõöøùúûüýþ"},
      {"× ÷ ß ÿ 1-2_z", "× ÷ ß ÿ 1-2_Z", "× ÷ ß ÿ 1-2_z"},  // no partners in Latin-1
      {"€ ŒŸ 😀", "€ ŒŸ 😀", "€ ŒŸ 😀"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(UpperCaseUtf8(c.text), c.upper);
    EXPECT_EQ(LowerCaseUtf8(c.text), c.lower);
  }
  // A lone lead byte is left alone and does not swallow the letter after it.
  EXPECT_EQ(UpperCaseUtf8("\xC3" "a"), "\xC3" "A");
}

TEST(Utf8Text, CodePoints) {
  EXPECT_EQ(Utf8ToUtf32("aç€😀"), (std::u32string{U'a', U'ç', U'€', U'😀'}));
  EXPECT_EQ(Utf32ToUtf8(U"aç€😀"), "aç€😀");
  EXPECT_EQ(Utf8Length("aç€😀"), 4u);
  EXPECT_EQ(Utf8Length(""), 0u);
  // Malformed bytes count as one character each and read as U+FFFD.
  EXPECT_EQ(Utf8ToUtf32("a\xFF" "b\xC3"), (std::u32string{U'a', 0xFFFD, U'b', 0xFFFD}));
  EXPECT_EQ(Utf8Length("\xC0\xAF"), 2u);
}

TEST(Utf8Text, MalformedBytesAreRepaired) {
  EXPECT_EQ(RepairUtf8("a\xE7" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(RepairUtf8("a\xC3"), "a\xEF\xBF\xBD");
  EXPECT_EQ(RepairUtf8("São € 😀"), "São € 😀");
}

}  // namespace
