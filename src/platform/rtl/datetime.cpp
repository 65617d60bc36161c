/*
 * Converts calendar dates and clock times to day-count doubles and back, and reads the clock that
 * supplies them. Encoding validates the parts, counts civil days and shifts them by kEpochOffset;
 * decoding first goes through Split, which rounds to a millisecond before the calendar arithmetic.
 * Now, Sleep and TickCount ask a replaceable function first and turn to the system when it is
 * empty. Those functions sit in function statics without a lock, so set them before other threads
 * use the clock.
 */
#include "platform/rtl/datetime.h"

#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>

#include "platform/rtl/exception.h"

namespace {

constexpr int64_t kMsPerDay = 86400000;
// Days from 1970-01-01 to 1899-12-30.
constexpr int64_t kEpochOffset = 25569;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the end; January and February belong
  // to the year before.
  y -= m <= 2;
  // An era is 400 years, after which the calendar repeats. Subtracting 399 makes the division
  // round down for negative years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // The 153 / 5 term gives the days before a month counted from March: April is month 1, and (153
  // + 2) / 5 = 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 moves the origin from 0000-03-01 to 1970-01-01. For
  // 1970-01-01 itself, era is 4 and doe is 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil, using the same eras and March-based years.
TDateParts CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365, which keeps the result within 0..399: the last
  // day of an era, 146096, becomes 145999 and gives 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February go back to the following calendar year.
  return TDateParts{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// Splits a value into whole days (signed) and milliseconds of the day (0..86399999).
void Split(TDateTime value, int64_t& days, int64_t& ms) {
  // Truncation with an absolute fraction follows the sign convention: -1.25 gives days -1 and ms
  // 21600000, which is 06:00. Between -1 and 0 the day is 0, so -0.25 reads the same as 0.25.
  double whole = std::trunc(value);
  double frac = std::fabs(value - whole);
  days = static_cast<int64_t>(whole);
  ms = std::llround(frac * kMsPerDay);
  if (ms >= kMsPerDay) {
    // Rounding carried into the next day, which lies away from zero before the epoch too.
    ms -= kMsPerDay;
    days += value < 0 ? -1 : 1;
  }
}

TDateTime Combine(int64_t days, int64_t ms) {
  double frac = static_cast<double>(ms) / kMsPerDay;
  // Before the epoch the time is subtracted, so that Split finds the same day again: day -1 at
  // 06:00 is -1.25.
  return days < 0 ? static_cast<double>(days) - frac : static_cast<double>(days) + frac;
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Returns 0 for an impossible month, which also keeps the table index in range.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second, int millisecond) {
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 && millisecond >= 0 &&
         millisecond < 1000;
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  if (!IsValidDate(year, month, day)) return false;
  out = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kEpochOffset);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& out) {
  if (!IsValidTime(hour, minute, second, millisecond)) return false;
  // The largest time is 86399999 ms, so the int arithmetic cannot overflow.
  out = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) / kMsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime d;
  if (!TryEncodeDate(year, month, day, d)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Data inválida: %04d-%02d-%02d", year, month, day);
    throw EConvertError(buf);
  }
  return d;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  TDateTime t;
  if (!TryEncodeTime(hour, minute, second, millisecond, t)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Hora inválida: %02d:%02d:%02d.%03d", hour, minute, second, millisecond);
    throw EConvertError(buf);
  }
  return t;
}

TDateTime CombineDateTime(TDateTime date, TDateTime time) {
  int64_t days, ms, timeDays, timeMs;
  Split(date, days, ms);
  Split(time, timeDays, timeMs);
  // Plain addition would be wrong before the epoch: -1 plus 0.25 is -0.75, which reads as day 0 at
  // 18:00, while Combine gives -1.25.
  return Combine(days, timeMs);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  return CombineDateTime(EncodeDate(year, month, day), EncodeTime(hour, minute, second, millisecond));
}

void DecodeDateTime(TDateTime value, TDateParts& date, TTimeParts& time) {
  int64_t days, ms;
  // Date and time come from a single Split, so a value that rounds up to midnight moves the date
  // as well.
  Split(value, days, ms);
  date = CivilFromDays(days - kEpochOffset);
  time.millisecond = static_cast<int>(ms % 1000);
  int64_t s = ms / 1000;
  time.second = static_cast<int>(s % 60);
  time.minute = static_cast<int>((s / 60) % 60);
  time.hour = static_cast<int>(s / 3600);
}

TDateParts DecodeDate(TDateTime value) {
  TDateParts d;
  TTimeParts t;
  DecodeDateTime(value, d, t);
  return d;
}

TTimeParts DecodeTime(TDateTime value) {
  TDateParts d;
  TTimeParts t;
  DecodeDateTime(value, d, t);
  return t;
}

TDateTime DateOf(TDateTime value) {
  int64_t days, ms;
  Split(value, days, ms);
  // The day is the one after rounding, so it agrees with TimeOf for a value within half a
  // millisecond of midnight.
  return static_cast<double>(days);
}

TDateTime TimeOf(TDateTime value) {
  int64_t days, ms;
  Split(value, days, ms);
  return static_cast<double>(ms) / kMsPerDay;
}

int DayOfWeek(TDateTime value) {
  int64_t days, ms;
  Split(value, days, ms);
  // 1899-12-30 was a Saturday (7).
  int64_t w = (days + 6) % 7;
  // The remainder keeps the dividend's sign: day -7 gives -1, raised to 6, which returns 7, a
  // Saturday.
  if (w < 0) w += 7;
  return static_cast<int>(w) + 1;
}

TDateTime UnixToDateTime(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // Rounds the day down for instants before 1970: -1 second becomes day -1 with 86399 seconds, the
  // last second of 1969-12-31.
  if (rest < 0) {
    rest += 86400;
    days -= 1;
  }
  return Combine(days + kEpochOffset, rest * 1000);
}

int64_t DateTimeToUnix(TDateTime value) {
  int64_t days, ms;
  Split(value, days, ms);
  // Milliseconds are dropped, not rounded, and the value is taken as UTC.
  return (days - kEpochOffset) * 86400 + ms / 1000;
}

namespace {
std::function<TDateTime()>& NowSource() {
  static std::function<TDateTime()> source;
  return source;
}
}  // namespace

void SetNowSource(std::function<TDateTime()> source) { NowSource() = std::move(source); }

namespace {
std::function<long(TDateTime)>& ClockZone() {
  static std::function<long(TDateTime)> zone;
  return zone;
}
std::function<TDateTime()>& UtcNowSource() {
  static std::function<TDateTime()> source;
  return source;
}
}  // namespace

void SetClockZone(std::function<long(TDateTime utc)> offset) { ClockZone() = std::move(offset); }

namespace {
TDateTime UtcNow() {
  if (UtcNowSource()) return UtcNowSource()();
  using namespace std::chrono;
  const int64_t ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // The milliseconds can simply be added because current dates lie after the epoch, where the
  // fraction counts upward.
  return UnixToDateTime(ms / 1000) + static_cast<double>(ms % 1000) / 86400000.0;
}

// A UTC instant on the clock zone, which is set.
TDateTime OnClockZone(TDateTime utc) { return utc + static_cast<double>(ClockZone()(utc)) / 86400.0; }

// A second since 1970 in the computer's own zone.
TDateTime OnComputerZone(std::time_t t, int ms) {
  std::tm local{};
  // Applies the offset in force at that instant, daylight saving included, and writes to the
  // caller's struct instead of a shared one.
  localtime_r(&t, &local);
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec, ms);
}
}  // namespace

bool ClockZoneOffset(long& offset) {
  // Without a zone offset keeps its old value.
  if (!ClockZone()) return false;
  offset = ClockZone()(UtcNow());
  return true;
}
void SetUtcNowSource(std::function<TDateTime()> source) { UtcNowSource() = std::move(source); }

TDateTime Now() {
  // The order matters: a fixed source wins over the clock zone, and the zone over the computer's
  // own.
  if (NowSource()) return NowSource()();
  if (ClockZone()) return OnClockZone(UtcNow());
  return ComputerNow();
}

TDateTime ComputerNow() {
  if (NowSource()) return NowSource()();
  using namespace std::chrono;
  const auto now = system_clock::now();
  // Taken from the same reading as the seconds below, so the two cannot straddle a second.
  const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return OnComputerZone(system_clock::to_time_t(now), ms);
}

TDateTime UnixToClock(int64_t seconds) {
  // Converts a given instant, so the source set for Now() has no say here.
  if (ClockZone()) return OnClockZone(UnixToDateTime(seconds));
  return OnComputerZone(static_cast<std::time_t>(seconds), 0);
}

// Follows Now(), so a fixed source or a clock zone decides which day it is.
TDateTime Date() { return DateOf(Now()); }

namespace {
std::function<void(int)>& SleepHandler() {
  static std::function<void(int)> handler;
  return handler;
}
std::function<int64_t()>& TickSource() {
  static std::function<int64_t()> source;
  return source;
}
}  // namespace

void Sleep(int milliseconds) {
  if (SleepHandler()) {
    // The handler also receives zero and negative pauses, which the real path skips.
    SleepHandler()(milliseconds);
    return;
  }
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SetSleepHandler(std::function<void(int)> handler) { SleepHandler() = std::move(handler); }

int64_t TickCount() {
  if (TickSource()) return TickSource()();
  using namespace std::chrono;
  // The steady clock ignores changes to the system time; its origin is arbitrary, so use
  // differences between readings.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SetTickSource(std::function<int64_t()> source) { TickSource() = std::move(source); }

std::string DateToISO(TDateTime value) {
  TDateParts d = DecodeDate(value);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

std::string TimeToISO(TDateTime value) {
  TTimeParts t = DecodeTime(value);
  char buf[16];
  // Milliseconds are cut off: 23:59:59.900 gives "23:59:59".
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

std::string DateTimeToISO(TDateTime value) { return DateToISO(value) + " " + TimeToISO(value); }
