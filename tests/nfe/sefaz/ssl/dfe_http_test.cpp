/*
 * Exercises how TDFeSSL sends messages and downloads certificates, over real TLS connections to a
 * local HTTP stub. A test queues the stub's replies first, then calls Enviar or
 * CarregarCertificado, and compares the returned text or the exception's message with the expected
 * one. What the stub recorded shows the other side: method, headers, client certificate, TLS
 * version and how many requests arrived. The base fixture gives the facade a certificate from the
 * stub's CA; a derived one adds a second facade that must fetch its certificate by URL.
 */
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <sys/stat.h>
#include <utime.h>

#include <thread>

#include "fakes/http_stub.h"
#include "nfe/sefaz/ssl/dfe_ssl.h"
#include "ssl_fixture.h"
#include "support/program_state_scope.h"

using namespace ssltest;
using fakes::Reply;

namespace {

// The stub demands a client certificate, so a facade that failed to present one could not get its
// reply.
fakes::TStubOptions ComCertificadoDoCliente() {
  fakes::TStubOptions o;
  o.tls = true;
  o.requireClientCert = true;
  return o;
}

// A facade that presents a taxpayer certificate of the stub's own CA and trusts that CA.
class DFeHttp : public ::testing::Test {
 protected:
  // The stub has to exist before the body runs, because its CA issues the certificate and writes
  // the CA file. The default argument lets TEST_F build the fixture without arguments, while a
  // derived fixture passes other options.
  explicit DFeHttp(fakes::TStubOptions options = ComCertificadoDoCliente()) : stub(options) {
    cert = stub.Ca().IssueTaxpayer(Empresa());
    UsarPFX(ssl, cert);
    ssl.ArquivoCA = stub.CaFile();
  }
  // The path must bring its leading slash, since it is appended to the base address as it stands.
  std::string Url(const std::string& path = "/ws") const { return stub.BaseUrl() + path; }

  // First: it resets the program's state before the other members and after them.
  testsupport::TProgramStateScope estado;
  // Declared before the facade, the stub is destroyed after it, so the facade never outlives the
  // server it talks to.
  fakes::THttpStub stub;
  fakes::TTaxpayerCertificate cert;
  TDFeSSL ssl;
};

TEST_F(DFeHttp, PostsWithTheCertificateAndTheHeaders) {
  stub.Enqueue(Reply(200, "OK", "<retorno/>"));
  EXPECT_EQ("<retorno/>", ssl.Enviar("<envelope/>", Url(), ""));
  stub.Enqueue(Reply(200, "OK", "<retorno2/>"));
  EXPECT_EQ("<retorno2/>",
            ssl.Enviar("<envelope/>", Url(), "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4", "",
                       "Bearer abc"));
  // An empty message goes out as a GET with the query string kept, and a 202 still counts as
  // success.
  stub.Enqueue(Reply(202, "Accepted", "lido"));
  EXPECT_EQ("lido", ssl.Enviar("", Url("/consulta?x=1"), "", "text/plain"));

  auto reqs = stub.Requests();
  // The checks below index three requests, so a smaller count has to end the test here.
  ASSERT_EQ(3u, reqs.size());
  EXPECT_EQ("POST", reqs[0].method);
  EXPECT_EQ("<envelope/>", reqs[0].body);
  EXPECT_EQ(ssl.CertSubjectName(), reqs[0].clientSubjectLine);
  EXPECT_EQ("application/soap+xml; charset=utf-8", reqs[0].Header("Content-Type"));
  // Counting tells a header that was not sent from one sent empty: without an action or a token
  // the header is left out.
  EXPECT_EQ(0, reqs[0].HeaderCount("SOAPAction"));
  EXPECT_EQ(0, reqs[0].HeaderCount("Authorization"));
  // The action was passed without quotes, and the sender puts them around it.
  EXPECT_EQ("\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\"", reqs[1].Header("SOAPAction"));
  EXPECT_EQ("Bearer abc", reqs[1].Header("Authorization"));
  EXPECT_EQ("GET", reqs[2].method);
  EXPECT_EQ("/consulta?x=1", reqs[2].target);
  EXPECT_EQ(202, ssl.HTTPResultCode());
}

TEST_F(DFeHttp, StatusOutsideTheAcceptedRangeIsAFailure) {
  // 203 sits just above the 202 that the previous test accepts, so it pins the upper edge of the
  // range.
  for (int status : {203, 500, 404}) {
    SCOPED_TRACE(status);
    stub.Enqueue(Reply(status, "Erro", "<soap:Fault>falhou</soap:Fault>"));
    std::string erro = ErroDe([&] { ssl.Enviar("<envelope/>", Url(), "acao"); });
    // Position 0 means that the message starts with this text. The internal code is 0 because the
    // transfer itself worked; the refusal comes from the HTTP status, and the body received closes
    // the message.
    EXPECT_EQ(0u, erro.find("Erro Interno: 0\r\nErro HTTP: " + std::to_string(status) + "\r\nURL: " + Url()));
    EXPECT_TRUE(erro.ends_with("\r\n<soap:Fault>falhou</soap:Fault>")) << erro;
    EXPECT_EQ(status, ssl.HTTPResultCode());
  }
  // Settings and certificate survive the failures.
  EXPECT_TRUE(ssl.CertificadoLido());
  stub.Enqueue(Reply(200, "OK", "ok"));
  EXPECT_EQ("ok", ssl.Enviar("<envelope/>", Url(), ""));
}

TEST_F(DFeHttp, RedirectIsNeverFollowed) {
  stub.Enqueue(Reply(302, "Found", "", {{"Location", Url("/outro")}}));
  // This reply is bait: a client that followed the redirect would return it and raise nothing. The
  // request count of 1 shows that it stayed in the queue.
  stub.Enqueue(Reply(200, "OK", "não devia"));
  std::string erro = ErroDe([&] { ssl.Enviar("<envelope/>", Url(), ""); });
  EXPECT_NE(std::string::npos, erro.find("Erro HTTP: 302"));
  EXPECT_EQ(1u, stub.RequestCount());
}

TEST_F(DFeHttp, CutAnswerIsAFailureWithWhatCame) {
  fakes::TStubResponse r = Reply(200, "OK", std::string(4000, 'a'));
  // The status is a good 200, but the 4000-character body is cut short, so the failure must come
  // from the transport. That is why the internal code may not be 0 here, unlike a refusal by
  // status.
  r.cutAfter = 200;
  stub.Enqueue(r);
  std::string erro = ErroDe([&] { ssl.Enviar("<envelope/>", Url(), ""); });
  EXPECT_EQ(0u, erro.find("Erro Interno: "));
  EXPECT_EQ(std::string::npos, erro.find("Erro Interno: 0\r\n"));
  EXPECT_TRUE(erro.ends_with("aaaa")) << erro;
}

TEST_F(DFeHttp, RefusedConnectionCarriesTheLibraryCode) {
  std::string url;
  {
    // The inner block destroys this stub before the send, which leaves an address where nobody
    // listens any more.
    fakes::THttpStub fechado(ComCertificadoDoCliente());
    url = fechado.BaseUrl() + "/ws";
  }
  std::string erro = ErroDe([&] { ssl.Enviar("<envelope/>", url, ""); });
  EXPECT_EQ(0u, erro.find("Erro Interno: 7\r\nErro HTTP: 0\r\nURL: " + url + "\r\n")) << erro;
  // No answer arrived, so the HTTP code is 0 and the internal code alone tells the cause.
  EXPECT_EQ(0, ssl.HTTPResultCode());
  EXPECT_EQ(7, ssl.InternalErrorCode());
}

TEST_F(DFeHttp, TlsVersions) {
  struct {
    TSSLType tipo;
    std::vector<std::string> aceitas;
  } casos[] = {{LT_all, {"TLSv1.2", "TLSv1.3"}}, {LT_TLSv1_2, {"TLSv1.2"}}, {LT_TLSv1_3, {"TLSv1.3"}}};
  // The version is read from what the stub saw in the connection. LT_all may end in either of two
  // versions, while a single choice must give exactly that one.
  for (const auto& caso : casos) {
    SCOPED_TRACE(NomeSSLType(caso.tipo));
    ssl.SSLType = caso.tipo;
    stub.Enqueue(Reply(200, "OK", "ok"));
    EXPECT_EQ("ok", ssl.Enviar("<envelope/>", Url(), ""));
    std::string versao = stub.Requests().back().tlsVersion;
    EXPECT_NE(caso.aceitas.end(), std::find(caso.aceitas.begin(), caso.aceitas.end(), versao)) << versao;
  }
  // The old versions are refused before a request reaches the stub, so the count taken here must
  // not move. The message carries the text of the OpenSSL in use, which is why it is built at run
  // time.
  size_t antes = stub.RequestCount();
  for (TSSLType antigo : {LT_SSLv2, LT_SSLv3, LT_TLSv1, LT_TLSv1_1}) {
    ssl.SSLType = antigo;
    std::string erro = ErroDe([&] { ssl.Enviar("<envelope/>", Url(), ""); });
    EXPECT_NE(std::string::npos,
              erro.find(std::string(OpenSSL_version(OPENSSL_VERSION)) + ", não suporta " + NomeSSLType(antigo)))
        << erro;
  }
  EXPECT_EQ(antes, stub.RequestCount());
}

// Each row needs a stub with its own options, so this test builds stub, certificate and facade
// itself instead of using the fixture. Only the first row may succeed; the others spoil one thing
// each: the trust, the issuing CA, the host name or the TLS version.
TEST(DFeHttpServidor, ServerIsVerified) {
  struct {
    const char* caso;
    fakes::TStubOptions options;
    bool confiaNaCA;
    bool aceito;
  } casos[] = {
      {"CA de confiança", ComCertificadoDoCliente(), true, true},
      {"sem o arquivo da CA", ComCertificadoDoCliente(), false, false},
      {"CA estranha", [] { auto o = ComCertificadoDoCliente(); o.foreignCa = true; return o; }(), true, false},
      {"outro nome", [] { auto o = ComCertificadoDoCliente(); o.ipAddresses = {}; o.dnsNames = {"sefaz.example"};
                          return o; }(), true, false},
      {"só TLS 1.1", [] { auto o = ComCertificadoDoCliente(); o.onlyTlsVersion = TLS1_1_VERSION; return o; }(),
       true, false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    fakes::THttpStub stub(caso.options);
    fakes::TTaxpayerCertificate cert = stub.Ca().IssueTaxpayer(Empresa());
    TDFeSSL ssl;
    UsarPFX(ssl, cert);
    if (caso.confiaNaCA) ssl.ArquivoCA = stub.CaFile();
    // A handler answers without a queue, so a connection wrongly accepted would return "ok", leave
    // the error empty and fail the check.
    stub.SetHandler([](const fakes::TStubRequest&) { return Reply(200, "OK", "ok"); });
    std::string erro = ErroDe([&] { ssl.Enviar("<envelope/>", stub.BaseUrl() + "/ws", ""); });
    if (caso.aceito) {
      EXPECT_EQ("", erro);
    } else {
      EXPECT_EQ(0u, erro.find("Erro Interno: ")) << erro;
      // The refusal falls before the envelope is sent: the stub has no request on record.
      EXPECT_EQ(0u, stub.RequestCount());
    }
  }
}

TEST_F(DFeHttp, ThreadModeAnswersWithinAShortLimit) {
  ssl.TimeOutPorThread = true;
  ssl.TimeOut = 800;
  stub.Enqueue(Reply(200, "OK", "<rapido/>"));
  EXPECT_EQ("<rapido/>", ssl.Enviar("<envelope/>", Url(), "acao"));
  // Without the thread an empty message becomes a GET; in thread mode it is refused as an invalid
  // parameter. No reply is queued for it, because one left behind would answer the next send.
  EXPECT_EQ("TDFeSendThread, parâmetros inválidos", ErroDe([&] { ssl.Enviar("", Url(), ""); }));
  stub.Enqueue(Reply(500, "Erro", "falhou"));
  std::string erro = ErroDe([&] { ssl.Enviar("<envelope/>", Url(), ""); });
  // The thread's failure reaches the caller as an exception with a prefix before the usual text.
  EXPECT_EQ(0u, erro.find("Erro na thread de envio: Erro Interno: 0\r\nErro HTTP: 500")) << erro;
  // The thread's own transport ran: the facade's codes stay as they were.
  EXPECT_EQ(0, ssl.HTTPResultCode());
}

TEST_F(DFeHttp, AbandonedSendEndsByItselfAndHoldsTheLock) {
  ssl.TimeOutPorThread = true;
  ssl.TimeOut = 300;
  // The reply never comes, so the caller gives up at its limit of 300 while the sending thread is
  // still running.
  fakes::TStubResponse parado;
  parado.hang = true;
  stub.Enqueue(parado);
  EXPECT_EQ("Timeout - Não foi possível obter a resposta do servidor",
            ErroDe([&] { ssl.Enviar("<envelope/>", Url(), ""); }));
  // The next send waits for the abandoned one, which the abort ends.
  ssl.TimeOutPorThread = false;
  ssl.TimeOut = 5000;
  stub.Enqueue(Reply(200, "OK", "depois"));
  EXPECT_EQ("depois", ssl.Enviar("<envelope/>", Url(), ""));
  // The thread ends in its own time, so the count is polled, for at most 2000 waits of 10 ms,
  // about 20 seconds.
  for (int i = 0; i < 2000 && TDFeSendThread::EmAndamento() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(0, TDFeSendThread::EmAndamento());
}

class DFeHttpURLPFX : public DFeHttp {
 protected:
  // This stub asks for no client certificate, because a facade that is still fetching its
  // certificate has none to show. The inherited facade already holds one, so the tests use the
  // second, which has only the CA file and the password.
  DFeHttpURLPFX() : DFeHttp([] {
      fakes::TStubOptions o;
      o.tls = true;
      return o;
    }()) {
    download.SetSSLCryptLib(cryOpenSSL);
    download.SetSSLHttpLib(httpOpenSSL);
    download.ArquivoCA = stub.CaFile();
    download.SetSenha(cert.password);
  }
  testsupport::TempDir dir;
  TDFeSSL download;
};

TEST_F(DFeHttpURLPFX, DownloadsAndKeepsAPrivateLocalCopy) {
  // The "certs" folder does not exist yet, so the download has to create it along with the copy.
  auto copia = dir / "certs" / "local.pfx";
  stub.Enqueue(Reply(200, "OK", cert.pkcs12));
  download.SetArquivoPFX(copia.string());
  download.SetURLPFX(Url("/cert.pfx"));
  download.CarregarCertificado();
  EXPECT_TRUE(download.CertificadoLido());
  EXPECT_EQ("11222333000181", download.CertCNPJ());
  EXPECT_EQ(cert.pkcs12, download.DadosPFX());
  // Once loaded, the certificate lives in the data, and the URL and the file path are emptied.
  EXPECT_EQ("", download.URLPFX());
  EXPECT_EQ("", download.ArquivoPFX());
  EXPECT_EQ(cert.pkcs12, ReadFile(copia));
  struct stat st {};
  ASSERT_EQ(0, ::stat(copia.c_str(), &st));
  // The file holds the private key, so the owner alone may read or write it.
  EXPECT_EQ(0600u, st.st_mode & 0777);
  // The download shows no client certificate.
  EXPECT_EQ("", stub.Requests()[0].clientSubject);

  // With more than 15 days left the local copy serves without a request.
  TDFeSSL outra;
  outra.SetSSLCryptLib(cryOpenSSL);
  outra.SetSSLHttpLib(httpOpenSSL);
  outra.ArquivoCA = stub.CaFile();
  outra.SetSenha(cert.password);
  outra.SetArquivoPFX(copia.string());
  outra.SetURLPFX(Url("/cert.pfx"));
  outra.CarregarCertificado();
  EXPECT_EQ("11222333000181", outra.CertCNPJ());
  EXPECT_EQ(1u, stub.RequestCount());
}

TEST_F(DFeHttpURLPFX, CloseToTheEndALocalCopyOfAnotherDayIsReplaced) {
  auto copia = dir / "local.pfx";
  WriteFile(copia, cert.pkcs12);
  // Three days back, 3 * 86400 = 259200 seconds, so the copy counts as one of another day.
  utimbuf antigo{std::time(nullptr) - 3 * 86400, std::time(nullptr) - 3 * 86400};
  ASSERT_EQ(0, ::utime(copia.c_str(), &antigo));
  // The certificate lasts a year; the clock says ten days before its end.
  TDateTime agora = Now() + 355;
  // The time is captured before the source is swapped, so the clock stands still at about 365 -
  // 355 = 10 days before the end, inside the 15-day limit. The source is shared by the program,
  // and the fixture's state scope puts it back.
  SetNowSource([agora] { return agora; });

  stub.Enqueue(Reply(200, "OK", cert.pkcs12));
  download.SetArquivoPFX(copia.string());
  download.SetURLPFX(Url("/cert.pfx"));
  download.CarregarCertificado();
  EXPECT_EQ(1u, stub.RequestCount());

  // A download of another company is refused.
  TDFeSSL outra;
  outra.SetSSLCryptLib(cryOpenSSL);
  outra.SetSSLHttpLib(httpOpenSSL);
  outra.ArquivoCA = stub.CaFile();
  outra.SetSenha(cert.password);
  // The first download has just rewritten the copy with the present date. It is aged again, or the
  // second facade would use it and never reach the download.
  ASSERT_EQ(0, ::utime(copia.c_str(), &antigo));
  fakes::TTaxpayerOptions outraEmpresa = EmpresaSemDoisPontos();
  // With the same password the file opens, so the refusal can only come from the different CNPJ.
  outraEmpresa.password = cert.password;
  stub.Enqueue(Reply(200, "OK", stub.Ca().IssueTaxpayer(outraEmpresa).pkcs12));
  outra.SetArquivoPFX(copia.string());
  outra.SetURLPFX(Url("/cert.pfx"));
  std::string erro = ErroDe([&] { outra.CarregarCertificado(); });
  EXPECT_EQ("CNPJ do Certificado obtido de " + Url("/cert.pfx") + " é diferente do CNPJ atual", erro);
  EXPECT_EQ(2u, stub.RequestCount());
  EXPECT_FALSE(outra.CertificadoLido());
}

TEST_F(DFeHttpURLPFX, RefusedDownloads) {
  struct {
    const char* caso;
    std::string url;
    std::function<void()> preparar;
    std::string texto;
  } casos[] = {
      {"404", Url("/nada.pfx"), [&] { stub.Enqueue(Reply(404, "Not Found", "")); },
       "Http erro 404, baixando Certificado de " + Url("/nada.pfx")},
      {"vazio", Url("/vazio.pfx"), [&] { stub.Enqueue(Reply(200, "OK", "")); },
       "Certificado obtido de " + Url("/vazio.pfx") + " é inválido"},
      {"lixo", Url("/lixo.pfx"), [&] { stub.Enqueue(Reply(200, "OK", "isto não é PKCS#12")); },
       "Certificado obtido de " + Url("/lixo.pfx") + " é inválido"},
      {"http", "http://127.0.0.1:" + std::to_string(stub.Port()) + "/c.pfx", [] {},
       "Certificado só pode ser obtido por https: http://127.0.0.1:" + std::to_string(stub.Port()) + "/c.pfx"},
  };
  // One facade goes through all the rows, so each refusal must leave it able to take the next URL.
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    size_t antes = stub.RequestCount();
    caso.preparar();
    download.SetURLPFX(caso.url);
    EXPECT_EQ(caso.texto, ErroDe([&] { download.CarregarCertificado(); }));
    EXPECT_FALSE(download.CertificadoLido());
    if (std::string(caso.caso) == "http") {
      // The plain http address is refused by its scheme, before anything is sent.
      EXPECT_EQ(antes, stub.RequestCount());
    }
    // The download presents no certificate, yet the setting reads true again after a failure.
    EXPECT_TRUE(download.UseCertificateHTTP);
  }
}

}  // namespace
