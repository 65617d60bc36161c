/*
 * Shifts a date by counting months from zero: 2024-01-31 plus 1 gives total 24289, so February
 * 2024, cut to day 29.
 */
#include "platform/rtl/calendar_month.h"

#include <algorithm>

TDateTime IncMonth(TDateTime value, int months) {
  const TDateParts d = DecodeDate(value);
  const int total = d.year * 12 + (d.month - 1) + months;
  const int ano = total / 12, mes = total % 12 + 1;
  return CombineDateTime(EncodeDate(ano, mes, std::min(d.day, DaysInMonth(ano, mes))), TimeOf(value));
}
