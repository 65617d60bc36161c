#pragma once
// The exit CFOPs of goods under tax substitution, as the accounting export treats them: the goods-note summaries
// and the CF-e groups test the same ten codes.
#include <algorithm>
#include <array>
#include <string_view>

namespace fortes {

inline constexpr std::array<std::string_view, 10> kCfopsSaidaST = {"5401", "5403", "5405", "5656", "5652",
                                                                    "6401", "6403", "6405", "6656", "6652"};

// True when cfop is one of kCfopsSaidaST.
inline bool EhCfopSaidaST(std::string_view cfop) {
  return std::find(kCfopsSaidaST.begin(), kCfopsSaidaST.end(), cfop) != kCfopsSaidaST.end();
}

}  // namespace fortes
