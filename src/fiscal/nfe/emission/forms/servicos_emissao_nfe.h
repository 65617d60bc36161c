#pragma once
// The windows and services above this folder that the issue wizard calls: the NF-e item form of the movement
// forms and the public CNPJ query of the registry forms. The program installs them at start, tests install
// fakes; a call without one is a programming error (std::logic_error), never a silent skip.
#include <functional>
#include <string>

#include "platform/db/connection.h"

namespace nfe {

// Shows the NF-e item form modally on the current row of DM1's zqItens (appended or in edit state) and frees it.
using TAbrirFichaItemNFe = std::function<void()>;
void SetFichaItemNFe(TAbrirFichaItemNFe abrir);
void AbrirFichaItemNFe();

// The public query's answer for one CNPJ: the error flag and message, and the company's data.
struct TDadosConsultaCNPJ {
  bool HasError = true;
  std::string Mensage;
  std::string CNPJ, RazaoSocial, NomeFantasia, Telefone, CEP, CodPais, CodCidade, Bairro, Logradouro, Numero,
      Complemento, Email;
};
// The CNPJ without blanks, ".", "/" and "-", on the given connection.
using TConsultarCNPJ = std::function<TDadosConsultaCNPJ(const std::string& cnpj, db::TConnection& conexao)>;
void SetConsultaCNPJ(TConsultarCNPJ consultar);
TDadosConsultaCNPJ ConsultarCNPJ(const std::string& cnpj, db::TConnection& conexao);

}  // namespace nfe
