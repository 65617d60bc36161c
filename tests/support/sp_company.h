#pragma once
// The test company of São Paulo: a valid CNPJ and state registration, the regime normal, the city of São Paulo
// and the test environment. A fixture adds what its case needs (folders, CSC, municipal registration…).
#include "base/empresa.h"

namespace testsupport {

inline TEmpresa EmpresaSP() {
  TEmpresa e;
  e.CNPJ = "11.444.777/0001-61";
  e.RazaoSocial = "EMPRESA TESTE LTDA";
  e.IE = "110.042.490.114";
  e.CRT = 3;
  e.UF = "SP";
  e.CodCidade = "3550308";
  e.Cidade = "SAO PAULO";
  e.Logradouro = "RUA DAS FLORES";
  e.Numero = "100";
  e.Bairro = "CENTRO";
  e.CEP = "01001-000";
  e.Tel = "(11) 3333-4444";
  e.Ambiente = 2;
  return e;
}

}  // namespace testsupport
