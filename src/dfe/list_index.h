#pragma once
// The index check shared by the toolkit's lists.
#include <cstddef>
#include <string>

#include "platform/rtl/exception.h"

// The index as a position, or EOutOfRange outside 0 to count - 1.
inline size_t CheckedListIndex(int index, size_t count) {
  if (index < 0 || static_cast<size_t>(index) >= count)
    throw EOutOfRange("Índice da lista fora dos limites (" + std::to_string(index) + ")");
  return static_cast<size_t>(index);
}
