#pragma once
// The two generic look-ups behind every code converter of the fiscal layouts: a converter is a list of
// (code, value) pairs walked by one routine in each direction.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

template <typename E>
struct TParCodigo {
  std::string_view codigo;
  E valor;
};

// Letter case is ignored, blanks are not: " 1" is not "1".
bool CodigoIgual(std::string_view a, std::string_view b);

// Every pair is visited, so when two pairs share a code the later one wins. A code in no pair gives the
// value of the first pair with ok false.
template <typename E, std::size_t N>
E StrParaEnumerado(bool& ok, std::string_view s, const TParCodigo<E> (&pares)[N]) {
  ok = false;
  E resultado = pares[0].valor;
  for (const auto& par : pares) {
    if (CodigoIgual(par.codigo, s)) {
      resultado = par.valor;
      ok = true;
    }
  }
  return resultado;
}

// A value in two pairs gives the later pair's code; a value in none gives the empty text.
template <typename E, std::size_t N>
std::string EnumeradoParaStr(E valor, const TParCodigo<E> (&pares)[N]) {
  std::string_view resultado;
  for (const auto& par : pares) {
    if (par.valor == valor) resultado = par.codigo;
  }
  return std::string(resultado);
}

// The text at an ordinal of a table; an ordinal outside it gives the empty text rather than a stray read.
std::string TextoDaTabela(int ordinal, std::span<const std::string_view> tabela);
