// The accountant's mail against the SMTP stub: the message read back by an independent MIME parser, the
// archive checked by unzip.
#include "sped/email.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/scripted_dialogs.h"
#include "fakes/mime_outline.h"
#include "fakes/smtp_stub.h"
#include "platform/rtl/exception.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace {

using fakes::TSmtpSecurity;
using fakes::TSmtpStub;
using fakes::TSmtpStubOptions;

// A server that offers STARTTLS and expects exactly this user and password. Novo fills in the same
// pair, so change both together or the successful sends stop logging in.
TSmtpStubOptions StartTls() {
  TSmtpStubOptions o;
  o.security = TSmtpSecurity::StartTls;
  o.user = "envio@fornecedor.com.br";
  o.password = "segredo";
  return o;
}

class Email : public ::testing::Test {
 protected:
  // Builds a mail that the StartTls() stub accepts; a test then spoils a single field to get its
  // failure. Port and CA file come from the running stub, so the stub must exist first.
  TEmail Novo(const TSmtpStub& stub) {
    TEmail e;
    e.NomeRemetente = "Fornecedor Ltda";
    e.EmailRemetente = "envio@fornecedor.com.br";
    // The padding and the empty entry are deliberate: the first test expects two recipients from
    // these three entries, with the blanks trimmed and the empty one dropped.
    e.EmailDestinataio = {"  contador@escritorio.cnt.br  ", "", "outro@escritorio.cnt.br"};
    e.Titulo = "Arquivo de Movimentação";
    e.Mensagem = {"Segue o arquivo da competência."};
    e.Usuario = "envio@fornecedor.com.br";
    e.Senha = "segredo";
    e.HostName = "127.0.0.1";
    e.Porta = stub.Port();
    e.ArquivoCA = stub.CaFile();
    return e;
  }
  // Returns the text of the raised Exception, or "" when Enviar returns normally. An empty result
  // does not prove delivery, because a refused message is shown in a dialog instead of raised;
  // check EnvioConcluido as well.
  std::string Falha(TEmail& e) {
    try {
      e.Enviar();
    } catch (const Exception& x) {
      return x.Message();
    }
    return "";
  }

  TScriptedDialogs dialogos;
  // Must stay declared after dialogos: members are destroyed in reverse order, so the scope ends
  // while the provider it refers to still exists.
  TDialogProviderScope escopo{dialogos};
  testsupport::TempDir pasta;
};

TEST_F(Email, TheMessageCarriesSenderRecipientsTextAndAttachments) {
  TSmtpStub stub(StartTls());
  // Two folders make the archive's place checkable: Anexos.zip is expected beside the first
  // attachment, in "a".
  std::filesystem::create_directories(pasta / "a");
  std::filesystem::create_directories(pasta / "b");
  WriteFileBytes(pasta / "a" / "EFD.txt", "linha 1\r\n");
  WriteFileBytes(pasta / "b" / "SINTEGRA.txt", "linha 2\r\n");
  const std::string efd = (pasta / "a" / "EFD.txt").string(), sintegra = (pasta / "b" / "SINTEGRA.txt").string();

  const struct {
    bool compactar;
    std::vector<std::string> anexos;
    std::vector<std::string> nomes;  // the attachments' names
  } casos[] = {
      {true, {efd, sintegra}, {"Anexos.zip"}},
      {false, {efd, sintegra}, {"EFD.txt", "SINTEGRA.txt"}},
      {true, {}, {}},
  };
  for (size_t i = 0; i < std::size(casos); ++i) {
    const auto& c = casos[i];
    SCOPED_TRACE(i);
    // The archive stays on disk after a send, so the one from the first case would spoil the
    // existence check of the second. Removing a file that is not there is no error.
    std::filesystem::remove(pasta / "a" / "Anexos.zip");
    TEmail e = Novo(stub);
    e.Compactar = c.compactar;
    e.Anexos = c.anexos;
    e.Enviar();
    EXPECT_TRUE(e.EnvioConcluido);
    // The stub keeps messages across the cases, so case i must leave i + 1 of them. It is an
    // ASSERT because back() needs at least one.
    ASSERT_EQ(stub.Messages().size(), i + 1);
    const fakes::TSmtpReceived m = stub.Messages().back();
    EXPECT_EQ(m.rcptTo, (std::vector<std::string>{"<contador@escritorio.cnt.br>", "<outro@escritorio.cnt.br>"}));
    const fakes::TMimeNode raiz = fakes::ParseMime(m.data);
    EXPECT_EQ(raiz.Header("From"), "Fornecedor Ltda <envio@fornecedor.com.br>");
    EXPECT_EQ(raiz.Header("Reply-To"), "envio@fornecedor.com.br");
    EXPECT_EQ(raiz.Header("Subject"), "Arquivo de Movimentação");
    std::vector<std::string> nomes;
    // A message without parts is its own text. Otherwise the pointer stays null until an unnamed
    // text/plain part turns up; the name matters because a .txt attachment could have the same
    // type.
    const fakes::TMimeNode* texto = raiz.parts.empty() ? &raiz : nullptr;
    for (const fakes::TMimeNode& p : raiz.parts) {
      if (!p.filename.empty()) nomes.push_back(p.filename);
      if (p.type == "text/plain" && p.filename.empty()) texto = &p;
    }
    EXPECT_EQ(nomes, c.nomes) << raiz.Shape();
    ASSERT_NE(texto, nullptr) << raiz.Shape();
    EXPECT_EQ(texto->charset, "iso-8859-1");
    // The byte EA is ê in ISO-8859-1, so this checks that the body's bytes were really converted
    // to the charset it declares.
    EXPECT_NE(texto->content.find("compet\xEAncia"), std::string::npos) << texto->content;
    EXPECT_EQ(std::filesystem::exists(pasta / "a" / "Anexos.zip"), c.compactar && !c.anexos.empty());
  }
  const std::string zip = (pasta / "a" / "Anexos.zip").string();
  // Compactar is left untouched here. The last case removed the archive and had nothing to pack,
  // so the zip checked below comes from this send and its default setting.
  TEmail e = Novo(stub);
  e.Anexos = {efd, sintegra};
  e.Enviar();
  EXPECT_EQ(std::system(("unzip -t -qq '" + zip + "' >/dev/null").c_str()), 0);
  EXPECT_EQ(std::system(("unzip -l '" + zip + "' | grep -q SINTEGRA.txt").c_str()), 0);
  EXPECT_EQ(std::system(("unzip -l '" + zip + "' | grep -q EFD.txt").c_str()), 0);
  // The password went only over TLS.
  for (const fakes::TSmtpSession& s : stub.Sessions())
    for (const auto& [credencial, tls] : s.credentials) EXPECT_TRUE(tls) << credencial;
}

TEST_F(Email, AFailedConnectionRaisesAndARefusedMessageIsShown) {
  // Only the start of the text is fixed; rfind(conexao, 0) == 0 means "begins with".
  const std::string conexao = "Erro na conexão ou autenticação.\r";
  {
    // No STARTTLS on a port other than 465: the login fails before the password goes.
    TSmtpStubOptions o;
    o.security = TSmtpSecurity::Plain;
    TSmtpStub stub(o);
    TEmail e = Novo(stub);
    EXPECT_EQ(Falha(e).rfind(conexao, 0), 0u);
    EXPECT_FALSE(e.EnvioConcluido);
    for (const fakes::TSmtpSession& s : stub.Sessions()) EXPECT_TRUE(s.credentials.empty());
    EXPECT_TRUE(stub.Messages().empty());
  }
  {
    TSmtpStub stub(StartTls());
    // The stub's CA is not in the system store.
    TEmail semCa = Novo(stub);
    semCa.ArquivoCA.clear();
    EXPECT_EQ(Falha(semCa).rfind(conexao, 0), 0u);
    TEmail senha = Novo(stub);
    senha.Senha = "errada";
    EXPECT_EQ(Falha(senha).rfind(conexao, 0), 0u);
    // Both values lie outside the usable ports 1 to 65535. Cut to 16 bits, 70000 would become
    // 4464, so the error must not depend on what listens there.
    for (int porta : {0, 70000}) {
      TEmail e = Novo(stub);
      e.Porta = porta;
      EXPECT_EQ(Falha(e).rfind(conexao, 0), 0u) << porta;
    }
    EXPECT_TRUE(stub.Messages().empty());

    // The first send leaves EnvioConcluido true, so the refused one has to set it back to false on
    // the same object.
    TEmail e = Novo(stub);
    e.Enviar();
    EXPECT_TRUE(e.EnvioConcluido);
    // A second send on the same object that the server refuses is no success.
    stub.Script(".", {"554 recusada", "554 recusada", "554 recusada"});
    EXPECT_EQ(Falha(e), "");
    EXPECT_FALSE(e.EnvioConcluido);
    ASSERT_EQ(dialogos.CallsOf(TDialogCallKind::Mensagem).size(), 1u);
    const TDialogCall aviso = dialogos.CallsOf(TDialogCallKind::Mensagem)[0];
    EXPECT_EQ(aviso.Texto.rfind("O Email não pode ser enviado.\rPor favor verifique os dados do e-mail em Manutenção"
                                " > Configurações Livre > Aba Email.\r",
                                0),
              0u)
        << aviso.Texto;
    EXPECT_EQ(aviso.Titulo, "Envio de E-mail");
    EXPECT_EQ(aviso.Flags, 64);
  }
}

TEST_F(Email, OneTryAndAMessageTheServerTookIsSentWhateverItsGoodbye) {
  TSmtpStub stub(StartTls());
  // Counts exact client lines over all sessions so far, so a check on a later send needs the
  // earlier count as its base.
  auto vezes = [&stub](const std::string& verbo) {
    int n = 0;
    for (const std::string& l : stub.ClientLines()) n += l == verbo;
    return n;
  };
  // A refused message is not offered again in the same session.
  stub.Script(".", {"554 recusada"});
  TEmail recusada = Novo(stub);
  EXPECT_EQ(Falha(recusada), "");
  EXPECT_FALSE(recusada.EnvioConcluido);
  EXPECT_EQ(vezes("DATA"), 1);
  ASSERT_EQ(dialogos.CallsOf(TDialogCallKind::Mensagem).size(), 1u);

  // The server took the message and then failed the goodbye: the accountant has it.
  stub.Script("QUIT", {"421 encerrando"});
  // Taken before the second send, since the refused one may already have said QUIT. Exactly one
  // more shows that the goodbye was tried and its 421 ignored.
  const int despedidas = vezes("QUIT");
  TEmail aceita = Novo(stub);
  EXPECT_EQ(Falha(aceita), "");
  EXPECT_TRUE(aceita.EnvioConcluido);
  // The refused message is not in the stub's list, so the one entry is the accepted mail.
  EXPECT_EQ(stub.Messages().size(), 1u);
  EXPECT_EQ(dialogos.CallsOf(TDialogCallKind::Mensagem).size(), 1u) << "no failure shown";
  EXPECT_EQ(vezes("QUIT"), despedidas + 1);
}

TEST_F(Email, AMissingServerIsRefusedBeforeAnyConnectionAndSaysWhereToSetIt) {
  TSmtpStub stub(StartTls());
  // A name made only of blanks counts as missing, just like an empty one.
  for (const char* host : {"", "   "}) {
    TEmail e = Novo(stub);
    e.HostName = host;
    EXPECT_EQ(Falha(e),
              "Erro na conexão ou autenticação.\rO servidor de e-mail não foi informado.\rPor favor informe os dados "
              "do e-mail em Manutenção > Configurações Livres > Aba Email.")
        << "'" << host << "'";
    EXPECT_FALSE(e.EnvioConcluido);
  }
  EXPECT_TRUE(stub.Sessions().empty());
  EXPECT_TRUE(dialogos.CallsOf(TDialogCallKind::Mensagem).empty());
}

}  // namespace
