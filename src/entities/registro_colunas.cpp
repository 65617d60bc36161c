/*
 * Builds the SQL text of the older table layer and runs it with each value bound to a named
 * parameter. Gravar writes one record in a single call, while TInsercao keeps its prepared query
 * between rows, so the first row fixes the statement that later rows reuse. Linhas and Selecao
 * only compose text, and their callers bind the parameters.
 */
#include "entities/registro_colunas.h"

#include <utility>

namespace registro_antigo {

namespace {

// "INSERT INTO t" or "UPDATE t", "SET" and one "  col = :col" line per column.
std::string Atribuir(const std::string& tabela, bool inserir, const std::vector<std::string>& colunas) {
  // For table t with columns a and b an insert gives "INSERT INTO t SET a = :a, b = :b", split
  // over lines; the last column takes no comma.
  std::string sql = (inserir ? "INSERT INTO " : "UPDATE ") + tabela + "\nSET\n";
  for (size_t i = 0; i < colunas.size(); ++i)
    sql += "  " + colunas[i] + " = :" + colunas[i] + (i + 1 < colunas.size() ? ",\n" : "\n");
  return sql;
}

std::vector<std::string> Colunas(const std::vector<TAtribuicao>& atribuicoes) {
  std::vector<std::string> colunas;
  for (const TAtribuicao& a : atribuicoes) colunas.push_back(a.Coluna);
  return colunas;
}

}  // namespace

void Gravar(db::TConnection& conector, const std::string& tabela, const std::string& chave, bool inserir,
            const std::vector<TAtribuicao>& atribuicoes) {
  std::string sql = Atribuir(tabela, inserir, Colunas(atribuicoes));
  // The key's marker has no binding of its own: its value comes from the loop below, so
  // atribuicoes must contain the key column.
  if (!inserir) sql += "WHERE\n  " + chave + " = :" + chave;
  db::TQuery query(conector, sql);
  for (const TAtribuicao& a : atribuicoes) query.ParamByName(a.Coluna) = a.Valor;
  query.ExecSQL();
}

TInsercao::TInsercao(db::TConnection& conector, std::string tabela) : fConector(conector), fTabela(std::move(tabela)) {}

TInsercao::~TInsercao() = default;

void TInsercao::Preparar(const std::vector<std::string>& colunas) {
  fQuery = std::make_unique<db::TQuery>(fConector, Atribuir(fTabela, true, colunas));
}

void TInsercao::Executar(const std::vector<TAtribuicao>& atribuicoes) {
  if (!fQuery) Preparar(Colunas(atribuicoes));
  for (const TAtribuicao& a : atribuicoes) fQuery->ParamByName(a.Coluna) = a.Valor;
  fQuery->ExecSQL();
}

std::string TInsercao::Linhas(const std::vector<std::string>& colunas, size_t linhas) const {
  std::string sql = "INSERT INTO " + fTabela + " (";
  for (size_t i = 0; i < colunas.size(); ++i) sql += (i ? ", " : "") + colunas[i];
  sql += ")\nVALUES\n";
  for (size_t l = 0; l < linhas; ++l) {
    sql += l ? ",\n  (" : "  (";
    // Columns a and b with two rows give "(:a_0, :b_0), (:a_1, :b_1)". ExecutarLinhas binds by
    // position, so this row-by-row order must match its loops.
    for (size_t i = 0; i < colunas.size(); ++i)
      sql += (i ? ", :" : ":") + colunas[i] + "_" + std::to_string(l);
    sql += ")";
  }
  return sql;
}

std::string Selecao(const std::vector<std::string>& colunas, const std::string& prefixo,
                    const std::vector<std::string>& origem, const std::string& condicao) {
  std::string sql = "SELECT\n";
  for (size_t i = 0; i < colunas.size(); ++i)
    sql += "  " + prefixo + colunas[i] + (i + 1 < colunas.size() ? ",\n" : "\n");
  for (const std::string& linha : origem) sql += linha + "\n";
  return sql + "WHERE\n" + condicao;
}

}  // namespace registro_antigo
