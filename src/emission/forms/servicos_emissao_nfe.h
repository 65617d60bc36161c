#pragma once
// The windows and services above this folder that the issue wizard calls: the NF-e item form of the movement
// forms and the public CNPJ query of the registry forms. The program installs them at start, tests install
// fakes; a call without one is a programming error (std::logic_error), never a silent skip.
#include <functional>
#include <string>

#include "emission/assistente_nfe_blo.h"
#include "persistence/result_records.h"
#include "platform/db/connection.h"

namespace nfe {

// Shows the NF-e item form modally on the current row of DM1's zqItens (appended or in edit state) and frees it.
using TAbrirFichaItemNFe = std::function<void()>;
void SetFichaItemNFe(TAbrirFichaItemNFe abrir);
void AbrirFichaItemNFe();
// Whether a form is installed, without showing it.
bool FichaItemNFeInstalada();

// The public query for one CNPJ (without blanks, ".", "/" and "-") on the given connection: the error flag and
// message, and the company's data.
using TConsultarCNPJ = std::function<TReturnCustom<TDadosCnpj>(const std::string& cnpj, db::TConnection& conexao)>;
void SetConsultaCNPJ(TConsultarCNPJ consultar);
TReturnCustom<TDadosCnpj> ConsultarCNPJ(const std::string& cnpj, db::TConnection& conexao);

}  // namespace nfe
