/*
 * Runs an HTTP request through to its final answer and turns that answer into lines of text or an
 * exception. The component's get, post and put all end in TDAZoHTTP::HTTPMethod, which adds the
 * charset and cookie lines, sends through fHTTPSend, follows redirects, decodes the body and
 * throws unless the last status is 200. fHTTPSend uses the same Headers and Document for request
 * and answer, so a caller fills them before the call and reads them after it. The rest reads the
 * proxy from the environment, escapes parameters and masks URLs for messages.
 */
#include "dfe/http_client.h"

#include <cstdlib>

#include "dfe/date_encoding.h"
#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/text.h"

namespace {

const char* const kAcceptCharset = "Accept-Charset: utf-8;q=*;q=0.7";

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// "scheme://authority" of a URL, lower-cased; empty when it has none.
std::string Origin(const std::string& url) {
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) return "";
  size_t path = url.find_first_of("/?#", scheme + 3);
  return LowerCase(url.substr(0, path));
}

std::string Scheme(const std::string& url) {
  size_t scheme = url.find("://");
  return scheme == std::string::npos ? "" : LowerCase(url.substr(0, scheme));
}

bool IsRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307; }

// Credentials must not follow a redirect to another host or down from https to http.
void DropCredentials(std::vector<std::string>& headers) {
  std::erase_if(headers, [](const std::string& line) {
    return StartsWithNoCase(line, "Authorization:") || StartsWithNoCase(line, "Proxy-Authorization:") ||
           StartsWithNoCase(line, "Cookie:");
  });
}

// The -1 for a character that is no hex digit lets PercentDecode leave a malformed escape as it
// stands.
int PercentDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // "%40" gives 4 * 16 + 0 = 64, the "@". A cut-off "%4" at the end or a "%zz" is copied
    // unchanged.
    if (text[i] == '%' && i + 2 < text.size() && PercentDigit(text[i + 1]) >= 0 && PercentDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(PercentDigit(text[i + 1]) * 16 + PercentDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// "Cookie: a=1; b=2", or "" without cookies.
std::string LinhaCookies(const std::map<std::string, std::string>& cookies) {
  std::string linha;
  for (const auto& [nome, valor] : cookies) linha += (linha.empty() ? "Cookie: " : "; ") + nome + "=" + valor;
  return linha;
}

}  // namespace

void TDAZoHTTPSend::Clear() {
  Headers.clear();
  Document.clear();
}

// Overwrites Headers and Document with the answer's, so a request that may have to be repeated
// must be saved first, as TDAZoHTTP::HTTPMethod does.
bool TDAZoHTTPSend::HTTPMethod(const std::string& method, const std::string& url) {
  net::THttpResponse response = fClient.Perform(method, url, Headers, Document);
  ResultCode = static_cast<int>(response.status);
  ResultString = response.reason;
  LastError = response.errorCode;
  LastErrorDesc = response.errorText;
  Headers = std::move(response.headers);
  Document = std::move(response.body);
  for (const std::string& line : Headers) {
    if (!StartsWithNoCase(line, "Set-Cookie:")) continue;
    // Skips the 11 characters of "Set-Cookie:" and drops the attributes: "Set-Cookie: id=5;
    // Path=/" stores "5" under "id". A later cookie of the same name replaces it; one without a
    // name is passed over.
    std::string cookie = Trim(line.substr(11));
    cookie = cookie.substr(0, cookie.find(';'));
    const size_t eq = cookie.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    Cookies[Trim(cookie.substr(0, eq))] = Trim(cookie.substr(eq + 1));
  }
  return response.Completed();
}

void TDAZoHTTP::HTTPGet(const std::string& AURL) {
  fHTTPSend.Clear();
  HTTPMethod("GET", AURL);
}

// Clears nothing: the body is what the caller has put in HTTPSend().Document.
void TDAZoHTTP::HTTPPost(const std::string& AURL) { HTTPMethod("POST", AURL); }

void TDAZoHTTP::HTTPPost(const std::string& AURL, const AnsiString& APostData) {
  fHTTPSend.Clear();
  fHTTPSend.Document = APostData;
  HTTPPost(AURL);
}

void TDAZoHTTP::HTTPPut(const std::string& AURL) { HTTPMethod("PUT", AURL); }

std::string TDAZoHTTP::GetHeaderValue(const std::string& AValue) const {
  for (const std::string& line : fHTTPSend.Headers) {
    // A matching line with a blank value does not end the search; a later one may still answer.
    if (line.compare(0, AValue.size(), AValue) != 0) continue;
    std::string value = Trim(line.substr(AValue.size()));
    if (!value.empty()) return value;
  }
  return "";
}

void TDAZoHTTP::HTTPMethod(const std::string& Method, const std::string& AURL) {
  TBusyCursor busy;
  fRespHTTP.clear();
  fURL = AURL;
  fHTTPSend.Headers.push_back(kAcceptCharset);
  // Set here rather than per exchange, so that a redirect to another host drops them with the credentials.
  if (const std::string cookies = LinhaCookies(fHTTPSend.Cookies); !cookies.empty())
    fHTTPSend.Headers.push_back(cookies);
  // The handler gets fURL by reference and may rewrite it, so it has to run before the request is
  // sent.
  if (OnAntesAbrirHTTP) OnAntesAbrirHTTP(fURL);

  // Zero or a negative TimeOut leaves the time-outs already in the settings.
  if (TimeOut > 0) {
    net::THttpSettings& settings = fHTTPSend.Settings();
    settings.connectTimeoutMs = TimeOut;
    settings.idleTimeoutMs = TimeOut;
  }

  // The exchange replaces both members with the answer, so each redirect rebuilds its request from
  // these copies.
  std::vector<std::string> savedHeaders = fHTTPSend.Headers;
  AnsiString savedBody = fHTTPSend.Document;
  fHTTPSend.HTTPMethod(Method, fURL);

  std::string method = Method;
  // Follows at most 11 redirects. An answer that still redirects after that is not a 200 and ends
  // in the exception below.
  for (int redirects = 0; redirects < 11 && IsRedirect(fHTTPSend.ResultCode); ++redirects) {
    std::string location = GetHeaderValue("Location:");
    location = Trim(location.substr(0, location.find(';')));
    std::string previous = fURL;
    if (location.rfind("//", 0) == 0) {
      // Scheme-relative: the current scheme goes with it.
      fURL = Scheme(previous) + ":" + location;
    } else if (StartsWithNoCase(location, "http://") || StartsWithNoCase(location, "https://") ||
               StartsWithNoCase(location, "ftp://") || StartsWithNoCase(location, "www.")) {
      fURL = location;
    } else if (location.rfind('/', 0) == 0) {
      fURL = Origin(previous) + location;
    } else {
      fURL = previous.substr(0, previous.rfind('/') + 1) + location;
    }

    int status = fHTTPSend.ResultCode;
    // The saved copy itself is stripped, so credentials once dropped stay out for the rest of the
    // chain, even if it leads back to the first host.
    if (Origin(fURL) != Origin(previous) || (Scheme(previous) == "https" && Scheme(fURL) != "https"))
      DropCredentials(savedHeaders);
    fHTTPSend.Clear();
    fHTTPSend.Headers = savedHeaders;
    // These cases go on as GET with no body, since Clear has emptied Document; method keeps the
    // change for later redirects.
    if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
      method = "GET";
    } else if (status == 307) {
      // A 307 repeats the request as it was, body included.
      fHTTPSend.Document = savedBody;
    }
    fHTTPSend.HTTPMethod(method, fURL);
  }

  bool ok = fHTTPSend.ResultCode == 200;

  // IsUTF8 forces UTF-8; otherwise the Content-Type decides, then the XML declaration or the HTML
  // head. The xhtml+xml test must come before the html one, because "application/xhtml+xml"
  // contains "html" too.
  bool utf8 = IsUTF8;
  if (!utf8) {
    std::string contentType = LowerCase(GetHeaderValue("Content-Type:"));
    if (contentType.find("utf-8") != std::string::npos) {
      utf8 = true;
    } else if (contentType.find("xhtml+xml") != std::string::npos) {
      utf8 = XMLDeclaradoUTF8(fHTTPSend.Document);
    } else if (contentType.find("html") != std::string::npos) {
      std::string head = TextoEntre(LowerCase(fHTTPSend.Document), "<head>", "</head>", false);
      utf8 = head.find("charset=\"utf-8\"") != std::string::npos;
    }
  }
  std::string text = ParseText ? ConverterEntidadesXML(fHTTPSend.Document, true, utf8)
                               : DecodificarTexto(fHTTPSend.Document, utf8);
  // Filled before the status check, so RespHTTP holds the body even when the call throws.
  fRespHTTP = SplitLines(text);

  if (ok) return;
  std::string answer = AnsiParaTexto(QuebrarLinhasAnsi(TextoParaAnsi(text), 80, 20, false));
  throw EDAZoHTTPError("Erro HTTP: " + std::to_string(fHTTPSend.ResultCode) + " " + fHTTPSend.ResultString +
                       "\r\nSocket Error: " + std::to_string(fHTTPSend.LastError) + " " + fHTTPSend.LastErrorDesc +
                       "\r\nURL: " + OcultarValoresURL(AURL) + "\r\n\r\nResposta HTTP:\r\n" + answer);
}

// Works on the bytes TextoParaAnsi returns and escapes those outside letters, digits and kKept: a
// space inside the text, 0x20, becomes "%20".
std::string TDAZoHTTP::AjustaParam(const std::string& AParam) {
  std::string param = Trim(AParam);
  if (param.empty()) return "";
  static const std::string kKept = "!$'()*,-._~";
  std::string out;
  for (unsigned char b : TextoParaAnsi(param)) {
    bool letterOrDigit = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
    if (letterOrDigit || kKept.find(static_cast<char>(b)) != std::string::npos) {
      out += static_cast<char>(b);
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

void TDAZoHTTP::LerConfiguracoesProxy() {
  std::string address;
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"}) {
    const char* value = std::getenv(name);
    if (value && *value) {
      address = Trim(value);
      break;
    }
  }
  std::string host, port, user, pass;
  if (!address.empty()) {
    size_t scheme = address.find("://");
    if (scheme != std::string::npos) address.erase(0, scheme + 3);
    address = address.substr(0, address.find('/'));
    size_t at = address.rfind('@');
    if (at != std::string::npos) {
      std::string credentials = address.substr(0, at);
      address.erase(0, at + 1);
      size_t colon = credentials.find(':');
      user = PercentDecode(credentials.substr(0, colon));
      if (colon != std::string::npos) pass = PercentDecode(credentials.substr(colon + 1));
    }
    size_t colon = address.rfind(':');
    // In a bracketed IPv6 address such as "[::1]" the last colon is inside the brackets; a "]"
    // after it means that no port was given.
    if (colon != std::string::npos && address.find(']', colon) == std::string::npos) {
      host = address.substr(0, colon);
      port = address.substr(colon + 1);
    } else {
      host = address;
    }
  }
  net::THttpSettings& settings = fHTTPSend.Settings();
  settings.proxyHost = host;
  settings.proxyPort = port;
  settings.proxyUser = user;
  settings.proxyPass = pass;
  const char* noProxy = std::getenv("no_proxy");
  if (!noProxy) noProxy = std::getenv("NO_PROXY");
  settings.noProxy = host.empty() || !noProxy ? "" : noProxy;
}

std::string OcultarValoresURL(const std::string& url) {
  std::string out = url;
  // user:password@ in the authority.
  size_t scheme = out.find("://");
  if (scheme != std::string::npos) {
    size_t authorityEnd = out.find_first_of("/?#", scheme + 3);
    // Searching backwards from the end of the authority keeps an "@" in the path or query from
    // being taken for the end of the credentials.
    size_t at = out.rfind('@', authorityEnd == std::string::npos ? out.size() : authorityEnd);
    if (at != std::string::npos && at > scheme) {
      size_t colon = out.find(':', scheme + 3);
      if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
    }
  }
  size_t query = out.find('?');
  if (query == std::string::npos) return out;
  size_t fragment = out.find('#', query);
  std::string tail = fragment == std::string::npos ? "" : out.substr(fragment);
  std::string params = out.substr(query + 1, fragment == std::string::npos ? std::string::npos : fragment - query - 1);
  std::string hidden;
  size_t start = 0;
  // Parameter names stay and a parameter without "=" is masked whole: "a=1&b&c=" becomes
  // "a=***&***&c=***".
  while (start <= params.size()) {
    size_t amp = params.find('&', start);
    std::string part = params.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    size_t eq = part.find('=');
    if (!part.empty()) hidden += (eq == std::string::npos ? "***" : part.substr(0, eq + 1) + "***");
    if (amp == std::string::npos) break;
    hidden += '&';
    start = amp + 1;
  }
  return out.substr(0, query + 1) + hidden + tail;
}
