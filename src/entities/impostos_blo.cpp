/*
 * Reads tax rows from `impostos` by CFOP, product group or NCM, adding a filter to the default
 * select and running it through GetList. Each lookup also checks how many rows came back and
 * reports a surplus as an error.
 */
#include "entities/impostos_blo.h"

#include <memory>
#include <vector>

std::string TImpostosBlo::Divergencia(const char* quantidade) const {
  return "A quantidade de registros de " + TImpostosDto().GetTableName() + " encontrada diverge de " + quantidade +
         ".";
}

TReturnCustom<TImpostosDto*> TImpostosBlo::SelectByCfop(const std::string& aCodCfop) {
  TReturnCustom<TImpostosDto*> result;
  result.Clear();
  std::vector<std::string> linhas = GetDefaultSelect();
  linhas.push_back("WHERE impostos.codCfop = :codCfop");
  TReturnObjLstDto<TImpostosDto> lidos = GetList(linhas, {{"codCfop", Variant(aCodCfop)}});
  std::unique_ptr<TObjLstDto<TImpostosDto>> lista = lidos.Take();
  if (lidos.HasError) {
    result.Mensage = lidos.Mensage;
    return result;
  }
  // No row is an error here just as two are.
  if (lista->Count() != 1) {
    result.Mensage = Divergencia("um");
    return result;
  }
  // Extract takes the object out of the list, so it outlives `lista` and passes to the caller.
  result.Value = lista->Extract(lista->Items(0));
  result.HasError = false;
  return result;
}

// `coluna` becomes SQL text, so pass only fixed column names; the value travels as a parameter.
// Zero to two rows succeed, three fail.
TReturnObjLstDto<TImpostosDto> TImpostosBlo::SelectPar(const std::string& coluna, const Variant& valor) {
  std::vector<std::string> linhas = GetDefaultSelect();
  linhas.push_back("WHERE impostos." + coluna + " = :valor");
  linhas.push_back("ORDER BY impostos.operacao");
  TReturnObjLstDto<TImpostosDto> result = GetList(linhas, {{"valor", valor}});
  if (!result.HasError && result.Value->Count() > 2) {
    result.HasError = true;
    result.Mensage = Divergencia("dois");
  }
  return result;
}

TReturnObjLstDto<TImpostosDto> TImpostosBlo::SelectByGrupo(int32_t aCodGrupo) {
  return SelectPar("idgrupoProduto", Variant(aCodGrupo));
}

TReturnObjLstDto<TImpostosDto> TImpostosBlo::SelectByNcm(const std::string& aCodNcm) {
  return SelectPar("codNcm", Variant(aCodNcm));
}
