/*
 * Covers TDateTime, a double counting days from 1899-12-30 with the time of day as its fraction,
 * along with its ISO and Unix forms, month steps and the replaceable clock. Before the epoch the
 * sign belongs to the day alone and the fraction still runs forward: -1.25 is 06:00 on 1899-12-29,
 * not 18:00 the day before. Tests that replace the pause handler, tick source, UTC source or clock
 * zone set them back to null at their end, since later tests share them.
 */
#include "platform/rtl/datetime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/rtl/calendar_month.h"
#include "platform/rtl/exception.h"

TEST(DateTime, EncodeAndDecodeAroundTheEpoch) {
  struct Case {
    int y, m, d, h, n, s, ms;
    double value;
  } cases[] = {
      {1899, 12, 30, 0, 0, 0, 0, 0.0},     {1899, 12, 31, 0, 0, 0, 0, 1.0},
      {1899, 12, 29, 6, 0, 0, 0, -1.25},   {1899, 12, 30, 12, 0, 0, 0, 0.5},
      {1900, 1, 1, 0, 0, 0, 0, 2.0},       {2000, 2, 29, 0, 0, 0, 0, 36585.0},
      {2099, 12, 31, 18, 0, 0, 0, 73050.75}, {1800, 1, 1, 0, 0, 0, 0, -36522.0},
      {1, 1, 1, 0, 0, 0, 0, -693593.0},
  };
  for (const Case& c : cases) {
    TDateTime v = EncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s, c.ms);
    EXPECT_DOUBLE_EQ(v, c.value) << c.y << "-" << c.m << "-" << c.d;
    TDateParts d;
    TTimeParts t;
    // Decodes the expected number rather than v, so that an encoding error cannot be hidden by a
    // matching one in decoding.
    DecodeDateTime(c.value, d, t);
    EXPECT_EQ(d.year, c.y);
    EXPECT_EQ(d.month, c.m);
    EXPECT_EQ(d.day, c.d);
    EXPECT_EQ(t.hour, c.h);
  }
}

TEST(DateTime, MillisecondsSurviveRoundTripAndCarry) {
  // Most milliseconds have no exact binary fraction of a day, so decoding must round to the
  // nearest; cutting could give 998.
  TDateTime v = EncodeDateTime(2024, 1, 5, 14, 3, 9, 999);
  TTimeParts t = DecodeTime(v);
  EXPECT_EQ(t.second, 9);
  EXPECT_EQ(t.millisecond, 999);
  // A hair below midnight rounds into the next day.
  TDateParts d = DecodeDate(EncodeDate(2023, 12, 31) + 0.9999999999);
  EXPECT_EQ(d.year, 2024);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 1);
}

TEST(DateTime, InvalidPartsAreRefused) {
  TDateTime out;
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, out));
  EXPECT_TRUE(TryEncodeDate(2024, 2, 29, out));
  // 1900 divides by 100 but not by 400, so it has no 29 February, while 2000 in the first table
  // has one.
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, out));
  EXPECT_FALSE(TryEncodeDate(2023, 13, 1, out));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, out));
  EXPECT_THROW(EncodeDate(2021, 2, 31), EConvertError);
  EXPECT_THROW(EncodeTime(10, 60, 0), EConvertError);
}

TEST(DateTime, WeekdayDateOfTimeOfAndIso) {
  // Days count from 1 for Sunday to 7 for Saturday.
  EXPECT_EQ(DayOfWeek(0), 7);                         // 1899-12-30, a Saturday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 5)), 6);    // Friday
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 24)), 1);  // Sunday before the epoch
  TDateTime v = EncodeDateTime(1899, 12, 29, 6, 0, 0);
  EXPECT_DOUBLE_EQ(DateOf(v), -1.0);
  EXPECT_DOUBLE_EQ(TimeOf(v), 0.25);
  // For a negative day the time is taken away rather than added: -1 and 0.25 make -1.25, where a
  // plain sum would give -0.75.
  EXPECT_DOUBLE_EQ(CombineDateTime(-1.0, 0.25), -1.25);
  EXPECT_EQ(DateTimeToISO(EncodeDateTime(2024, 1, 5, 14, 3, 9)), "2024-01-05 14:03:09");
  EXPECT_EQ(UnixToDateTime(0), 25569.0);
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(1969, 12, 31, 23, 59, 59)), -1);
}

TEST(DateTime, PausesAndTicksCanBeReplaced) {
  int64_t before = TickCount();
  Sleep(1);
  EXPECT_GE(TickCount(), before);

  std::vector<int> pauses;
  int64_t tick = 500;
  // The handler moves the false clock by the pause asked for, so no real time passes: 500 + 50 + 0
  // = 550.
  SetSleepHandler([&](int ms) {
    pauses.push_back(ms);
    tick += ms;
  });
  SetTickSource([&] { return tick; });
  Sleep(50);
  Sleep(0);
  EXPECT_EQ(pauses, (std::vector<int>{50, 0}));
  EXPECT_EQ(TickCount(), 550);
  SetSleepHandler(nullptr);
  SetTickSource(nullptr);
  // With both replacements gone the real count answers again; the check relies on it being past
  // 550 already.
  EXPECT_GT(TickCount(), 550);
}

TEST(DateTime, IncMonthKeepsTheTimeAndCutsTheDayToTheMonth) {
  const struct {
    TDateTime de;
    int meses;
    TDateTime para;
  } casos[] = {
      {EncodeDate(2026, 12, 14), -1, EncodeDate(2026, 11, 14)},
      {EncodeDate(2026, 12, 14), -2, EncodeDate(2026, 10, 14)},
      {EncodeDate(2026, 1, 31), -1, EncodeDate(2025, 12, 31)},
      {EncodeDate(2026, 3, 31), -1, EncodeDate(2026, 2, 28)},
      {EncodeDate(2024, 3, 31), -1, EncodeDate(2024, 2, 29)},
      {EncodeDate(2026, 11, 30), 3, EncodeDate(2027, 2, 28)},
      {EncodeDateTime(2026, 5, 10, 13, 45, 0), 0, EncodeDateTime(2026, 5, 10, 13, 45, 0)},
      {EncodeDateTime(2026, 5, 10, 13, 45, 0), 12, EncodeDateTime(2027, 5, 10, 13, 45, 0)},
  };
  // Compared as text to the second, so a tiny difference in the doubles does not matter.
  for (const auto& c : casos) EXPECT_EQ(DateTimeToISO(IncMonth(c.de, c.meses)), DateTimeToISO(c.para)) << DateToISO(c.de);
}

// An instant such as a certificate's end reads as Now() would read it then, whichever zone the computer keeps.
TEST(DateTime, AnInstantReadsOnTheSameClockAsNow) {
  const char* antes = std::getenv("TZ");
  // Copied at once, because setenv may invalidate the text getenv points to; afterwards the
  // pointer only tells whether TZ was set.
  const std::string tzAnterior = antes ? antes : "";
  setenv("TZ", "BRT3", 1);  // the computer three hours west of UTC
  // Makes the C library take up the changed TZ.
  tzset();
  // Encoded as UTC: 01:30 on the 20th is 22:30 on the 19th three hours west, so the date changes
  // as well as the hour.
  const int64_t instante = DateTimeToUnix(EncodeDateTime(2026, 12, 20, 1, 30, 0));
  SetUtcNowSource([=] { return UnixToDateTime(instante); });
  const struct {
    const char* nome;
    // Zero cannot be the marker, as it is the real offset of UTC.
    long zona;  // seconds east of UTC of the program's clock; 1 = none set
    TDateTime esperado;
  } casos[] = {
      {"the computer's zone", 1, EncodeDateTime(2026, 12, 19, 22, 30, 0)},
      {"a clock zone two hours east", 7200, EncodeDateTime(2026, 12, 20, 3, 30, 0)},
      {"a clock zone in UTC", 0, EncodeDateTime(2026, 12, 20, 1, 30, 0)},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    if (c.zona == 1)
      SetClockZone(nullptr);
    else
      SetClockZone([zona = c.zona](TDateTime) { return zona; });
    // The tolerance is in days: 1e-9 is under a tenth of a millisecond.
    EXPECT_NEAR(UnixToClock(instante), c.esperado, 1e-9);
    if (c.zona != 1) {
      EXPECT_NEAR(UnixToClock(instante), Now(), 1e-9);
    }
  }
  SetClockZone(nullptr);
  SetUtcNowSource(nullptr);
  if (antes)
    setenv("TZ", tzAnterior.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}
