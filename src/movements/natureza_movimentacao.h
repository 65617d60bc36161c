#pragma once
// The nature of operation of a movement as the document window applies it: every item's CFOP and tax rule for
// the party's state (the issue wizard's own routine), the nature's flags, and the note's complementary
// information rebuilt from the settings' text and the nature's remark when the nature is left.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/db/query_dataset.h"

namespace movimentacao_nfe {

// The settings' text of the complementary information: InfoGeral/infCplNFe, by default the Simples Nacional
// notice for a company of regime 1 and empty otherwise.
std::string TextoBaseInfCpl(db::TConnection& conn);
// The new complementary information: the base (with a CR after it when it is not blank), then the remark with
// its variables replaced; the dangerous-goods declaration in front when the old text held it.
std::string ComporInfCpl(const std::string& base, const std::string& obs, bool contemGLP);

// The nature (or the party's state) changed: tipoNatOp, every item's CFOP, rule and recomputed taxes, then the
// nature's flags. Messages carry `titulo`; false when one stopped the change at an item, left in edit.
bool AlterarNatureza(db::TQueryDataSet& mov, db::TQueryDataSet& itens, std::optional<int64_t> idNatOp,
                     const std::string& titulo);
// The nature's flags into the header and NaturezaTransferencia; nothing without a nature.
void CarregarNaturezaOperacao(db::TQueryDataSet& mov, db::TQueryDataSet& itens, std::optional<int64_t> idNatOp);
// Leaving the nature: only when the choice changed or the header is being inserted, infCpl rebuilt and, for an
// unnumbered note, the first "NFe" AIDF with numbers left. True when that AIDF step ran (the window then puts its
// status combo on "M" and the focus on the party).
bool SairNatureza(db::TQueryDataSet& mov, db::TQueryDataSet& itens, std::optional<int64_t> idNatOp,
                  bool selecaoAlterada);

}  // namespace movimentacao_nfe
