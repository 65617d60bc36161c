/*
 * Exercises the status dispatcher end to end: a test puts clients in the process-wide registry,
 * calls the dispatcher with a kind, a reference and a status, and reads both the result and what
 * reached a loopback HTTPS stub. The client's base path picks the stub's answer and also shows
 * which client was used. The registry outlives the fixture, so teardown has to empty it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/http_stub.h"
#include "sale/delivery/despachar_status.h"
#include "sale/delivery/marketplace_teste.h"

namespace {

using delivery::DespacharStatusDelivery;
using delivery::TDespachanteDelivery;
using delivery::TStatusOrder;
using delivery_teste::TMarketplaceTeste;

class DespacharStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    // The search includes the slash after the name, which is there because the client appends its
    // resource: "/recusa" becomes "/recusa/orders/...".
    stub.SetHandler([](const fakes::TStubRequest& r) {
      return r.target.find("/recusa/") != std::string::npos ? fakes::Reply(409, "Conflict")
                                                            : fakes::Reply(202, "Accepted");
    });
  }
  // Registered clients hold the URL of this fixture's stub, which is gone once the test ends;
  // clearing also keeps the empty-registry test independent of the running order.
  void TearDown() override { TDespachanteDelivery::GetInstance().Limpar(); }

  std::unique_ptr<TMarketplaceTeste> Client(uint8_t tipo, const std::string& path) {
    return std::make_unique<TMarketplaceTeste>(tipo, stub.BaseUrl() + path, stub.CaFile());
  }

  fakes::THttpStub stub{delivery_teste::MarketplaceTls()};
};

TEST_F(DespacharStatus, TheProcessWideRegistryStartsEmpty) {
  EXPECT_TRUE(TDespachanteDelivery::GetInstance().Clientes().empty());
  TReturnBoolean result;
  // Starts as a success with an old text, so the checks below prove that both were overwritten.
  result.HasError = false;
  result.Mensage = "antes";
  DespacharStatusDelivery(1, "pedido-1", result, TStatusOrder::soDelivered);
  EXPECT_TRUE(result.HasError);
  EXPECT_FALSE(result.Value);
  EXPECT_EQ("Objeto não encontrado.", result.Mensage);
}

TEST_F(DespacharStatus, KindNineIsSuccessWithoutContactingAnyone) {
  TDespachanteDelivery::GetInstance().Registrar(Client(9, "/nove"));
  TReturnBoolean result;
  DespacharStatusDelivery(9, "pedido-1", result, TStatusOrder::soDelivered);
  EXPECT_FALSE(result.HasError);
  EXPECT_EQ("Delivery Web.", result.Mensage);
  delivery::TListaDeliveryWeb empty;
  result.Clear();
  DespacharStatusDelivery(empty, 9, "pedido-1", result, TStatusOrder::soDelivered);
  EXPECT_FALSE(result.HasError);
  EXPECT_EQ("Delivery Web.", result.Mensage);
  EXPECT_EQ(0u, stub.RequestCount());
}

TEST_F(DespacharStatus, TheFirstClientOfTheKindGetsTheStatusChange) {
  auto& registry = TDespachanteDelivery::GetInstance();
  registry.Registrar(Client(2, "/dois"));
  registry.Registrar(Client(1, "/um"));
  // A second client of kind 1: the target starting with "/um/" shows that registration order
  // decides.
  registry.Registrar(Client(1, "/um-de-novo"));
  registry.Registrar(Client(3, "/recusa"));

  TReturnBoolean result;
  DespacharStatusDelivery(1, "pedido 7", result, TStatusOrder::soDelivered);
  ASSERT_FALSE(result.HasError) << result.Mensage;
  EXPECT_TRUE(result.Value);
  ASSERT_EQ(1u, stub.RequestCount());
  const auto request = stub.Requests().back();
  EXPECT_EQ("POST", request.method);
  EXPECT_EQ("/um/orders/pedido%207/statuses", request.target);
  EXPECT_EQ(3, nlohmann::json::parse(request.body).at("status").get<int>());
  EXPECT_EQ("Bearer token-123", request.Header("Authorization"));

  // The result still holds the previous success and is not cleared here.
  DespacharStatusDelivery(3, "pedido 7", result, TStatusOrder::soDispatch);
  EXPECT_TRUE(result.HasError);
  EXPECT_EQ("Conflict", result.Mensage);

  DespacharStatusDelivery(4, "pedido 7", result, TStatusOrder::soDelivered);
  EXPECT_TRUE(result.HasError);
  EXPECT_EQ("Objeto não encontrado.", result.Mensage);
  DespacharStatusDelivery(-1, "pedido 7", result, TStatusOrder::soDelivered);
  EXPECT_EQ("Objeto não encontrado.", result.Mensage);
  // Kinds 1 and 3 account for the two requests; 4 and -1 sent nothing.
  EXPECT_EQ(2u, stub.RequestCount());
}

TEST_F(DespacharStatus, StatusOrderKeepsTheMarketplaceOrder) {
  // The test client posts the enumerator's number as the status, so reordering the enum would
  // change what is sent.
  EXPECT_EQ(0, static_cast<int>(TStatusOrder::soIntegrated));
  EXPECT_EQ(3, static_cast<int>(TStatusOrder::soDelivered));
  EXPECT_EQ(5, static_cast<int>(TStatusOrder::soCancelled));
}

}  // namespace
