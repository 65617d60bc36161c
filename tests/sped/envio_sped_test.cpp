// The upload of a period archive against the HTTP stub over TLS: the two multipart posts read back by an
// independent MIME parser, the scrambled fields unscrambled.
#include "sped/envio_sped.h"

#include <gtest/gtest.h>

#include "base/empresa.h"
#include "base/scrambler.h"
#include "base/scripted_dialogs.h"
#include "database/sql_helpers.h"
#include "fakes/http_stub.h"
#include "fakes/mime_outline.h"
#include "support/file_bytes.h"
#include "support/schema_db_test.h"
#include "support/temp_dir.h"

namespace {

using fakes::Reply;
using fakes::TStubResponse;

// Puts the Content-Type header back in front of the body, because the multipart boundary is named
// only there and the parser needs it to split the parts.
fakes::TMimeNode Formulario(const fakes::TStubRequest& r) {
  return fakes::ParseMime("Content-Type: " + r.Header("Content-Type") + "\r\n\r\n" + r.body);
}

// The form's parts by name: its value, and its file name and type when a file.
struct TParte {
  std::string valor, arquivo, tipo;
  bool operator==(const TParte&) const = default;
};
// Two parts with the same name would leave one entry, the later one.
std::map<std::string, TParte> Partes(const fakes::TStubRequest& r) {
  std::map<std::string, TParte> partes;
  const fakes::TMimeNode f = Formulario(r);
  EXPECT_EQ(f.type, "multipart/form-data");
  for (const fakes::TMimeNode& p : f.parts) {
    const std::string d = p.Header("Content-Disposition");
    // The 6 is the length of name=" so i is the first character of the value. In 'form-data;
    // name="p3"; filename="a.rar"' the first match is the field's own name, as it stands before
    // filename, which ends in the same letters.
    const size_t i = d.find("name=\"") + 6;
    // The type is kept only for a part with a file name, so a plain field compares equal to
    // {value, "", ""} whatever type the parser gives it.
    partes[d.substr(i, d.find('"', i) - i)] = {p.content, p.filename, p.filename.empty() ? "" : p.type};
  }
  return partes;
}

class EnvioSped : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // here before its connection is used.
    if (HasFatalFailure()) return;
    DadosEmpresa.CNPJ = "12.345.678/0001-90";
    WriteFileBytes(pasta / "EFD_20240201_20240229.rar", "PK conteudo");
  }
  TReturnBoolean Enviar(const fakes::THttpStub& stub, const std::string& url) {
    // SendSpedFile is given no address: the service it asks first comes from this setting, which
    // each call overwrites.
    SetConfig("InfoGeral", "url", url, Conn(), false);
    TReturnBoolean r;
    SendSpedFile((pasta / "EFD_20240201_20240229.rar").string(), "02/2024", Conn(), r, stub.CaFile());
    return r;
  }

  TScriptedDialogs dialogos;
  // Declared after dialogos, so it is destroyed first and never refers to a provider that is
  // already gone.
  TDialogProviderScope escopo{dialogos};
  testsupport::TempDir pasta;
};

// Each row queues the stub's replies and states how many requests must use them up. An empty reply
// is tried again up to three times: three requests when the service gives no address, 1 + 3 = 4
// when the destination stays silent. An HTTP 500 is not tried again (1 + 1 = 2), and an address
// that is not https, or two addresses in one reply, stops after the first request.
TEST_F(EnvioSped, TheArchiveGoesToTheAddressTheServiceGives) {
  fakes::TStubOptions tls;
  tls.tls = true;
  fakes::THttpStub stub(tls);
  const std::string servico = stub.BaseUrl() + "/services.php", destino = stub.BaseUrl() + "/recebe.php";
  const TStubResponse vazia = Reply(200, "OK", "");
  const struct {
    std::string nome;
    std::vector<TStubResponse> respostas;
    bool sucesso;
    std::string mensagem;
    size_t pedidos;
  } casos[] = {
      {"aceito", {Reply(200, "OK", destino + "\r\n"), Reply(200, "OK", "Arquivo recebido sem erro")}, true, "", 2},
      {"recusado", {Reply(200, "OK", destino), Reply(200, "OK", "Falha: ERRO no arquivo")}, false,
       "Falha: ERRO no arquivo", 2},
      {"sem endereço", {vazia, vazia, vazia}, false, "Não foi possível obter a URL para envio do arquivo.", 3},
      {"sem resposta", {Reply(200, "OK", destino), vazia, vazia, vazia}, false,
       "Não foi possível enviar o arquivo, servidor não responde.", 4},
      {"página de erro", {Reply(200, "OK", destino), Reply(500, "Internal Server Error", "falhou")}, false,
       "HTTP 500", 2},
      {"destino sem https", {Reply(200, "OK", "http://127.0.0.1/recebe.php")}, false, "", 1},
      {"dois destinos", {Reply(200, "OK", destino + " " + destino)}, false, "", 1},
  };
  // The stub keeps the requests of all rows, so this marks where the current row's begin. After
  // the first row it is 2, and the second row's first request is pedidos[2].
  size_t antes = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    for (const TStubResponse& r : c.respostas) stub.Enqueue(r);
    const TReturnBoolean r = Enviar(stub, servico);
    EXPECT_EQ(r.HasError, !c.sucesso);
    EXPECT_EQ(r.Value, c.sucesso);
    if (!c.mensagem.empty()) {
      EXPECT_EQ(r.Mensage, c.mensagem);
    }
    // Catches the rows that give no exact text: a failure must still explain itself.
    if (!c.sucesso) {
      EXPECT_FALSE(r.Mensage.empty());
    }
    const std::vector<fakes::TStubRequest> pedidos = stub.Requests();
    // Fatal, because the lines below index pedidos from antes on.
    ASSERT_EQ(pedidos.size() - antes, c.pedidos);
    const fakes::TStubRequest& primeiro = pedidos[antes];
    EXPECT_EQ(primeiro.target, "/services.php");
    EXPECT_EQ(primeiro.Header("Accept"), "text/html, */*");
    EXPECT_EQ(primeiro.Header("User-Agent"),
              "Mozilla/5.0 (Windows NT 6.1; Win64; x64; rv:25.0) Gecko/20100101 Firefox/25.0");
    EXPECT_EQ(Partes(primeiro), (std::map<std::string, TParte>{{"serv", {"enviosped", "", ""}}}));
    if (c.nome == "aceito") {
      const fakes::TStubRequest& envio = pedidos[antes + 1];
      EXPECT_EQ(envio.target, "/recebe.php");
      std::map<std::string, TParte> partes = Partes(envio);
      ASSERT_EQ(partes.size(), 3u);
      // The company number is scrambled as digits only, without the dots, slash and dash it has in
      // DadosEmpresa.
      EXPECT_EQ(Decodificar(partes["p1"].valor, kChaveEnvioSped, kAlfabetoEnvioSped), "12345678000190");
      EXPECT_EQ(Decodificar(partes["p2"].valor, kChaveEnvioSped, kAlfabetoEnvioSped), "02/2024");
      EXPECT_NE(partes["p2"].valor, "02/2024");
      EXPECT_EQ(partes["p3"], (TParte{"PK conteudo", "EFD_20240201_20240229.rar", "text/plain"}));
    }
    antes = pedidos.size();
  }
  // None of the rows showed a message box: these failures come back only in the result.
  EXPECT_TRUE(dialogos.CallsOf(TDialogCallKind::Mensagem).empty());

  // A plain http service is never asked.
  const TReturnBoolean http = Enviar(stub, "http://127.0.0.1:" + std::to_string(stub.Port()) + "/services.php");
  EXPECT_TRUE(http.HasError);
  EXPECT_NE(http.Mensage.find("https"), std::string::npos) << http.Mensage;
  // An unchanged count shows that the refusal came before any request reached the stub.
  EXPECT_EQ(stub.RequestCount(), antes);
}

TEST_F(EnvioSped, AnUnreachableServiceIsTriedThreeTimes) {
  int porta;
  {
    // Lives only for this block, to obtain a port number on which nobody listens afterwards.
    fakes::THttpStub fechado;
    porta = fechado.Port();
  }
  const TReturnBoolean r = [&] {
    SetConfig("InfoGeral", "url", "https://127.0.0.1:" + std::to_string(porta) + "/services.php", Conn(), false);
    TReturnBoolean x;
    // No CA file is passed here, since no TLS handshake can take place.
    SendSpedFile((pasta / "EFD_20240201_20240229.rar").string(), "02/2024", Conn(), x);
    return x;
  }();
  EXPECT_TRUE(r.HasError);
  EXPECT_EQ(r.Mensage, "Não foi possível obter a URL para envio do arquivo.");
  const auto avisos = dialogos.CallsOf(TDialogCallKind::Mensagem);
  // One notice for each attempt, unlike the empty replies above, which are retried without any.
  ASSERT_EQ(avisos.size(), 3u);
  for (const TDialogCall& a : avisos) {
    EXPECT_EQ(a.Flags, 64);
    EXPECT_FALSE(a.Texto.empty());
  }
}

}  // namespace
