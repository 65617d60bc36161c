// The delivery of the period files against the HTTP stub (file service) and the SMTP stub (accountant mail),
// with listings of XML folders given by the test.
#include "sped/entrega_arquivos.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/empresa.h"
#include "base/scripted_dialogs.h"
#include "database/sql_helpers.h"
#include "fakes/http_stub.h"
#include "fakes/mime_outline.h"
#include "fakes/smtp_stub.h"
#include "platform/rtl/exception.h"
#include "support/file_bytes.h"
#include "support/schema_db_test.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class Entrega : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    // A fatal assertion in the base SetUp leaves only that function. Without this return the code
    // below would go on to use a connection that may not be there.
    if (HasFatalFailure()) return;
    DadosEmpresa.RazaoSocial = "Padaria São José";
    DadosEmpresa.CNPJ = "12345678000190";
    DadosEmpresa.Contador.EMail = "contabil@escritorio.cnt.br";
    // The clock stands in March while the files cover February, so the checks can tell the month
    // of the run (03/2024) from the period (2024_02).
    SetNowSource([] { return EncodeDateTime(2024, 3, 10, 9, 0, 0); });
    fakes::TStubOptions tls;
    tls.tls = true;
    http = std::make_unique<fakes::THttpStub>(tls);
    fakes::TSmtpStubOptions o;
    o.security = fakes::TSmtpSecurity::StartTls;
    smtp = std::make_unique<fakes::TSmtpStub>(o);
    // The delivery takes a single ArquivoCA for both the upload and the mail, so the certificates
    // of the two stubs are joined in one file.
    WriteFileBytes(pasta / "ca.pem", ReadFileBytes(http->CaFile()) + ReadFileBytes(smtp->CaFile()));
    SetConfig("InfoGeral", "url", http->BaseUrl() + "/services.php", Conn(), false);
    SetConfig("Email", "NomeRemetente", "Fornecedor", Conn(), false);
    SetConfig("Email", "EmailRemetente", "envio@fornecedor.com.br", Conn(), false);
    SetConfig("Email", "SenhaEmail", "segredo", Conn(), false);
    SetConfig("Email", "ServidorSMTP", "127.0.0.1", Conn(), false);
    SetConfig("Email", "PortaEmail", std::to_string(smtp->Port()), Conn(), false);
    SetConfig("Email", "SiteFornecedor", "https://www.fornecedor.com.br", Conn(), false);
    fs::create_directories(pasta / "xml" / "2024-02");
    WriteFileBytes(pasta / "xml" / "2024-02" / "nota.xml", "<NFe/>");
    // Plays both steps of the file service. A request containing "enviosped" gets the upload
    // address as its body; any other request is taken as an upload, told apart by the XML_ prefix
    // of its file name and recorded in order. The answers are read from the fields at each
    // request, so a test can change them between runs.
    http->SetHandler([this](const fakes::TStubRequest& r) {
      if (r.body.find("enviosped") != std::string::npos) return fakes::Reply(200, "OK", http->BaseUrl() + "/recebe");
      const bool xml = r.body.find("filename=\"XML_") != std::string::npos;
      enviados.push_back(xml ? "XML" : "EFD");
      return fakes::Reply(200, "OK", xml ? respostaXml : respostaEfd);
    });
  }
  void TearDown() override {
    // The stubs go first, because the handler holds a pointer to this fixture and uses its fields.
    http.reset();
    smtp.reset();
    SchemaDbTest::TearDown();
  }

  // A run in its own folder; comXml: the emitter lists one folder.
  fs::path Executar(const std::string& nome, bool comXml, const TListaXMLs& sat = {}) {
    // A folder for each run keeps the archives of an earlier case from satisfying the existence
    // checks of a later one.
    const fs::path destino = pasta / nome;
    fs::create_directories(destino);
    WriteFileBytes(destino / "EFD_20240201_20240229.txt", "|0000|\r\n");
    TEntregaArquivos e(Conn());
    e.Arquivos = {(destino / "EFD_20240201_20240229.txt").string()};
    e.DataInicio = EncodeDate(2024, 2, 1);
    e.DataFim = EncodeDate(2024, 2, 29);
    e.ArquivoCompactado = (destino / "EFD_20240201_20240229.rar").string();
    e.ArquivoXML = (destino / "XML_02_2024.rar").string();
    e.AberturaFalha = "Falha ao enviar o arquivo EFD.\r";
    e.Titulo = "SPED";
    e.ArquivoCA = (pasta / "ca.pem").string();
    const std::string xml = (pasta / "xml" / "2024-02").string();
    // Ignores the dates and captures by value. With comXml false it gives a successful but empty
    // list, which means no XML to deliver rather than an error.
    e.XMLsNFe = [comXml, xml](TDateTime, TDateTime) {
      TReturn<std::vector<std::string>> r;
      r.HasError = false;
      if (comXml) r.Value = {xml};
      return r;
    };
    e.XMLsSat = sat;
    e.Executar();
    return destino;
  }
  // The attachments of the last mail and its body.
  std::pair<std::vector<std::string>, std::string> UltimoEmail() const {
    // Reads the newest message, so the caller must first have checked that one arrived; back() on
    // an empty list is undefined.
    const fakes::TMimeNode m = fakes::ParseMime(smtp->Messages().back().data);
    std::vector<std::string> anexos;
    // In a message of a single part the content is the body. With several parts, the named ones
    // are attachments and the unnamed text/plain one replaces this empty start.
    std::string corpo = m.parts.empty() ? m.content : "";
    for (const fakes::TMimeNode& p : m.parts) {
      if (!p.filename.empty())
        anexos.push_back(p.filename);
      else if (p.type == "text/plain")
        corpo = p.content;
    }
    return {anexos, corpo};
  }

  TScriptedDialogs dialogos;
  TDialogProviderScope escopo{dialogos};
  testsupport::TempDir pasta;
  std::unique_ptr<fakes::THttpStub> http;
  std::unique_ptr<fakes::TSmtpStub> smtp;
  // The upload answers default to success, so a test sets only the one it wants to fail.
  std::string respostaEfd = "OK", respostaXml = "OK";
  std::vector<std::string> enviados;
};

TEST_F(Entrega, UploadsAndMailFollowTheOperatorsChoice) {
  // In the first case the EFD upload fails and 6 chooses the mail: the XML is packed but not
  // uploaded, and both archives go attached. With 2 the run stops there, with no XML archive and
  // no mail. "Recebido sem erro" counts as success although it contains "erro". In the fourth case
  // the XML is already packed when its upload is refused, so the archive exists but no mail goes.
  // When all uploads succeed, the mail has no attachments and points to the site.
  const struct {
    std::string nome;
    std::string efd, xml;  // the service's answers
    bool comXml;
    int resposta;  // to the failure question; 0 when none is asked
    std::vector<std::string> enviados;
    bool arquivoXml;
    bool email;
    std::vector<std::string> anexos;
    bool noSite;
  } casos[] = {
      {"falha e Ok", "ERRO: arquivo", "OK", true, 6, {"EFD"}, true, true,
       {"EFD_20240201_20240229.rar", "XML_02_2024.rar"}, false},
      {"falha e Cancelar", "ERRO: arquivo", "OK", true, 2, {"EFD"}, false, false, {}, false},
      {"enviado sem XML", "Recebido sem erro", "OK", false, 0, {"EFD"}, false, true, {}, true},
      {"XML falha e Cancelar", "OK", "ERRO no XML", true, 2, {"EFD", "XML"}, true, false, {}, false},
      {"tudo enviado", "OK", "OK", true, 0, {"EFD", "XML"}, true, true, {}, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    respostaEfd = c.efd;
    respostaXml = c.xml;
    // The fixture is shared by all the cases, so the recorded uploads and dialogs are cleared for
    // each one. The mail stub keeps its messages, hence the count taken before the run.
    enviados.clear();
    dialogos.Clear();
    if (c.resposta) dialogos.QueueMensagemTempo(c.resposta);
    const size_t emails = smtp->Messages().size();
    const fs::path destino = Executar(c.nome, c.comXml);
    EXPECT_EQ(enviados, c.enviados);
    EXPECT_TRUE(fs::exists(destino / "EFD_20240201_20240229.rar"));
    EXPECT_EQ(fs::exists(destino / "XML_02_2024.rar"), c.arquivoXml);
    const auto perguntas = dialogos.CallsOf(TDialogCallKind::MensagemTempo);
    // An unexpected question fails here, and so does a missing one; the ASSERT also guards the
    // index below.
    ASSERT_EQ(perguntas.size(), c.resposta ? 1u : 0u);
    if (c.resposta) {
      EXPECT_EQ(perguntas[0].Titulo, "SPED");
      EXPECT_NE(perguntas[0].Texto.find("Deseja enviar o arquivo via email direto ao Contador?"), std::string::npos);
      // The question must quote the service's own answer: the EFD one when it begins with ERRO,
      // otherwise the XML one. "Recebido sem erro" would not match, as the search is for capitals
      // at position 0.
      EXPECT_NE(perguntas[0].Texto.find(c.efd.find("ERRO") == 0 ? c.efd : c.xml), std::string::npos)
          << perguntas[0].Texto;
    }
    ASSERT_EQ(smtp->Messages().size(), emails + (c.email ? 1 : 0));
    if (!c.email) continue;
    EXPECT_EQ(smtp->Messages().back().rcptTo, std::vector<std::string>{"<contabil@escritorio.cnt.br>"});
    const auto [anexos, corpo] = UltimoEmail();
    EXPECT_EQ(anexos, c.anexos);
    // The body is compared as raw ISO-8859-1 bytes, E3 for ã and E9 for é, while the subject
    // further down is compared as decoded text.
    const std::string empresa = "Padaria S\xE3o Jos\xE9";
    // Two wordings: after successful uploads the body names the site, otherwise it only names the
    // company and the period. Both are checked as the start of the body.
    EXPECT_EQ(corpo.find(c.noSite ? "O Arquivo de Movimenta\xE7\xE3o SPED/Fortes da Empresa " + empresa +
                                        " da Compet\xEAncia 2024_02 se encontra no site https://www.fornecedor.com.br,"
                                        " Menu \xC1rea Restrita -> SPED."
                                  : "Arquivo de Movimenta\xE7\xE3o SPED/Fortes da Empresa " + empresa +
                                        " da Compet\xEAncia 2024_02."),
              0u)
        << corpo;
    const fakes::TMimeNode m = fakes::ParseMime(smtp->Messages().back().data);
    EXPECT_EQ(m.Header("Subject"), "Arquivo de Movimentação SPED/Fortes: Padaria São José Competência: 2024_02");
    const auto avisos = dialogos.CallsOf(TDialogCallKind::Mensagem);
    ASSERT_FALSE(avisos.empty());
    EXPECT_EQ(avisos.back().Texto, "Email enviado com sucesso.");
    EXPECT_EQ(avisos.back().Titulo, "Email");
  }
  // Both settings hold the month of the clock, not the month of the period delivered.
  EXPECT_EQ(GetConfig("InfoGeral", "MesSPED", "", Conn()).AsString(), "03/2024");
  EXPECT_EQ(GetConfig("InfoGeral", "mes_sped_gerado_automatico", "", Conn()).AsString(), "03/2024");
}

TEST_F(Entrega, APackingFailureOrAFailingListingIsShownAndTheRunGoesOn) {
  // The archive's folder does not exist: the packing fails and counts as a failed upload.
  dialogos.QueueMensagemTempo(0);
  // Answers are used in order: the first goes to the packing error, and this 2 cancels at the
  // question about the failed upload, so no mail is sent.
  dialogos.QueueMensagemTempo(2);
  {
    TEntregaArquivos e(Conn());
    WriteFileBytes(pasta / "EFD.txt", "x");
    e.Arquivos = {(pasta / "EFD.txt").string()};
    e.DataInicio = EncodeDate(2024, 2, 1);
    e.DataFim = EncodeDate(2024, 2, 29);
    e.ArquivoCompactado = (pasta / "nao_existe" / "EFD.rar").string();
    e.ArquivoXML = (pasta / "XML_02_2024.rar").string();
    e.AberturaFalha = "Falha ao enviar o arquivo EFD.\r";
    e.Titulo = "SPED";
    e.XMLsNFe = nullptr;
    e.XMLsSat = nullptr;
    e.Executar();
  }
  auto tempos = dialogos.CallsOf(TDialogCallKind::MensagemTempo);
  ASSERT_EQ(tempos.size(), 2u);
  // The packing error comes first with its own text; the usual upload question follows, opened by
  // AberturaFalha.
  EXPECT_EQ(tempos[0].Texto.rfind("Falha ao enviar o arquivo.\rOuve um erro ao tentar compactar", 0), 0u);
  EXPECT_EQ(tempos[0].Titulo, "SPED");
  EXPECT_EQ(tempos[1].Texto.rfind("Falha ao enviar o arquivo EFD.\r", 0), 0u);
  // With no archive there is nothing to upload, so the service must not receive a file.
  EXPECT_TRUE(enviados.empty());
  EXPECT_TRUE(smtp->Messages().empty());

  // The SAT listing raises: its text is shown and the emitter's folder still goes.
  dialogos.Clear();
  // The return type is spelled out because a body that only throws would be deduced as void and
  // would not fit the listing's type.
  Executar("sat", true, [](TDateTime, TDateTime) -> TReturn<std::vector<std::string>> {
    throw Exception("SAT sem pasta de XML");
  });
  const auto erros = dialogos.CallsOf(TDialogCallKind::Mensagem);
  // Only the first message is checked, since the notice of a sent mail lands in the same list.
  ASSERT_FALSE(erros.empty());
  EXPECT_EQ(erros[0].Texto, "SAT sem pasta de XML");
  EXPECT_EQ(erros[0].Titulo, "SPED");
  EXPECT_EQ(erros[0].Flags, 16);
  // The XML upload proves that the folder listed by XMLsNFe survived the failure of the other
  // listing.
  EXPECT_EQ(enviados, (std::vector<std::string>{"EFD", "XML"}));
}

}  // namespace
