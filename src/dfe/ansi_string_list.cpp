/*
 * Keeps byte strings in a vector, with reads and writes by index going through one shared range
 * check.
 */
#include "dfe/ansi_string_list.h"

#include "dfe/list_index.h"

int TAnsiStringList::Add(const AnsiString& AAnsiString) {
  FList.push_back(AAnsiString);
  return Count() - 1;
}

size_t TAnsiStringList::Checked(int Index) const { return CheckedListIndex(Index, FList.size()); }

// The reference lasts only until the list is changed by Add or Clear.
const AnsiString& TAnsiStringList::GetItem(int Index) const { return FList[Checked(Index)]; }

void TAnsiStringList::SetItem(int Index, const AnsiString& Value) { FList[Checked(Index)] = Value; }

AnsiString TAnsiStringList::Text() const {
  AnsiString text;
  for (const AnsiString& item : FList) text += item;
  return text;
}
