#pragma once
// TPessoasBlo: the business object of pessoas, with the look-ups by document, name and telephone.
#include <string>

#include "persistence/blo.h"
#include "persistence/pessoas_dto.h"

class TPessoasBlo : public TBLO<TPessoasDto> {
 public:
  using TBLO<TPessoasDto>::TBLO;

  // The persons whose stored CPF or CNPJ equals the digits of CpfCnpj (a punctuated stored number differs).
  TReturnObjLstDto<TPessoasDto> SelectByCpfCnpj(const std::string& CpfCnpj);
  // The persons registered under exactly this name, blanks around it aside.
  TReturnObjLstDto<TPessoasDto> SelectByNome(const std::string& Nome);
  // The persons whose mobile or fixed telephone contains the digits of Cel, as stored.
  TReturnObjLstDto<TPessoasDto> SelectByCel(const std::string& Cel);
};
