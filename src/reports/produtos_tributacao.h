#pragma once
// Products by taxation: the products with their ICMS, ICMS ST, PIS and COFINS codes and rates and their purchase
// and sale prices, for one product or for a group, NCM, status and tax codes.
#include <memory>
#include <string>
#include <vector>

#include "base/empresa.h"
#include "platform/report/report.h"
#include "reports/relatorio_filtrado.h"

namespace relatorios {

// The products' columns (SQLBase of the window; it ends with a comma, the sale price follows).
extern const char* const kSQLProdutosTributacao;
// The lookups of products and NCMs; "%%" is the operator's search.
extern const char* const kSQLBuscaProdutosTributacao;
extern const char* const kSQLBuscaNcm;

// The PIS and COFINS codes offered (05 by neither, 03 by COFINS only), "Todos" first.
std::vector<std::string> CstPisProdutos();
std::vector<std::string> CstCofinsProdutos();

// The chosen filters; an empty code is no condition.
struct TFiltrosTributacao {
  std::string Produto;  // idProduto: every other filter is then ignored
  std::string Grupo;
  std::string Ncm;
  std::string Status;
  std::string CstIcms;  // compared without the origin digit under CRT 3
  std::string CstPis;
  std::string CstCofins;
  std::string TabelaPreco;
};
// SQLBase with the sale price of the chosen price table (else the product's own), ordered by product.
TComandoRelatorio ComandoProdutosTributacao(const std::string& base, const TFiltrosTributacao& f, int crt);
// "Produto: ..., Grupo: ..., NCM: " + 20 characters + ", Status: ..., CST ICMS: " + 20 characters +
// ", CST PIS: " + 15 + ", CST COFINS: " + 15.
std::string FiltroProdutosTributacao(const std::string& produto, const std::string& grupo, const std::string& ncm,
                                     const std::string& status, const std::string& icms, const std::string& pis,
                                     const std::string& cofins);
// A4 landscape: a block of five lines per product, then "Quantidade de Produtos: n".
std::unique_ptr<report::TReport> RelatorioProdutosTributacao(db::TQueryDataSet& ds, const TEmpresa& empresa,
                                                             const std::string& filtro);

}  // namespace relatorios
