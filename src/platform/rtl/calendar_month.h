#pragma once
// Calendar-month arithmetic on TDateTime.
#include "platform/rtl/datetime.h"

// The same day and time that many calendar months later (earlier when negative), the day cut to the month's end.
TDateTime IncMonth(TDateTime value, int months);
