#pragma once
// The hand-written business objects of the older table layer: a record's members bound to columns by name,
// and the one INSERT ... SET / UPDATE ... SET statement they write.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

// A column and the record member it is read into and written from. Dates are written as held (day zero when
// unset, never NULL) and read as their date part; a flag is stored as "S" or "N".
template <class R>
struct TColunaRegistro {
  const char* Coluna;
  std::variant<std::string R::*, int32_t R::*, int64_t R::*, Currency R::*, TDateTime R::*, bool R::*> Membro;

  Variant Valor(const R& registro) const {
    return std::visit(
        [&](auto membro) -> Variant {
          const auto& v = registro.*membro;
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, TDateTime>) return Variant::Date(v);
          else if constexpr (std::is_same_v<V, bool>) return Variant(v ? "S" : "N");
          else return Variant(v);
        },
        Membro);
  }

  void Ler(R& registro, const Variant& valor) const {
    std::visit(
        [&](auto membro) {
          auto& v = registro.*membro;
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::string>) v = valor.AsString();
          else if constexpr (std::is_same_v<V, int32_t>) v = valor.AsInteger();
          else if constexpr (std::is_same_v<V, int64_t>) v = valor.AsInteger();  // the key is read as 32 bits
          else if constexpr (std::is_same_v<V, Currency>) v = valor.AsCurrency();
          else if constexpr (std::is_same_v<V, TDateTime>) v = valor.IsNull() ? 0 : DateOf(valor.AsDateTime());
          else v = valor.AsString() == "S";
        },
        Membro);
  }
};

// One assignment of the statement: the column and the value bound to its parameter.
struct TAtribuicao {
  std::string Coluna;
  Variant Valor;
};

namespace registro_antigo {
template <class R>
std::vector<std::string> Nomes(const std::vector<TColunaRegistro<R>>& colunas) {
  std::vector<std::string> nomes;
  for (const auto& c : colunas) nomes.emplace_back(c.Coluna);
  return nomes;
}
template <class R>
std::vector<TAtribuicao> Atribuicoes(const std::vector<TColunaRegistro<R>>& colunas, const R& registro) {
  std::vector<TAtribuicao> atribuicoes;
  for (const auto& c : colunas) atribuicoes.push_back({c.Coluna, c.Valor(registro)});
  return atribuicoes;
}
// Every listed member from the row's column of its name.
template <class R>
void LerLinha(const std::vector<TColunaRegistro<R>>& colunas, R& registro, const db::TQuery& linha) {
  for (const auto& c : colunas) c.Ler(registro, linha.FieldByName(c.Coluna));
}
// "INSERT INTO t" or "UPDATE t", "SET" and "col = :col" per assignment, for an update "WHERE key = :key"
// (the key is one of the assignments); executed on the connection.
void Gravar(db::TConnection& conector, const std::string& tabela, const std::string& chave, bool inserir,
            const std::vector<TAtribuicao>& atribuicoes);
// "SELECT" with the columns (prefixed), the FROM lines, "WHERE" and the condition lines.
std::string Selecao(const std::vector<std::string>& colunas, const std::string& prefixo,
                    const std::vector<std::string>& origem, const std::string& condicao);
}  // namespace registro_antigo
