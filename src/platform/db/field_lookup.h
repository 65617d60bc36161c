#pragma once
// The columns of an open query by name, each name looked up once: writers that read a hundred thousand rows
// would otherwise search the column list on every value. A name is known by its address, so that a row's forty
// values cost no hashing of their names: pass literals.
#include <unordered_map>
#include <vector>

#include "platform/db/query.h"

namespace db {

class TCamposConsulta {
 public:
  explicit TCamposConsulta(const TQuery& q) : q_(q) {}
  // The current row's value; EDatabaseError when the query has no such column. `nome` must outlive the object
  // with its text unchanged.
  const Variant& operator[](const char* nome) {
    auto [it, novo] = posicoes_.try_emplace(nome, -1);
    if (novo) it->second = q_.FieldIndex(nome);
    return it->second < 0 ? q_.FieldByName(nome) : q_.Field(it->second);
  }

 private:
  const TQuery& q_;
  std::unordered_map<const char*, int> posicoes_;
};

// One row of an open query kept while the cursor moves on: a document's own columns, read from its first row of an
// ordered statement while the rows of its items pass.
class TLinhaGuardada {
 public:
  explicit TLinhaGuardada(const TQuery& q) : q_(q) {}
  // Copies the current row.
  void Guardar() {
    valores_.resize(static_cast<size_t>(q_.FieldCount()));
    for (int k = 0; k < q_.FieldCount(); ++k) valores_[static_cast<size_t>(k)] = q_.Field(k);
  }
  // The kept row's value; EDatabaseError when the query has no such column. `nome` must outlive the object with
  // its text unchanged.
  const Variant& operator[](const char* nome) {
    auto [it, novo] = posicoes_.try_emplace(nome, -1);
    if (novo) it->second = q_.FieldIndex(nome);
    return it->second < 0 ? q_.FieldByName(nome) : valores_[static_cast<size_t>(it->second)];
  }

 private:
  const TQuery& q_;
  std::vector<Variant> valores_;
  std::unordered_map<const char*, int> posicoes_;
};

}  // namespace db
