#pragma once
// The rate code of an item sold through a fiscal printer. Items and totalisers have been stored in several forms
// ("T1800", "18.00", "1800", "01T1800"; "F", "F1", "FF"); one form is compared, and each file writes its own.
#include <string>

namespace efd {

// The one form: "T" and the rate's four digits for a taxed rate ("T1800"), "S" and four digits for a service
// rate, the letter alone for substitution, exemption and no incidence ("F", "I", "N"); "" for any other code
// (cancellations, discounts, surcharges, unreadable text).
std::string AliquotaEcf(const std::string& codigo);

// SINTEGRA record 60's situation of that code: the four digits of a rate ("1800"), the letter ("F", "I", "N"),
// or "" when the code is none of them.
std::string SituacaoSintegra(const std::string& codigo);

}  // namespace efd
