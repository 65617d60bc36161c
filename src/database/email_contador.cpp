/*
 * Makes sure an accountant address is held in DadosEmpresa, asking the operator and storing the
 * answer when there is none.
 */
#include "database/email_contador.h"

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/validation.h"
#include "platform/db/query.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"

const char* const kEmailSemServidor =
    "O servidor de e-mail não foi informado.\rPor favor informe os dados do e-mail em Manutenção > Configurações "
    "Livres > Aba Email.";

bool PedirEmailContador(db::TConnection& conexao, const std::string& titulo) {
  // An address of spaces alone counts as empty; one already there is accepted without passing
  // through ValidarEmail.
  if (!Trim(DadosEmpresa.Contador.EMail).empty()) return true;
  Mensagem("O email do contador está em branco.\rPor favor informe o email do contador para gerar o arquivo", titulo,
           MB_ICONINFORMATION);
  std::string email;
  // Cancelling the box and typing a refused address end alike, before memory or table is touched.
  if (!InputQuery("E-mail", "Informe o email do contador.", email) || !ValidarEmail(Trim(email), false)) {
    Mensagem("E-mail inválido", titulo, MB_ICONINFORMATION);
    return false;
  }
  email = Trim(email);
  DadosEmpresa.Contador.EMail = email;
  db::TQuery q(conexao, "UPDATE empresa SET contadorEMail = :email");
  q.ParamByName("email") = Variant(email);
  q.ExecSQL();
  return true;
}
