#pragma once
// TDateTime: days since 1899-12-30 as a double; the fraction is the time of day.
// Before the epoch the whole part counts days back and the fraction still counts forward from
// midnight: -1.25 is 1899-12-29 06:00.
#include <cstdint>
#include <functional>
#include <string>

using TDateTime = double;

struct TDateParts {
  int year = 0, month = 0, day = 0;
};
struct TTimeParts {
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int millisecond);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& out);
// EConvertError on an impossible date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond = 0);
// A date's day and a time's time of day, the sign convention kept before the epoch.
TDateTime CombineDateTime(TDateTime date, TDateTime time);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond = 0);

TDateParts DecodeDate(TDateTime value);
// Rounded to the nearest millisecond.
TTimeParts DecodeTime(TDateTime value);
void DecodeDateTime(TDateTime value, TDateParts& date, TTimeParts& time);

TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);
// Local wall-clock time, or what the source set below answers (tests fix the clock with it).
TDateTime Now();
// Now() in the computer's own zone whatever clock zone is set below (the source still answers when set).
TDateTime ComputerNow();
// An empty source goes back to the system clock.
void SetNowSource(std::function<TDateTime()> source);
// The zone of Now() without a source: seconds east of UTC at a UTC instant (the program gives the shop's zone);
// empty: the computer's own zone.
void SetClockZone(std::function<long(TDateTime utc)> offset);
// The clock zone's offset now, in seconds east of UTC; false without a zone.
bool ClockZoneOffset(long& offset);
// The UTC instant a clock zone starts from; tests give one of their own, empty: the system clock.
void SetUtcNowSource(std::function<TDateTime()> source);
TDateTime Date();

// Pauses the calling thread, or calls the handler set below (tests record pauses and advance their clock).
void Sleep(int milliseconds);
// An empty handler goes back to really pausing.
void SetSleepHandler(std::function<void(int milliseconds)> handler);
// Monotonic milliseconds for deadlines; never goes back.
int64_t TickCount();
// An empty source goes back to the steady clock.
void SetTickSource(std::function<int64_t()> source);

// A UTC instant (seconds since 1970) as Now() reads the time: in the clock zone when one is set, else in the
// computer's zone.
TDateTime UnixToClock(int64_t seconds);
// Days since 1970-01-01 UTC <-> TDateTime (no time zone applied).
TDateTime UnixToDateTime(int64_t seconds);
int64_t DateTimeToUnix(TDateTime value);

// ISO forms used at file and database boundaries: "yyyy-mm-dd", "hh:nn:ss", "yyyy-mm-dd hh:nn:ss".
std::string DateToISO(TDateTime value);
std::string TimeToISO(TDateTime value);
std::string DateTimeToISO(TDateTime value);
