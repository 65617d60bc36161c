#pragma once
// The simple product list: every product, active or not, with its group, unit and sale price, and the count.
#include <memory>
#include <string>

#include "base/empresa.h"
#include "platform/report/report.h"
#include "reports/relatorio_filtrado.h"

namespace relatorios {

// Every product by name: its group ("-" without one), unit and the sale price of the chosen price table (else its
// own), for one group when one is given.
TComandoRelatorio ComandoRelacaoSimples(const std::string& grupo, const std::string& tabelaPreco);
// A4 portrait: the column titles on every page, the striped product lines, then "Qtde.:" and the count.
std::unique_ptr<report::TReport> RelatorioRelacaoSimples(db::TQueryDataSet& ds, const TEmpresa& empresa,
                                                         const std::string& titulo, const std::string& filtro);

}  // namespace relatorios
