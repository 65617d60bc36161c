#pragma once
// The company record read program-wide, and the tax holders of one document item.
#include <string>

#include "platform/rtl/currency.h"

struct TContador {
  std::string Nome, CPF, CRC, CNPJ, CodCidade, UF, Cidade, Bairro, Logradouro, Numero, Complemento, CEP, Tel, Fax,
      EMail;
};

struct TEmpresa {
  std::string Aguardando;
  int Ambiente = 0;
  std::string Bairro;
  std::string CEP;
  std::string CNAE;
  std::string CNPJ;
  std::string CPF;
  int CRT = 0;
  std::string CSC;  // as stored: protected, or plain from older versions
  std::string Cidade;
  std::string CnaeSecundarios;
  std::string CodCidade;
  std::string Complemento;
  TContador Contador;
  int DiaPagamentoICMS = 0;
  std::string CodigoReceita;
  std::string Email;
  std::string Enviadas;
  std::string Enviar;
  std::string Hash2;
  std::string Hash;
  std::string HomePage;
  std::string IE;
  std::string IM;
  std::string IdToken;
  std::string Logradouro;
  std::string Lucro;
  bool Decreto29560 = false;
  std::string NomeFantasia;
  std::string NomeResponsavel;
  std::string Numero;
  std::string PastaISS;
  std::string Perfil;
  std::string RazaoSocial;
  std::string Recusadas;
  std::string Retorno;
  std::string Suframa;
  std::string Tel;
  std::string TpAtividade;
  int TributacaoIss = 0;
  std::string UF;

  // The address in one line: "Rua A, 10, Centro, Fortaleza - CE".
  std::string GetEndereco() const;
};

// The company in use, filled once by the main window.
extern TEmpresa DadosEmpresa;
// The installation is a fuel station: the settings file's "Posto"/"ModoPosto" (false when missing), read with
// the settings file at start.
extern bool ModoPosto;

// The item tax calculator's holders (the fiscal models have classes of these names with other fields).
namespace impostos {

class TICMS {
 public:
  Currency Valor, Aliquota, PercentRed, BC;
  std::string CST;
};

class TICMSST {
 public:
  Currency Valor, Aliquota, PercentAgr, PercentRed, BC;
};

class TPisCofinsIpi {
 public:
  Currency Valor, Aliquota, BC;
  std::string CST;
};

class TFCP {
 public:
  Currency Valor, Aliquota, BC;
};

}  // namespace impostos
