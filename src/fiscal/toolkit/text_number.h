#pragma once
// Stateless text and number routines of the fiscal toolkit: fixed-width fields, character tests, search and
// replace, splitting, line wrapping, accents, XML entities, the Brazilian number format, tolerant parsing,
// ABNT NBR 5891 rounding and truncation. Text is UTF-8 (positions and widths in characters, counted from 1);
// byte strings are AnsiString (Windows-1252, positions and widths in bytes). No routine changes the process-wide
// format settings; all are safe from any thread.
#include <cstdint>

// ---- Rounding and truncation ----

// ABNT NBR 5891: above one half rounds up, below is dropped, exactly one half rounds to the even kept digit.
// The sign of `decimals` is ignored (-2 rounds to two decimals as well).
double ArredondarABNT(double value, int decimals, double tolerance = 0.00001);
// 10^digit x Int(value / 10^digit +- 0.5): halves away from zero; a negative digit counts decimals.
double ArredondarPara(double value, int digit);
// The integer part, cut toward zero, after rounding at the ninth decimal (2.9999999999 gives 3).
int64_t TruncarInteiro(double value);
// The value cut toward zero to |decimals| decimals.
double TruncarDecimais(double value, int decimals);
// 0 when |a - b| (rounded at the ninth decimal) is not above the tolerance; else -1 for a < b, 1 for a > b.
int CompararComTolerancia(double a, double b, double tolerance);
