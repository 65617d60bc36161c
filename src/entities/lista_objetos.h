#pragma once
// The owning lists of the older movement layer: an element is freed when it is removed, replaced, or when the
// list is cleared or freed.
#include "persistence/obj_lst.h"

template <class T>
class TListaObjetos : public TObjLst<T> {
 public:
  TListaObjetos() : TObjLst<T>(true) {}

  T* GetObject(int index) const { return this->Items(index); }
  // Frees the element that was at the index. EOutOfRange outside the list (the new element is not taken).
  void SetObject(int index, T* value) {
    T* antigo = this->Extract(index);
    this->Insert(index, value);
    if (antigo != value) delete antigo;
  }
};
