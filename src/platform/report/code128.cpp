/*
 * Turns a text into the row of modules of a Code 128 symbol, true for bar and false for space. The
 * text is first checked and mapped to symbol values under the chosen set, and a character outside
 * the set raises an exception. The start symbol, the values, a weighted check symbol and the stop
 * are then appended in that order from the width table.
 */
#include "platform/report/code128.h"

#include <array>

namespace report {

namespace {

// Bar and space widths of the 107 symbols (106 is the stop, which has a final bar of 2).
constexpr std::array<const char*, 107> kPatterns = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// These are indexes into kPatterns, and the start value also seeds the check sum.
constexpr int kStartA = 103;
constexpr int kStartB = 104;
constexpr int kStartC = 105;
constexpr int kStop = 106;

[[noreturn]] void Refuse(const std::string& text, const char* set) {
  throw Exception("Texto inválido para código de barras Code 128 " + std::string(set) + ": \"" + text + "\"");
}

// Widths alternate from a bar, so "212222" gives 11 0 11 00 11 00. Six widths end in a space,
// which lets the next symbol open with a bar; the stop's seventh width closes the code with one.
void Append(std::vector<bool>& modules, int symbol) {
  bool bar = true;
  for (const char* w = kPatterns[symbol]; *w; ++w) {
    modules.insert(modules.end(), static_cast<size_t>(*w - '0'), bar);
    bar = !bar;
  }
}

}  // namespace

std::vector<bool> Code128Modules(const std::string& text, TBarcode::TSymbology set) {
  std::vector<int> values;
  int start = kStartC;
  switch (set) {
    case TBarcode::Code128C:
      if (text.empty() || text.size() % 2 != 0) Refuse(text, "C");
      for (size_t i = 0; i < text.size(); i += 2) {
        // The even length checked above guarantees that text[i + 1] exists. Each pair makes one
        // value, so "1234" gives 12 and 34.
        if (text[i] < '0' || text[i] > '9' || text[i + 1] < '0' || text[i + 1] > '9') Refuse(text, "C");
        values.push_back((text[i] - '0') * 10 + (text[i + 1] - '0'));
      }
      break;
    case TBarcode::Code128A:
      start = kStartA;
      if (text.empty()) Refuse(text, "A");
      // Control characters follow the printable ones in this set: line feed (10) becomes 74 and
      // "A" (65) becomes 33. Reading bytes as unsigned makes those from 0x80 up fail the test
      // instead of turning negative.
      for (unsigned char c : text) {
        if (c < 32) values.push_back(c + 64);
        else if (c < 96) values.push_back(c - 32);
        else Refuse(text, "A");
      }
      break;
    case TBarcode::Code128B:
      start = kStartB;
      if (text.empty()) Refuse(text, "B");
      for (unsigned char c : text) {
        if (c < 32 || c > 127) Refuse(text, "B");
        values.push_back(c - 32);
      }
      break;
  }
  int check = start;
  // Weights count from 1 and the start value is added unweighted: "1234" in set C gives 105 + 1 *
  // 12 + 2 * 34 = 185, and 185 % 103 = 82 is the check symbol.
  for (size_t i = 0; i < values.size(); ++i) check += static_cast<int>(i + 1) * values[i];
  std::vector<bool> modules;
  Append(modules, start);
  for (int v : values) Append(modules, v);
  Append(modules, check % 103);
  Append(modules, kStop);
  return modules;
}

}  // namespace report
