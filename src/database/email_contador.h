#pragma once
// The company's accountant address as the period files' delivery needs it, and the cause given when the
// installation has no mail server. The mail itself is EnviarEmailContador (sped/entrega_arquivos.h).
#include <string>

#include "platform/db/connection.h"

// The cause given when the installation has no mail server set: nothing is tried, the operator is told where
// to set one.
extern const char* const kEmailSemServidor;

// When the company's accountant address is empty, asks the operator for it (titulo captions the boxes): an
// address ValidarEmail refuses gives "E-mail inválido" and false; a valid one goes into DadosEmpresa and, bound
// as a parameter, into every company row, not committed. True when an address is there.
bool PedirEmailContador(db::TConnection& conexao, const std::string& titulo);
