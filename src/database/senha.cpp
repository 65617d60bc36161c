#include "database/senha.h"

#include <exception>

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
  const char* chave = liberacao == TLiberacao::Cliente ? "SenhaCliente" : "SenhaDesconto";
  return Decodificar(GetConfig(kGrupo, chave, Variant(std::string()), fConetor).AsString(), ChaveConfig,
                     kAlfabetoGeral);
}

void TSenha::GuardarNovaSenha(TLiberacao liberacao) {
  const char* chave = liberacao == TLiberacao::Cliente ? "SenhaCliente" : "SenhaDesconto";
  const std::string nova = GerarTextoAleatorio(4, 2);
  SetConfig(kGrupo, chave, Variant(Codificar(nova, ChaveConfig, kAlfabetoGeral)), fConetor, false);
}

// The stored login passwords are not in clear: each is checked through the access layer.
bool TSenha::OperadorLibera(TLiberacao liberacao, const std::string& digitada) {
  db::TQuery q(fConetor, liberacao == TLiberacao::Cliente
                             ? "SELECT o.senha FROM acesso_operadores o JOIN setores_por_operador s "
                               "ON s.idOperador = o.idOperador WHERE s.liberaCliente = :libera"
                             : "SELECT o.senha FROM acesso_operadores o JOIN setores_por_operador s "
                               "ON s.idOperador = o.idOperador WHERE s.liberaDesconto = :libera");
  q.ParamByName("libera") = int32_t{1};
  q.Open();
  for (; !q.Eof(); q.Next()) {
    if (q.IsNull(0)) continue;
    const std::string armazenada = q.Field(0).AsString();
    if (!armazenada.empty() && access_control::SenhaConfere(digitada, armazenada)) return true;
  }
  return false;
}

TReturnBoolean TSenha::Validar(TLiberacao liberacao, bool mudarSenha) {
  TReturnBoolean r;
  r.HasError = false;
  r.Value = true;
  r.Mensage = "Sem Senha";
  try {
    const std::string guardada = SenhaGuardada(liberacao);
    if (guardada.empty()) return r;
    // A cancelled box reads as an empty text, which never matches anyone.
    const std::string digitada = InputSenha(Titulo, Texto, "");
    const bool supervisor = digitada == guardada;
    r.Value = supervisor || (!digitada.empty() && OperadorLibera(liberacao, digitada));
    // An operator's own password is not single-use; only the supervisor's is replaced.
    if (supervisor && mudarSenha) GuardarNovaSenha(liberacao);
    r.Mensage = r.Value ? "Senha correta." : "Senha errada.";
  } catch (const std::exception& e) {
    r.HasError = true;
    r.Value = false;
    r.Mensage = e.what();
  }
  return r;
}

bool TSenha::Resetar(TLiberacao liberacao) {
  if (SenhaGuardada(liberacao).empty()) return false;
  GuardarNovaSenha(liberacao);
  return true;
}
