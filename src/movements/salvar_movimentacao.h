#pragma once
// What the document window's save does besides posting: the item checks, the products' purchase and sale
// prices from an issued entry when the nature asks for it, and the copy of an NF-e for the list's duplicate.
// Nothing here commits.
#include <cstdint>
#include <string>

#include "emission/builder/emissao_nfe_blo.h"
#include "platform/db/query_dataset.h"
#include "platform/rtl/currency.h"

namespace movimentacao_nfe {

// The first failing item of the save: an empty CFOP, a CFOP of another region on an NF-e, a fuel item without
// its tank (the issue run's own checks); an empty text when every item passes. The items' position is kept.
nfe::TFalhaItem VerificarItensSalvar(db::TQueryDataSet& mov, db::TQueryDataSet& itens);

// A value's share of the subtotal in percent: the ratio held to four decimals (halves to even), times 100;
// 0 when the subtotal is not above 0. 10.75 of 200.00 gives 5.38.
Currency PercentualDoSubtotal(Currency valor, Currency subTotal);

// An issued entry ("E"/"E") of a nature with alteraProduto "S": the products of its items get their purchase
// price, percentages and sale price from the formulas (InfoGeral/RecalcPrecoVenda), and the purchase price
// again (InfoGeral/AlterarPrecoCompra). Written through `produtos` (the data module's products dataset, opened
// and closed here); items whose product is missing are skipped.
void AtualizarPrecosProdutos(db::TQueryDataSet& mov, db::TQueryDataSet& itens, db::TQueryDataSet& produtos);

// A copy of NF-e `id` in "M", dated now, without number, key, letter or, when inverted, nature; inverted in
// the list `modoLista`: an entry list's copy becomes an own exit, an exit list's an entry. The items and their
// variant rows go with it, references and accounts do not. The new id; a failure raises its message.
int64_t DuplicarNFe(db::TConnection& conn, int64_t id, bool inverter, const std::string& modoLista);

}  // namespace movimentacao_nfe
