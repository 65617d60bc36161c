/*
 * Widens the generic product select with stock and group columns. The columns go in behind its
 * first line and the joins at its end, so conditions can be appended after them.
 */
#include "entities/blo_produtos.h"

#include "database/connection_factory.h"

namespace blo_produtos {

TProdutosBlo::TProdutosBlo() : TBLO<TProdutosDto>(TConnectionFactory::GetInstance()) {}

std::vector<std::string> TProdutosBlo::GetDefaultSelect() {
  std::vector<std::string> lines = TBLO<TProdutosDto>::GetDefaultSelect();
  lines.insert(lines.begin() + 1, {"  e.estoque,", "  g.descricao AS nomeGrupoProduto,"});
  lines.push_back("  JOIN produtos_estoque AS e ON (e.idProduto      = produtos.idProduto)");
  lines.push_back("  JOIN grupo_produtos   AS g ON (g.idGrupoProduto = produtos.idGrupoProduto)");
  return lines;
}

}  // namespace blo_produtos
