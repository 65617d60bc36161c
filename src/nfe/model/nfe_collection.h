#pragma once
// The repeated groups of the NF-e document: owning lists whose copies are deep, so two documents never share
// an item.
#include "dfe/object_list.h"

namespace nfe {

// Plain groups copy themselves field by field; their sub-groups and lists are members and copy deeply.
template <class X>
struct TGrupo {
  void Assign(const X& Source) {
    if (&Source != static_cast<const X*>(this)) static_cast<X&>(*this) = Source;
  }
};

template <class T>
class TColecao : public ROVUrAvorizAvod<T> {
 public:
  TColecao() : ROVUrAvorizAvod<T>(true) {}
  TColecao(const TColecao& Source) : TColecao() { Assign(Source); }
  // Setting a list copies the given list's items into this one.
  TColecao& operator=(const TColecao& Source) {
    Assign(Source);
    return *this;
  }

  // A new item with its defaults, appended.
  T* New() {
    T* item = new T();
    ROVUrAvorizAvod<T>::Add(item);
    return item;
  }
  T* Add() { return New(); }
  // EOutOfRange outside 0 to Count - 1.
  T* Items(int Index) const { return this->GetItem(Index); }
  // Takes the item over; the replaced one is freed.
  void SetItems(int Index, T* Item) { this->SetItem(Index, Item); }
  // Clears this list and appends a copy of every item of the source.
  void Assign(const TColecao& Source) {
    if (&Source == this) return;
    this->Clear();
    for (int i = 0; i < Source.Count(); ++i) New()->Assign(*Source.Items(i));
  }
};

}  // namespace nfe
