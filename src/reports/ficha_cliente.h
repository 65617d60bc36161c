#pragma once
// The customer card: one customer's registration with the date of the last purchase and, optionally, the
// customer's purchases of a period item by item in fixed columns with the totals.
#include <memory>
#include <string>
#include <vector>

#include "base/empresa.h"
#include "platform/report/report.h"
#include "reports/relatorio_filtrado.h"

namespace relatorios {

// The customer (SQLBase of the window; a customer without a valid city is not found).
extern const char* const kSQLFichaCliente;
// The lookup of customers; "%%" is the operator's search.
extern const char* const kSQLBuscaClientes;

// SQLBase for the chosen customer.
TComandoRelatorio ComandoFichaCliente(const std::string& base, int idPessoa);
// The customer's effective exits of the period, item by item: no adjustment, damage or transfer, no cancelled
// item, no item of a CFOP that moves stock.
TComandoRelatorio ComandoComprasCliente(int idPessoa, TDateTime inicio, TDateTime fim);

// "Periodo de:" + start + " a " + end + ":".
std::string FiltroFichaCliente(TDateTime inicio, TDateTime fim);

// One purchased item.
struct TCompra {
  std::string IdMovimentacao;
  TDateTime Data = 0;
  std::string Produto;
  double Qtde = 0;
  double ValUn = 0;
  double SubTotal = 0;
  double Desconto = 0;
};
std::vector<TCompra> ComprasDe(db::TQueryDataSet& compras);
// The purchase lines in fixed columns (the id padded with "0" to 10, the date, the name cut and padded to 50, the
// quantity, unit value and subtotal, six blanks between them, decimal comma), then 24 "_" and the lines
// "Total:", "Desconto:" and "Total Geral:" with their "R$ " amounts at the right.
std::vector<std::string> LinhasCompras(const std::vector<TCompra>& compras);
// The column titles over the purchase lines, in the same columns.
std::string TitulosCompras();

// A4 landscape over the opened customer; the purchases follow when detalhamento.
std::unique_ptr<report::TReport> RelatorioFichaCliente(db::TQueryDataSet& cliente, bool detalhamento,
                                                       const std::vector<std::string>& compras,
                                                       const std::string& periodo, const TEmpresa& empresa);

}  // namespace relatorios
