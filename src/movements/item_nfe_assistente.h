#pragma once
// What the issue wizard's item form adds to the item rules: the tax columns that the four situation codes leave
// out of an outgoing item, and the tanks a fuel item is drawn from.
#include <cstdint>
#include <string>
#include <vector>

#include "entities/produto_dto.h"
#include "persistence/result_records.h"
#include "platform/db/connection.h"
#include "platform/db/query_dataset.h"

namespace movimentacao_nfe {

// Sets to 0 the item row's columns of the taxes that the codes (as integers: ICMS CST or CSOSN, PIS, IPI,
// COFINS) do not apply on an exit: no ICMS at all for 40, 41, 50, 60, 90, 101-103, 300, 400, 500; no own ICMS
// for 30 and 201-203; no ICMS ST for 0 and 20; no PIS or COFINS for 4 and 6-9; no IPI for 51-55.
void ZerarImpostosPorCST(db::TQueryDataSet& itens, int icms, int pis, int ipi, int cofins);

// The field exits of the item forms. The price tier of the chosen product for the row's quantity, on exits
// (TipoListaMovimentacao "S") sold wholesale-retail (setting ModoVenda 2) outside a transfer; true when read.
bool RelerPrecoAtacado(db::TQueryDataSet& itens, const TProdutoDto* produto, bool transferencia);
// The unit value from a typed subtotal, except on wholesale-retail exits or without a quantity; true when set.
bool ValorUnitarioDoSubtotal(db::TQueryDataSet& itens);
// The discount above the subtotal that the item forms refuse.
inline constexpr const char* kDescontoAcimaDoSubtotal = "O desconto NÃO pode ser maior que o subtoal.";
bool DescontoAcimaDoSubtotal(db::TQueryDataSet& itens);

// The single tax rule of the CFOP into the row: CST ICMS, PIS, COFINS, IPI and their rates, and, with
// `comOrigem`, only a rule with an origin, which the row's orig takes. False when no rule applies; a read error
// other than "not exactly one row" comes back in `erro`.
bool AplicarRegraCfop(db::TQueryDataSet& itens, const std::string& codCfop, bool comOrigem, std::string& erro);

// A kit on an exit as one saved row per component instead of the pending row: every component's stock first (a
// shortage fails with its message and changes nothing), then the pending row cancelled and each component
// appended with the next number of the movement, the CFOP, its price tier and its taxes as its own situation codes
// allow, and posted (committed when asked). A refused post fails with an empty message (the post showed its own).
TReturnBoolean GravarComponentesKit(db::TQueryDataSet& itens, const TListaProdutosDto& componentes,
                                    const TProdutoDto& kit, int64_t idMov, const std::string& modoMov, int32_t modFrete,
                                    bool docProprio, const std::string& codCfop, bool commit,
                                    const std::string& titulo);

}  // namespace movimentacao_nfe
