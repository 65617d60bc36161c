#pragma once
// TEmail: one plain-text mail with its attachments (packed into one archive or each by itself) to the
// accountant, over the program's mail sender and its one TLS rule: TLS from the first byte on port 465, required
// STARTTLS on any other port, the server's certificate and name verified.
#include <string>
#include <vector>

class TEmail {
 public:
  TEmail() = default;

  std::string NomeRemetente;
  // Also the Reply-To address.
  std::string EmailRemetente;
  // One address a line; blanks around them are dropped.
  std::vector<std::string> EmailDestinataio;
  std::string Titulo;
  std::vector<std::string> Mensagem;
  std::string Usuario;
  std::string Senha;
  std::string HostName;
  int Porta = 0;
  // Full paths of the files to attach.
  std::vector<std::string> Anexos;
  // Pack the attachments into the ZIP archive "Anexos.zip" in the first one's folder; a failed packing attaches
  // them one by one.
  bool Compactar = true;
  // PEM file of the trusted roots; empty: the system store.
  std::string ArquivoCA;
  // True only once the server took the message; reset by every Enviar.
  bool EnvioConcluido = false;

  // One try of each SMTP step. A failed connection or login raises "Erro na conexão ou autenticação.\r" + the
  // cause; a refused message is shown ("Envio de E-mail") and leaves EnvioConcluido false; a failing goodbye
  // after the server took the message still counts as sent.
  void Enviar();
};
