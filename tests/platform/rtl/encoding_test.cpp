#include "platform/rtl/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/rtl/exception.h"

TEST(Encoding, Win1252RoundTripOfPortugueseText) {
  const std::string text = "Ação São João — preço € 5 ª º";
  AnsiString ansi = Utf8ToWin1252(text, TUnmappable::Refuse);
  EXPECT_EQ(ansi.find("\xE7\xE3o"), 1u);  // "ção" as single bytes
  EXPECT_NE(ansi.find('\x80'), std::string::npos);  // the euro sign
  EXPECT_NE(ansi.find('\x97'), std::string::npos);  // the em dash
  EXPECT_EQ(Win1252ToUtf8(ansi), text);
}

TEST(Encoding, UnmappableCharactersAreRefusedOrReplaced) {
  const std::string text = "Łódź 😀 ok";
  try {
    Utf8ToWin1252(text, TUnmappable::Refuse);
    FAIL() << "expected a refusal";
  } catch (const EConvertError& e) {
    EXPECT_NE(std::string(e.what()).find("Ł"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Utf8ToWin1252(text, TUnmappable::Replace), "?\xF3" "d? ? ok");
  // Broken UTF-8 is refused as well, or replaced byte by byte.
  EXPECT_THROW(Utf8ToWin1252("a\xC3", TUnmappable::Refuse), EConvertError);
  EXPECT_EQ(Utf8ToWin1252("a\xC3" "b", TUnmappable::Replace), "a?b");
}

TEST(Encoding, UndefinedWin1252BytesAndOtherCodePages) {
  // 0x81 has no character in Windows-1252.
  EXPECT_EQ(Win1252ToUtf8("a\x81" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_THROW(CodePageToUtf8("\x81", "WINDOWS-1252", TUnmappable::Refuse), EConvertError);
  EXPECT_EQ(CodePageToUtf8("\x87", "CP850"), "ç");
  EXPECT_EQ(Utf8ToCodePage("ç", "CP850", TUnmappable::Refuse), "\x87");
  EXPECT_THROW(Utf8ToCodePage("x", "NO-SUCH-CODEPAGE", TUnmappable::Refuse), EConvertError);
  EXPECT_TRUE(IsValidUtf8("São"));
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // a surrogate
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));      // overlong
}

// The converters are kept between calls: a refused character, another code page or another thread in between
// leaves every later conversion as a first one would be.
TEST(Encoding, ConversionsInARowAndOnAnotherThread) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_THROW(Utf8ToWin1252("a\xE2\x82\xACz\xE4\xB8\x80", TUnmappable::Refuse), EConvertError);
    EXPECT_EQ(Utf8ToWin1252("\xE2\x82\xAC" "ção", TUnmappable::Refuse), "\x80\xE7\xE3o");
    EXPECT_EQ(Utf8ToCodePage("ç", "CP850", TUnmappable::Refuse), "\x87");
    EXPECT_EQ(Win1252ToUtf8("\x80\xE7"), "\xE2\x82\xAC" "ç");
    EXPECT_EQ(CodePageToUtf8("\x87", "CP850"), "ç");
  }
  std::string outra;
  std::thread([&] { outra = Win1252ToUtf8("Ma\xE7\xE3"); }).join();
  EXPECT_EQ(outra, "Maçã");
}
