/*
 * Collects the mail settings through GetConfig, one key at a time, into a struct returned whole or
 * not at all.
 */
#include "database/email_settings.h"

#include "database/sql_helpers.h"
#include "platform/rtl/exception.h"

// One try covers all the reads, so a failure in any of them discards the values already collected
// and reaches the caller with the section name in front.
access_control::TMailSettings LerConfiguracaoEmail(db::TConnection& conexao) {
  try {
    access_control::TMailSettings c;
    c.NomeRemetente = GetConfig("Email", "NomeRemetente", "Digite o Remetente", conexao).AsString();
    c.EmailRemetente = GetConfig("Email", "EmailRemetente", kEmailRemetentePadrao, conexao).AsString();
    c.UsuarioEmail = GetConfig("Email", "UsuarioEmail", "", conexao).AsString();
    c.SenhaEmail = GetConfig("Email", "SenhaEmail", "", conexao).AsString();
    c.ServidorSMTP = GetConfig("Email", "ServidorSMTP", "", conexao).AsString();
    // A text that is not a whole number reads as 587 (TMailSettings::Porta).
    c.PortaEmail = GetConfig("Email", "PortaEmail", "587", conexao).AsString();
    return c;
  } catch (...) {
    ReraiseWithPrefix("Email");
  }
}
