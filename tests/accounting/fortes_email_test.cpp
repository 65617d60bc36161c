// The accountant's mail of the export: its texts, its attachments, and the real SMTP exchange with a stub.
#include <filesystem>
#include <fstream>

#include "accounting/fortes.h"
#include "base/file_routines.h"
#include "sped/entrega_arquivos.h"
#include "database/sql_helpers.h"
#include "fakes/mime_outline.h"
#include "fakes/smtp_stub.h"
#include "accounting_fixture.h"
#include "support/temp_dir.h"

namespace fortestest {
namespace {

// Composes the mail without sending it. One archive exists on disk and the other is only a path,
// so the attachment list must come from checking the files, not from checking that the names are
// filled in.
TEST(EmailContador, SubjectBodyAndTheArchivesThatExist) {
  testsupport::TempDir pasta;
  const std::string arquivo = (pasta / "FORTES_03_2024.zip").string();
  std::ofstream(arquivo) << "zip";
  const std::string faltando = (pasta / "XML_03_2024.zip").string();
  const TEmailContador com = ComporEmailContador("Loja", EncodeDate(2024, 3, 1), arquivo, faltando, "site.example");
  EXPECT_EQ(com.Titulo, "Arquivo de Movimentação SPED/Fortes: Loja Competência: 2024_03");
  EXPECT_EQ(com.Corpo, "Arquivo de Movimentação SPED/Fortes da Empresa Loja da Competência 2024_03.");
  EXPECT_EQ(com.Anexos, std::vector<std::string>{arquivo});
  // With both names empty the body changes form: it sends the reader to the site instead of
  // announcing an attachment, and only here does the site argument show up in the text.
  const TEmailContador sem = ComporEmailContador("Loja", EncodeDate(2024, 3, 1), "", "", "site.example");
  EXPECT_EQ(sem.Corpo,
            "O Arquivo de Movimentação SPED/Fortes da Empresa Loja da Competência 2024_03 se encontra no site "
            "site.example, Menu Área Restrita -> SPED.");
  EXPECT_TRUE(sem.Anexos.empty());
}

// Fixture for real sends: the mail settings in the test database point to a stub server on the
// local machine. The stub is a member, so it is already built when SetUp asks for its port.
class FortesEmail : public FortesTest {
 protected:
  void SetUp() override {
    FortesTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the settings below would be written on a fixture that is not ready.
    if (HasFatalFailure()) return;
    SetConfig("Email", "ServidorSMTP", Variant(std::string("127.0.0.1")), Conn(), false);
    SetConfig("Email", "PortaEmail", Variant(std::to_string(smtp.Port())), Conn(), false);
    // The delivery account logs in with its sender address, whatever the notices' user setting holds.
    SetConfig("Email", "UsuarioEmail", Variant(std::string("envio")), Conn(), false);
    SetConfig("Email", "SenhaEmail", Variant(std::string("senha-smtp")), Conn(), false);
    SetConfig("Email", "EmailRemetente", Variant(std::string("envio@fornecedor.example")), Conn(), false);
    SetConfig("Email", "NomeRemetente", Variant(std::string("Fornecedor")), Conn(), false);
    DadosEmpresa.Contador.EMail = "contador@escritorio.example";
  }
  std::unique_ptr<fortes::TFortes> Novo() {
    auto f = std::make_unique<fortes::TFortes>(Conn());
    f->RazaoSocial = "Mercearia";
    f->DataInicio = Inicio();
    f->DataFim = Fim();
    f->ArquivoCAEmail = smtp.CaFile();
    return f;
  }
  static fakes::TSmtpStubOptions Opcoes() {
    // This address and password must match EmailRemetente and SenhaEmail in SetUp; changing one
    // side alone makes the login fail.
    return fakes::TSmtpStubOptions::StartTlsComLogin("envio@fornecedor.example", "senha-smtp");
  }
  fakes::TSmtpStub smtp{Opcoes()};
  testsupport::TempDir pasta;
};

TEST_F(FortesEmail, TheMailGoesOverTlsToTheAccountantWithTheArchives) {
  const std::string arquivo = (pasta / "FORTES_03_2024.zip").string();
  std::ofstream(arquivo) << "conteudo do arquivo";
  Novo()->EnvEmail(arquivo, "");
  const auto mensagens = smtp.Messages();
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_EQ(mensagens[0].rcptTo, std::vector<std::string>{"<contador@escritorio.example>"});
  const fakes::TMimeNode m = fakes::ParseMime(mensagens[0].data);
  EXPECT_EQ(m.Header("From"), "Fornecedor <envio@fornecedor.example>");
  EXPECT_EQ(m.Header("Subject"), "Arquivo de Movimentação SPED/Fortes: Mercearia Competência: 2024_03");
  std::vector<std::string> anexos;
  std::string corpo;
  // Only the direct parts of the message are walked, so a text nested one level deeper would leave
  // corpo empty and fail the comparison below.
  for (const fakes::TMimeNode& p : m.parts) {
    if (!p.filename.empty())
      anexos.push_back(p.filename);
    else if (p.type == "text/plain")
      corpo = p.content;
  }
  // The archive goes as it is, not packed again.
  EXPECT_EQ(anexos, std::vector<std::string>{"FORTES_03_2024.zip"}) << m.Shape();
  // Trailing line breaks are cut before comparing; for an empty body npos + 1 wraps to 0 and gives
  // an empty string. The accented letters are expected as single Latin-1 bytes, E7 E3 and EA.
  EXPECT_EQ(corpo.substr(0, corpo.find_last_not_of("\r\n") + 1),
            "Arquivo de Movimenta\xE7\xE3o SPED/Fortes da Empresa Mercearia da Compet\xEAncia 2024_03.");
  const auto sessoes = smtp.Sessions();
  ASSERT_FALSE(sessoes.empty());
  ASSERT_FALSE(sessoes[0].credentials.empty());
  EXPECT_TRUE(sessoes[0].credentials[0].second) << "the password only over TLS";
  ASSERT_FALSE(dialogos.CallsOf(TDialogCallKind::Mensagem).empty());
  EXPECT_EQ(dialogos.Last().Texto, "Email enviado com sucesso.");
  EXPECT_EQ(dialogos.Last().Titulo, "Email");
}

TEST_F(FortesEmail, AFailedLoginReachesTheCallerAndARefusedMessageIsShown) {
  // The stub still expects the password given in Opcoes, so changing only the setting makes the
  // login fail.
  SetConfig("Email", "SenhaEmail", Variant(std::string("errada")), Conn(), false);
  try {
    Novo()->EnvEmail("", "");
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // detail after the line break free.
    EXPECT_EQ(std::string(e.what()).rfind("Erro na conexão ou autenticação.\r", 0), 0u) << e.what();
  }
  SetConfig("Email", "SenhaEmail", Variant(std::string("senha-smtp")), Conn(), false);
  // The good password is back, so the exchange gets past the login; the refusal then answers the
  // final dot, after the whole message was sent. An exception here would fail the test, since this
  // error must end in a dialog.
  smtp.Script(".", {"554 recusada"});
  Novo()->EnvEmail("", "");
  EXPECT_EQ(dialogos.Last().Titulo, "Envio de E-mail");
  EXPECT_EQ(dialogos.Last().Texto.rfind("O Email não pode ser enviado.\r", 0), 0u);
}

TEST_F(FortesEmail, WithoutAMailServerNothingIsTriedAndTheCauseSaysWhereToSetIt) {
  // A name made only of spaces must count as missing, just like an empty one.
  for (const char* servidor : {"", "  "}) {
    SetConfig("Email", "ServidorSMTP", Variant(std::string(servidor)), Conn(), false);
    try {
      Novo()->EnvEmail("", "");
      ADD_FAILURE() << "no error for '" << servidor << "'";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()),
                "Erro na conexão ou autenticação.\rO servidor de e-mail não foi informado.\rPor favor informe os "
                "dados do e-mail em Manutenção > Configurações Livres > Aba Email.");
    }
  }
  // The stub is still listening, so an empty session list shows that the error came before any
  // connection to it.
  EXPECT_TRUE(smtp.Sessions().empty());
  EXPECT_TRUE(dialogos.CallsOf(TDialogCallKind::Mensagem).empty());
}

}  // namespace
}  // namespace fortestest
