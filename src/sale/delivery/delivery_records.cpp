/*
 * Turns marketplace JSON into the delivery records and holds the text helpers around it.
 * RegistrarLeitoresJSON must run before the first answer is parsed: it gives the TJsonMapping of
 * each record type one reader per member. Nested records and lists go back through ReadRecord to
 * the mapping of their own type, while dates end in ParseIso and money in ReadCurrency. A date
 * that cannot be read raises EConvertError.
 */
#include "sale/delivery/delivery_records.h"

#include <cctype>
#include <ctime>
#include <regex>

#include "base/json_mapping.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exception.h"

namespace delivery {

// Writes the brackets and spacing by hand and leaves the id to the JSON library, whose dump adds
// the quotes and escapes characters such as a quote inside the id.
std::string TListEvents::ToListId() const {
  std::string out = "[";
  for (size_t i = 0; i < Items.size(); ++i) {
    if (i > 0) out += ", ";
    out += "{\"id\" : " + nlohmann::json(Items[i]->Id).dump() + "}";
  }
  return out + "]";
}

namespace {

// Reads exactly count digits at pos and moves pos past them; a text that ends early or another
// character throws. The exception text is empty because LerDataHoraISO replaces it with one that
// quotes the whole input.
int Digits(std::string_view text, size_t& pos, size_t count) {
  if (pos + count > text.size()) throw EConvertError("");
  int value = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    // The cast matters: isdigit is undefined for the negative values that a signed char gives to
    // non-ASCII bytes.
    if (!std::isdigit(static_cast<unsigned char>(c))) throw EConvertError("");
    value = value * 10 + (c - '0');
  }
  pos += count;
  return value;
}

void Expect(std::string_view text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) throw EConvertError("");
  ++pos;
}

// Walks the text once from left to right with pos as its cursor: date, optional clock time,
// optional offset. Seconds and their fraction are optional too, so "2024-03-05 14:30" is accepted,
// and a bare date means midnight.
TDateTime ParseIso(std::string_view text) {
  size_t pos = 0;
  const int year = Digits(text, pos, 4);
  Expect(text, pos, '-');
  const int month = Digits(text, pos, 2);
  Expect(text, pos, '-');
  const int day = Digits(text, pos, 2);
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  if (pos < text.size() && (text[pos] == 'T' || text[pos] == 't' || text[pos] == ' ')) {
    ++pos;
    hour = Digits(text, pos, 2);
    Expect(text, pos, ':');
    minute = Digits(text, pos, 2);
    if (pos < text.size() && text[pos] == ':') {
      ++pos;
      second = Digits(text, pos, 2);
      if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
        ++pos;
        // Each digit weighs a tenth of the one before: ".25" gives 2 * 100 + 5 * 10 = 250 ms. From
        // the fourth digit on scale is 0, so finer digits are read but add nothing.
        int scale = 100;
        const size_t start = pos;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
          millisecond += (text[pos] - '0') * scale;
          scale /= 10;
          ++pos;
        }
        // A separator with no digit behind it is refused.
        if (pos == start) throw EConvertError("");
      }
    }
  }
  TDateTime clock = 0;
  TDateTime date = 0;
  // Has to come before timegm, which would roll 30 February over into March instead of refusing
  // it.
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, millisecond, clock))
    throw EConvertError("");
  if (pos == text.size()) return CombineDateTime(date, clock);

  int offsetSeconds = 0;
  if (text[pos] == 'Z' || text[pos] == 'z') {
    ++pos;
  } else if (text[pos] == '+' || text[pos] == '-') {
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    const int hours = Digits(text, pos, 2);
    // The colon is optional, so "-03:00" and "-0300" mean the same.
    if (pos < text.size() && text[pos] == ':') ++pos;
    const int minutes = Digits(text, pos, 2);
    // The offset says how far the written time is ahead of UTC, so it is subtracted below: 14:30
    // with "-03:00" gives -10800 seconds and becomes 17:30 UTC.
    offsetSeconds = sign * (hours * 3600 + minutes * 60);
  }
  // Refuses trailing text, and also a character after the date or time that starts neither "Z" nor
  // an offset.
  if (pos != text.size()) throw EConvertError("");

  // tm counts years from 1900 and months from 0, and timegm reads the fields as UTC whatever the
  // workstation's zone is.
  std::tm utc{};
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  // On the program's clock, the one Now() reads.
  const int64_t instant = static_cast<int64_t>(timegm(&utc)) - offsetSeconds;
  // The instant holds whole seconds only, so the milliseconds are added as a fraction of a day of
  // 86400000 ms.
  return UnixToClock(instant) + static_cast<double>(millisecond) / 86400000.0;
}

TDateTime ReadDateTime(const nlohmann::json& value) { return LerDataHoraISO(value.get<std::string>()); }

// A text is parsed directly as a decimal, while a JSON number passes through double first. A JSON
// null makes get throw.
Currency ReadCurrency(const nlohmann::json& value) {
  if (value.is_string()) return Currency::Parse(value.get<std::string>());
  return Currency::FromDouble(value.get<double>());
}

// A nested record: an object filled by its own reader.
template <class T>
void ReadRecord(T& target, const nlohmann::json& value) {
  (void)value.get_ref<const nlohmann::json::object_t&>();  // the reader's type error when it is no object
  TJsonMapping<T>::Fill(target, value);
}

// Replaces what the target held instead of appending to it. An element that is no object throws,
// with the earlier elements already in target.
template <class T>
void ReadRecords(std::vector<T>& target, const nlohmann::json& value) {
  (void)value.get_ref<const nlohmann::json::array_t&>();
  target.clear();
  for (const auto& element : value) {
    T record;
    ReadRecord(record, element);
    target.push_back(std::move(record));
  }
}

// Registers a reader for a member that needs its own conversion. The lambda keeps a copy of the
// member pointer, so it works on whichever object is being filled; Moment, Record and Records
// follow the same pattern.
template <class T>
void Money(const std::string& member, Currency T::*field) {
  TJsonMapping<T>::Register(member, [field](T& o, const nlohmann::json& v) { o.*field = ReadCurrency(v); });
}

template <class T>
void Moment(const std::string& member, TDateTime T::*field) {
  TJsonMapping<T>::Register(member, [field](T& o, const nlohmann::json& v) { o.*field = ReadDateTime(v); });
}

template <class T, class R>
void Record(const std::string& member, R T::*field) {
  TJsonMapping<T>::Register(member, [field](T& o, const nlohmann::json& v) { ReadRecord(o.*field, v); });
}

template <class T, class R>
void Records(const std::string& member, std::vector<R> T::*field) {
  TJsonMapping<T>::Register(member, [field](T& o, const nlohmann::json& v) { ReadRecords(o.*field, v); });
}

// The order of the blocks does not matter, because a nested type's mapping is used when JSON is
// read and not when its owner is registered. The names must match the marketplace's spelling, and
// a new record field needs a line here to get a reader.
void RegisterAll() {
  using E = TJsonMapping<TEvents>;
  E::Register("code", &TEvents::Code);
  E::Register("correlationId", &TEvents::CorrelationId);
  E::Register("id", &TEvents::Id);
  E::Register("integrated", &TEvents::Integrated);
  Moment("createdAt", &TEvents::CreatedAt);

  using C = TJsonMapping<TCoordinates>;
  C::Register("latitude", [](TCoordinates& o, const nlohmann::json& v) { o.Latitude = v.get<long double>(); });
  C::Register("longitude", [](TCoordinates& o, const nlohmann::json& v) { o.Longitude = v.get<long double>(); });

  using A = TJsonMapping<TAddress>;
  A::Register("formattedAddress", &TAddress::FormattedAddress);
  A::Register("streetName", &TAddress::StreetName);
  A::Register("postalCode", &TAddress::PostalCode);
  A::Register("state", &TAddress::State);
  A::Register("country", &TAddress::Country);
  A::Register("streetNumber", &TAddress::StreetNumber);
  A::Register("neighborhood", &TAddress::Neighborhood);
  A::Register("city", &TAddress::City);
  Record("coordinates", &TAddress::Coordinates);
  A::Register("reference", &TAddress::Reference);
  A::Register("complement", &TAddress::Complement);

  using M = TJsonMapping<TMerchant>;
  M::Register("name", &TMerchant::Name);
  M::Register("phones", &TMerchant::Phones);
  M::Register("id", &TMerchant::Id);
  Record("address", &TMerchant::Address);

  using P = TJsonMapping<TPayment>;
  P::Register("label", &TPayment::Label);
  P::Register("kind", &TPayment::Kind);
  P::Register("legend", &TPayment::Legend);
  P::Register("cvv", &TPayment::CVV);
  P::Register("name", &TPayment::Name);
  P::Register("collector", &TPayment::Collector);
  P::Register("code", &TPayment::Code);
  P::Register("prepaid", &TPayment::Prepaid);
  P::Register("issuer", &TPayment::Issuer);
  Money("changeFor", &TPayment::ChangeFor);
  Money("value", &TPayment::Value);
  P::Register("externalCode", &TPayment::ExternalCode);

  using U = TJsonMapping<TCustomer>;
  U::Register("name", &TCustomer::Name);
  U::Register("email", &TCustomer::Email);
  U::Register("taxPayerIdentificationNumber", &TCustomer::TaxPayerIdentificationNumber);
  U::Register("phone", &TCustomer::Phone);
  U::Register("id", &TCustomer::Id);
  U::Register("ordersCountOnRestaurant", &TCustomer::OrdersCountOnRestaurant);

  using I = TJsonMapping<TItem>;
  I::Register("name", &TItem::Name);
  // TItem holds a list of TItem, so this one reader also goes down into the sub-items of
  // sub-items.
  Records("subItems", &TItem::SubItems);
  Money("price", &TItem::Price);
  I::Register("observations", &TItem::Observations);
  Money("addition", &TItem::Addition);
  Money("subItemsPrice", &TItem::SubItemsPrice);
  Money("discount", &TItem::Discount);
  I::Register("quantity", &TItem::Quantity);
  Money("totalPrice", &TItem::TotalPrice);
  I::Register("externalCode", &TItem::ExternalCode);
  I::Register("reference", &TItem::Reference);

  TJsonMapping<TLocalizer>::Register("id", &TLocalizer::Id);

  using O = TJsonMapping<TOrder>;
  O::Register("shortReference", &TOrder::ShortReference);
  O::Register("id", &TOrder::Id);
  O::Register("type", &TOrder::Type);
  Moment("createdAt", &TOrder::CreatedAt);
  O::Register("reference", &TOrder::Reference);
  Record("merchant", &TOrder::Merchant);
  Records("payments", &TOrder::Payments);
  Record("payment", &TOrder::Payment);
  Record("customer", &TOrder::Customer);
  Moment("deliveryDateTime", &TOrder::DeliveryDateTime);
  Money("subTotal", &TOrder::SubTotal);
  Record("deliveryAddress", &TOrder::DeliveryAddress);
  Money("discount", &TOrder::Discount);
  Money("totalPrice", &TOrder::TotalPrice);
  Money("deliveryFee", &TOrder::DeliveryFee);
  Records("items", &TOrder::Items);
  Record("localizer", &TOrder::Localizer);
  O::Register("preparationTimeInSeconds", &TOrder::PreparationTimeInSeconds);
}

}  // namespace

// The static initialiser runs once, even with several threads calling, and later calls only return
// its result. If RegisterAll throws, the next call tries again.
bool RegistrarLeitoresJSON() {
  static const bool registered = [] {
    RegisterAll();
    return true;
  }();
  return registered;
}

TDateTime LerDataHoraISO(std::string_view text) {
  try {
    return ParseIso(text);
  } catch (const EConvertError&) {
    throw EConvertError("\"" + std::string(text) + "\" não é uma data e hora ISO 8601 válida.");
  }
}

std::string OcultarCVV(std::string text) {
  // The value is either a quoted text, with escaped characters inside and an optional closing
  // quote for texts that were cut off, or a bare run up to a comma, closing brace, closing bracket
  // or blank. So {"cvv": 123, "id": 7} becomes {"cvv": "***", "id": 7}.
  static const std::regex kCvv(R"RE(("cvv"\s*:\s*)("(\\.|[^"\\])*"?|[^,}\]\s]*))RE", std::regex::icase);
  return std::regex_replace(text, kCvv, "$1\"***\"");
}

}  // namespace delivery
