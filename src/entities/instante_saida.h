#pragma once
// The instant a new exit leaves stock: now, on the shop's clock (the program runs Now() on it). Date and time
// come from this one instant.
#include "platform/db/query_dataset.h"
#include "platform/rtl/datetime.h"

TDateTime InstanteSaidaEstoque();

// Stamps the emission's time of day (hrEmissao, now) on an exit and brings its exit time of that same day
// (hrMovimentacao, proposed when its window opened) up to the emission when it is earlier, as an exit before the
// emission is refused (506). An exit of another day, or an entry, keeps what was typed.
void MarcarHoraEmissao(db::TQueryDataSet& mov);
