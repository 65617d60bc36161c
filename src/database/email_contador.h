#pragma once
// The mail of a period's files to the company's accountant, sent from the installation's mail account (the
// "Email" settings): its subject and body name the company and the competence, and it carries the period's
// archives that exist. The accounting export and the fiscal-files form both send it.
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/rtl/datetime.h"

struct TEmailContador {
  std::string Titulo;
  std::string Corpo;
  // The archives that exist, the main one first.
  std::vector<std::string> Anexos;
};

// Without any archive name the body sends the accountant to the vendor's site (`site`).
TEmailContador ComporEmailContador(const std::string& razaoSocial, TDateTime inicio, const std::string& arquivo,
                                   const std::string& arquivoXML, const std::string& site);

// The cause given when the installation has no mail server set: nothing is tried, the operator is told where
// to set one.
extern const char* const kEmailSemServidor;

// Sends the mail to `para`. A connection or login failure raises "Erro na conexão ou autenticação.\r" + the
// cause; a failure after the login is shown ("Envio de E-mail") and gives false; success shows "Email enviado
// com sucesso.". The password travels only over TLS. caFile: PEM roots of the server's certificate ("" for the
// system's).
bool EnviarEmailContador(db::TConnection& conexao, const TEmailContador& email, const std::string& para,
                         const std::string& caFile = "");

// When the company's accountant address is empty, asks the operator for it (titulo captions the boxes): an
// address ValidarEmail refuses gives "E-mail inválido" and false; a valid one goes into DadosEmpresa and, bound
// as a parameter, into every company row, not committed. True when an address is there.
bool PedirEmailContador(db::TConnection& conexao, const std::string& titulo);
