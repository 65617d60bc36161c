/*
 * Runs the marketplace client against local HTTP stubs and checks both ends: the requests the stub
 * received and the record the caller gets back. An answer is set first, by a handler for every
 * request or by a queue used up one per request, and then the client is called. Failures are
 * expected in the record, as HasError, Mensage and a null or false Value, and not as exceptions.
 * The kind passed to the client changes how a 404 on polling and an acknowledgment answer are
 * judged.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fakes/http_stub.h"
#include "platform/rtl/datetime.h"
#include "sale/delivery/delivery_web.h"
#include "sale/delivery/marketplace_teste.h"

namespace {

using delivery_teste::TMarketplaceTeste;
using fakes::Reply;
using fakes::THttpStub;

// An answer that must come back as an error whose Mensage holds the text.
struct TFalhaCaso {
  const char* name;
  fakes::TStubResponse answer;
  std::string mensage;
};

const fakes::THeaderPairs kJsonAnswer = {{"Content-Type", "application/json; charset=utf-8"}};

class DeliveryWeb : public ::testing::Test {
 protected:
  // Runs even when an ASSERT leaves a test early, so a fixed clock does not reach the next test.
  void TearDown() override { SetNowSource(nullptr); }

  // The address ends in "/v1/", which is why the expected targets start with it. The stub's own CA
  // file is what lets the client accept its certificate.
  std::unique_ptr<TMarketplaceTeste> Client(uint8_t tipo) {
    return std::make_unique<TMarketplaceTeste>(tipo, stub.BaseUrl() + "/v1/", stub.CaFile());
  }

  // Google Test builds a new fixture for each test, so the queue and the request log start empty.
  THttpStub stub{delivery_teste::MarketplaceTls()};
};

TEST_F(DeliveryWeb, EveryRequestCarriesTheNegotiationHeadersAndTheBearerToken) {
  stub.SetHandler([](const fakes::TStubRequest&) { return Reply(200, "OK", "[]", kJsonAnswer); });
  auto client = Client(1);
  EXPECT_FALSE(client->GetEvents().HasError);
  // The handler answers "[]" here too, which is not a valid order, so the result is left
  // unchecked; only the request matters.
  client->GetOrder("42");
  EXPECT_FALSE(client->SetAcknowEvents("[]").HasError);

  const auto requests = stub.Requests();
  ASSERT_EQ(3u, requests.size());
  EXPECT_EQ("GET", requests[0].method);
  EXPECT_EQ("/v1/events:polling", requests[0].target);
  EXPECT_EQ("GET", requests[1].method);
  EXPECT_EQ("/v1/orders/42", requests[1].target);
  EXPECT_EQ("POST", requests[2].method);
  EXPECT_EQ("/v1/events/acknowledgment", requests[2].target);
  EXPECT_EQ("[]", requests[2].body);
  EXPECT_EQ("application/json;charset=utf-8", requests[2].Header("Content-Type"));
  // Polling, order and acknowledgment must carry the same headers, whatever the method.
  for (const auto& request : requests) {
    SCOPED_TRACE(request.target);
    EXPECT_EQ("application/json, text/plain; q=0.9, text/html;q=0.8", request.Header("Accept"));
    EXPECT_EQ("UTF-8, *;q=0.8", request.Header("Accept-Charset"));
    EXPECT_EQ("no-cache", request.Header("Cache-Control"));
    EXPECT_EQ("no-cache", request.Header("Pragma"));
    EXPECT_EQ("Bearer token-123", request.Header("Authorization"));
    // A recorded TLS version shows that the request came over an encrypted connection.
    EXPECT_FALSE(request.tlsVersion.empty());
  }
}

TEST_F(DeliveryWeb, PollingAnswered404IsNoEventsOnlyForKindOne) {
  stub.SetHandler([](const fakes::TStubRequest&) { return Reply(404, "Not Found", "sem eventos"); });
  auto kindOne = Client(1)->GetEvents();
  ASSERT_FALSE(kindOne.HasError) << kindOne.Mensage;
  auto list = kindOne.Take();
  // No events means an empty list and not a null one, so a caller can walk it without a check.
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(0u, list->Count());

  // For these kinds the same 404 is a failure, and the message is the reason phrase, not the body
  // "sem eventos".
  for (uint8_t tipo : {0, 2}) {
    auto other = Client(tipo)->GetEvents();
    EXPECT_TRUE(other.HasError);
    EXPECT_EQ(nullptr, other.Value);
    EXPECT_EQ("Not Found", other.Mensage);
  }
}

TEST_F(DeliveryWeb, PolledEventsAreReadInOrder) {
  // The second event leaves out most members and adds an unknown one: the missing flag reads as
  // false and "outro" is ignored.
  stub.Enqueue(Reply(200, "OK",
                     R"([{"id": "a1", "code": "PLC", "correlationId": "pedido-1", "integrated": true,
                          "createdAt": "2026-12-16T10:15:30"},
                         {"id": "b2", "code": "CAN", "outro": 1}])",
                     kJsonAnswer));
  auto result = Client(0)->GetEvents();
  ASSERT_FALSE(result.HasError) << result.Mensage;
  auto list = result.Take();
  ASSERT_EQ(2u, list->Count());
  EXPECT_EQ("a1", list->Items[0]->Id);
  EXPECT_EQ("PLC", list->Items[0]->Code);
  EXPECT_EQ("pedido-1", list->Items[0]->CorrelationId);
  EXPECT_TRUE(list->Items[0]->Integrated);
  EXPECT_EQ(EncodeDateTime(2026, 12, 16, 10, 15, 30), list->Items[0]->CreatedAt);
  EXPECT_EQ("b2", list->Items[1]->Id);
  EXPECT_FALSE(list->Items[1]->Integrated);
  // The ids keep their polled order, so the list just read can be turned straight into the
  // acknowledgment body.
  EXPECT_EQ(R"([{"id" : "a1"}, {"id" : "b2"}])", list->ToListId());
}

TEST_F(DeliveryWeb, PollingFailuresComeBackInTheRecord) {
  // Elements are counted from 0, so the bad second one is reported as 1. An HTTP error gives its
  // reason phrase even if it has a JSON body, while a 200 that is not JSON gives the body itself.
  const TFalhaCaso cases[] = {
      {"JSON object", Reply(200, "OK", R"({"id": "a1"})", kJsonAnswer),
       "A resposta JSON dos eventos não é uma lista."},
      {"element not an object", Reply(200, "OK", R"([{"id": "a1"}, "b2"])", kJsonAnswer),
       "O elemento 1 da lista JSON não é um objeto."},
      {"member of the wrong kind", Reply(200, "OK", R"([{"integrated": "sim"}])", kJsonAnswer), "\"integrated\""},
      {"bad date", Reply(200, "OK", R"([{"createdAt": "16/12/2026"}])", kJsonAnswer), "16/12/2026"},
      {"not JSON", Reply(200, "OK", "<html>manutenção</html>"), "<html>manutenção</html>"},
      {"server error", Reply(500, "Internal Server Error", R"({"erro": 1})", kJsonAnswer),
       "Internal Server Error"},
      {"unauthorised", Reply(401, "Unauthorized"), "Unauthorized"},
  };
  // One client serves all the cases, so a failed poll must not spoil the next one.
  auto client = Client(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stub.Enqueue(c.answer);
    delivery::TReturnListEvents result;
    // The call has to return normally for the record to be checked at all, hence ASSERT and not
    // EXPECT.
    ASSERT_NO_THROW(result = client->GetEvents());
    EXPECT_TRUE(result.HasError);
    // Events read before the bad element, such as "a1", are not handed over as a partial list.
    EXPECT_EQ(nullptr, result.Value);
    // Searched for and not compared, because some cases give only the part that names the faulty
    // member or value.
    EXPECT_NE(std::string::npos, result.Mensage.find(c.mensage)) << result.Mensage;
  }
}

TEST_F(DeliveryWeb, AnOrderIsReadWithItsParts) {
  // The amounts agree with each other, 60 - 2.1 + 10.05 = 67.95 and 57.9 + 10.05 = 67.95, but the
  // test checks only that they are read as sent. One payment value is written as a string and the
  // others as numbers; both forms must be accepted.
  stub.Enqueue(Reply(200, "OK", R"({
      "shortReference": "7788", "id": "ord-1", "type": "DELIVERY", "createdAt": "2026-12-16T11:00:00",
      "reference": "ref-1", "preparationTimeInSeconds": 900,
      "merchant": {"name": "Loja", "phones": ["1133334444", "11999990000"], "id": "m1",
                   "address": {"city": "São Paulo", "state": "SP"}},
      "payments": [{"name": "CREDITO", "value": 57.9, "prepaid": true, "cvv": "321"},
                   {"name": "DINHEIRO", "value": "10.05", "changeFor": 20}],
      "payment": {"name": "CREDITO", "issuer": "VISA"},
      "customer": {"name": "Ana", "taxPayerIdentificationNumber": "12345678909", "ordersCountOnRestaurant": 3},
      "deliveryDateTime": "2026-12-16T11:40:00",
      "subTotal": 60, "discount": 2.1, "totalPrice": 67.95, "deliveryFee": 10.05,
      "deliveryAddress": {"streetName": "Rua A", "streetNumber": "10", "neighborhood": "Centro",
                          "postalCode": "01001000", "coordinates": {"latitude": -23.5505, "longitude": -46.6333}},
      "items": [{"name": "Pizza", "quantity": 2, "price": 25, "totalPrice": 55.9, "externalCode": "P1",
                 "subItems": [{"name": "Borda", "quantity": 1, "price": 5.9}]}],
      "localizer": {"id": "loc-9"}})",
                     kJsonAnswer));
  auto result = Client(1)->GetOrder("ord-1");
  ASSERT_FALSE(result.HasError) << result.Mensage;
  auto order = result.Take();
  EXPECT_EQ("7788", order->ShortReference);
  EXPECT_EQ("DELIVERY", order->Type);
  EXPECT_EQ(EncodeDateTime(2026, 12, 16, 11, 0, 0), order->CreatedAt);
  EXPECT_EQ(EncodeDateTime(2026, 12, 16, 11, 40, 0), order->DeliveryDateTime);
  EXPECT_EQ(900, order->PreparationTimeInSeconds);
  EXPECT_EQ("São Paulo", order->Merchant.Address.City);
  ASSERT_EQ(2u, order->Merchant.Phones.size());
  EXPECT_EQ("11999990000", order->Merchant.Phones[1]);
  ASSERT_EQ(2u, order->Payments.size());
  // The expected amount is parsed from decimal text, so no rounded double literal enters the
  // comparison.
  EXPECT_EQ(Currency::Parse("57.9"), order->Payments[0].Value);
  EXPECT_TRUE(order->Payments[0].Prepaid);
  // A successfully read order carries the real card code; the masking applies to error messages.
  EXPECT_EQ("321", order->Payments[0].CVV);
  EXPECT_EQ(Currency::Parse("10.05"), order->Payments[1].Value);
  EXPECT_EQ(Currency(20), order->Payments[1].ChangeFor);
  // The single "payment" object is read apart from the "payments" list.
  EXPECT_EQ("VISA", order->Payment.Issuer);
  EXPECT_EQ(3, order->Customer.OrdersCountOnRestaurant);
  EXPECT_EQ(Currency::Parse("67.95"), order->TotalPrice);
  EXPECT_EQ(Currency::Parse("2.1"), order->Discount);
  EXPECT_EQ("Centro", order->DeliveryAddress.Neighborhood);
  // Coordinates are fractions without an exact binary form, so a tiny difference is allowed.
  EXPECT_NEAR(-23.5505, static_cast<double>(order->DeliveryAddress.Coordinates.Latitude), 1e-9);
  ASSERT_EQ(1u, order->Items.size());
  EXPECT_EQ(2, order->Items[0].Quantity);
  ASSERT_EQ(1u, order->Items[0].SubItems.size());
  EXPECT_EQ(Currency::Parse("5.9"), order->Items[0].SubItems[0].Price);
  EXPECT_EQ("loc-9", order->Localizer.Id);
}

TEST_F(DeliveryWeb, AnOrderWithoutCreationTimeGetsTheCurrentDateAndTime) {
  const TDateTime now = EncodeDateTime(2026, 12, 16, 15, 30, 45);
  // A fixed clock makes exact equality possible; with the running clock the two readings could
  // differ. TearDown clears it.
  SetNowSource([now] { return now; });
  stub.Enqueue(Reply(200, "OK", R"({"id": "ord-2"})", kJsonAnswer));
  auto result = Client(1)->GetOrder("ord-2");
  ASSERT_FALSE(result.HasError) << result.Mensage;
  EXPECT_EQ(now, result.Take()->CreatedAt);
}

TEST_F(DeliveryWeb, TheOrderReferenceTravelsAsOnePercentEncodedSegment) {
  stub.SetHandler([](const fakes::TStubRequest&) { return Reply(404, "Not Found"); });
  auto client = Client(1);
  // A slash becomes %2F, so ".." cannot climb out of the orders path, and CR LF becomes %0D%0A, so
  // the text cannot begin a header line. Letters outside ASCII are encoded by UTF-8 byte, ç giving
  // %C3%A7, while "-", "_", "." and "~" stay as they are.
  const std::pair<std::string, std::string> cases[] = {
      {"../admin?x=1#y", "/v1/orders/..%2Fadmin%3Fx%3D1%23y"},
      {"a b/c", "/v1/orders/a%20b%2Fc"},
      {"pedido-ação_1.~", "/v1/orders/pedido-a%C3%A7%C3%A3o_1.~"},
      {"x\r\nHost: outro", "/v1/orders/x%0D%0AHost%3A%20outro"},
  };
  for (const auto& [reference, target] : cases) {
    SCOPED_TRACE(reference);
    auto result = client->GetOrder(reference);
    // A 404 on an order is an error even for kind one, unlike on polling.
    EXPECT_TRUE(result.HasError);
    EXPECT_EQ("Not Found", result.Mensage);
    EXPECT_EQ(target, stub.Requests().back().target);
  }
}

TEST_F(DeliveryWeb, OrderFailuresComeBackInTheRecordWithoutTheCardCode) {
  // An unreadable body is returned as the message, which is where a card code could slip into a
  // log or a dialog: "987" must come out as "***" even though the JSON is cut short.
  const TFalhaCaso cases[] = {
      {"JSON array", Reply(200, "OK", "[]", kJsonAnswer), "A resposta JSON do pedido não é um objeto."},
      {"cut JSON", Reply(200, "OK", R"({"id": "ord-3", "payment": {"CVV": "987", "name": "CRED)"),
       R"({"id": "ord-3", "payment": {"CVV": "***", "name": "CRED)"},
      {"wrong kind", Reply(200, "OK", R"({"items": {"name": "x"}})", kJsonAnswer), "\"items\""},
      {"server error", Reply(500, "Internal Server Error"), "Internal Server Error"},
  };
  auto client = Client(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stub.Enqueue(c.answer);
    delivery::TReturnOrder result;
    ASSERT_NO_THROW(result = client->GetOrder("ord-3"));
    EXPECT_TRUE(result.HasError);
    EXPECT_EQ(nullptr, result.Value);
    EXPECT_NE(std::string::npos, result.Mensage.find(c.mensage)) << result.Mensage;
    // Checked for every case, though only the cut JSON contains the code.
    EXPECT_EQ(std::string::npos, result.Mensage.find("987"));
  }
}

TEST_F(DeliveryWeb, AcknowledgmentOfKindZeroNeedsAJsonAnswer) {
  struct Case {
    uint8_t tipo;
    fakes::TStubResponse answer;
    bool ok;
    std::string mensage;
  };
  // Kind 0 accepts a success status only with a JSON body: 202 with "recebido" fails and returns
  // that text, and 204 fails with an empty message. Kind 1 is content with the 204.
  const Case cases[] = {
      {0, Reply(200, "OK", R"({"ok": true})", kJsonAnswer), true, ""},
      {0, Reply(202, "Accepted", "recebido"), false, "recebido"},
      {0, Reply(204, "No Content"), false, ""},
      {1, Reply(204, "No Content"), true, ""},
      {1, Reply(400, "Bad Request", R"({"erro": "ids"})", kJsonAnswer), false, "Bad Request"},
      {0, Reply(500, "Internal Server Error"), false, "Internal Server Error"},
  };
  const std::string ids = R"([{"id" : "a1"}, {"id" : "b2"}])";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.tipo) + " " + std::to_string(c.answer.status));
    stub.Enqueue(c.answer);
    // The kind is fixed when the client is built, so each case needs its own.
    auto result = Client(c.tipo)->SetAcknowEvents(ids);
    EXPECT_EQ(!c.ok, result.HasError);
    EXPECT_EQ(c.ok, result.Value);
    // An exact comparison, because an empty Mensage is part of the expected result and a search
    // for empty text would match anything.
    EXPECT_EQ(c.mensage, result.Mensage);
    const auto request = stub.Requests().back();
    EXPECT_EQ("POST", request.method);
    EXPECT_EQ(ids, request.body);
  }
}

TEST_F(DeliveryWeb, RedirectsAreFollowedOnlyToTheSameHostOverHttps) {
  THttpStub otherHost(delivery_teste::MarketplaceTls());
  // Both extra servers would answer with success, so a redirect followed to them would show up as
  // a result without an error as well as in their counts.
  otherHost.SetHandler([](const fakes::TStubRequest&) { return Reply(200, "OK", "[]", kJsonAnswer); });
  THttpStub plain;
  plain.SetHandler([](const fakes::TStubRequest&) { return Reply(200, "OK", "[]", kJsonAnswer); });
  auto client = Client(1);

  // A Location starting with a slash replaces the whole path, so the request moves from /v1 to /v2
  // on the same server.
  stub.Enqueue(Reply(302, "Found", "", {{"Location", "/v2/events:polling"}}));
  stub.Enqueue(Reply(200, "OK", R"([{"id": "z9"}])", kJsonAnswer));
  auto followed = client->GetEvents();
  ASSERT_FALSE(followed.HasError) << followed.Mensage;
  EXPECT_EQ("z9", followed.Take()->Items.at(0)->Id);
  EXPECT_EQ("/v2/events:polling", stub.Requests().back().target);
  // The token is sent again on the followed request, which is why the allowed targets are so
  // narrow.
  EXPECT_EQ("Bearer token-123", stub.Requests().back().Header("Authorization"));

  // A 303 after the POST fetches the answer with GET and without the body.
  stub.Enqueue(Reply(303, "See Other", "", {{"Location", "resultado"}}));
  stub.Enqueue(Reply(200, "OK", "{}", kJsonAnswer));
  EXPECT_FALSE(client->SetAcknowEvents("[]").HasError);
  EXPECT_EQ("GET", stub.Requests().back().method);
  // A relative Location replaces the last segment of /v1/events/acknowledgment, giving
  // /v1/events/resultado.
  EXPECT_EQ("/v1/events/resultado", stub.Requests().back().target);
  EXPECT_EQ("", stub.Requests().back().body);

  // Another TLS server, a server without TLS, and this stub's own port under http: the last shows
  // that a matching host is not enough when the scheme drops.
  const std::string refused[] = {otherHost.BaseUrl() + "/v1/events:polling", plain.BaseUrl() + "/v1/events:polling",
                                 "http://127.0.0.1:" + std::to_string(stub.Port()) + "/v1/events:polling"};
  for (const auto& location : refused) {
    SCOPED_TRACE(location);
    // Taken anew for each case, as the log keeps growing.
    const size_t before = stub.RequestCount();
    stub.Enqueue(Reply(307, "Temporary Redirect", "", {{"Location", location}}));
    auto result = client->GetEvents();
    EXPECT_TRUE(result.HasError);
    EXPECT_EQ("Temporary Redirect", result.Mensage);
    // Just the original request went out; the redirect answer itself then becomes the error, with
    // its reason phrase as the message.
    EXPECT_EQ(before + 1, stub.RequestCount());
  }
  EXPECT_EQ(0u, otherHost.RequestCount());
  EXPECT_EQ(0u, plain.RequestCount());

  // A redirect loop ends after ten follow-ups with the last answer.
  const size_t before = stub.RequestCount();
  // The first request plus ten follow-ups use eleven answers. The twelfth stays queued, which
  // shows that the client stopped by itself and not because the queue ran dry.
  for (int i = 0; i < 12; ++i) stub.Enqueue(Reply(302, "Found", "", {{"Location", "/v1/events:polling"}}));
  auto loop = client->GetEvents();
  EXPECT_TRUE(loop.HasError);
  EXPECT_EQ("Found", loop.Mensage);
  EXPECT_EQ(before + 11, stub.RequestCount());
}

TEST_F(DeliveryWeb, AnUnverifiedPeerOrPlainAddressIsAnErrorInTheRecord) {
  fakes::TStubOptions foreign = delivery_teste::MarketplaceTls();
  foreign.foreignCa = true;
  THttpStub impostor(foreign);
  fakes::TStubOptions misnamed = delivery_teste::MarketplaceTls();
  misnamed.ipAddresses = {"127.0.0.2"};
  THttpStub wrongName(misnamed);
  THttpStub plain;
  for (THttpStub* peer : {&impostor, &wrongName}) {
    TMarketplaceTeste client(1, peer->BaseUrl(), peer->CaFile());
    auto result = client.GetEvents();
    EXPECT_TRUE(result.HasError);
    EXPECT_NE(std::string::npos, result.Mensage.find("Falha na comunicação com o marketplace")) << result.Mensage;
  }
  // The scheme is checked before anything is sent, so the message names the address rule and the
  // plain server counts no request.
  TMarketplaceTeste client(1, plain.BaseUrl(), "");
  auto result = client.GetOrder("1");
  EXPECT_TRUE(result.HasError);
  EXPECT_EQ("O endereço do marketplace deve começar com https://.", result.Mensage);
  EXPECT_EQ(0u, plain.RequestCount());
  // The connection must fail before the HTTP request is written, so neither peer receives the
  // bearer token.
  for (THttpStub* peer : {&impostor, &wrongName}) EXPECT_EQ(0u, peer->RequestCount());
}

}  // namespace
