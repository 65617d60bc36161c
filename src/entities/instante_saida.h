#pragma once
// The instant a new exit leaves stock: now, on the shop's clock (the program runs Now() on it). Date and time
// come from this one instant.
#include "platform/rtl/datetime.h"

TDateTime InstanteSaidaEstoque();
