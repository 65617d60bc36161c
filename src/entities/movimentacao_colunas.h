#pragma once
// The columns of the older movement layer's tables, one list per table: TMovimentacaoBlo::Gravar writes every
// column of a list and Select reads back all but the SoGravada ones. A new column is added here once.
#include <vector>

#include "entities/item_movimentacao_dto.h"
#include "entities/movimentacao.h"
#include "entities/registro_colunas.h"

namespace movimentacao_colunas {
// movimentacao.
const std::vector<TColunaRegistro<TMovimentacaoValores>>& Movimentacao();
// itens; the product's name and unit come from produtos and are not in it.
const std::vector<TColunaRegistro<TItemMovimentacaoValores>>& Itens();
}  // namespace movimentacao_colunas
