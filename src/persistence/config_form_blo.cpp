/*
 * Extends the SELECT inherited from TBLO with a join, which Select then narrows by four bound
 * values before GetList runs it.
 */
#include "persistence/config_form_blo.h"

std::vector<std::string> TConfigFormBlo::GetDefaultSelect() {
  std::vector<std::string> lines = TBLO<TConfigFormDto>::GetDefaultSelect();
  // Goes in after the first line, ahead of further columns, hence the closing comma; the alias
  // equals the Operador field's column name.
  lines.insert(lines.begin() + 1, "  a.nomeExibicao AS operador,");
  // Joined to the last line so that a WHERE can still follow; LEFT JOIN keeps layouts whose
  // operator has no row.
  lines.back() += " LEFT JOIN acesso_operadores AS a ON (a.idOperador = config_form.idOperador)";
  return lines;
}

TReturnObjLstDto<TConfigFormDto> TConfigFormBlo::Select(int32_t idOperador, const std::string& form,
                                                         const std::string& objeto) {
  std::vector<std::string> lines = GetDefaultSelect();
  lines.push_back("WHERE");
  lines.push_back("  config_form.modulo = :modulo");
  lines.push_back("  AND config_form.idOperador = :idOperador");
  lines.push_back("  AND config_form.form = :form");
  lines.push_back("  AND config_form.objeto = :objeto");
  return GetList(lines, {{"modulo", Variant(kModuloConfigForm)},
                         {"idOperador", Variant(idOperador)},
                         {"form", Variant(form)},
                         {"objeto", Variant(objeto)}});
}
