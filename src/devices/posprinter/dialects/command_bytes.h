#pragma once
// Byte-string helpers the dialects build their commands from.
#include <initializer_list>

#include "dfe/date_encoding.h"
#include "platform/rtl/encoding.h"

namespace dialeto {

// The listed byte values.
inline AnsiString B(std::initializer_list<int> bytes) {
  AnsiString r;
  for (int b : bytes) r.push_back(static_cast<char>(b));
  return r;
}
// One byte, the low eight bits of v.
inline AnsiString Chr(int v) { return AnsiString(1, static_cast<char>(v & 0xFF)); }
// Two bytes, least significant first.
inline AnsiString LE2(int v) { return InteiroParaBytesLE(v, 2); }
inline bool Bit(unsigned char b, int n) { return ((b >> n) & 1) != 0; }
// "M" for level 1, "Q" for 2, "H" for 3, "L" for any other.
inline char LetraNivelQrCode(int ErrorLevel) {
  switch (ErrorLevel) {
    case 1: return 'M';
    case 2: return 'Q';
    case 3: return 'H';
    default: return 'L';
  }
}

}  // namespace dialeto
