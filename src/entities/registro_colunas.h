#pragma once
// The hand-written business objects of the older table layer: a record's members bound to columns by name,
// and the INSERT ... SET / UPDATE ... SET statement they write (a table's many rows in a multi-row INSERT).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/text_routines.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

// How a column travels beyond what its member's type says.
enum class TFormaColuna {
  Comum,      // by the member's type
  Hora,       // a TDateTime holding a time of day: written and read as its time part
  Inteiro64,  // an int64_t read in full (Comum reads it as 32 bits)
  SoGravada,  // written, never read back
};

// A column and the record member it is read into and written from. Dates are written as held (day zero when
// unset, never NULL) and read as their date part; a flag is stored as "S" or "N". A text with a Limite is
// written cut to that many characters.
template <class R>
struct TColunaRegistro {
  const char* Coluna;
  std::variant<std::string R::*, int32_t R::*, int64_t R::*, Currency R::*, TDateTime R::*, bool R::*> Membro;
  TFormaColuna Forma = TFormaColuna::Comum;
  int Limite = 0;

  Variant Valor(const R& registro) const {
    return std::visit(
        [&](auto membro) -> Variant {
          const auto& v = registro.*membro;
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, TDateTime>) {
            return Forma == TFormaColuna::Hora ? Variant::Time(TimeOf(v)) : Variant::Date(v);
          } else if constexpr (std::is_same_v<V, bool>) {
            return Variant(v ? "S" : "N");
          } else if constexpr (std::is_same_v<V, std::string>) {
            return Limite > 0 ? Variant(Esquerda(v, Limite)) : Variant(v);
          } else {
            return Variant(v);
          }
        },
        Membro);
  }

  void Ler(R& registro, const Variant& valor) const {
    std::visit(
        [&](auto membro) {
          auto& v = registro.*membro;
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::string>) {
            v = valor.AsString();
          } else if constexpr (std::is_same_v<V, int32_t>) {
            v = valor.AsInteger();
          } else if constexpr (std::is_same_v<V, int64_t>) {
            // The older tables' keys are read as 32 bits unless the column says otherwise.
            v = Forma == TFormaColuna::Inteiro64 ? valor.AsInt64() : valor.AsInteger();
          } else if constexpr (std::is_same_v<V, Currency>) {
            v = valor.AsCurrency();
          } else if constexpr (std::is_same_v<V, TDateTime>) {
            if (Forma == TFormaColuna::Hora)
              v = TimeOf(valor.AsDateTime());
            else
              v = valor.IsNull() ? 0 : DateOf(valor.AsDateTime());
          } else {
            v = valor.AsString() == "S";
          }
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
// Every listed member that is read back, from the row's column of its name.
template <class R>
void LerLinha(const std::vector<TColunaRegistro<R>>& colunas, std::type_identity_t<R>& registro,
              const db::TQuery& linha) {
  for (const auto& c : colunas)
    if (c.Forma != TFormaColuna::SoGravada) c.Ler(registro, linha.FieldByName(c.Coluna));
}
// "INSERT INTO t" or "UPDATE t", "SET" and "col = :col" per assignment, for an update "WHERE key = :key"
// (the key is one of the assignments); executed on the connection.
void Gravar(db::TConnection& conector, const std::string& tabela, const std::string& chave, bool inserir,
            const std::vector<TAtribuicao>& atribuicoes);
// "INSERT INTO t", "SET" and "col = :col" per column, every value bound. Prepared at the first row and run for
// every further one: the rows of one table always name the same columns.
class TInsercao {
 public:
  TInsercao(db::TConnection& conector, std::string tabela);
  ~TInsercao();
  TInsercao(const TInsercao&) = delete;
  TInsercao& operator=(const TInsercao&) = delete;

  template <class R>
  void Executar(const std::vector<TColunaRegistro<R>>& colunas, const std::type_identity_t<R>& registro) {
    if (!fQuery) Preparar(Nomes(colunas));
    for (const auto& c : colunas) fQuery->ParamByName(c.Coluna) = c.Valor(registro);
    fQuery->ExecSQL();
  }
  // The same for a row written from its own assignments.
  void Executar(const std::vector<TAtribuicao>& atribuicoes);
  // The rows in order, up to kLinhasPorComando in one "INSERT INTO t (…) VALUES (…), (…)": one round trip for
  // a sale's items instead of one per item, the table's row triggers firing in the same order.
  template <class R>
  void ExecutarLinhas(const std::vector<TColunaRegistro<R>>& colunas, const std::vector<const R*>& registros) {
    for (size_t inicio = 0; inicio < registros.size(); inicio += kLinhasPorComando) {
      const size_t linhas = std::min(kLinhasPorComando, registros.size() - inicio);
      db::TQuery q(fConector, Linhas(Nomes(colunas), linhas));
      size_t p = 0;
      for (size_t l = 0; l < linhas; ++l)
        for (const auto& c : colunas) q.Param(p++) = c.Valor(*registros[inicio + l]);
      q.ExecSQL();
    }
  }

 private:
  // Few statement texts, so that the connection keeps every one prepared.
  static constexpr size_t kLinhasPorComando = 8;
  void Preparar(const std::vector<std::string>& colunas);
  // "INSERT INTO t (col, …) VALUES" and `linhas` rows of ":col_<row>" markers, in the columns' order.
  std::string Linhas(const std::vector<std::string>& colunas, size_t linhas) const;

  db::TConnection& fConector;
  std::string fTabela;
  std::unique_ptr<db::TQuery> fQuery;
};
// "SELECT" with the columns (prefixed), the FROM lines, "WHERE" and the condition lines.
std::string Selecao(const std::vector<std::string>& colunas, const std::string& prefixo,
                    const std::vector<std::string>& origem, const std::string& condicao);
}  // namespace registro_antigo
