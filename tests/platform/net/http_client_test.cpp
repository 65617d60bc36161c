/*
 * Drives the libcurl-based HTTP client, mostly against stub servers on the loopback interface.
 * Answers are queued on a stub or given by a handler, the client performs an exchange, and both
 * ends are compared: the response the client returns and the requests the stub recorded. A failed
 * exchange comes back as a response with a libcurl code, not as an exception, so the code or
 * Completed tells whether the rest means anything. Settings changed between exchanges apply to the
 * next one on the same client.
 */
#include "platform/net/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "fakes/http_stub.h"

using fakes::THttpStub;
using fakes::TStubOptions;
using fakes::TStubResponse;
using net::THttpClient;

namespace {

// A loopback port with nobody listening on it.
int ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero here, which makes bind pick a free one; getsockname then writes the chosen
  // port into the same structure.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Common start for the https stubs; a caller changes its own copy to demand a client certificate
// or to alter the names in the server's.
TStubOptions Tls() {
  TStubOptions o;
  o.tls = true;
  return o;
}

}  // namespace

TEST(HttpClient, SendsMethodHeadersAndBodyAndReadsTheWholeAnswer) {
  THttpStub stub;
  stub.Enqueue(fakes::Reply(201, "Created", "corpo", {{"X-Answer", "1"}, {"content-type", "text/plain"}}));
  THttpClient client;
  auto response = client.Perform("POST", stub.BaseUrl() + "/a/b?x=1", {"X-One: um", "Content-Type: text/xml"},
                                 "<a>1</a>");
  ASSERT_TRUE(response.Completed()) << response.errorText;
  EXPECT_EQ(201, response.status);
  EXPECT_EQ("Created", response.reason);
  EXPECT_EQ("corpo", response.body);
  // A header is kept as one "Name: value" text, with the name in the letter case the server sent.
  EXPECT_NE(std::find(response.headers.begin(), response.headers.end(), "X-Answer: 1"), response.headers.end());
  EXPECT_NE(std::find(response.headers.begin(), response.headers.end(), "content-type: text/plain"),
            response.headers.end());

  auto requests = stub.Requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("POST", requests[0].method);
  EXPECT_EQ("/a/b?x=1", requests[0].target);
  EXPECT_EQ("um", requests[0].Header("X-One"));
  EXPECT_EQ("text/xml", requests[0].Header("Content-Type"));
  EXPECT_EQ("<a>1</a>", requests[0].body);
  // libcurl may add "Expect: 100-continue" to an upload by itself and hold the body back until the
  // server reacts, so the client has to keep that header out.
  EXPECT_EQ("", requests[0].Header("Expect"));
}

TEST(HttpClient, MethodsAndBodies) {
  struct Case {
    const char* method;
    const char* body;
  } cases[] = {{"GET", ""}, {"PUT", "dados"}, {"POST", ""}, {"DELETE", ""}, {"PATCH", "p"}};
  THttpStub stub;
  THttpClient client;  // one handle reused for every request
  // The order matters on a reused handle: PUT with a body comes before POST without one, so a body
  // or method left over from the previous request would show in the comparison.
  for (const Case& c : cases) {
    stub.Enqueue(fakes::Reply(200, "OK", "ok"));
    auto response = client.Perform(c.method, stub.BaseUrl() + "/m", {}, c.body);
    ASSERT_TRUE(response.Completed()) << c.method << ": " << response.errorText;
    EXPECT_EQ("ok", response.body) << c.method;
    auto last = stub.Requests().back();
    EXPECT_EQ(c.method, last.method);
    EXPECT_EQ(c.body, last.body) << c.method;
  }
}

TEST(HttpClient, RedirectsAreHandedBackNotFollowed) {
  THttpStub stub;
  stub.Enqueue(fakes::Reply(302, "Found", "", {{"Location", "/elsewhere"}}));
  THttpClient client;
  auto response = client.Perform("GET", stub.BaseUrl() + "/start", {}, "");
  ASSERT_TRUE(response.Completed());
  EXPECT_EQ(302, response.status);
  // A count of one proves that the Location target was not requested.
  EXPECT_EQ(1u, stub.RequestCount());
}

TEST(HttpClient, RedirectsAskedForAreFollowedToHttpsOnlyUpToTheLimit) {
  THttpStub seguro(Tls());
  THttpStub aberto;
  struct Case {
    const char* name;
    int hops;             // redirects before the answer
    std::string destino;  // where the last one points; "": the next path of the secure server
    int errorCode;
    // The first request plus one for each redirect followed. Five hops give 6. Six hops also give
    // 6, because the sixth redirect is received but exceeds the limit of 5 and is not followed.
    size_t requests;      // reaching the secure server
  } cases[] = {
      {"one", 1, "", CURLE_OK, 2},
      {"five, the limit", 5, "", CURLE_OK, 6},
      {"six", 6, "", CURLE_TOO_MANY_REDIRECTS, 6},
      {"to plain http", 1, aberto.BaseUrl() + "/fim", CURLE_UNSUPPORTED_PROTOCOL, 1},
  };
  THttpClient client;
  client.Settings().caFile = seguro.CaFile();
  client.Settings().maxRedirects = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The secure stub serves all the cases and its count keeps growing, so each case compares the
    // difference.
    const size_t antes = seguro.RequestCount();
    // Redirect i points to /passo followed by i, so a successful chain of five ends at /passo5. A
    // non-empty destino replaces only the last target.
    for (int i = 1; i <= c.hops; ++i)
      seguro.Enqueue(fakes::Reply(302, "Found", "",
                                  {{"Location", i == c.hops && !c.destino.empty() ? c.destino
                                                                                  : "/passo" + std::to_string(i)}}));
    // Queued only when the chain gets this far; otherwise the answer would stay in the queue and
    // be served to the next case.
    if (c.errorCode == CURLE_OK) seguro.Enqueue(fakes::Reply(200, "OK", "chegou"));
    auto response = client.Perform("GET", seguro.BaseUrl() + "/inicio", {}, "");
    EXPECT_EQ(c.errorCode, response.errorCode) << response.errorText;
    EXPECT_EQ(c.requests, seguro.RequestCount() - antes);
    if (c.errorCode == CURLE_OK) {
      EXPECT_EQ(200, response.status);
      EXPECT_EQ("chegou", response.body);
      EXPECT_EQ("/passo" + std::to_string(c.hops), seguro.Requests().back().target);
    }
  }
  EXPECT_EQ(0u, aberto.RequestCount());
}

TEST(HttpClient, RefusedConnectionIsReportedWithLibcurlsCodeAndText) {
  THttpClient client;
  auto response = client.Perform("GET", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", {}, "");
  EXPECT_FALSE(response.Completed());
  EXPECT_EQ(CURLE_COULDNT_CONNECT, response.errorCode);
  // No status line ever arrived, so the status keeps its zero.
  EXPECT_EQ(0, response.status);
  EXPECT_FALSE(response.errorText.empty());
}

TEST(HttpClient, OnlyWebSchemesAreReached) {
  THttpClient client;
  // libcurl commonly supports file URLs, so without a limit on the protocols this would return a
  // local file as the body.
  auto response = client.Perform("GET", "file:///etc/hostname", {}, "");
  EXPECT_EQ(CURLE_UNSUPPORTED_PROTOCOL, response.errorCode);
  EXPECT_TRUE(response.body.empty());
}

TEST(HttpClient, IdleServerEndsInTimeOut) {
  THttpStub stub;
  TStubResponse silent;
  // The stub takes the request and stays silent, so only the client's own idle limit of 1000 ms
  // can end the exchange.
  silent.hang = true;
  stub.Enqueue(silent);
  THttpClient client;
  client.Settings().idleTimeoutMs = 1000;
  auto response = client.Perform("GET", stub.BaseUrl() + "/slow", {}, "");
  EXPECT_EQ(CURLE_OPERATION_TIMEDOUT, response.errorCode);
}

TEST(HttpClient, TlsServerTrustedThroughTheCaFile) {
  THttpStub stub(Tls());
  stub.Enqueue(fakes::Reply(200, "OK", "seguro"));
  THttpClient client;
  client.Settings().caFile = stub.CaFile();
  auto response = client.Perform("GET", stub.BaseUrl() + "/s", {}, "");
  ASSERT_TRUE(response.Completed()) << response.errorText;
  EXPECT_EQ("seguro", response.body);
}

TEST(HttpClient, UntrustedOrMisnamedServerIsRefused) {
  // The system store does not know the test CA; a CA file of another authority does not either.
  THttpStub stub(Tls());
  // A second TLS stub serves here only for its CA file, which did not sign the first stub's
  // certificate.
  THttpStub other(Tls());
  TStubOptions wrongName = Tls();
  // With no IP address and only a foreign DNS name in the certificate, the chain still verifies
  // against its own CA file, which leaves the name check as the one thing that can refuse it.
  wrongName.ipAddresses = {};
  wrongName.dnsNames = {"sefaz.invalid"};
  THttpStub misnamed(wrongName);

  struct Case {
    const char* name;
    std::string url;
    std::string caFile;
  } cases[] = {{"system store", stub.BaseUrl(), ""},
               {"other authority", stub.BaseUrl(), other.CaFile()},
               {"name mismatch", misnamed.BaseUrl(), misnamed.CaFile()}};
  for (const Case& c : cases) {
    THttpClient client;
    client.Settings().caFile = c.caFile;
    auto response = client.Perform("GET", c.url + "/", {}, "");
    EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, response.errorCode) << c.name << ": " << response.errorText;
  }
  // Zero requests show that the refusal came during the handshake, before any HTTP data, headers
  // included, was sent.
  EXPECT_EQ(0u, stub.RequestCount());
  EXPECT_EQ(0u, misnamed.RequestCount());
}

TEST(HttpClient, ClientCertificateIsShownWhenTheServerAsks) {
  TStubOptions options = Tls();
  options.requireClientCert = true;
  THttpStub stub(options);
  auto [certFile, keyFile] = stub.WriteClientCertificate("Loja Teste");
  // A handler answers however many requests come, so the client without a certificate would get a
  // 200 if the server let it through.
  stub.SetHandler([](const fakes::TStubRequest&) { return fakes::Reply(200, "OK", "ok"); });

  THttpClient with;
  with.Settings().caFile = stub.CaFile();
  with.Settings().clientCertFile = certFile;
  with.Settings().clientKeyFile = keyFile;
  auto response = with.Perform("GET", stub.BaseUrl() + "/", {}, "");
  ASSERT_TRUE(response.Completed()) << response.errorText;
  ASSERT_EQ(1u, stub.RequestCount());
  EXPECT_EQ("Loja Teste", stub.Requests()[0].clientSubject);

  THttpClient without;
  without.Settings().caFile = stub.CaFile();
  // No particular code is expected: under TLS 1.3 the server can reject a missing certificate
  // after the client considers the handshake done, so the error may surface at different points.
  EXPECT_FALSE(without.Perform("GET", stub.BaseUrl() + "/", {}, "").Completed());
  EXPECT_EQ(1u, stub.RequestCount());
}

TEST(HttpClient, ProxyReceivesTheAbsoluteUrlAndItsCredentials) {
  THttpStub proxy;
  proxy.Enqueue(fakes::Reply(200, "OK", "via proxy"));
  THttpClient client;
  client.Settings().proxyHost = "127.0.0.1";
  client.Settings().proxyPort = std::to_string(proxy.Port());
  client.Settings().proxyUser = "joao";
  client.Settings().proxyPass = "s3nha";
  // Nothing listens at the target, so an answer can only have come through the proxy.
  std::string target = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/p?q=1";
  auto response = client.Perform("GET", target, {}, "");
  ASSERT_TRUE(response.Completed()) << response.errorText;
  EXPECT_EQ("via proxy", response.body);
  ASSERT_EQ(1u, proxy.RequestCount());
  // A proxy for plain http gets the whole URL in the request line, where a direct server gets only
  // path and query.
  EXPECT_EQ(target, proxy.Requests()[0].target);
  // Basic credentials are the user, a colon and the password, encoded together in Base64.
  EXPECT_EQ("Basic am9hbzpzM25oYQ==", proxy.Requests()[0].Header("Proxy-Authorization"));
}

TEST(HttpClient, NoProxyListBypassesTheProxy) {
  THttpStub proxy;
  THttpStub direct;
  direct.Enqueue(fakes::Reply(200, "OK", "direto"));
  THttpClient client;
  client.Settings().proxyHost = "127.0.0.1";
  client.Settings().proxyPort = std::to_string(proxy.Port());
  // The proxy stays configured; this entry names the host without a port and takes precedence for
  // it.
  client.Settings().noProxy = "127.0.0.1";
  auto response = client.Perform("GET", direct.BaseUrl() + "/", {}, "");
  ASSERT_TRUE(response.Completed()) << response.errorText;
  EXPECT_EQ("direto", response.body);
  EXPECT_EQ(0u, proxy.RequestCount());
}

TEST(HttpClient, AbortFromAnotherThreadEndsARunningExchangeAndTheLaterOnes) {
  THttpStub stub;
  TStubResponse hang;
  hang.hang = true;
  stub.Enqueue(hang);
  THttpClient client;
  // Written by the exchange thread and read here only after join, which orders the two accesses
  // without a lock.
  net::THttpResponse response;
  std::thread exchange([&] { response = client.Perform("GET", stub.BaseUrl() + "/slow", {}, ""); });
  // Aborted once the request has reached the server, so the transfer is really running.
  while (stub.RequestCount() == 0) std::this_thread::yield();
  client.Abort();
  exchange.join();
  EXPECT_EQ(CURLE_ABORTED_BY_CALLBACK, response.errorCode);
  // Abort outlasts the exchange it ended: the next Perform gives the same code at once, this
  // answer stays unused and the request count stays at one.
  stub.Enqueue(fakes::Reply(200, "OK", "never"));
  EXPECT_EQ(CURLE_ABORTED_BY_CALLBACK, client.Perform("GET", stub.BaseUrl() + "/next", {}, "").errorCode);
  EXPECT_EQ(1u, stub.RequestCount());
}

TEST(HttpClient, ClientCertificateFromMemoryAndPinnedTlsVersion) {
  TStubOptions o = Tls();
  o.requireClientCert = true;
  THttpStub stub(o);
  fakes::TTaxpayerOptions taxpayer;
  taxpayer.commonName = "EMPRESA:11222333000181";
  fakes::TTaxpayerCertificate cert = stub.Ca().IssueTaxpayer(taxpayer);
  THttpClient client;
  client.Settings().caFile = stub.CaFile();
  // The PKCS#12 bundle holds certificate and private key together, so only its password is set
  // besides and no file paths are needed.
  client.Settings().clientCertBlob = cert.pkcs12;
  client.Settings().clientKeyPassword = cert.password;
  struct {
    net::TTlsVersion version;
    const char* expected;
  } cases[] = {{net::TTlsVersion::Tls12Only, "TLSv1.2"}, {net::TTlsVersion::Tls13Only, "TLSv1.3"}};
  for (const auto& c : cases) {
    client.Settings().tlsVersion = c.version;
    stub.Enqueue(fakes::Reply(200, "OK", "ok"));
    auto response = client.Perform("GET", stub.BaseUrl() + "/", {}, "");
    ASSERT_TRUE(response.Completed()) << response.errorText;
    // The version is the one the server saw. The second pass needs a new handshake, since a
    // connection kept from the first would still report TLSv1.2.
    EXPECT_EQ(c.expected, stub.Requests().back().tlsVersion);
    EXPECT_EQ("EMPRESA:11222333000181", stub.Requests().back().clientSubject);
  }
  // Earlier success on this client must not help: with the wrong password the bundle cannot be
  // opened, and a connection kept from before must not carry the request.
  client.Settings().clientKeyPassword = "wrong";
  EXPECT_FALSE(client.Perform("GET", stub.BaseUrl() + "/", {}, "").Completed());
}
