#pragma once
// A growable list of byte strings.
#include <vector>

#include "platform/rtl/encoding.h"

class TAnsiStringList {
 public:
  void Clear() { FList.clear(); }
  // The new item's index (the old count).
  int Add(const AnsiString& AAnsiString);
  // EOutOfRange outside 0 to Count - 1.
  const AnsiString& GetItem(int Index) const;
  void SetItem(int Index, const AnsiString& Value);
  const AnsiString& operator[](int Index) const { return GetItem(Index); }
  int Count() const { return static_cast<int>(FList.size()); }
  // All items one after the other, no separator.
  AnsiString Text() const;

 private:
  size_t Checked(int Index) const;

  std::vector<AnsiString> FList;
};
