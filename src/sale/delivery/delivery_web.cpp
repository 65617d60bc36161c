/*
 * Talks to a delivery marketplace over HTTPS: polls events, fetches an order and acknowledges
 * events. GetEvents, GetOrder and SetAcknowEvents each clear the request, fill fRestRequest, run
 * Execute and sort the answer into a result record inside Responder. Execute builds the address
 * from the base, the resource and its segments, then follows redirects as long as they stay on the
 * same origin. The calls share fRestRequest and fRestClient, so two of them must not overlap on
 * one object.
 */
#include "sale/delivery/delivery_web.h"

#include <cctype>
#include <memory>

#include <nlohmann/json.hpp>

#include "base/json_mapping.h"
#include "platform/rtl/exception.h"

namespace delivery {

namespace {

// Counts followed redirects: at most eleven requests go out, and a redirect answer to the eleventh
// is returned as it came.
constexpr int kMaxRedirects = 10;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Unreserved characters of RFC 3986 kept, every other byte of the UTF-8 text as %XX: one path segment.
std::string EncodeSegment(const std::string& value) {
  // The high and low half of a byte index this table: '/' is 0x2F and becomes %2F, so a value
  // cannot open a further path level.
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : value) {
    if (std::isalnum(b) || b == '-' || b == '.' || b == '_' || b == '~') {
      out += static_cast<char>(b);
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// Scheme, host and port of an absolute address; empty scheme when it is none.
struct TOrigin {
  std::string scheme;
  std::string host;
  std::string port;
  size_t pathStart = std::string::npos;  // where the path begins (the end when there is none)

  // pathStart is left out, so two addresses on the same server are equal whatever their paths.
  bool operator==(const TOrigin& other) const {
    return scheme == other.scheme && host == other.host && port == other.port;
  }
};

// Cuts out the authority between "://" and the first slash, question mark or hash, then splits it
// into host and port. Without "://" the scheme stays empty, which Execute refuses for the base
// address.
TOrigin OriginOf(const std::string& url) {
  TOrigin origin;
  const size_t colon = url.find("://");
  if (colon == std::string::npos) return origin;
  const size_t start = colon + 3;
  size_t end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
  std::string authority = url.substr(start, end - start);
  // User information before the last @ is no part of the host and would spoil the comparison of
  // origins.
  if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  origin.scheme = Lower(url.substr(0, colon));
  const size_t bracket = authority.rfind(']');
  const size_t portColon = authority.rfind(':');
  // In a bracketed IPv6 host only a colon behind the closing bracket starts a port: [::1]:8443 has
  // port 8443, [::1] has none.
  if (portColon != std::string::npos && (bracket == std::string::npos || portColon > bracket)) {
    origin.host = Lower(authority.substr(0, portColon));
    origin.port = authority.substr(portColon + 1);
  } else {
    origin.host = Lower(authority);
  }
  // Filling in the default port makes an https address with an explicit :443 equal to the same one
  // without a port.
  if (origin.port.empty()) origin.port = origin.scheme == "https" ? "443" : origin.scheme == "http" ? "80" : "";
  origin.pathStart = end;
  return origin;
}

// The address a Location header points to, from the address that answered it.
std::string Resolve(const std::string& current, const std::string& location) {
  if (location.find("://") != std::string::npos) return location;
  const TOrigin origin = OriginOf(current);
  const std::string prefix = current.substr(0, origin.pathStart);
  // Tested before the single slash, which would match these locations too; they inherit only the
  // scheme.
  if (location.rfind("//", 0) == 0) return origin.scheme + ":" + location;
  if (location.rfind('/', 0) == 0) return prefix + location;
  std::string path = current.substr(origin.pathStart);
  path = path.substr(0, path.find_first_of("?#"));
  const size_t slash = path.rfind('/');
  // A relative location replaces the last part of the path: from /a/b?x=1, the location "c" leads
  // to /a/c.
  return prefix + (slash == std::string::npos ? "/" : path.substr(0, slash + 1)) + location;
}

std::string HeaderValue(const std::vector<std::string>& lines, const std::string& name) {
  // Names are compared without regard to case and the first matching line wins. A missing header
  // and a blank value both give an empty text.
  const std::string wanted = Lower(name) + ":";
  for (const std::string& line : lines) {
    if (Lower(line.substr(0, wanted.size())) != wanted) continue;
    std::string value = line.substr(wanted.size());
    const size_t first = value.find_first_not_of(" \t");
    const size_t last = value.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
  }
  return {};
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// Leaves no segment or body of the previous call behind for the next one to send.
void TRestRequest::ResetToDefaults() {
  Method = "GET";
  Resource.clear();
  Segments.clear();
  Body.clear();
}

// Judges by parsing the body, not by the Content-Type header.
bool TRestResponse::IsJson() const { return json_mapping_detail::Parse(Content).has_value(); }

ADeliveryWeb::ADeliveryWeb(uint8_t tipoDelivery) : fTipoDelivery(tipoDelivery) {
  // The JSON readers must be registered before the first answer is parsed.
  RegistrarLeitoresJSON();
  fRestClient.Accept = "application/json, text/plain; q=0.9, text/html;q=0.8";
  fRestClient.AcceptCharset = "UTF-8, *;q=0.8";
  fRestClient.ContentType = "application/json;charset=utf-8";
  fRestClient.HandleRedirects = true;
  // A 5xx answer comes back as a response, so the callers can report its StatusText.
  fRestClient.RaiseExceptionOn500 = false;
  fRestClient.Headers = {"Cache-Control: no-cache", "Pragma: no-cache"};
  // The request blocks the calling thread; these keep a silent marketplace from freezing the counter for good.
  fRestClient.Http.Settings().connectTimeoutMs = 30000;
  fRestClient.Http.Settings().idleTimeoutMs = 30000;
  fOAuth2Authenticator1.ResponseType = "token";
  fOAuth2Authenticator1.TokenType = "bearer";
}

ADeliveryWeb::~ADeliveryWeb() = default;

TRestResponse ADeliveryWeb::Execute() {
  std::string base = fRestClient.BaseURL;
  const TOrigin home = OriginOf(base);
  // Checked before anything is sent, because the requests carry the access token.
  if (home.scheme != "https" || home.host.empty())
    throw net::ENetError("O endereço do marketplace deve começar com https://.");
  while (!base.empty() && base.back() == '/') base.pop_back();

  std::string resource = fRestRequest.Resource;
  for (const auto& [name, value] : fRestRequest.Segments) {
    const std::string marker = "{" + name + "}";
    // The search goes on behind the inserted text, so a marker used twice is replaced twice and
    // the value is not scanned again. With "a/1" as the reference, orders/{reference} becomes
    // orders/a%2F1.
    for (size_t at = resource.find(marker); at != std::string::npos; at = resource.find(marker, at)) {
      const std::string encoded = EncodeSegment(value);
      resource.replace(at, marker.size(), encoded);
      at += encoded.size();
    }
  }
  std::string url = resource.empty() ? base : base + "/" + resource;
  std::string method = fRestRequest.Method;
  std::string body = fRestRequest.Body;

  for (int redirects = 0;; ++redirects) {
    // Rebuilt for each hop, because a redirect can change the method, the body and the address.
    std::vector<std::string> headers = {"Accept: " + fRestClient.Accept,
                                        "Accept-Charset: " + fRestClient.AcceptCharset};
    if (!body.empty() || method == "POST" || method == "PUT" || method == "PATCH")
      headers.push_back("Content-Type: " + fRestClient.ContentType);
    headers.insert(headers.end(), fRestClient.Headers.begin(), fRestClient.Headers.end());
    const TOAuth2Authenticator* auth = fRestClient.Authenticator;
    if (auth && !auth->AccessToken.empty() && OriginOf(url) == home)
      headers.push_back("Authorization: Bearer " + auth->AccessToken);

    net::THttpResponse answer = fRestClient.Http.Perform(method, url, headers, body);
    // Throws only when the exchange itself failed; an HTTP error status counts as an answer and
    // goes on below.
    if (!answer.Completed())
      throw net::ENetError("Falha na comunicação com o marketplace: " + answer.errorText);

    TRestResponse response;
    response.StatusCode = answer.status;
    response.StatusText = answer.reason.empty() ? "HTTP " + std::to_string(answer.status) : answer.reason;
    response.Content = std::move(answer.body);
    response.Headers = std::move(answer.headers);
    if (fRestClient.RaiseExceptionOn500 && response.StatusCode >= 500)
      throw net::ENetError(std::to_string(response.StatusCode) + " " + response.StatusText);

    if (!fRestClient.HandleRedirects || !IsRedirect(response.StatusCode) || redirects >= kMaxRedirects)
      return response;
    const std::string location = HeaderValue(response.Headers, "Location");
    if (location.empty()) return response;
    // Resolved against the address that just answered, which after a first redirect is no longer
    // the one built above.
    const std::string next = Resolve(url, location);
    // Another host or plain HTTP would see the token or the order: the redirect is answered as it came.
    if (!(OriginOf(next) == home)) return response;
    // A 303 turns into a GET, 301 and 302 do so only after a POST, and 307 and 308 repeat the
    // method and body unchanged.
    if (response.StatusCode == 303 || ((response.StatusCode == 301 || response.StatusCode == 302) && method == "POST")) {
      method = "GET";
      body.clear();
    }
    url = next;
  }
}

TReturnListEvents ADeliveryWeb::GetEvents() {
  return Responder<TReturnListEvents>([this](TReturnListEvents& result) {
    ClearRequest();
    fRestRequest.Resource = "events:polling";
    const TRestResponse response = Execute();
    // For kind 1 a 404 means that there are no events: the caller gets an empty list and no error.
    if (fTipoDelivery == 1 && response.StatusCode == 404) {
      result.Value = new TListEvents;
      result.HasError = false;
    } else if (!response.Success()) {
      // HasError is cleared only on the paths that deliver a value; the others just set a message.
      result.Mensage = response.StatusText;
    } else if (response.IsJson()) {
      // The unique_ptr frees the list if parsing throws; release hands it to the result only once
      // it is filled.
      auto list = std::make_unique<TListEvents>();
      // Parse has a value here, since IsJson has just parsed the same text. JSON that is not an
      // array is refused instead of passing for a poll without events.
      if (!json_mapping_detail::Parse(response.Content)->is_array())
        throw EConvertError("A resposta JSON dos eventos não é uma lista.");
      list->Items = JSONArrayParaLista<TEvents>(response.Content);
      result.Value = list.release();
      result.HasError = false;
    } else {
      result.Mensage = response.Content;
    }
  });
}

TReturnOrder ADeliveryWeb::GetOrder(const std::string& ID) {
  return Responder<TReturnOrder>([this, &ID](TReturnOrder& result) {
    ClearRequest();
    fRestRequest.Resource = "orders/{reference}";
    fRestRequest.AddUrlSegment("reference", ID);
    const TRestResponse response = Execute();
    if (!response.Success()) {
      result.Mensage = response.StatusText;
    } else if (response.IsJson()) {
      std::unique_ptr<TOrder> order = JSONParaObjeto<TOrder>(response.Content);
      if (!order) throw EConvertError("A resposta JSON do pedido não é um objeto.");
      // An order whose createdAt was not read still has the default 0 and takes the time of
      // receipt instead.
      if (order->CreatedAt == 0) order->CreatedAt = Now();
      result.Value = order.release();
      result.HasError = false;
    } else {
      result.Mensage = response.Content;
    }
  });
}

TReturnBoolean ADeliveryWeb::SetAcknowEvents(const std::string& Ids) {
  return Responder<TReturnBoolean>([this, &Ids](TReturnBoolean& result) {
    ClearRequest();
    fRestRequest.Method = "POST";
    fRestRequest.Resource = "events/acknowledgment";
    // Sent unchanged, so the caller has to supply finished JSON such as TListEvents::ToListId
    // builds.
    fRestRequest.Body = Ids;
    const TRestResponse response = Execute();
    if (!response.Success()) {
      result.Mensage = response.StatusText;
    } else if (fTipoDelivery != 0 || response.IsJson()) {
      // Kind 0 must answer with JSON to count as acknowledged; for the other kinds a success
      // status is enough.
      result.Value = true;
      result.HasError = false;
    } else {
      result.Mensage = response.Content;
    }
  });
}

}  // namespace delivery
