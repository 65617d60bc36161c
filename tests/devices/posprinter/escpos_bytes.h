#pragma once
// Byte strings of the receipt-printer tests written as lists of values.
#include <initializer_list>
#include <string>

inline std::string B(std::initializer_list<int> bytes) {
  std::string r;
  for (int b : bytes) r.push_back(static_cast<char>(b));
  return r;
}
