#pragma once
// TDadosCnpj: a company's public registry data as the CNPJ look-up answers it, shared by the registry forms
// and the issue wizard. TStatusConsulta tells where the look-up stands. A new record is all empty; Clear gives
// it the country Brazil.
#include <string>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

enum class TStatusConsulta { SemDados = 0, ConsultaDazo = 1, OK = 2 };

struct TDadosCnpj {
  std::string Status;
  std::string Situacao;
  TDateTime DataSituacao = 0;
  std::string Tipo;
  std::string Porte;
  Currency CapitalSocial;
  std::string Cnpj;
  std::string RazaoSocial;
  std::string NomeFantasia;
  std::string CodPais;
  std::string Pais;
  std::string CodCidade;
  std::string Uf;
  std::string Municipio;
  std::string Bairro, Logradouro, Numero, Complemento, Cep;
  std::string Telefone, Email;
  TDateTime Abertura = 0;
  std::string NaturezaJuridica;
  std::string MotivoSituacao;
  std::string SituacaoEspecial;
  TDateTime DataSituacaoEspecial = 0;

  // Every field empty (dates 0), then the country Brazil.
  void Clear() {
    *this = TDadosCnpj{};
    CodPais = "1058";
    Pais = "Brasil";
  }
};
