#pragma once
// TDAZoHTTP: plain HTTP(S) requests for the look-up components, with time-outs, redirects followed by
// the component itself, the answer's character set detected, and one readable error for any final
// status other than 200.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dfe/component.h"
#include "platform/net/http_client.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/exception.h"

class EDAZoHTTPError : public Exception {
 public:
  using Exception::Exception;
};

// The request object under the component: request headers and body before a call, the answer's after it.
class TDAZoHTTPSend {
 public:
  // Request headers and body back to empty; the settings stay.
  void Clear();
  // Performs the request; true when an answer came (whatever its status).
  bool HTTPMethod(const std::string& method, const std::string& url);

  std::vector<std::string> Headers;
  AnsiString Document;
  // Cookies by name: those the servers set ("Set-Cookie:") are kept and go with every later request.
  std::map<std::string, std::string> Cookies;
  int ResultCode = 0;
  std::string ResultString;
  // The transfer's error (libcurl's code and text); 0 and empty when the exchange completed.
  int LastError = 0;
  std::string LastErrorDesc;

  // Trusted roots, client certificate, proxy and time-outs.
  net::THttpSettings& Settings() { return fClient.Settings(); }
  const net::THttpSettings& Settings() const { return fClient.Settings(); }

 private:
  net::THttpClient fClient;
};

using TDAZoOnAntesAbrirHTTP = std::function<void(std::string& AURL)>;

class TDAZoHTTP : public TDAZoComponent {
 public:
  TDAZoHTTP() = default;
  ~TDAZoHTTP() override = default;

  TDAZoHTTPSend& HTTPSend() { return fHTTPSend; }
  const std::vector<std::string>& RespHTTP() const { return fRespHTTP; }
  const std::string& URL() const { return fURL; }

  int TimeOut = 90000;
  bool ParseText = false;
  bool IsUTF8 = false;
  TDAZoOnAntesAbrirHTTP OnAntesAbrirHTTP;

  std::string ProxyHost() const { return fHTTPSend.Settings().proxyHost; }
  void SetProxyHost(const std::string& value) { fHTTPSend.Settings().proxyHost = value; }
  std::string ProxyPort() const { return fHTTPSend.Settings().proxyPort; }
  void SetProxyPort(const std::string& value) { fHTTPSend.Settings().proxyPort = value; }
  std::string ProxyUser() const { return fHTTPSend.Settings().proxyUser; }
  void SetProxyUser(const std::string& value) { fHTTPSend.Settings().proxyUser = value; }
  std::string ProxyPass() const { return fHTTPSend.Settings().proxyPass; }
  void SetProxyPass(const std::string& value) { fHTTPSend.Settings().proxyPass = value; }

  virtual void HTTPGet(const std::string& AURL);
  virtual void HTTPPost(const std::string& AURL);
  virtual void HTTPPost(const std::string& AURL, const AnsiString& APostData);
  void HTTPPut(const std::string& AURL);
  // Returns only for a final status 200; EDAZoHTTPError otherwise.
  virtual void HTTPMethod(const std::string& Method, const std::string& AURL);

  // The trimmed rest of the first answer header line beginning with AValue ("Location:"), case-sensitive.
  std::string GetHeaderValue(const std::string& AValue) const;
  static std::string AjustaParam(const std::string& AParam);
  // From the environment's https_proxy / http_proxy (user and password in the address); no_proxy kept too.
  void LerConfiguracoesProxy();

 protected:
  void LimparRespHTTP() { fRespHTTP.clear(); }

 private:
  TDAZoHTTPSend fHTTPSend;
  std::vector<std::string> fRespHTTP;
  std::string fURL;
};

// The URL with every query value (and a password in it) replaced by "***", for messages and logs.
std::string OcultarValoresURL(const std::string& url);
