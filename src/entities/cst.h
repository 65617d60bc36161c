#pragma once
// The fiscal situation codes offered in combo boxes, each item "[code] description". The ICMS list and the
// last PIS/COFINS items follow the company's tax regime (DadosEmpresa.CRT: 3 normal, anything else Simples
// Nacional). Every call returns a new list.
#include <string>
#include <vector>

class TCst {
 public:
  static std::vector<std::string> Icms();
  static std::vector<std::string> Origem();
  static std::vector<std::string> CstPisCofinsEntrada();
  static std::vector<std::string> CstPisCofinsSaida();
  static std::vector<std::string> CodigoContribuicao();
  static std::vector<std::string> CodigoCredito();
  static std::vector<std::string> CstIpiEntrada();
  static std::vector<std::string> CstIpiSaida();
};
