/*
 * Reads dates and times out of text by the position of the mask's letters, and checks both the
 * values and the refusals. The fixture replaces the program's clock before each test and clears
 * the replacement afterwards, because missing or unreadable years are completed from the current
 * date. Tables of cases drive TextoParaData and TextoParaHora, and TextoParaDataHora is checked as
 * the two put together.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/text_routines.h"
#include "platform/rtl/exception.h"

namespace {

// Every case runs on 10 June 2047, so the year completion is visible.
class TextDateParsersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetNowSource([] { return EncodeDate(2047, 6, 10); });
  }
  // The replaced source outlasts the test object, so leaving it set would pin later tests in the
  // same program to 2047.
  void TearDown() override { SetNowSource(nullptr); }
};

struct DateCase {
  const char* mask;
  const char* text;
  int year, month, day;
};

TEST_F(TextDateParsersTest, ReadsDatesAgainstTheMask) {
  // A field that cannot be read falls back instead of raising: the day and month to 1, the year to
  // 2047. Two digits join the clock's century, so 21 gives 2000 + 21 = 2021.
  const DateCase cases[] = {
      {"dd/mm/yyyy", "17/01/2021", 2021, 1, 17},
      {"yyyy-mm-dd", "2021-01-17", 2021, 1, 17},
      {"DD/MM/YYYY", "17/01/2021", 2021, 1, 17},  // the mask is read without letter case
      {"dd/mm/yyyy", "29/02/2024", 2024, 2, 29},
      {"dd/mm/yy", "05/03/21", 2021, 3, 5},       // two digits take the current century
      {"dd/mm/yyyy", "05/03/2O2l", 2047, 3, 5},   // letters in the year: the current year
      {"dd/mm/yyyy", "05/03/0000", 2047, 3, 5},   // a zero year: the current year
      {"dd/mm/yyyy", "xx/ab/2021", 2021, 1, 1},   // a day or month that is no number is 1
      {"dd/mm/yyyy", "00/00/2021", 2021, 1, 1},
      {"dd/mm", "17/01", 2047, 1, 17},            // no year letters at all
      {"d/m/yyyy", "7/1/2021", 2021, 1, 7},
      {"dd/mm/yyyy hh:nn", "17/01/2021 10:20", 2021, 1, 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " " + c.text);
    EXPECT_EQ(TextoParaData(c.mask, c.text), EncodeDate(c.year, c.month, c.day));
  }
}

TEST_F(TextDateParsersTest, BlankTextIsTheEmptyDate) {
  // Blank text is caught as a whole. Taken field by field it would fall back to day 1, month 1 and
  // year 2047.
  EXPECT_EQ(TextoParaData("dd/mm/yyyy", "          "), 0);
  EXPECT_EQ(TextoParaData("", ""), 0);
  EXPECT_EQ(TextoParaHora("hh:nn", "     "), 0);
}

struct FailureCase {
  bool time;
  const char* mask;
  const char* text;
  const char* message;
};

TEST_F(TextDateParsersTest, RefusesWithTheOperatorsMessage) {
  // In the rows about the number of mask letters the text is as long as its mask, so the letter
  // count is what gets refused and not the length: "ddd/mm/yyyy" and "017/01/2021" both have 11
  // characters.
  const FailureCase cases[] = {
      {false, "dd/mm/yyyy", "31/02/2021", "Não é uma data válida."},
      {false, "dd/mm/yyyy", "29/02/2023", "Não é uma data válida."},
      {false, "dd/mm/yyyy", "17/13/2021", "Não é uma data válida."},
      {false, "dd/mm/yyyy", "17/01/202", "O formato não confere com a string."},
      {false, "dd/mm/yyyy", "17/01/20211", "O formato não confere com a string."},
      {false, "dd/mm/yyy", "17/01/202", "O ano deve conter 2 ou 4 dígitos."},
      {false, "dd/mm/y", "17/01/2", "O ano deve conter 2 ou 4 dígitos."},
      {false, "ddd/mm/yyyy", "017/01/2021", "O dia deve conter ate 2 dígitos."},
      {false, "dd/mmm/yyyy", "17/001/2021", "O mês deve conter ate 2 dígitos."},
      {true, "hh:nn", "25:00", "Não é uma hora válida."},
      {true, "hh:nn:ss", "10:60:00", "Não é uma hora válida."},
      {true, "hh:nn", "10:0", "O formato não confere com a string."},
      {true, "hhh:nn", "010:00", "A hora deve conter ate 2 dígitos."},
      {true, "hh:nnn", "10:001", "Os minutos devem conter ate 2 dígitos."},
      {true, "hh:nn:sss", "10:00:001", "Os segundos devem conter ate 2 dígitos."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " " + c.text);
    try {
      if (c.time)
        TextoParaHora(c.mask, c.text);
      else
        TextoParaData(c.mask, c.text);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST_F(TextDateParsersTest, LengthsCountCharactersNotBytes) {
  // "é" is two bytes in UTF-8 but one position of the mask.
  EXPECT_EQ(TextoParaData("dd/mm/yyyy é", "17/01/2021 é"), EncodeDate(2021, 1, 17));
}

struct TimeCase {
  const char* mask;
  const char* text;
  int hour, minute, second;
};

TEST_F(TextDateParsersTest, ReadsTimesAgainstTheMask) {
  // An unreadable hour becomes 0, where an unreadable day becomes 1. Parts with no letters in the
  // mask are 0 as well.
  const TimeCase cases[] = {
      {"hh:nn:ss", "10:30:15", 10, 30, 15},
      {"hh:mm:ss", "10:30:15", 10, 0, 15},  // "m" is a date letter, not minutes
      {"hh:nn", "23:59", 23, 59, 0},
      {"hh:nn", "ab:05", 0, 5, 0},
      {"dd/mm/yyyy hh:nn", "17/01/2021 08:09", 8, 9, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " " + c.text);
    EXPECT_EQ(TextoParaHora(c.mask, c.text), EncodeTime(c.hour, c.minute, c.second));
  }
}

TEST_F(TextDateParsersTest, DateAndTimeTogether) {
  EXPECT_EQ(TextoParaDataHora("yyyy-mm-dd hh:nn:ss", "2021-01-17 10:20:30"),
            EncodeDateTime(2021, 1, 17, 10, 20, 30));
  // With no time letters the time part adds nothing, so the result equals the bare date.
  EXPECT_EQ(TextoParaDataHora("dd/mm/yy", "05/03/21"), EncodeDate(2021, 3, 5));
}

}  // namespace
