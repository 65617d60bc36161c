#pragma once
// An owning list of plain records of the sale (price tiers, extras, products) in the order they were added.
#include <memory>

#include "persistence/obj_lst.h"

template <class T>
class TListaDto : public TObjLst<T> {
 public:
  TListaDto() : TObjLst<T>(true) {}

  T* GetObject(int index) const { return this->Items(index); }
  // Puts the record in the place of the one at index, which is freed.
  void SetObject(int index, T* value) {
    T* old = this->Extract(index);
    this->Insert(index, value);
    if (old != value) delete old;
  }
  // None when the list is empty.
  T* Last() const { return this->IsEmpty() ? nullptr : this->Items(this->Count() - 1); }
};

// A deep copy of a list of records that clone themselves; a missing list gives an empty one.
template <class L>
std::unique_ptr<L> ClonarLista(const L* lista) {
  auto copia = std::make_unique<L>();
  if (lista)
    for (const auto* item : *lista) copia->Add(item->Clone().release());
  return copia;
}
