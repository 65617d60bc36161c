#pragma once
// The columns of an open query by name, each name looked up once: writers that read a hundred thousand rows
// would otherwise search the column list on every value. A name is known first by its address, so that a row's
// forty values cost no hashing of their names; its text is kept beside and compared on a hit, so a buffer reused
// for another name is looked up again rather than answered with the old column.
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/db/query.h"

namespace db {

// The column index of each name asked of one query, keyed by the name's address and checked by its text. A small
// table indexed by the address answers the same few names of every row without hashing them into the map.
class TPosicoesColunas {
 public:
  explicit TPosicoesColunas(const TQuery& q) : q_(&q) {}
  // The table points into the map's own entries.
  TPosicoesColunas(const TPosicoesColunas&) = delete;
  TPosicoesColunas& operator=(const TPosicoesColunas&) = delete;
  // Names not asked yet are looked up in `q`, a query of the same text: the indexes found stay.
  void Ler(const TQuery& q) { q_ = &q; }
  // The index of `nome` in the query's columns, or -1 when it has none.
  int Indice(const char* nome) {
    Recente& r = recentes_[(reinterpret_cast<uintptr_t>(nome) >> 3) % kRecentes];
    if (r.nome == nome && std::strcmp(r.posicao->texto.c_str(), nome) == 0) return r.posicao->indice;
    auto [it, novo] = posicoes_.try_emplace(nome);
    Posicao& p = it->second;
    if (novo || std::strcmp(p.texto.c_str(), nome) != 0) {
      p.texto = nome;
      p.indice = q_->FieldIndex(p.texto);
    }
    r = {nome, &p};
    return p.indice;
  }

 private:
  struct Posicao {
    std::string texto;
    int indice = -1;
  };
  // A map's values keep their addresses while it grows.
  struct Recente {
    const char* nome = nullptr;
    const Posicao* posicao = nullptr;
  };
  static constexpr size_t kRecentes = 64;
  const TQuery* q_;
  std::unordered_map<const char*, Posicao> posicoes_;
  Recente recentes_[kRecentes];
};

class TCamposConsulta {
 public:
  explicit TCamposConsulta(const TQuery& q) : q_(&q), posicoes_(q) {}
  // From now on the values are `q`'s, a query of the same text as the one before, whose columns it shares.
  void Ler(const TQuery& q) {
    q_ = &q;
    posicoes_.Ler(q);
  }
  // The current row's value; EDatabaseError when the query has no such column.
  const Variant& operator[](const char* nome) {
    const int k = posicoes_.Indice(nome);
    return k < 0 ? q_->FieldByName(nome) : q_->Field(k);
  }

 private:
  const TQuery* q_;
  TPosicoesColunas posicoes_;
};

}  // namespace db
