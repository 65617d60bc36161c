#include "entities/registro_colunas.h"

namespace registro_antigo {

void Gravar(db::TConnection& conector, const std::string& tabela, const std::string& chave, bool inserir,
            const std::vector<TAtribuicao>& atribuicoes) {
  std::string sql = (inserir ? "INSERT INTO " : "UPDATE ") + tabela + "\nSET\n";
  for (size_t i = 0; i < atribuicoes.size(); ++i)
    sql += "  " + atribuicoes[i].Coluna + " = :" + atribuicoes[i].Coluna + (i + 1 < atribuicoes.size() ? ",\n" : "\n");
  if (!inserir) sql += "WHERE\n  " + chave + " = :" + chave;
  db::TQuery query(conector, sql);
  for (const TAtribuicao& a : atribuicoes) query.ParamByName(a.Coluna) = a.Valor;
  query.ExecSQL();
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
