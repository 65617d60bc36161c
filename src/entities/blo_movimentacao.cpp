/*
 * Selects movements with their operator's display name, by period or by sale, and deletes one by
 * its key. The selects add their conditions to the lines of GetDefaultSelect and pass them to
 * GetList with the parameters by name. The delete runs a statement of its own on the business
 * object's connection.
 */
#include "entities/blo_movimentacao.h"

#include "database/connection_factory.h"
#include "entities/single_row.h"
#include "persistence/result_failure.h"

namespace blo_movimentacao {

using namespace dto_movimentacao;

TMovimentacaoBlo::TMovimentacaoBlo() : TBLO<TMovimentacaoDto>(TConnectionFactory::GetInstance()) {}

std::vector<std::string> TMovimentacaoBlo::GetDefaultSelect() {
  std::vector<std::string> lines = TBLO<TMovimentacaoDto>::GetDefaultSelect();
  lines.insert(lines.begin() + 1, {"  movimentacao.idOperador,", "  a.nomeExibicao AS nomeOperador,"});
  // A left join, so a movement whose operator has no row is still read, with a null nomeOperador.
  lines.push_back("  LEFT JOIN acesso_operadores AS a ON (a.idOperador = movimentacao.idOperador)");
  return lines;
}

TReturnObjLstDto<TMovimentacaoDto> TMovimentacaoBlo::Select(const TFiltroMovimentacao& aFiltroMovimentacao) {
  std::vector<std::string> lines = GetDefaultSelect();
  lines.insert(lines.end(), {"WHERE", "  (dtMovimentacao BETWEEN :dtInicio AND :dtFim)", "  AND finNFe  = :finNFe",
                             "  AND modoMov = :modoMov", "  AND stMov   = :stMov", "  AND tpNota  = :tpNota"});
  const TFiltroMovimentacao& f = aFiltroMovimentacao;
  // DateOf drops the time of both limits: a DtFim of the 10th at 18:00 is bound as the 10th.
  return GetList(lines, {{"dtInicio", Variant::Date(DateOf(f.DtInicio))},
                         {"dtFim", Variant::Date(DateOf(f.DtFim))},
                         {"finNFe", Variant(static_cast<int32_t>(f.Finalidade))},
                         {"modoMov", Variant(std::string(ModoMovToStr(f.Modo)))},
                         {"stMov", Variant(std::string(SituacaoMovToStr(f.Situacao)))},
                         {"tpNota", Variant(std::string(TipoNotaToStr(f.Tipo)))}});
}

TReturnCustom<TMovimentacaoDto*> TMovimentacaoBlo::SelectByIdVenda(int64_t idVenda) {
  std::vector<std::string> lines = GetDefaultSelect();
  lines.insert(lines.end(), {"WHERE", "  stMov  = :stMov", "  AND idVenda = :idVenda"});
  return RegistroUnico(GetList(lines, {{"stMov", Variant("E")}, {"idVenda", Variant(idVenda)}}));
}

TReturnBoolean TMovimentacaoBlo::DeleteByMovimentacao(int64_t idMovimentacao) {
  TReturnBoolean result;
  result.Clear();
  try {
    db::TQuery query(Conector(), "DELETE FROM movimentacao\nWHERE idMovimentacao = :idMovimentacao");
    query.ParamByName("idMovimentacao") = Variant(idMovimentacao);
    query.ExecSQL();
    // Reached only when ExecSQL did not raise; the number of rows deleted is not looked at. An
    // exception is turned into a failed result and does not reach the caller.
    result.HasError = false;
    result.Value = true;
  } catch (const std::exception& e) {
    SetFailure(result, e);
  }
  return result;
}

}  // namespace blo_movimentacao
