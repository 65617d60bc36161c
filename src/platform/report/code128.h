#pragma once
// Code 128 in one fixed set (A, B or C), as the bar-code control draws it: start, data, check and stop
// symbols as modules, 1 a bar. Text the set cannot carry raises Exception naming it.
#include <string>
#include <vector>

#include "platform/report/controls.h"

namespace report {

std::vector<bool> Code128Modules(const std::string& text, TBarcode::TSymbology set);

}  // namespace report
