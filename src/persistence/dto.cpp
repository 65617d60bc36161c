/*
 * Turns a row object's fields into JSON and back, and moves its state when it is edited or marked
 * for deletion. ToJSON and FromJSON both walk the published fields in registration order, the
 * first writing a member per non-null field, the second looking members up by field name. On the
 * way in, the text is parsed with duplicates dropped, then a reader checks each member's JSON kind
 * before the field takes it. A bad member raises in mid-walk, so the fields ahead of it are
 * already changed.
 */
#include "persistence/dto.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "base/text_routines.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8_text.h"

using nlohmann::json;

namespace {

std::string JsonString(const std::string& text) {
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Reads one JSON member as the kind its field takes; EConvertError naming the member otherwise.
class TMemberReader {
 public:
  TMemberReader(const std::string& table, const std::string& name, const json& value)
      : table_(table), name_(name), value_(value) {}

  int64_t Integer(int64_t min, int64_t max) const {
    int64_t result = 0;
    if (value_.is_number_integer()) {
      // The parser keeps non-negative integers as uint64, so the upper bound is tested before the
      // conversion to int64, where a value above the signed range would turn negative.
      if (value_.is_number_unsigned() && value_.get<uint64_t>() > static_cast<uint64_t>(max)) Fail("inteiro");
      result = value_.get<int64_t>();
    } else if (value_.is_number_float()) {
      double d = value_.get<double>();
      // A whole number written as a float is taken: 2.0 gives 2, while 2.5 fails. The magnitude
      // limit lies just under 2^63, which keeps the cast below within int64.
      if (d != std::trunc(d) || std::fabs(d) > 9.2e18) Fail("inteiro");
      result = static_cast<int64_t>(d);
    } else if (value_.is_string()) {
      try {
        result = Variant(value_.get<std::string>()).AsInt64();
      } catch (const EConvertError&) {
        Fail("inteiro");
      }
    } else {
      Fail("inteiro");
    }
    if (result < min || result > max) Fail("inteiro");
    return result;
  }

  // The empty catch lets a failed conversion fall through to Fail, so the error carries the table
  // and field name. Booleans, arrays and objects end there as well.
  Currency Number() const {
    try {
      if (value_.is_number_integer() && !value_.is_number_unsigned()) return Variant(value_.get<int64_t>()).AsCurrency();
      if (value_.is_number()) return Currency::FromDouble(value_.get<double>());
      if (value_.is_string()) return Variant(value_.get<std::string>()).AsCurrency();
    } catch (const EConvertError&) {
    }
    Fail("número");
  }

  // Takes JSON true and false, or those words as a string in any letter case. Numbers and the
  // "S"/"N" forms used in SQL are refused.
  bool Boolean() const {
    if (value_.is_boolean()) return value_.get<bool>();
    if (value_.is_string()) {
      std::string word = UpperCaseUtf8(value_.get<std::string>());
      if (word == "TRUE") return true;
      if (word == "FALSE") return false;
    }
    Fail("booleano");
  }

  std::string Text() const {
    if (!value_.is_string()) Fail("texto");
    return value_.get<std::string>();
  }

 private:
  // Being noreturn, it can close the value-returning methods above without a dummy return.
  [[noreturn]] void Fail(const char* kind) const {
    throw EConvertError(table_ + "." + name_ + ": o valor JSON " + value_.dump(-1, ' ', false, json::error_handler_t::replace) +
                        " não é um " + kind + " válido");
  }

  // Held by reference: the reader must not outlive the table name, field name and JSON member it
  // was built from. FromJSON builds one per member inside the loop.
  const std::string& table_;
  const std::string& name_;
  const json& value_;
};

// The first member of each name wins, as the object is read from the left.
json ParseKeepingFirstMembers(const std::string& text) {
  std::vector<std::set<std::string>> seen;  // member names per object depth
  json::parser_callback_t keepFirst = [&seen](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) {
      // Keys are reported one level deeper than the start of their object: the root starts at
      // depth 0 and its keys arrive at depth 1. Clearing that level lets sibling objects in an
      // array reuse the same names.
      if (seen.size() < static_cast<size_t>(depth) + 2) seen.resize(depth + 2);
      seen[depth + 1].clear();
    } else if (event == json::parse_event_t::key) {
      if (seen.size() <= static_cast<size_t>(depth)) seen.resize(depth + 1);
      // insert reports false for a name already seen, and returning false makes the parser drop
      // that member: {"a":1,"a":2} keeps a = 1.
      return seen[depth].insert(parsed.get<std::string>()).second;
    }
    return true;
  };
  return json::parse(text, keepFirst);
}

}  // namespace

// The handler starts bound to the empty CalcFields, so calling it before SetOnCalcFields does
// nothing instead of raising std::bad_function_call.
TDto::TDto() : onCalcFields_(&TDto::CalcFields) {}

TDto::~TDto() = default;

void TDto::CalcFields(db::TMemTable&) {}

TBaseField* TDto::FieldByProperty(const std::string& propertyName) const {
  for (const auto& p : published_)
    if (p.Name == propertyName) return p.Field;
  return nullptr;
}

std::string TDto::ToString() const {
  if (published_.empty() || published_.front().Field->IsNull()) return {};
  return published_.front().Field->ToString();
}

void TDto::Clear() {
  for (const auto& p : published_) p.Field->ClearValue();
}

// Insert stays Insert, so further edits don't turn a pending insert into an update; Delete and
// Excluded aren't revived by an edit.
void TDto::ChangeState() {
  if (state_ == TState::New)
    state_ = TState::Insert;
  else if (state_ == TState::Ready)
    state_ = TState::Update;
}

void TDto::SetForDeleting() {
  if (state_ != TState::New && state_ != TState::Excluded) state_ = TState::Delete;
}

std::string TDto::ToJSON() const {
  std::string members;
  for (const auto& p : published_) {
    const TBaseField& f = *p.Field;
    if (f.IsNull()) continue;
    std::string value;
    switch (f.FieldType()) {
      case TFieldType::Boolean: value = f.GetValue().AsBoolean() ? "true" : "false"; break;
      case TFieldType::Integer:
      case TFieldType::Int64:
      case TFieldType::Enum:
      // This text goes in without quotes, so it must also be a valid JSON number.
      case TFieldType::Currency: value = f.GetValueToSQL(); break;
      case TFieldType::String: value = JsonString(f.GetValue().AsString()); break;
      case TFieldType::Date: value = JsonString(DateToISO(f.GetValue().AsDateTime())); break;
      case TFieldType::Time: value = JsonString(TimeToISO(f.GetValue().AsDateTime())); break;
      case TFieldType::DateTime: value = JsonString(DateTimeToISO(f.GetValue().AsDateTime())); break;
      case TFieldType::Unknown: continue;  // no JSON form
    }
    // Each member brings its own leading comma and the return drops the first one:
    // ,"id":7,"nome":"Ana" becomes {"id":7,"nome":"Ana"}. With no members the result is {}.
    members += Concat(",", JsonString(f.FieldName()), ":", value);
  }
  return "{" + (members.empty() ? members : members.substr(1)) + "}";
}

void TDto::FromJSON(const std::string& aJson) {
  const std::string table = GetTableName();
  json object;
  try {
    object = ParseKeepingFirstMembers(aJson);
  } catch (const json::exception&) {
    // A syntax error is turned into JSON null, so broken text and valid non-object JSON such as
    // [1] raise the same exception below.
    object = nullptr;
  }
  if (!object.is_object()) throw Exception(table + ": o texto informado não é um objeto JSON");

  // The loop runs over fields, not members, so JSON members that match no field are ignored.
  for (const auto& p : published_) {
    TBaseField& f = *p.Field;
    auto member = object.find(f.FieldName());
    if (member == object.end() || member->is_null()) {
      f.SetIsNullAsLoaded();
      continue;
    }
    TMemberReader read(table, f.FieldName(), *member);
    switch (f.FieldType()) {
      case TFieldType::Enum:
      case TFieldType::Integer:
        // The int32 range is checked before the cast: 3000000000 raises instead of wrapping to a
        // negative number.
        f.SetValueBySQL(Variant(static_cast<int32_t>(
            read.Integer(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()))));
        break;
      case TFieldType::Int64:
        f.SetValueBySQL(Variant(read.Integer(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max())));
        break;
      case TFieldType::String: f.SetValueBySQL(Variant(read.Text())); break;
      case TFieldType::Currency: f.SetValueBySQL(Variant(read.Number())); break;
      case TFieldType::Boolean: f.SetValueBySQL(Variant(read.Boolean() ? "S" : "N")); break;
      // A date member may carry a time after the date ("2021-01-17T10:20:30.000Z"); the pattern ignores it.
      case TFieldType::Date:
        f.SetValueBySQL(Variant::Date(
            TextoParaData("yyyy-mm-dd              ", CompletarDireita(read.Text(), " ", 24))));
        break;
      case TFieldType::Time:
        f.SetValueBySQL(Variant::Time(TextoParaHora("hh:nn:ss", CompletarDireita(read.Text(), " ", 8))));
        break;
      case TFieldType::DateTime:
        f.SetValueBySQL(Variant::DateTime(
            TextoParaDataHora("yyyy-mm-dd hh:nn:ss", CompletarDireita(read.Text(), " ", 19))));
        break;
      case TFieldType::Unknown: break;
    }
  }
}
