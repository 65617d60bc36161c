// CSTValido: which tax fields of a document item apply to a tax situation code.
#include <algorithm>
#include <initializer_list>

#include "base/text_routines.h"

namespace {

using Codes = std::initializer_list<int>;

// The ICMS rows: kinds from..to, then the codes for an entry of another's document, an entry of an
// own document, and an exit.
struct TIcmsRow {
  int from, to;
  Codes entryOther, entryOwn, exit;
};

// The rows cover kinds 0 to 17 without gap or overlap, so a kind matches one row at most. A Codes
// value only points at its numbers. The lists are written in place here because their arrays then
// live as long as the table.
const TIcmsRow kIcmsRows[] = {
    {0, 1, {0, 10, 20, 40, 41, 50, 70, 90, 101, 201, 500, 900}, {0, 10, 20, 70, 90, 900}, {0, 10, 20, 70, 900}},
    {2, 3, {0, 10, 20, 40, 41, 50, 70, 90, 101, 201, 500, 900}, {0, 10, 20, 70, 90, 101, 900},
     {0, 10, 20, 70, 900}},
    {4, 8, {10, 30, 40, 41, 50, 60, 70, 90, 201, 202, 203, 300, 400, 500, 900}, {10, 30, 70, 90, 201, 202, 203, 900},
     {10, 30, 70, 201, 202, 203, 900}},
    {9, 9, {10, 20, 40, 41, 50, 51, 70, 90, 101, 201, 500, 900}, {10, 20, 51, 70, 90}, {10, 20, 51, 70, 90}},
    {10, 11, {0, 10, 20, 40, 41, 50, 51, 70, 90, 101, 201, 500, 900}, {0, 10, 20, 51, 70, 90},
     {0, 10, 20, 51, 70, 90}},
    {12, 14, {0, 10, 20, 30, 40, 41, 50, 60, 70, 90, 101, 201, 202, 203, 500, 900},
     {10, 30, 60, 70, 90, 201, 202, 203, 500, 900}, {10, 30, 60, 70, 90, 201, 202, 203, 500, 900}},
    {15, 17, {60, 90, 500, 900}, {60, 500}, {60, 90, 500, 900}},
};

const Codes kIpiOther = {0, 1, 2, 3, 4, 5, 49, 50, 51, 52, 53, 54, 55, 99};
const Codes kIpiOwn = {0, 49, 50, 99};
const Codes kPisCofins = {1,  2,  49, 50, 51, 52, 53, 54, 55, 56, 60, 61, 62,
                          63, 64, 65, 66, 67, 70, 71, 72, 73, 74, 75, 98, 99};
const Codes kPisCofinsDetail = {2, 3, 4, 5, 6, 7, 8, 9};

// Passing the list by value copies no numbers, and an empty list holds no code.
bool In(Codes codes, int code) { return std::find(codes.begin(), codes.end(), code) != codes.end(); }

}  // namespace

// Tries the ICMS rows first, then the fixed IPI and PIS/COFINS kinds. A kind above 28 or below 0
// ends in false.
bool CSTValido(int codigo, int campo, std::string_view operacao, bool documentoProprio) {
  for (const auto& row : kIcmsRows) {
    if (campo < row.from || campo > row.to) continue;
    // Anything but exactly "E" counts as an exit, where documentoProprio has no effect. Code 90
    // for kind 15 passes as an exit but fails as an entry of an own document.
    if (operacao != "E") return In(row.exit, codigo);
    return In(documentoProprio ? row.entryOwn : row.entryOther, codigo);
  }
  if (campo >= 18 && campo <= 20) return In(documentoProprio ? kIpiOwn : kIpiOther, codigo);
  // Must come before the range test below, which also contains 24. Code 3 is valid for kind 24 but
  // not for kind 21.
  if (campo == 24 || campo == 28) return In(kPisCofinsDetail, codigo);
  if (campo >= 21 && campo <= 27) return In(kPisCofins, codigo);
  return false;
}
