/*
 * Checks the date, working-day, code-page, bit and byte helpers against literal results and by
 * reading written values back. Date tests built on DatesWithSettings run under both Brazilian and
 * American format settings, so a result that leaned on the installed separators would differ
 * between the runs. The working-day tests use offsets from one Friday, because a TDateTime counts
 * days and keeps the time of day as its fraction. Refusals come in two kinds: some readers raise
 * EConvertError, others quietly return zero, false or a given fallback.
 */
#include "dfe/date_encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "support/format_settings_scope.h"
#include "platform/rtl/exception.h"

namespace {

// 5 January 2024 is a Friday.
const TDateTime kFriday = EncodeDate(2024, 1, 5);
const TDateTime kSaturday = kFriday + 1;
const TDateTime kMonday = kFriday + 3;

// The scope is a member, so the settings are in place before each test body starts and last until
// the fixture is destroyed.
class DatesWithSettings : public ::testing::TestWithParam<TFormatSettings> {
 protected:
  testformat::Scoped scope_{GetParam()};
};

TEST_P(DatesWithSettings, WritesWithFixedSeparators) {
  const TDateTime value = EncodeDateTime(2024, 1, 5, 14, 3, 9);
  EXPECT_EQ(FormatarDataHoraBR(value), "05/01/2024 14:03:09");
  EXPECT_EQ(FormatarDataHoraBR(value, "YYYY-MM-DD HH:NN"), "2024-01-05 14:03");
  EXPECT_EQ(FormatarDataHoraBR(value, "dd/mm/yy hh:mm"), "05/01/24 14:03");  // "mm" after the hour: minutes
  EXPECT_EQ(FormatarDataHoraBR(value, "d/m/yyyy"), "5/1/2024");
  EXPECT_EQ(FormatarDataBR(value), "05/01/2024");
  // FormatarDataBR drops the time before formatting, so 14:03:09 prints as zeros even when the
  // pattern asks for it.
  EXPECT_EQ(FormatarDataBR(value, "DD/MM/YYYY hh:nn:ss"), "05/01/2024 00:00:00");
  EXPECT_EQ(DataHoraCompacta(value), "20240105140309");
}

// Eight digits mean a date, twelve add hours and minutes, and fourteen add seconds; refused text
// yields 0 without an exception.
TEST(DataHoraCompacta, ReadsBackAndRefusesQuietly) {
  const TDateTime value = EncodeDateTime(2024, 1, 5, 14, 3, 9);
  EXPECT_EQ(LerDataHoraCompacta(DataHoraCompacta(value)), value);
  EXPECT_EQ(LerDataHoraCompacta(" 20240105140309 "), value);
  EXPECT_EQ(LerDataHoraCompacta("20240105"), kFriday);  // midnight
  EXPECT_EQ(LerDataHoraCompacta("202401051403"), EncodeDateTime(2024, 1, 5, 14, 3, 0));
  // Besides wrong lengths and letters, the values themselves are checked: month 13, 30 February,
  // and hour 25 with minute 60.
  for (const char* bad : {"20241305", "", "2024", "2024010a", "20240230", "20240105256000", "abcdefgh"})
    EXPECT_EQ(LerDataHoraCompacta(bad), 0) << bad;
}

// Dots, hyphens and slashes take the first given character, colons take the second, and the outer
// blanks go.
TEST(NormalizarSeparadoresData, ReplacesAllDateSeparators) {
  EXPECT_EQ(NormalizarSeparadoresData(" 31.12-2023/10:20 ", '/', '.'), "31/12/2023/10.20");
}

TEST_P(DatesWithSettings, ReadsDatesByPattern) {
  EXPECT_EQ(TextoParaDataHoraMascara("0", ""), 0);
  EXPECT_EQ(TextoParaDataHoraMascara("", "DD/MM/YYYY"), 0);
  EXPECT_EQ(TextoParaDataHoraMascara("31-12-2023", "DD-MM-YYYY"), EncodeDate(2023, 12, 31));
  EXPECT_EQ(TextoParaDataHoraMascara("31/12/2023 10:20", "DD/MM/YYYY hh:nn"), EncodeDateTime(2023, 12, 31, 10, 20, 0));
  // The time is read although the pattern names only the date.
  EXPECT_EQ(TextoParaDataHoraMascara("2023.12.31 10:20:30", "YYYY.MM.DD"), EncodeDateTime(2023, 12, 31, 10, 20, 30));
  EXPECT_EQ(TextoParaDataHoraMascara("12/31/2023", "MM/DD/YYYY"), EncodeDate(2023, 12, 31));
  EXPECT_EQ(TextoParaDataHoraMascara("31/12/23", "DD/MM/YY"), EncodeDate(2023, 12, 31));
  // A text holding only a time gives just the day fraction, with no date part.
  EXPECT_EQ(TextoParaDataHoraMascara("10:20", "DD/MM/YYYY"), EncodeTime(10, 20, 0));
  EXPECT_EQ(TextoParaDataHoraPadrao("31-12-2023", "DD-MM-YYYY", 5), EncodeDate(2023, 12, 31));
}

// "05/01/2024" is 5 January in Brazilian order and 1 May in American order, so the order has to
// come from the installed settings.
TEST(TextoParaDataHoraMascara, WithoutPatternFollowsTheSettingsOrder) {
  {
    testformat::Scoped scope(testformat::Brazilian());
    EXPECT_EQ(TextoParaDataHoraMascara("31.12.2023 10:20", ""), EncodeDateTime(2023, 12, 31, 10, 20, 0));
    EXPECT_EQ(TextoParaDataHoraMascara("05/01/2024", ""), kFriday);
  }
  {
    testformat::Scoped scope(testformat::American());
    EXPECT_EQ(TextoParaDataHoraMascara("12-31-2023", ""), EncodeDate(2023, 12, 31));
    EXPECT_EQ(TextoParaDataHoraMascara("05/01/2024", ""), EncodeDate(2024, 5, 1));
  }
}

TEST_P(DatesWithSettings, BadDatesRaiseQuotingTheText) {
  for (const char* text : {"31/02/2023", "abc", "31/12", "31/12/2023 25:00", "31/12/2023 x", "1", "10:"}) {
    try {
      TextoParaDataHoraMascara(text, "DD/MM/YYYY");
      // Reached only when nothing was thrown; it records the failure and lets the loop go on to
      // the fallback check.
      ADD_FAILURE() << "no error for " << text;
    } catch (const EConvertError& e) {
      EXPECT_NE(e.Message().find("\"" + std::string(text) + "\""), std::string::npos) << e.Message();
    }
    EXPECT_EQ(TextoParaDataHoraPadrao(text, "DD/MM/YYYY", 7), 7) << text;
  }
  // Empty text takes the fallback here, whereas TextoParaDataHoraMascara turns empty text with a
  // pattern into 0.
  EXPECT_EQ(TextoParaDataHoraPadrao("", "", 7), 7);
}

// The name function goes by index, so it depends on the order of the two values.
INSTANTIATE_TEST_SUITE_P(Formato, DatesWithSettings, ::testing::Values(testformat::Brazilian(), testformat::American()),
                         [](const auto& info) { return info.index == 0 ? "Brasil" : "EUA"; });

TEST(DiasUteis, CountAndAdd) {
  EXPECT_TRUE(EhDiaUtil(kFriday));
  EXPECT_FALSE(EhDiaUtil(kSaturday));
  EXPECT_FALSE(EhDiaUtil(kSaturday + 1));
  // The start day is left out and the end day is counted: Saturday, Sunday and Monday give 1.
  EXPECT_EQ(ContarDiasUteis(kFriday, kMonday), 1);
  EXPECT_EQ(ContarDiasUteis(kFriday, kFriday), 0);
  EXPECT_EQ(ContarDiasUteis(kMonday, kMonday + 7), 5);
  EXPECT_EQ(ContarDiasUteis(kMonday, kFriday), 0);  // backwards
  EXPECT_EQ(ContarDiasUteis(0, kMonday), 0);
  EXPECT_EQ(ContarDiasUteis(-1, kMonday), 0);

  EXPECT_EQ(SomarDiasUteis(kFriday, 1), kMonday);
  EXPECT_EQ(SomarDiasUteis(kMonday, -1), kFriday);
  // Adding zero days still leaves a weekend, moving forward to Monday; a working day stays put.
  EXPECT_EQ(SomarDiasUteis(kSaturday, 0), kMonday);
  EXPECT_EQ(SomarDiasUteis(kFriday, 0), kFriday);
  EXPECT_EQ(SomarDiasUteis(kSaturday, 1), kMonday);
  EXPECT_EQ(SomarDiasUteis(kSaturday, -1), kFriday);
  // Monday to Friday use up five of the six days, so the sixth is the Monday after.
  EXPECT_EQ(SomarDiasUteis(kFriday, 6), kMonday + 7);
  EXPECT_EQ(SomarDiasUteis(kFriday + 0.5, 1), kMonday + 0.5);  // the time of day is kept
}

TEST(DiasUteis, CountAgreesWithDayByDay) {
  // Seven starts cover each weekday, and spans up to 39 days cross several weekends; the inner
  // loop is a slow count to compare with.
  for (int startOffset = 0; startOffset < 7; ++startOffset) {
    const TDateTime start = kMonday + startOffset;
    for (int span = 0; span < 40; ++span) {
      int expected = 0;
      for (int k = 1; k <= span; ++k) expected += EhDiaUtil(start + k) ? 1 : 0;
      // The times must not matter: with a span of 1 the two arguments lie only half a day apart,
      // yet one calendar day has passed.
      EXPECT_EQ(ContarDiasUteis(start + 0.75, start + span + 0.25), expected) << startOffset << " " << span;
      // Adding the counted working days from a working day lands on the last working day of the span.
      if (EhDiaUtil(start) && expected > 0) {
        // From a Monday with a span of 6, four days are counted (Tuesday to Friday), so this lands
        // on Friday, before the Sunday that ends the span.
        const TDateTime back = SomarDiasUteis(start, expected);
        EXPECT_LE(back, start + span);
        EXPECT_EQ(ContarDiasUteis(start, back), expected);
      }
    }
  }
}

TEST(Codificacao, AnsiUtf8AndCodePages) {
  // The literal is split because "\xE7b" would be read as one hex escape. The invalid byte becomes
  // U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(UTF8ParaTexto("a\xE7" "b"), "a\xEF\xBF\xBD" "b");  // a lone 0xE7 is no "ç"
  EXPECT_EQ(UTF8ParaTexto("\xC3\xA7"), "ç");
  EXPECT_EQ(TextoParaAnsi("ção€"), "\xE7\xE3o\x80");
  EXPECT_EQ(AnsiParaTexto(TextoParaAnsi("ção€")), "ção€");
  // Letters that Windows-1252 lacks become one question mark per character, so the four-byte emoji
  // also gives just one.
  EXPECT_EQ(TextoParaAnsi("Łódź 😀"), "?\xF3" "d? ?");
  EXPECT_EQ(TextoCompativelAnsi("Łódź"), "?ód?");
  EXPECT_EQ(TextoNativo("ação"), "ação");
  EXPECT_EQ(TextoParaUTF8("ç"), "\xC3\xA7");
  EXPECT_EQ(DecodificarTexto("\xE7", false), "ç");
  EXPECT_EQ(DecodificarTexto("\xC3\xA7", true), "ç");
  EXPECT_EQ(CaractereAnsi(0xE7), '\xE7');
  EXPECT_EQ(TextoParaPaginaCodigo("ç", 850), "\x87");
  // Code page 28591 is ISO 8859-1, which has no euro sign.
  EXPECT_EQ(TextoParaPaginaCodigo("ç€", 28591), "\xE7?");
  EXPECT_EQ(TextoParaPaginaCodigo("ç", 65001), "\xC3\xA7");
  EXPECT_EQ(PaginaCodigoParaTexto("\x87", 850), "ç");
  EXPECT_EQ(PaginaCodigoParaTexto("\xB9", 1250), "ą");
  EXPECT_EQ(PaginaCodigoParaTexto("\xC3\xA7", 65001), "ç");
  // The target page comes before the source page: 0xE7 is read as 1252 and written as 0x87 in 850,
  // where the euro has no place.
  EXPECT_EQ(ConverterPaginaCodigo("\xE7\x80", 850, 1252), "\x87?");
  EXPECT_EQ(ConverterPaginaCodigo("\x87", 65001, 850), "\xC3\xA7");
}

TEST(Bits, TestSetAndText) {
  EXPECT_TRUE(BitLigado(5, 2));
  EXPECT_FALSE(BitLigado(5, 33));  // bit 1
  EXPECT_TRUE(BitLigado(5, 32));
  EXPECT_TRUE(BitLigado(-1, 31));
  int32_t v = 0;
  LigarBit(v, 3);
  LigarBit(v, 35);  // bit 3 again
  LigarBit(v, 31);
  EXPECT_EQ(v, static_cast<int32_t>(0x80000008u));
  EXPECT_EQ(InteiroParaBinario(5, 8), "00000101");
  EXPECT_EQ(InteiroParaBinario(0, 4), "0000");
  // A negative number gives only zeros, not its two's complement digits.
  EXPECT_EQ(InteiroParaBinario(-3, 4), "0000");
  EXPECT_EQ(InteiroParaBinario(5, 0), "");
  EXPECT_EQ(BinarioParaInteiro("00101"), 5);
  // A character other than 0 or 1 counts as a zero but keeps its place, so this reads as 101.
  EXPECT_EQ(BinarioParaInteiro("1x1"), 5);
  EXPECT_EQ(BinarioParaInteiro(""), 0);
  EXPECT_EQ(BinarioParaInteiro(InteiroParaBinario(0x7FFFFFFF, 31)), 0x7FFFFFFF);
}

TEST(Bytes, LittleEndianHexAndScrambler) {
  EXPECT_EQ(InteiroParaBytesLE(258, 2), "\x02\x01");
  // The length is given because the string would otherwise end at the first zero byte.
  EXPECT_EQ(InteiroParaBytesLE(1, 4), std::string("\x01\0\0\0", 4));
  EXPECT_EQ(InteiroParaBytesLE(-2, 4), "\xFE\xFF\xFF\xFF");
  EXPECT_EQ(InteiroParaBytesLE(0x0A0B0C, 3), "\x0C\x0B\x0A");
  EXPECT_EQ(InteiroParaBytesLE(5, 0), "");

  EXPECT_EQ(HexParaBytes("41424"), "AB");  // the odd last digit is ignored
  EXPECT_EQ(HexParaBytes(" 0aFf "), "\x0A\xFF");
  EXPECT_EQ(HexParaBytes(""), "");
  try {
    HexParaBytes("4G");
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_NE(e.Message().find("\"4G\""), std::string::npos) << e.Message();
  }
  AnsiString out = "old";
  // A failed attempt empties the output: neither the old text nor the "A" already decoded from 41
  // remains.
  EXPECT_FALSE(TentarHexParaBytes("414G", out));
  EXPECT_EQ(out, "");
  EXPECT_TRUE(TentarHexParaBytes("4142", out));
  EXPECT_EQ(out, "AB");
  EXPECT_EQ(BytesParaHex("\x0A\xFF"), "0AFF");
  AnsiString all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(HexParaBytes(BytesParaHex(all)), all);

  AnsiString data;
  // This makes 255 bytes against a six-byte key, so the key runs out long before the data does.
  for (int b = 1; b < 256; ++b) data += static_cast<char>(b);
  const AnsiString key = "s3nh4\xE7";
  const AnsiString scrambled = EmbaralharXOR(data, key);
  EXPECT_NE(scrambled, data);
  EXPECT_EQ(scrambled.find('\0'), AnsiString::npos);  // equal bytes stay, so no zero byte appears
  EXPECT_EQ(EmbaralharXOR(scrambled, key), data);
  EXPECT_EQ(EmbaralharXOR("a", "a"), "a");
  EXPECT_EQ(EmbaralharXOR("abc", ""), "abc");
  EXPECT_EQ(EmbaralharXOR("", "k"), "");
}

}  // namespace
