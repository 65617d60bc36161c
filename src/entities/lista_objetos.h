#pragma once
// The owning list of the entities' plain records (the older movement layer's items, AIDFs and referenced notes;
// the sale's price tiers, extras and products): an element is freed when it is removed, replaced, or when the
// list is cleared or freed.
#include "persistence/obj_lst.h"

template <class T>
class TListaObjetos : public TObjLst<T> {
 public:
  TListaObjetos() : TObjLst<T>(true) {}

  T* GetObject(int index) const { return this->Items(index); }
  // Frees the element that was at the index. EOutOfRange outside the list (the new element is not taken).
  void SetObject(int index, T* value) { this->Replace(index, value); }
  // None when the list is empty.
  T* Last() const { return this->IsEmpty() ? nullptr : this->Items(this->Count() - 1); }
};
