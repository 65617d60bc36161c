#pragma once
// A code list as the tests see it: every value of an enumeration in ordinal order with the text it writes,
// walked by one parameterised suite (fsc_conversao_test.cpp) that each group's test file instantiates.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

struct TLinhaCodigo {
  int valor;
  std::string codigo;
  int lido;  // what the code reads back as
};

struct TListaCodigos {
  std::string nome;
  int padrao = 0;
  std::function<std::string(int)> paraStr;  // empty for a reading-only list
  std::function<int(bool&, std::string_view)> strPara;  // empty for a value-to-text table
  std::vector<TLinhaCodigo> linhas;
  std::vector<std::string> foraDaLista;  // near misses that must read as the default
  std::vector<std::pair<std::string, int>> outrasLeituras;  // codes that only read
  std::function<std::string(int)> paraDescricao;
  std::vector<std::string> descricoes;  // in ordinal order
};

template <typename E>
struct TLinha {
  E valor;
  std::string codigo;
  std::optional<E> lido = std::nullopt;  // when the written code reads back as another value
};

template <typename E>
TListaCodigos ListaCodigos(std::string nome, std::type_identity_t<std::string (*)(E)> paraStr,
                           std::type_identity_t<E (*)(bool&, std::string_view)> strPara, E padrao,
                           const std::vector<TLinha<E>>& linhas, std::vector<std::string> foraDaLista = {},
                           const std::vector<std::pair<std::string, E>>& outrasLeituras = {}) {
  TListaCodigos lista;
  lista.nome = std::move(nome);
  lista.padrao = padrao;
  if (paraStr != nullptr) lista.paraStr = [paraStr](int v) { return paraStr(static_cast<E>(v)); };
  if (strPara != nullptr) {
    lista.strPara = [strPara](bool& ok, std::string_view s) { return static_cast<int>(strPara(ok, s)); };
  }
  for (const auto& linha : linhas) {
    lista.linhas.push_back({linha.valor, linha.codigo, linha.lido.value_or(linha.valor)});
  }
  lista.foraDaLista = std::move(foraDaLista);
  for (const auto& [codigo, valor] : outrasLeituras) lista.outrasLeituras.emplace_back(codigo, valor);
  return lista;
}

// A value-to-text table without a reading direction (field identifiers, group codes, folder names).
template <typename E>
TListaCodigos ListaTextos(std::string nome, std::string (*paraStr)(E), const std::vector<TLinha<E>>& linhas) {
  return ListaCodigos<E>(std::move(nome), paraStr, nullptr, E{}, linhas);
}

template <typename E>
TListaCodigos ComDescricoes(TListaCodigos lista, std::string (*paraDescricao)(E), std::vector<std::string> descricoes) {
  lista.paraDescricao = [paraDescricao](int v) { return paraDescricao(static_cast<E>(v)); };
  lista.descricoes = std::move(descricoes);
  return lista;
}

inline void PrintTo(const TListaCodigos& lista, std::ostream* os) { *os << lista.nome; }

class FscConversaoListas : public testing::TestWithParam<TListaCodigos> {};

inline std::string NomeDaLista(const testing::TestParamInfo<TListaCodigos>& info) { return info.param.nome; }
