/*
 * Adds one joined column to the selection of each of two tables: the generic lines pass through
 * ComJuncao, and a condition is appended only after that.
 */
#include "entities/grade_blo.h"

namespace {

// The joined column as the second line, the join at the end.
std::vector<std::string> ComJuncao(std::vector<std::string> linhas, const std::string& coluna,
                                   const std::string& juncao) {
  // The generic selection must have at least one line and no WHERE yet, since the join goes at the
  // end.
  linhas.insert(linhas.begin() + 1, coluna);
  linhas.push_back(juncao);
  return linhas;
}

}  // namespace

std::vector<std::string> TGradeBlo::GetDefaultSelect() {
  return ComJuncao(TBLO<TGradeDto>::GetDefaultSelect(), "  e.estoque,",
                   "  LEFT JOIN estoque_grade AS e ON (e.idGrade = grade.idgrade AND e.idProduto = grade.idProduto)");
}

std::vector<std::string> TItensGradeBlo::GetDefaultSelect() {
  return ComJuncao(TBLO<TItensGradeDto>::GetDefaultSelect(), "  g.nome AS grade,",
                   "  LEFT JOIN grade AS g ON (g.idGrade = itens_grade.idGrade)");
}

TReturnObjLstDto<TItensGradeDto> TItensGradeBlo::SelectByIdMovimentacaoItem(int64_t aValue) {
  std::vector<std::string> linhas = GetDefaultSelect();
  linhas.push_back("WHERE itens_grade.idMovimentacaoItem = :idMovimentacaoItem");
  return GetList(linhas, {{"idMovimentacaoItem", Variant(aValue)}});
}
