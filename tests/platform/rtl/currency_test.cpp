/*
 * Pins down Currency, an amount held as a 64-bit count of ten-thousandths, which Raw() exposes:
 * 1.5 is 15000. The tests go through conversion from double, text in both directions and
 * arithmetic. Results out of range and text with more than four decimals throw EConvertError
 * instead of wrapping or being rounded.
 */
#include "platform/rtl/currency.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/rtl/exception.h"

TEST(Currency, FromDoubleRoundsToTenThousandthsHalfToEven) {
  struct Case {
    double in;
    int64_t raw;
  } cases[] = {
      // The double nearest a decimal tie lies above or below it; the binary value decides.
      {0.0, 0},          {1.5, 15000},        {-1234.0001, -12340001}, {0.00005, 1} /* 5.0000000000000002e-05 */,
      {0.00015, 1} /* 1.4999999999999999e-04 */, {-0.00015, -1},      {0.000149, 1},
      {922337203685477.0, 9223372036854770000}, {12.34565, 123456} /* 12.345649999999999 */,
  };
  for (const Case& c : cases) EXPECT_EQ(Currency::FromDouble(c.in).Raw(), c.raw) << c.in;
  EXPECT_THROW(Currency::FromDouble(1e300), EConvertError);
  // NaN compares false with both bounds, so a range check written as two comparisons would let it
  // through.
  EXPECT_THROW(Currency::FromDouble(std::numeric_limits<double>::quiet_NaN()), EConvertError);
}

TEST(Currency, TextForms) {
  struct Case {
    const char* text;
    int64_t raw;
    const char* back;
    // Ties go to the even digit here too: 1.005 gives 1.00 and 1.015 gives 1.02. A negative amount
    // that rounds to zero loses its sign.
    const char* fixed2;
  } cases[] = {
      {"0.5", 5000, "0.5", "0.50"},           {"-1234.0001", -12340001, "-1234.0001", "-1234.00"},
      {"10", 100000, "10", "10.00"},          {" 1.005 ", 10050, "1.005", "1.00"},
      {"1.015", 10150, "1.015", "1.02"},      {"-1.015", -10150, "-1.015", "-1.02"},
      {"-0.0001", -1, "-0.0001", "0.00"},     {".25", 2500, "0.25", "0.25"},
      // The ends of the range.
      {"922337203685477.5807", std::numeric_limits<int64_t>::max(), "922337203685477.5807", "922337203685477.58"},
      {"-922337203685477.5808", std::numeric_limits<int64_t>::min(), "-922337203685477.5808", "-922337203685477.58"},
  };
  for (const Case& c : cases) {
    Currency v = Currency::Parse(c.text);
    EXPECT_EQ(v.Raw(), c.raw) << c.text;
    EXPECT_EQ(v.ToString(), c.back) << c.text;
    EXPECT_EQ(v.ToFixed(2), c.fixed2) << c.text;
  }
  // The range is lopsided by one unit: a fraction of .5808 at the end is accepted with a minus
  // sign and refused without it.
  for (const char* bad : {"", "-", "1.23456", "1,5", "abc", "1.2.3", "12345678901234567", "922337203685477.5808",
                          "-922337203685477.5809", "999999999999999.9999"})
    EXPECT_THROW(Currency::Parse(bad), EConvertError) << bad;
}

TEST(Currency, ArithmeticIsExactAndChecked) {
  EXPECT_EQ((Currency::Parse("0.1") + Currency::Parse("0.2")).ToString(), "0.3");
  EXPECT_EQ((Currency::Parse("1.2345") * Currency::Parse("1.5")).ToString(), "1.8518");  // 1.85175 -> even
  EXPECT_EQ((Currency::Parse("1.2347") * Currency::Parse("1.5")).ToString(), "1.852");   // 1.85205 -> even
  EXPECT_EQ((Currency(10) / Currency(3)).ToString(), "3.3333");
  EXPECT_EQ((Currency(-10) / Currency(3)).ToString(), "-3.3333");
  // Rounded to the nearest, not cut: -0.66666 becomes -0.6667.
  EXPECT_EQ((Currency(2) / Currency(-3)).ToString(), "-0.6667");
  EXPECT_THROW(Currency(1) / Currency(0), Exception);
  Currency max = Currency::FromRaw(std::numeric_limits<int64_t>::max());
  EXPECT_THROW(max + Currency::FromRaw(1), EConvertError);
  EXPECT_THROW(max * Currency(2), EConvertError);
  EXPECT_LT(Currency(-1), Currency(0));
}

// Doubles whose scaled value is exactly a half: 1/32 scales to 312.5, 3/32 to 937.5.
TEST(Currency, FromDoubleSendsAnExactScaledHalfToEven) {
  // 312.5 goes down to 312 and 937.5 goes up to 938, so neither rounding halves up nor cutting
  // them passes both lines.
  EXPECT_EQ(Currency::FromDouble(0.03125).Raw(), 312);
  EXPECT_EQ(Currency::FromDouble(0.09375).Raw(), 938);
  EXPECT_EQ(Currency::FromDouble(-0.03125).Raw(), -312);
}

