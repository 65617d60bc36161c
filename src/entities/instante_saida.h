#pragma once
// The instant a new exit leaves stock: an hour after now. Date and time come from this one instant, so that
// an exit opened after 23:00 falls on the next day instead of leaving 23 hours before its emission.
#include "platform/rtl/datetime.h"

TDateTime InstanteSaidaEstoque();
