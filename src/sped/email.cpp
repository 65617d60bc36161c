#include "sped/email.h"

#include <filesystem>

#include "base/archive_routines.h"
#include "base/dialogs.h"
#include "database/email_contador.h"
#include "dfe/mail.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

void TEmail::Enviar() {
  EnvioConcluido = false;
  const std::string erroConexao = "Erro na conexão ou autenticação.\r";
  // An installation without a mail account says where to set it, not what the mail library calls it.
  if (Trim(HostName).empty())
    throw Exception(erroConexao + kEmailSemServidor);
  if (Porta < 1 || Porta > 65535) throw Exception(erroConexao + "Porta inválida: " + std::to_string(Porta) + ".");

  TDAZoMail mail;
  mail.Host = HostName;
  mail.Port = std::to_string(Porta);
  mail.DefinirTLSPelaPorta();
  mail.Username = Usuario;
  mail.Password = Senha;
  mail.SMTP().Settings().caFile = ArquivoCA;
  mail.From = EmailRemetente;
  mail.FromName = NomeRemetente;
  mail.AddReplyTo(EmailRemetente);
  for (const std::string& linha : EmailDestinataio)
    if (!Trim(linha).empty()) mail.AddAddress(Trim(linha));
  mail.Subject = Titulo;
  mail.DefaultCharset = "ISO-8859-1";
  mail.IsHTML = false;
  mail.AltBody = Mensagem;
  if (!Anexos.empty()) {
    const std::string arquivo =
        (std::filesystem::path(Anexos.front()).parent_path() / "Anexos.zip").string();
    auto anexar = [&mail](const std::string& nome) {
      mail.AddAttachment(nome, std::filesystem::path(nome).filename().string(),
                         TMailAttachmentDisposition::adAttachment);
    };
    bool compactado = false;
    try {
      compactado = Compactar && ::Compactar(Anexos, arquivo, 3);
    } catch (const std::exception&) {
      // The files then go one by one.
    }
    if (compactado) {
      anexar(arquivo);
    } else {
      for (const std::string& a : Anexos) anexar(a);
    }
  }
  // One try of each step: a refused message is not offered again in the same session.
  mail.SetAttempts(1);
  // Up to the login the failure is the connection's; after it, the message's, until the server took it: a
  // failing goodbye after that leaves the message delivered.
  TMailStatus etapa = TMailStatus::pmsStartProcess;
  mail.OnMailProcess = [&etapa](TDAZoMail*, TMailStatus status) {
    if (status != TMailStatus::pmsError) etapa = status;
  };
  try {
    mail.Send(false);
  } catch (const std::exception& e) {
    if (etapa < TMailStatus::pmsStartSends) throw Exception(erroConexao + e.what());
    if (etapa < TMailStatus::pmsLogoutSMTP) {
      ::Mensagem("O Email não pode ser enviado.\rPor favor verifique os dados do e-mail em Manutenção > "
                 "Configurações Livre > Aba Email.\r" +
                     std::string(e.what()),
                 "Envio de E-mail", 64);
      return;
    }
  }
  EnvioConcluido = true;
}
