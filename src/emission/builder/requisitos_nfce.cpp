/*
 * Checks that the NFC-e operation nature is configured and that its record can be loaded,
 * answering with the first problem found as text for the operator.
 */
#include "emission/builder/requisitos_nfce.h"

#include <cstdint>
#include <memory>

#include "database/sql_helpers.h"
#include "entities/ublo_nat_op.h"

namespace nfe {

std::optional<std::string> ConfiguracaoNFCePendente(db::TConnection& conector) {
  // A missing setting reads as 0, which the next line refuses together with negative numbers
  // before the database is searched.
  const int32_t natOp = GetConfig("NFCe", "natOp", Variant(int32_t{0}), conector).AsInteger();
  if (natOp <= 0) return std::string("Natureza de operação da NFC-e não configurada (NFCE/NATOP).");
  ublo_nat_op::TNatOpBlo naturezas(conector);
  // The business object hands its record to whoever creates it.
  const std::unique_ptr<udto_nat_op::TNatOpDto> registro(naturezas.Registro());
  if (!naturezas.SelectById(natOp))
    return "Natureza de operação " + std::to_string(natOp) + " da NFC-e não cadastrada (NFCE/NATOP).";
  return std::nullopt;
}

}  // namespace nfe
