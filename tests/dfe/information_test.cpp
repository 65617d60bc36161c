/*
 * Exercises a holder that keeps one text and a type tag. Each setter formats its value into the
 * text and sets the tag, while each getter parses the text by its own rules, whichever setter
 * wrote it. The same text can therefore be a valid date, another moment as a time stamp and
 * nothing as a time.
 */
#include <gtest/gtest.h>

#include "support/format_settings_scope.h"
#include "dfe/information.h"

namespace {

class Informacao : public ::testing::Test {
 protected:
  // The writers and readers must not depend on the process-wide separators.
  testformat::Scoped settings{testformat::Brazilian()};
  TDAZoInformacao info;
};

TEST_F(Informacao, NewValue) {
  EXPECT_EQ(info.Tipo(), tiString);
  EXPECT_EQ(info.AsString(), "");
  EXPECT_EQ(info.FloatDecimalDigits(), 2);
  // The sign is dropped, so -3 is stored as 3.
  info.SetFloatDecimalDigits(-3);
  EXPECT_EQ(info.FloatDecimalDigits(), 3);
}

TEST_F(Informacao, IntegersAndBooleans) {
  // An integer zero is written as empty text and still reads back as 0, unlike false, which is
  // written as "0".
  info.SetAsInteger(0);
  EXPECT_EQ(info.Tipo(), tiInteger);
  EXPECT_EQ(info.AsString(), "");
  EXPECT_EQ(info.AsInteger(), 0);
  info.SetAsInt64(-9000000000);
  EXPECT_EQ(info.Tipo(), tiInt64);
  EXPECT_EQ(info.AsString(), "-9000000000");
  EXPECT_EQ(info.AsInt64(), -9000000000);
  EXPECT_EQ(info.AsInteger(), 0) << "not a 32-bit integer";

  struct Case {
    const char* text;
    int32_t integer;
    bool boolean;
  };
  // The integer reader trims blanks, the boolean reader wants exactly "1": " 1" is the integer 1
  // but not true.
  const Case cases[] = {{" 42 ", 42, false}, {"1", 1, true}, {"true", 0, false}, {" 1", 1, false},
                        {"12a", 0, false},   {"", 0, false}};
  for (const Case& c : cases) {
    info.SetAsString(c.text);
    EXPECT_EQ(info.AsInteger(), c.integer) << c.text;
    EXPECT_EQ(info.AsBoolean(), c.boolean) << c.text;
  }
  info.SetAsBoolean(true);
  EXPECT_EQ(info.AsString(), "1");
  info.SetAsBoolean(false);
  EXPECT_EQ(info.AsString(), "0");
  EXPECT_EQ(info.Tipo(), tiBoolean);
}

TEST_F(Informacao, FloatsAsImpliedDecimals) {
  struct Written {
    double value;
    int digits;
    const char* text;
  };
  // The separator is left out and at least one digit stands before the decimals: 0.05 with two
  // digits gives "005", and 1.25 with one digit rounds to 1.3 and gives "013".
  const Written written[] = {{1.5, 2, "150"},       {0.05, 2, "005"},     {0, 2, ""},         {1234.56, 2, "123456"},
                             {0.005, 2, "001"},     {-0.05, 2, "-005"},   {1.25, 1, "013"},   {-0.125, 2, "-013"}};  // exact halves go away from zero
  for (const Written& w : written) {
    info.SetFloatDecimalDigits(w.digits);
    info.SetAsFloat(w.value);
    EXPECT_EQ(info.Tipo(), tiFloat);
    EXPECT_EQ(info.AsString(), w.text) << w.value;
  }
  struct Read {
    const char* text;
    double value;
  };
  // Without a separator the last two digits are the decimals, so "150" is 1.5. With a point or a
  // comma the number is taken as written.
  const Read read[] = {{"150", 1.5}, {"1.50", 1.5}, {" 1,50 ", 1.5}, {"005", 0.05}, {"-005", -0.05},
                       {"abc", 0},   {"", 0},       {"nan", 0}};
  info.SetFloatDecimalDigits(2);
  for (const Read& r : read) {
    info.SetAsString(r.text);
    EXPECT_DOUBLE_EQ(info.AsFloat(), r.value) << r.text;
  }
}

TEST_F(Informacao, DatesAndTimes) {
  const TDateTime moment = EncodeDateTime(2024, 1, 5, 14, 3, 9);
  // The short time stamp holds day, month and time but no year, so reading it back fills in the
  // current one.
  const int year = DecodeDate(Date()).year;

  info.SetAsDate(moment);
  EXPECT_EQ(info.Tipo(), tiDate);
  EXPECT_EQ(info.AsString(), "05012024");
  EXPECT_EQ(info.AsDate(), EncodeDate(2024, 1, 5));
  info.SetAsTime(moment);
  EXPECT_EQ(info.Tipo(), tiTime);
  EXPECT_EQ(info.AsString(), "140309");
  EXPECT_EQ(info.AsTime(), EncodeTime(14, 3, 9));
  info.SetAsTimeStamp(moment);
  EXPECT_EQ(info.Tipo(), tiDateTime);
  EXPECT_EQ(info.AsString(), "0501140309");
  EXPECT_EQ(info.AsTimeStamp(), EncodeDateTime(year, 1, 5, 14, 3, 9));
  info.SetAsTimeStampSQL(moment);
  EXPECT_EQ(info.AsString(), "20240105140309");
  EXPECT_EQ(info.AsTimeStampSQL(), moment);
  info.SetAsDate(0);
  EXPECT_EQ(info.AsString(), "");
  EXPECT_EQ(info.AsDate(), 0);

  struct Case {
    const char* text;
    TDateTime date, time, stamp, sql;
  };
  // Two-digit years fall in the current century: 2024 / 100 * 100 is 2000, and "23" becomes 2023.
  const int century = year / 100 * 100;
  const Case cases[] = {
      {"311223", EncodeDate(century + 23, 12, 31), 0, EncodeDateTime(year, 12, 31, 23, 0, 0), 0},
      {"31/12/2023", EncodeDate(2023, 12, 31), 0, EncodeDateTime(year, 12, 31, 20, 23, 0), 0},
      {"20240105", 0, EncodeTime(20, 24, 1), 0, EncodeDate(2024, 1, 5)},
      {"1230", 0, EncodeTime(12, 30, 0), 0, 0},
      {"3112", 0, 0, EncodeDate(year, 12, 31), 0},
      {"32132023", 0, 0, 0, 0},
      {"x", 0, 0, 0, 0},
  };
  // Each reader cuts the same digits its own way. "31/12/2023" is a date, but as a time stamp it
  // means day 31, month 12, 20:23. Parts out of range, such as hour 31 in "3112", give 0.
  for (const Case& c : cases) {
    info.SetAsString(c.text);
    EXPECT_EQ(info.AsDate(), c.date) << c.text;
    EXPECT_EQ(info.AsTime(), c.time) << c.text;
    EXPECT_EQ(info.AsTimeStamp(), c.stamp) << c.text;
    EXPECT_EQ(info.AsTimeStampSQL(), c.sql) << c.text;
  }
}

TEST_F(Informacao, BinaryShowsEscapesAndReadsBack) {
  // The literal is split because "\x02A" would be read as a single hexadecimal escape.
  const AnsiString bytes("\x02" "A\x03", 3);
  info.SetAsBinary(bytes);
  EXPECT_EQ(info.Tipo(), tiAnsiString);
  EXPECT_EQ(info.AsString(), "\\x02A\\x03");
  EXPECT_EQ(info.AsBinary(), bytes);
  AnsiString all;
  // Every byte value has to survive, including zero and the backslash that starts an escape.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  info.SetAsBinary(all);
  EXPECT_EQ(info.AsBinary(), all);
}

}  // namespace
