#include "dfe/http_client.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "fakes/http_stub.h"
#include "platform/rtl/busy_cursor.h"
#include "support/scoped_env.h"

using fakes::THttpStub;
using fakes::TStubRequest;
using fakes::TStubResponse;

namespace {

TStubResponse Redirect(int status, const std::string& location) {
  return fakes::Reply(status, "Redirect", "", {{"Location", location}});
}

// Runs the call and returns the message of the EDAZoHTTPError it must raise.
template <typename F>
std::string HttpErrorOf(F&& call) {
  try {
    call();
  } catch (const EDAZoHTTPError& e) {
    return e.Message();
  }
  ADD_FAILURE() << "no EDAZoHTTPError";
  return "";
}

using testsupport::ScopedEnv;

}  // namespace

TEST(TDAZoHTTP, PostAnswered302FollowsWithGetWithoutBodyRelativeToTheFolder) {
  THttpStub stub;
  stub.Enqueue(Redirect(302, "next.php"));
  stub.Enqueue(fakes::Reply(200, "OK", "fim"));
  TDAZoHTTP http;
  http.HTTPPost(stub.BaseUrl() + "/a/b.php", "x=1");
  auto requests = stub.Requests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ("POST", requests[0].method);
  EXPECT_EQ("x=1", requests[0].body);
  EXPECT_EQ("GET", requests[1].method);
  EXPECT_EQ("/a/next.php", requests[1].target);
  EXPECT_EQ("", requests[1].body);
  EXPECT_EQ(stub.BaseUrl() + "/a/next.php", http.URL());
  EXPECT_EQ(std::vector<std::string>{"fim"}, http.RespHTTP());
}

TEST(TDAZoHTTP, FollowUpMethodAndBodyByStatus) {
  struct Case {
    int status;
    const char* method;
    const char* followMethod;
    const char* followBody;
  } cases[] = {{307, "POST", "POST", "dados"}, {303, "POST", "GET", ""}, {301, "POST", "GET", ""},
               {303, "PUT", "GET", ""},        {301, "PUT", "PUT", ""},   {307, "PUT", "PUT", "dados"}};
  for (const Case& c : cases) {
    THttpStub stub;
    // A location with one "/" is a path on the same host.
    stub.Enqueue(Redirect(c.status, "/outro/lugar"));
    stub.Enqueue(fakes::Reply(200, "OK"));
    TDAZoHTTP http;
    http.HTTPSend().Document = "dados";
    http.HTTPMethod(c.method, stub.BaseUrl() + "/a/b");
    auto requests = stub.Requests();
    ASSERT_EQ(2u, requests.size()) << c.status << " " << c.method;
    EXPECT_EQ(c.followMethod, requests[1].method) << c.status << " " << c.method;
    EXPECT_EQ(c.followBody, requests[1].body) << c.status << " " << c.method;
    EXPECT_EQ("/outro/lugar", requests[1].target);
  }
}

TEST(TDAZoHTTP, AbsoluteAndSchemeRelativeLocations) {
  THttpStub first;
  THttpStub second;
  std::string secondAuthority = "127.0.0.1:" + std::to_string(second.Port());
  first.Enqueue(Redirect(302, second.BaseUrl() + "/x; charset=ignored"));
  second.Enqueue(Redirect(302, "//" + secondAuthority + "/y"));
  second.Enqueue(fakes::Reply(200, "OK"));
  TDAZoHTTP http;
  http.HTTPGet(first.BaseUrl() + "/");
  auto requests = second.Requests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ("/x", requests[0].target);
  EXPECT_EQ("/y", requests[1].target);
  EXPECT_EQ(second.BaseUrl() + "/y", http.URL());
}

TEST(TDAZoHTTP, TwelveRedirectsEndInAnErrorWithTheTwelfthStatus) {
  THttpStub stub;
  int n = 0;
  stub.SetHandler([&n](const TStubRequest&) { return Redirect(++n == 12 ? 301 : 302, "loop"); });
  TDAZoHTTP http;
  std::string message = HttpErrorOf([&] { http.HTTPGet(stub.BaseUrl() + "/loop"); });
  EXPECT_EQ(0u, message.find("Erro HTTP: 301 Redirect\r\n")) << message;
  EXPECT_EQ(12u, stub.RequestCount());
}

TEST(TDAZoHTTP, EveryRequestCarriesAcceptCharsetOnce) {
  THttpStub stub;
  stub.Enqueue(Redirect(302, "b"));
  stub.Enqueue(fakes::Reply(200, "OK"));
  TDAZoHTTP http;
  http.HTTPGet(stub.BaseUrl() + "/a");
  for (const TStubRequest& r : stub.Requests()) {
    EXPECT_EQ(1, r.HeaderCount("Accept-Charset"));
    EXPECT_EQ("utf-8;q=*;q=0.7", r.Header("Accept-Charset"));
  }
}

TEST(TDAZoHTTP, CharsetOfTheAnswer) {
  const std::string utf8Body = "a\xC3\xA7";  // "aç" in UTF-8
  struct Case {
    const char* name;
    fakes::THeaderPairs headers;
    std::string body;
    bool isUtf8;
    std::string expected;
  } cases[] = {
      {"header name in lower case is not seen", {{"content-type", "text/plain; charset=utf-8"}}, utf8Body, false,
       "aÃ§"},
      {"IsUTF8 wins", {{"content-type", "text/plain"}}, utf8Body, true, "aç"},
      {"utf-8 in Content-Type", {{"Content-Type", "text/plain; charset=UTF-8"}}, utf8Body, false, "aç"},
      {"no header: ANSI", {}, "a\xE7", false, "aç"},
      {"xhtml declared utf-8", {{"Content-Type", "application/xhtml+xml"}},
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + utf8Body, false,
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>aç"},
      {"html head charset", {{"Content-Type", "text/html"}},
       "<html><HEAD><meta charset=\"UTF-8\"></head>" + utf8Body, false,
       "<html><HEAD><meta charset=\"UTF-8\"></head>aç"},
      {"html without charset", {{"Content-Type", "text/html"}}, "<html>\xE7", false, "<html>ç"},
  };
  THttpStub stub;
  for (const Case& c : cases) {
    stub.Enqueue(fakes::Reply(200, "OK", c.body, c.headers));
    TDAZoHTTP http;
    http.IsUTF8 = c.isUtf8;
    http.HTTPGet(stub.BaseUrl() + "/");
    ASSERT_EQ(1u, http.RespHTTP().size()) << c.name;
    EXPECT_EQ(c.expected, http.RespHTTP()[0]) << c.name;
  }
}

TEST(TDAZoHTTP, AnswerLinesAndEntityDecoding) {
  THttpStub stub;
  stub.Enqueue(fakes::Reply(200, "OK", "um\r\ndois &amp; tres\nquatro"));
  stub.Enqueue(fakes::Reply(200, "OK", "dois &amp; tres"));
  TDAZoHTTP http;
  http.HTTPGet(stub.BaseUrl() + "/");
  EXPECT_EQ((std::vector<std::string>{"um", "dois &amp; tres", "quatro"}), http.RespHTTP());
  http.ParseText = true;
  http.HTTPGet(stub.BaseUrl() + "/");
  EXPECT_EQ(std::vector<std::string>{"dois & tres"}, http.RespHTTP());
}

TEST(TDAZoHTTP, GetDropsEarlierHeadersWhilePostAndPutSendThem) {
  THttpStub stub;
  stub.SetHandler([](const TStubRequest&) { return fakes::Reply(200, "OK"); });
  TDAZoHTTP http;
  http.HTTPSend().Headers.push_back("X-Antes: 1");
  http.HTTPGet(stub.BaseUrl() + "/get");
  http.HTTPSend().Clear();
  http.HTTPSend().Headers.push_back("X-Antes: 2");
  http.HTTPSend().Document = "corpo";
  http.HTTPPost(stub.BaseUrl() + "/post");
  http.HTTPSend().Clear();
  http.HTTPSend().Headers.push_back("X-Antes: 3");
  http.HTTPSend().Document = "put";
  http.HTTPPut(stub.BaseUrl() + "/put");
  http.HTTPSend().Headers.push_back("X-Antes: 4");
  http.HTTPPost(stub.BaseUrl() + "/data", "novo");

  auto r = stub.Requests();
  ASSERT_EQ(4u, r.size());
  EXPECT_EQ("", r[0].Header("X-Antes"));
  EXPECT_EQ("2", r[1].Header("X-Antes"));
  EXPECT_EQ("corpo", r[1].body);
  EXPECT_EQ("PUT", r[2].method);
  EXPECT_EQ("3", r[2].Header("X-Antes"));
  EXPECT_EQ("put", r[2].body);
  EXPECT_EQ("", r[3].Header("X-Antes"));  // the data form clears first
  EXPECT_EQ("novo", r[3].body);
}

TEST(TDAZoHTTP, OnAntesAbrirHTTPCanChangeTheUrl) {
  THttpStub stub;
  stub.Enqueue(fakes::Reply(200, "OK"));
  TDAZoHTTP http;
  std::string seen;
  http.OnAntesAbrirHTTP = [&](std::string& url) {
    seen = url;
    url = stub.BaseUrl() + "/trocada";
  };
  http.HTTPGet(stub.BaseUrl() + "/original");
  EXPECT_EQ(stub.BaseUrl() + "/original", seen);
  EXPECT_EQ("/trocada", stub.Requests()[0].target);
  EXPECT_EQ(stub.BaseUrl() + "/trocada", http.URL());
}

TEST(TDAZoHTTP, TimeOutZeroKeepsTheLibrarysTimeOuts) {
  THttpStub stub;
  stub.SetHandler([](const TStubRequest&) { return fakes::Reply(200, "OK"); });
  TDAZoHTTP http;
  http.HTTPSend().Settings().connectTimeoutMs = 1234;
  http.TimeOut = 0;
  http.HTTPGet(stub.BaseUrl() + "/");
  EXPECT_EQ(1234, http.HTTPSend().Settings().connectTimeoutMs);
  EXPECT_EQ(0, http.HTTPSend().Settings().idleTimeoutMs);
  http.TimeOut = 5000;
  http.HTTPGet(stub.BaseUrl() + "/");
  EXPECT_EQ(5000, http.HTTPSend().Settings().connectTimeoutMs);
  EXPECT_EQ(5000, http.HTTPSend().Settings().idleTimeoutMs);
}

TEST(TDAZoHTTP, FailureMessageLayout) {
  THttpStub stub;
  std::string body;
  for (int i = 1; i <= 30; ++i) body += "linha " + std::to_string(i) + "\n";
  body = std::string(100, 'x') + "\n" + body;
  stub.Enqueue(fakes::Reply(404, "Not Found", body));
  TDAZoHTTP http;
  std::string url = stub.BaseUrl() + "/api?token=segredo&cnpj=123&flag";
  std::string message = HttpErrorOf([&] { http.HTTPGet(url); });
  std::string expected = "Erro HTTP: 404 Not Found\r\nSocket Error: 0 \r\nURL: " + stub.BaseUrl() +
                         "/api?token=***&cnpj=***&***\r\n\r\nResposta HTTP:\r\n" + std::string(80, 'x') + "\n" +
                         std::string(20, 'x') + "\n";
  for (int i = 1; i <= 18; ++i) expected += "linha " + std::to_string(i) + "\n";
  EXPECT_EQ(expected, message);
  // The whole answer stays readable.
  EXPECT_EQ(31u, http.RespHTTP().size());
}

TEST(TDAZoHTTP, StatusOtherThan200Fails) {
  THttpStub stub;
  for (int status : {201, 204, 500}) {
    stub.Enqueue(fakes::Reply(status, "X", "b"));
    TDAZoHTTP http;
    std::string message = HttpErrorOf([&] { http.HTTPGet(stub.BaseUrl() + "/"); });
    EXPECT_EQ(0u, message.find("Erro HTTP: " + std::to_string(status) + " X")) << message;
  }
}

TEST(TDAZoHTTP, TransportFailuresRaiseWithTheSocketError) {
  TDAZoHTTP http;
  // A port just released by a stub is closed.
  std::string closedUrl;
  {
    THttpStub gone;
    closedUrl = gone.BaseUrl() + "/";
  }
  std::string refused = HttpErrorOf([&] { http.HTTPGet(closedUrl); });
  EXPECT_EQ(0u, refused.find("Erro HTTP: 0 \r\nSocket Error: 7 ")) << refused;

  fakes::TStubOptions tls;
  tls.tls = true;
  THttpStub secure(tls);
  secure.SetHandler([](const TStubRequest&) { return fakes::Reply(200, "OK", "ok"); });
  std::string untrusted = HttpErrorOf([&] { http.HTTPGet(secure.BaseUrl() + "/"); });
  EXPECT_EQ(0u, untrusted.find("Erro HTTP: 0 \r\nSocket Error: 60 ")) << untrusted;

  http.HTTPSend().Settings().caFile = secure.CaFile();
  http.HTTPGet(secure.BaseUrl() + "/");
  EXPECT_EQ(std::vector<std::string>{"ok"}, http.RespHTTP());
}

TEST(TDAZoHTTP, CredentialsStayOnTheirHost) {
  THttpStub first;
  THttpStub other;
  first.Enqueue(Redirect(302, "/same"));
  first.Enqueue(Redirect(302, other.BaseUrl() + "/away"));
  other.Enqueue(fakes::Reply(200, "OK"));
  TDAZoHTTP http;
  http.HTTPSend().Headers = {"Authorization: Bearer abc", "Cookie: s=1", "X-Keep: 1"};
  http.HTTPMethod("GET", first.BaseUrl() + "/start");
  auto same = first.Requests();
  ASSERT_EQ(2u, same.size());
  EXPECT_EQ("Bearer abc", same[1].Header("Authorization"));
  EXPECT_EQ("s=1", same[1].Header("Cookie"));
  auto away = other.Requests();
  ASSERT_EQ(1u, away.size());
  EXPECT_EQ("", away[0].Header("Authorization"));
  EXPECT_EQ("", away[0].Header("Cookie"));
  EXPECT_EQ("1", away[0].Header("X-Keep"));
}

TEST(TDAZoHTTP, BusyCursorAlsoEndsOnError) {
  std::vector<bool> calls;
  SetBusyCursorHook([&](bool busy) { calls.push_back(busy); });
  THttpStub stub;
  stub.Enqueue(fakes::Reply(200, "OK"));
  stub.Enqueue(fakes::Reply(500, "Erro"));
  TDAZoHTTP http;
  http.HTTPGet(stub.BaseUrl() + "/");
  EXPECT_THROW(http.HTTPGet(stub.BaseUrl() + "/"), EDAZoHTTPError);
  SetBusyCursorHook(nullptr);
  EXPECT_EQ((std::vector<bool>{true, false, true, false}), calls);
}

TEST(TDAZoHTTP, GetHeaderValueIsExactAndSkipsEmptyValues) {
  THttpStub stub;
  stub.Enqueue(fakes::Reply(200, "OK", "", {{"X-Vazio", ""}, {"X-Vazio", " cheio "}, {"x-caixa", "1"}}));
  TDAZoHTTP http;
  http.HTTPGet(stub.BaseUrl() + "/");
  EXPECT_EQ("cheio", http.GetHeaderValue("X-Vazio:"));
  EXPECT_EQ("", http.GetHeaderValue("X-Caixa:"));
  EXPECT_EQ("1", http.GetHeaderValue("x-caixa:"));
}

TEST(TDAZoHTTP, AjustaParam) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"São Paulo", "S%E3o%20Paulo"},
               {"a+b", "a%2Bb"},
               {"   ", ""},
               {" x ", "x"},
               {"!$'()*,-._~", "!$'()*,-._~"},
               {"#%&/:;<=>?@[\\]^{|}\"`", "%23%25%26%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%7B%7C%7D%22%60"}};
  for (const Case& c : cases) EXPECT_EQ(c.out, TDAZoHTTP::AjustaParam(c.in)) << c.in;
}

TEST(TDAZoHTTP, ProxyFromTheEnvironment) {
  ScopedEnv a("https_proxy", "http://joao:s%40nha@proxy.local:3128/");
  ScopedEnv b("HTTPS_PROXY", nullptr);
  ScopedEnv c("no_proxy", "127.0.0.1,.interno");
  TDAZoHTTP http;
  http.LerConfiguracoesProxy();
  EXPECT_EQ("proxy.local", http.ProxyHost());
  EXPECT_EQ("3128", http.ProxyPort());
  EXPECT_EQ("joao", http.ProxyUser());
  EXPECT_EQ("s@nha", http.ProxyPass());
  EXPECT_EQ("127.0.0.1,.interno", http.HTTPSend().Settings().noProxy);

  ScopedEnv d("https_proxy", nullptr);
  ScopedEnv e("http_proxy", nullptr);
  ScopedEnv f("HTTP_PROXY", nullptr);
  http.LerConfiguracoesProxy();
  EXPECT_EQ("", http.ProxyHost());
  EXPECT_EQ("", http.ProxyPort());
  EXPECT_EQ("", http.ProxyUser());
  EXPECT_EQ("", http.ProxyPass());
}

TEST(OcultarValoresURL, QueryValuesAndPasswords) {
  EXPECT_EQ("https://h/p", OcultarValoresURL("https://h/p"));
  EXPECT_EQ("https://h/p?a=***&b=***#frag", OcultarValoresURL("https://h/p?a=1&b=2#frag"));
  EXPECT_EQ("https://u:***@h/p?t=***", OcultarValoresURL("https://u:pw@h/p?t=x"));
}
