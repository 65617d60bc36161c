#pragma once
// Objects read from JSON by member name. Each class registers its members once (member name ->
// setter); unknown members are ignored, null members leave the field as constructed.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/rtl/exception.h"

namespace json_mapping_detail {
// The parsed text, or none when it is not JSON.
std::optional<nlohmann::json> Parse(std::string_view text);
// The reader's conversion error for a member of the wrong kind.
[[noreturn]] void RaiseMemberError(const std::string& member, const nlohmann::json::exception& e);
[[noreturn]] void RaiseNotAnObject(size_t index);
}  // namespace json_mapping_detail

template <class T>
class TJsonMapping {
 public:
  using Setter = std::function<void(T&, const nlohmann::json&)>;

  static void Register(const std::string& member, Setter setter) { Members()[member] = std::move(setter); }
  // A field read as its own type: int, std::string, bool, double ...
  template <class V>
  static void Register(const std::string& member, V T::*field) {
    Register(member, [field](T& object, const nlohmann::json& value) { object.*field = value.get<V>(); });
  }

  // A member of the wrong kind raises EConvertError; the members already read keep their values.
  static void Fill(T& object, const nlohmann::json& json) {
    const auto& members = Members();
    for (const auto& [name, value] : json.items()) {
      auto it = members.find(name);
      if (it == members.end() || value.is_null()) continue;
      try {
        it->second(object, value);
      } catch (const nlohmann::json::exception& e) {
        json_mapping_detail::RaiseMemberError(name, e);
      }
    }
  }

 private:
  static std::map<std::string, Setter>& Members() {
    static std::map<std::string, Setter> members;
    return members;
  }
};

// A new object filled from a JSON object; none when the text is not a JSON object.
template <class T>
std::unique_ptr<T> JSONParaObjeto(std::string_view json) {
  auto parsed = json_mapping_detail::Parse(json);
  if (!parsed || !parsed->is_object()) return nullptr;
  auto object = std::make_unique<T>();
  TJsonMapping<T>::Fill(*object, *parsed);
  return object;
}

// One object per element of a JSON array (each must be an object, or EConvertError); an empty
// list when the text is not a JSON array.
template <class T>
std::vector<std::unique_ptr<T>> JSONArrayParaLista(std::string_view json) {
  std::vector<std::unique_ptr<T>> list;
  auto parsed = json_mapping_detail::Parse(json);
  if (!parsed || !parsed->is_array()) return list;
  for (size_t i = 0; i < parsed->size(); ++i) {
    const auto& element = (*parsed)[i];
    if (!element.is_object()) json_mapping_detail::RaiseNotAnObject(i);
    auto object = std::make_unique<T>();
    TJsonMapping<T>::Fill(*object, element);
    list.push_back(std::move(object));
  }
  return list;
}
