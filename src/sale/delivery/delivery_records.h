#pragma once
// The records a delivery marketplace's JSON answers are read into. Member names are the camel-case forms of the
// field names ("shortReference", "createdAt", "preparationTimeInSeconds"); dates are ISO 8601 texts, money
// is a JSON number or a decimal text.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace delivery {

// The status changes a marketplace is told of, in the marketplace's order.
enum class TStatusOrder { soIntegrated, soApproved, soDispatch, soDelivered, soRefused, soCancelled };

// One polled event.
struct TEvents {
  std::string Code;
  std::string CorrelationId;
  std::string Id;
  bool Integrated = false;
  TDateTime CreatedAt = 0;
};

// The events of one poll, owned by the list.
class TListEvents {
 public:
  std::vector<std::unique_ptr<TEvents>> Items;

  size_t Count() const { return Items.size(); }
  // The acknowledgment body: [{"id" : "a1"}, {"id" : "b2"}], "[]" for none.
  std::string ToListId() const;
};

struct TCoordinates {
  long double Latitude = 0;
  long double Longitude = 0;
};

struct TAddress {
  std::string FormattedAddress;
  std::string StreetName;
  std::string PostalCode;
  std::string State;
  std::string Country;
  std::string StreetNumber;
  std::string Neighborhood;
  std::string City;
  TCoordinates Coordinates;
  std::string Reference;
  std::string Complement;
};

struct TMerchant {
  std::string Name;
  std::vector<std::string> Phones;
  std::string Id;
  TAddress Address;
};

// CVV is held in memory only: the client never writes it to a message, a log or a file.
struct TPayment {
  std::string Label;
  std::string Kind;
  std::string Legend;
  std::string CVV;
  std::string Name;
  std::string Collector;
  std::string Code;
  bool Prepaid = false;
  std::string Issuer;
  Currency ChangeFor;
  Currency Value;
  std::string ExternalCode;
};

struct TCustomer {
  std::string Name;
  std::string Email;
  std::string TaxPayerIdentificationNumber;
  std::string Phone;
  std::string Id;
  int32_t OrdersCountOnRestaurant = 0;
};

struct TItem {
  std::string Name;
  std::vector<TItem> SubItems;
  Currency Price;
  std::string Observations;
  Currency Addition;
  Currency SubItemsPrice;
  Currency Discount;
  int32_t Quantity = 0;
  Currency TotalPrice;
  std::string ExternalCode;
  std::string Reference;
};

struct TLocalizer {
  std::string Id;
};

struct TOrder {
  std::string ShortReference;
  std::string Id;
  std::string Type;
  TDateTime CreatedAt = 0;
  std::string Reference;
  TMerchant Merchant;
  std::vector<TPayment> Payments;
  TPayment Payment;
  TCustomer Customer;
  TDateTime DeliveryDateTime = 0;
  Currency SubTotal;
  TAddress DeliveryAddress;
  Currency Discount;
  Currency TotalPrice;
  Currency DeliveryFee;
  std::vector<TItem> Items;
  TLocalizer Localizer;
  int32_t PreparationTimeInSeconds = 0;
};

// The JSON readers of these records are registered with the program's JSON mapping; true once done.
bool RegistrarLeitoresJSON();

// An ISO 8601 date-time ("2024-03-05T14:30:00.250Z", "2024-03-05T14:30:00-03:00", "2024-03-05"): with an offset
// or "Z", the time of that instant on the program's clock (UnixToClock); without one, the clock time written.
// EConvertError when it is none.
TDateTime LerDataHoraISO(std::string_view text);

// The text with the value of every "cvv" member (any letter case) replaced by "***", for texts that may be shown.
std::string OcultarCVV(std::string text);

}  // namespace delivery
