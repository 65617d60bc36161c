#pragma once
// The sale's name for the entities' owning list of plain records, and the deep copy of such a list.
#include <memory>

#include "entities/lista_objetos.h"

template <class T>
using TListaDto = TListaObjetos<T>;

// A deep copy of a list of records that clone themselves; a missing list gives an empty one.
template <class L>
std::unique_ptr<L> ClonarLista(const L* lista) {
  auto copia = std::make_unique<L>();
  if (lista)
    for (const auto* item : *lista) copia->Add(item->Clone());
  return copia;
}
