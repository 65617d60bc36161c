#pragma once
// The settings an NFC-e cannot be built without, checked before a sale takes its payments, so that the
// operator reads which setting is missing instead of the schema's text about an empty tag.
#include <optional>
#include <string>

namespace db {
class TConnection;
}

namespace nfe {

// The first missing setting in the operator's words (its group/key in brackets); none when all are there.
std::optional<std::string> ConfiguracaoNFCePendente(db::TConnection& conector);

}  // namespace nfe
