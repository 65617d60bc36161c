#pragma once
// Mails about operator accounts. The layer writes them; the program plugs its mail sender in.
#include <memory>
#include <string>

namespace access_control {

// The "Email" settings as the program reads them; values are never logged or shown.
struct TMailSettings {
  std::string NomeRemetente;
  std::string EmailRemetente;
  std::string UsuarioEmail;
  std::string SenhaEmail;
  std::string PortaEmail = "587";
  std::string ServidorSMTP;

  // The port; a text that is not a whole number gives 587.
  int Porta() const;
  // Notices go out only when sender, user, password and server are filled and the port is above 0.
  bool NoticesOn() const;
};

enum class TTipoAviso { taInclusao, taAlteracao, taLembrete, taTrocaSenha };

struct TAviso {
  TTipoAviso Tipo = TTipoAviso::taInclusao;
  std::string Para;     // the operator's e-mail
  std::string Assunto;  // "Inclusão de usuário" ...
  std::string Corpo;    // the template with the placeholders replaced
  TMailSettings Servidor;
};

class INoticeSender {
 public:
  virtual ~INoticeSender() = default;
  // Errors are exceptions; the caller decides whether they matter.
  virtual void Enviar(const TAviso& aviso) = 0;
};

struct TDadosAviso {
  std::string Nome, Login, Email, Perfil, Senha;
};

std::string AssuntoAviso(TTipoAviso tipo);
// The body of the notice with ":nome", ":login", ":email", ":perfil" (and ":senha" in the reminder)
// replaced in one pass, so a value holding a placeholder is not replaced again.
std::string CorpoAviso(TTipoAviso tipo, const TDadosAviso& dados);
std::string SubstituirMarcadores(const std::string& modelo, const TDadosAviso& dados);

}  // namespace access_control
