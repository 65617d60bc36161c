#pragma once
// A marketplace client for the tests: the base's protocol against a loopback HTTPS stub, with a status change
// posted to "orders/{reference}/statuses" under a bearer token.
#include <string>

#include <nlohmann/json.hpp>

#include "sale/delivery/delivery_web.h"

namespace delivery_teste {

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
    TReturnBoolean result;
    result.Clear();
    try {
      ClearRequest();
      fRestRequest.Method = "POST";
      fRestRequest.Resource = "orders/{reference}/statuses";
      fRestRequest.AddUrlSegment("reference", ID);
      fRestRequest.Body = nlohmann::json{{"status", static_cast<int>(StatusOrder)}}.dump();
      const delivery::TRestResponse response = Execute();
      if (response.Success()) {
        result.Value = true;
        result.HasError = false;
      } else {
        result.Mensage = response.StatusText;
      }
    } catch (const std::exception& e) {
      result.Mensage = e.what();
    }
    return result;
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
