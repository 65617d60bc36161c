#include "database/email_contador.h"

#include <filesystem>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/validation.h"
#include "database/email_settings.h"
#include "database/sql_helpers.h"
#include "fiscal/toolkit/date_encoding.h"
#include "fiscal/toolkit/mail.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"

TEmailContador ComporEmailContador(const std::string& razaoSocial, TDateTime inicio, const std::string& arquivo,
                                   const std::string& arquivoXML, const std::string& site) {
  const std::string competencia = FormatarDataBR(inicio, "yyyy_mm");
  TEmailContador e;
  e.Titulo = "Arquivo de Movimentação SPED/Fortes: " + razaoSocial + " Competência: " + competencia;
  if (!arquivo.empty() || !arquivoXML.empty())
    e.Corpo = "Arquivo de Movimentação SPED/Fortes da Empresa " + razaoSocial + " da Competência " + competencia + ".";
  else
    e.Corpo = "O Arquivo de Movimentação SPED/Fortes da Empresa " + razaoSocial + " da Competência " + competencia +
              " se encontra no site " + site + ", Menu Área Restrita -> SPED.";
  std::error_code erro;
  for (const std::string& a : {arquivo, arquivoXML})
    if (!a.empty() && std::filesystem::exists(a, erro)) e.Anexos.push_back(a);
  return e;
}

const char* const kEmailSemServidor =
    "O servidor de e-mail não foi informado.\rPor favor informe os dados do e-mail em Manutenção > Configurações "
    "Livres > Aba Email.";

bool EnviarEmailContador(db::TConnection& conexao, const TEmailContador& email, const std::string& para,
                         const std::string& caFile) {
  const access_control::TMailSettings conta = LerConfiguracaoEmail(conexao);
  if (Trim(conta.ServidorSMTP).empty())
    throw Exception("Erro na conexão ou autenticação.\r" + std::string(kEmailSemServidor));
  TDAZoMail mail;
  mail.Host = conta.ServidorSMTP;
  mail.Port = std::to_string(conta.Porta());
  mail.Username = conta.UsuarioEmail.empty() ? conta.EmailRemetente : conta.UsuarioEmail;
  mail.Password = conta.SenhaEmail;
  mail.DefinirTLSPelaPorta();
  if (!caFile.empty()) mail.SMTP().Settings().caFile = caFile;
  mail.SetAttempts(1);
  mail.From = conta.EmailRemetente;
  mail.FromName = conta.NomeRemetente;
  mail.AddReplyTo(conta.EmailRemetente);
  mail.AddAddress(para);
  mail.Subject = email.Titulo;
  mail.AltBody = {email.Corpo};
  for (const std::string& a : email.Anexos)
    mail.AddAttachment(a, std::filesystem::path(a).filename().string(), TMailAttachmentDisposition::adAttachment);
  TMailStatus etapa = TMailStatus::pmsStartProcess;
  mail.OnMailProcess = [&etapa](TDAZoMail*, TMailStatus s) {
    if (s != TMailStatus::pmsError) etapa = s;
  };
  try {
    mail.Send(false);
  } catch (const std::exception& e) {
    if (etapa <= TMailStatus::pmsLoginSMTP)
      throw Exception("Erro na conexão ou autenticação.\r" + std::string(e.what()));
    // A failing goodbye after the message was accepted still delivered it.
    if (etapa != TMailStatus::pmsLogoutSMTP) {
      Mensagem(
          "O Email não pode ser enviado.\rPor favor verifique os dados do e-mail em Manutenção > Configurações "
          "Livre > Aba Email.\r" +
              std::string(e.what()),
          "Envio de E-mail", 64);
      return false;
    }
  }
  Mensagem("Email enviado com sucesso.", "Email", 64);
  return true;
}

bool PedirEmailContador(db::TConnection& conexao, const std::string& titulo) {
  if (!Trim(DadosEmpresa.Contador.EMail).empty()) return true;
  Mensagem("O email do contador está em branco.\rPor favor informe o email do contador para gerar o arquivo", titulo,
           MB_ICONINFORMATION);
  std::string email;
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
