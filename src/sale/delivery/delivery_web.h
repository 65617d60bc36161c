#pragma once
// The REST client base of a delivery marketplace: event polling, order fetch and event acknowledgment over
// HTTPS with JSON. A subclass per marketplace sets the base address and the token, and implements the status
// change and the token refresh. No operation raises: failures come back in the result record.
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "persistence/result_records.h"
#include "platform/net/http_client.h"
#include "sale/delivery/delivery_records.h"

namespace delivery {

// The OAuth2 bearer token a subclass obtains; sent only while attached to the client and only to its host.
struct TOAuth2Authenticator {
  std::string ResponseType;  // "token"
  std::string TokenType;     // "bearer"
  std::string AccessToken;
};

// The client's fixed settings and its transport.
struct TRestClient {
  std::string BaseURL;  // "https://host[:port][/path]"; only https is spoken
  std::string Accept;                // the Accept header of every request
  std::string AcceptCharset;         // the Accept-Charset header of every request
  std::string ContentType;           // the Content-Type of a request with a body
  bool HandleRedirects = true;       // same host over HTTPS only
  bool RaiseExceptionOn500 = false;  // false: a 5xx answer is an ordinary response
  std::vector<std::string> Headers;  // "Name: value", sent with every request
  const TOAuth2Authenticator* Authenticator = nullptr;  // attached by the subclass; none: no Authorization
  net::THttpClient Http;
};

// One request: its resource ("orders/{reference}"), URL segments for the resource's markers, and body.
struct TRestRequest {
  std::string Method = "GET";
  std::string Resource;
  std::vector<std::pair<std::string, std::string>> Segments;
  std::string Body;

  // Method GET; resource, segments and body emptied.
  void ResetToDefaults();
  // The segment's value percent-encoded in place of "{name}".
  void AddUrlSegment(const std::string& name, const std::string& value) { Segments.emplace_back(name, value); }
};

// The answer of one request, after the redirects followed.
struct TRestResponse {
  long StatusCode = 0;
  std::string StatusText;
  std::string Content;
  std::vector<std::string> Headers;

  bool Success() const { return StatusCode >= 200 && StatusCode < 300; }
  // The content parses as JSON.
  bool IsJson() const;
};

using TReturnListEvents = TReturnCustom<TListEvents*>;
using TReturnOrder = TReturnCustom<TOrder*>;

class ADeliveryWeb {
 public:
  // tipoDelivery: the marketplace kind this client serves.
  explicit ADeliveryWeb(uint8_t tipoDelivery);
  virtual ~ADeliveryWeb();
  ADeliveryWeb(const ADeliveryWeb&) = delete;
  ADeliveryWeb& operator=(const ADeliveryWeb&) = delete;

  uint8_t TipoDelivery() const { return fTipoDelivery; }

  // The new events; kind 1 answering 404 is success with none. The list belongs to the caller (Take()).
  virtual TReturnListEvents GetEvents();
  // One order by its reference; CreatedAt is now when the marketplace sends none. The order belongs to the caller.
  virtual TReturnOrder GetOrder(const std::string& ID);
  // Acknowledges events; Ids is the body (TListEvents::ToListId). Kind 0 needs a JSON answer.
  virtual TReturnBoolean SetAcknowEvents(const std::string& Ids);
  // Tells the marketplace of a status change of the order.
  virtual TReturnBoolean SetStatusOrder(const std::string& ID, TStatusOrder StatusOrder) = 0;
  // Renews the access token.
  virtual TReturnBoolean RefreshAuthorization() = 0;

 protected:
  // Sends fRestRequest (cleared beforehand by the caller), following allowed redirects. An answer of any
  // status is returned; ENetError when none came or the address is not https.
  TRestResponse Execute();
  // Done before every request.
  void ClearRequest() { fRestRequest.ResetToDefaults(); }
  // A result cleared, then filled by step(result); an exception of step becomes its Mensage. A card code in
  // the Mensage (a raw answer) is hidden.
  template <class R, class F>
  static R Responder(F&& step) {
    R result;
    result.Clear();
    try {
      step(result);
    } catch (const std::exception& e) {
      result.Mensage = e.what();
    }
    result.Mensage = OcultarCVV(std::move(result.Mensage));
    return result;
  }

  TRestClient fRestClient;
  TRestRequest fRestRequest;
  uint8_t fTipoDelivery;
  TOAuth2Authenticator fOAuth2Authenticator1;
};

}  // namespace delivery
