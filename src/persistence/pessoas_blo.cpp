/*
 * Each look-up takes the default SELECT, adds its own WHERE lines and hands the value to GetList
 * as a named parameter, so the text typed by the user never becomes part of the SQL.
 */
#include "persistence/pessoas_blo.h"

#include "base/text_routines.h"
#include "platform/rtl/text.h"

TReturnObjLstDto<TPessoasDto> TPessoasBlo::SelectByCpfCnpj(const std::string& CpfCnpj) {
  std::vector<std::string> lines = GetDefaultSelect();
  lines.push_back("WHERE cpfCnpj = :cpfCnpj");
  return GetList(lines, {{"cpfCnpj", Variant(Trim(SomenteNumeros(CpfCnpj)))}});
}

TReturnObjLstDto<TPessoasDto> TPessoasBlo::SelectByNome(const std::string& Nome) {
  std::vector<std::string> lines = GetDefaultSelect();
  lines.push_back("WHERE razaoSocial = :razaoSocial");
  return GetList(lines, {{"razaoSocial", Variant(Trim(Nome))}});
}

TReturnObjLstDto<TPessoasDto> TPessoasBlo::SelectByCel(const std::string& Cel) {
  std::vector<std::string> lines = GetDefaultSelect();
  lines.push_back("WHERE cel LIKE :telefone");
  lines.push_back("   OR tel LIKE :telefone");
  // One parameter serves both LIKE tests: "(11) 98765" is bound as "%1198765%".
  return GetList(lines, {{"telefone", Variant(Concat("%", Trim(SomenteNumeros(Cel)), "%"))}});
}
