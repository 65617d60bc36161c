#pragma once
// The sale prices of a purchase's products, without a window: the calculation over one item row of the movement's
// items (its product columns take the results), the writing of every product of the movement and of its similar
// group, the similar products that may be left out, and the product's prices in the price tables.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/mem_table.h"
#include "platform/db/query_dataset.h"
#include "platform/rtl/currency.h"

namespace manutencao_preco {

// The parts that the value boxes show after a calculation, and the profit left after every cost.
struct TValoresCalculados {
  Currency Desconto, Frete, Seguro, OutrasDesp, IPI, Agregacao, ImpCompra, Custo, Comissao, Lucro, ImpVenda, LucroReal;
};

struct TOpcoesCalculo {
  // The purchase taxes from the product's entry rates; the sale taxes from the product's Simples rate plus the
  // item's own rates.
  bool ImpostosCompraDoCadastro = false;
  bool ImpostosVendaDoCadastro = false;
};

// The percent columns of the calculation, in the panel's order.
const std::vector<std::string>& ColunasPercentuais();

// The purchase price as the operator typed it; EConvertError when the text is not an amount.
Currency LerPrecoCompra(const std::string& texto);

// Calculates over the current item row (put into edit) from the purchase price: forward to a sale price, or,
// inverse, the margin that the row's valVenda gives (pLucro takes it). The row's valCompra, valAquisicao, Custo
// and valVenda take the results. An unreadable purchase price raises before anything changes.
TValoresCalculados Calcular(db::TQueryDataSet& itens, const std::string& precoCompra, const TOpcoesCalculo& opcoes,
                            bool inverso);

// The products of the similar groups that stay as they are: the unchecked rows of the table.
std::vector<int64_t> Excluidos(db::TMemTable& similares);

// Writes each item's product from its row (valCompra the item's unit value), and every product of its similar
// group but the excluded ones likewise except the name. Nothing is committed; a database error leaves what ran
// uncommitted and reaches the caller.
void GravarPrecos(db::TQueryDataSet& itens, const std::vector<int64_t>& excluidos);

// Appends the group's other products that the table does not hold yet, checked; the table stays on its rows.
void AcrescentarSimilares(db::TConnection& conn, db::TMemTable& similares, int32_t idSimilar, int64_t idProduto);

// True when the product has a price in some price table.
bool PossuiTabelaPrecos(db::TConnection& conn, int64_t idProduto);

// The price-table list of one product: ID, Descricao, ValAquisicao, Margem (null without an acquisition value),
// ValVenda, UltimaCompra.
void DefinirColunasTabelas(db::TMemTable& tabelas);
// Fills the list (opened empty first) with one row per price of the product, by table.
void CarregarTabelas(db::TConnection& conn, db::TMemTable& tabelas, int64_t idProduto);
// The profit of a table's price over the acquisition value, in percent with 2 decimals; null without one.
Variant MargemTabela(Currency valVenda, Currency valAquisicao);
// Writes one table's price of the product; nothing is committed.
void AtualizarPrecoTabela(db::TConnection& conn, int64_t idProduto, int32_t idTabelaPreco, Currency valVenda);

}  // namespace manutencao_preco
