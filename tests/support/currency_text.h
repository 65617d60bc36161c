#pragma once
#include "platform/rtl/currency.h"

// Money written in tests as exact decimal text: C("12.34").
inline Currency C(const char* text) { return Currency::Parse(text); }
