#pragma once
// Small routines of the counter sale: ABNT rounding of money, and calendar steps (due dates a month on,
// validity windows months back).
#include "payments/lancamento.h"
#include "platform/rtl/datetime.h"
#include "sat/sat_dto.h"

// The same day meses calendar months later (earlier when negative), clamped to the target month's last day.
inline TDateTime SomarMeses(TDateTime data, int meses) {
  const TDateParts d = DecodeDate(data);
  const int total = d.year * 12 + (d.month - 1) + meses;
  return DiaDoMes(total / 12, total % 12 + 1, d.day);
}

// ABNT NBR 5891 rounding to that many decimals.
inline Currency Arredondar(Currency valor, int decimais) {
  return sat::AplicarRegra(sat::irArredondamento, valor, decimais);
}
