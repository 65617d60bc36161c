/*
 * A list of AnsiString in which access by index goes through one bounds check, Checked, before the
 * vector is touched.
 */
#include "fiscal/toolkit/ansi_string_list.h"

#include <string>

#include "platform/rtl/exception.h"

int TAnsiStringList::Add(const AnsiString& AAnsiString) {
  FList.push_back(AAnsiString);
  return Count() - 1;
}

// Accepts 0 to Count() - 1. The test is made on the signed value, since -1 would become a huge
// size_t after the cast.
size_t TAnsiStringList::Checked(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EOutOfRange("Índice da lista fora dos limites (" + std::to_string(Index) + ")");
  return static_cast<size_t>(Index);
}

const AnsiString& TAnsiStringList::GetItem(int Index) const { return FList[Checked(Index)]; }

void TAnsiStringList::SetItem(int Index, const AnsiString& Value) { FList[Checked(Index)] = Value; }

// Items are joined with nothing between them: "ab" and "c" give "abc".
AnsiString TAnsiStringList::Text() const {
  AnsiString text;
  for (const AnsiString& item : FList) text += item;
  return text;
}
