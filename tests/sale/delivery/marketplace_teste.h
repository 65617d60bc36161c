#pragma once
// A marketplace client for the tests: the base's protocol against a loopback HTTPS stub, with a status change
// posted to "orders/{reference}/statuses" under a bearer token.
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/http_stub.h"
#include "sale/delivery/delivery_web.h"

namespace delivery_teste {

// The stub's options for a marketplace: HTTPS with the test CA.
inline fakes::TStubOptions MarketplaceTls() {
  fakes::TStubOptions o;
  o.tls = true;
  return o;
}

class TMarketplaceTeste : public delivery::ADeliveryWeb {
 public:
  TMarketplaceTeste(uint8_t tipo, const std::string& baseUrl, const std::string& caFile,
                    const std::string& token = "token-123")
      : ADeliveryWeb(tipo) {
    fRestClient.BaseURL = baseUrl;
    fRestClient.Http.Settings().caFile = caFile;
    fOAuth2Authenticator1.AccessToken = token;
    fRestClient.Authenticator = &fOAuth2Authenticator1;
  }

  TReturnBoolean SetStatusOrder(const std::string& ID, delivery::TStatusOrder StatusOrder) override {
    return Responder<TReturnBoolean>([&](TReturnBoolean& result) {
      ClearRequest();
      fRestRequest.Method = "POST";
      fRestRequest.Resource = "orders/{reference}/statuses";
      fRestRequest.AddUrlSegment("reference", ID);
      fRestRequest.Body = nlohmann::json{{"status", static_cast<int>(StatusOrder)}}.dump();
      const delivery::TRestResponse response = Execute();
      result.HasError = !response.Success();
      result.Value = response.Success();
      if (result.HasError) result.Mensage = response.StatusText;
    });
  }

  TReturnBoolean RefreshAuthorization() override {
    TReturnBoolean result;
    result.Clear();
    fOAuth2Authenticator1.AccessToken = "token-novo";
    result.Value = true;
    result.HasError = false;
    return result;
  }
};

}  // namespace delivery_teste
