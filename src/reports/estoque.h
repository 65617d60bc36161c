#pragma once
// The stock position: products by group with their minimum stock, the stock computed from the effective
// movements, the sale price (of a price table or the product's own) and the stock's value, with totals per
// group and overall.
#include <memory>
#include <string>

#include "base/empresa.h"
#include "platform/report/report.h"
#include "reports/relatorio_filtrado.h"

namespace relatorios {

// The chosen filters; an empty code is no condition ("Todos", "- Todos", "- Padrão", "TODOS").
struct TFiltrosEstoque {
  std::string Grupo;        // idgrupoProduto
  std::string Estoque;      // idEstoque
  std::string TabelaPreco;  // idTabelaPreco
  std::string Marca;        // idMarca
  std::string Status;       // "A", "I" or empty
};

// The statement (columns grupo, idProduto, nome, un, EstoqueMin, valVenda, subTotal, estoque) ordered by group
// and name.
TComandoRelatorio ComandoEstoque(const TFiltrosEstoque& filtros);

// The layout over the opened rows; without valores the price and value columns and the totals are left out.
std::unique_ptr<report::TReport> RelatorioEstoque(db::TQueryDataSet& ds, const TEmpresa& empresa,
                                                   const std::string& situacao, bool valores);

}  // namespace relatorios
