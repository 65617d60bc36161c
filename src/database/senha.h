#pragma once
// Supervisor consent for customer and discount releases: the company's supervisor password kept scrambled in
// the settings table, or the login password of an operator whose sector may grant that release.
#include <string>

#include "persistence/result_records.h"
#include "platform/db/connection.h"

class TSenha {
 public:
  // The connection is not owned; nothing here commits.
  explicit TSenha(db::TConnection& aConetor);

  // Caption and prompt of the password box.
  std::string Titulo;
  std::string Texto;

  // Value true when granted ("Sem Senha" without a stored password, else "Senha correta." / "Senha errada.").
  // With MudarSenha, a granted supervisor password is replaced by four new random digits.
  // A failure gives HasError true, Value false and the error's text.
  TReturnBoolean ParaCliente(bool MudarSenha);
  TReturnBoolean ParaDesconto(bool MudarSenha);

  // True when a password was stored and has been replaced by four random digits; failures raise.
  bool ResetarSenhaCliente();
  bool ResetarSenhaDesconto();

 private:
  enum class TLiberacao { Cliente, Desconto };
  TReturnBoolean Validar(TLiberacao liberacao, bool mudarSenha);
  bool Resetar(TLiberacao liberacao);
  std::string SenhaGuardada(TLiberacao liberacao);
  void GuardarNovaSenha(TLiberacao liberacao);
  bool OperadorLibera(TLiberacao liberacao, const std::string& digitada);

  db::TConnection& fConetor;
};
