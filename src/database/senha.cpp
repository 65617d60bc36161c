/*
 * Grants a customer or discount release by comparing a typed password with the one in the settings
 * table, then with the operators' logins. The public methods only pick the release; Validar does
 * the checking and Resetar replaces a stored password without asking for it. Both rest on
 * SenhaGuardada, which reads and unscrambles, and GuardarNovaSenha, which scrambles and writes
 * without a commit, so a new password lasts only once the caller commits.
 */
#include "database/senha.h"

#include <exception>

#include "persistence/result_failure.h"
#include "platform/access/access_control.h"
#include "platform/access/rights.h"
#include "base/dialogs.h"
#include "base/file_routines.h"
#include "base/scrambler.h"
#include "base/text_routines.h"
#include "database/sql_helpers.h"
#include "platform/db/query.h"

namespace {

constexpr const char* kGrupo = "InfoGeral";

}  // namespace

TSenha::TSenha(db::TConnection& aConetor) : fConetor(aConetor) {}

TReturnBoolean TSenha::ParaCliente(bool MudarSenha) { return Validar(TLiberacao::Cliente, MudarSenha); }

TReturnBoolean TSenha::ParaDesconto(bool MudarSenha) { return Validar(TLiberacao::Desconto, MudarSenha); }

bool TSenha::ResetarSenhaCliente() { return Resetar(TLiberacao::Cliente); }

bool TSenha::ResetarSenhaDesconto() { return Resetar(TLiberacao::Desconto); }

std::string TSenha::SenhaGuardada(TLiberacao liberacao) {
  // GuardarNovaSenha picks the key, the scrambling key and the alphabet the same way; a change on
  // one side alone would make the stored password unreadable.
  const char* chave = liberacao == TLiberacao::Cliente ? "SenhaCliente" : "SenhaDesconto";
  return Decodificar(GetConfig(kGrupo, chave, Variant(std::string()), fConetor).AsString(), ChaveConfig,
                     kAlfabetoGeral);
}

void TSenha::GuardarNovaSenha(TLiberacao liberacao) {
  const char* chave = liberacao == TLiberacao::Cliente ? "SenhaCliente" : "SenhaDesconto";
  const std::string nova = GerarTextoAleatorio(4, 2);
  SetConfig(kGrupo, chave, Variant(Codificar(nova, ChaveConfig, kAlfabetoGeral)), fConetor, false);
}

// The stored login passwords are not in clear: the access layer checks each candidate.
bool TSenha::OperadorLibera(TLiberacao liberacao, const std::string& digitada) {
  return access_control::OperadorLibera(fConetor,
                                        liberacao == TLiberacao::Cliente ? access_control::TLiberacao::lbCliente
                                                                         : access_control::TLiberacao::lbDesconto,
                                        digitada);
}

TReturnBoolean TSenha::Validar(TLiberacao liberacao, bool mudarSenha) {
  TReturnBoolean r;
  // Preset as granted, so that a release without a stored password returns at once and no box is
  // shown.
  r.HasError = false;
  r.Value = true;
  r.Mensage = "Sem Senha";
  try {
    const std::string guardada = SenhaGuardada(liberacao);
    if (guardada.empty()) return r;
    // A cancelled box reads as an empty text, which never matches anyone.
    const std::string digitada = InputSenha(Titulo, Texto, "");
    const bool supervisor = digitada == guardada;
    // The operators are asked only when the stored password did not match and something was typed.
    r.Value = supervisor || (!digitada.empty() && OperadorLibera(liberacao, digitada));
    // An operator's own password is not single-use; only the supervisor's is replaced.
    if (supervisor && mudarSenha) GuardarNovaSenha(liberacao);
    r.Mensage = r.Value ? "Senha correta." : "Senha errada.";
  } catch (const std::exception& e) {
    SetFailure(r, e);
  }
  return r;
}

bool TSenha::Resetar(TLiberacao liberacao) {
  // Without a stored password the release is open to all, and a reset must not start demanding
  // one.
  if (SenhaGuardada(liberacao).empty()) return false;
  GuardarNovaSenha(liberacao);
  return true;
}
