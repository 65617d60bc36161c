/*
 * The parts of the JSON mapping that need no template parameter: parsing that reports bad text as
 * an empty result, and the conversion errors raised by the header's templates.
 */
#include "base/json_mapping.h"

namespace json_mapping_detail {

std::optional<nlohmann::json> Parse(std::string_view text) {
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

void RaiseMemberError(const std::string& member, const nlohmann::json::exception& e) {
  throw EConvertError("O membro JSON \"" + member + "\" não tem o tipo esperado: " + e.what());
}

void RaiseNotAnObject(size_t index) {
  throw EConvertError("O elemento " + std::to_string(index) + " da lista JSON não é um objeto.");
}

}  // namespace json_mapping_detail
