#pragma once
// Totals by CFOP: the value of the items of effective movements of a period by CFOP, optionally one CFOP, and
// optionally the documents of the period under each CFOP, which add up to its total.
#include <memory>
#include <string>

#include "base/empresa.h"
#include "platform/report/report.h"
#include "reports/relatorio_filtrado.h"

namespace relatorios {

// The value of an item: quantity times unit value rounded to cents (truncated for items of tipo "C"), plus
// freight, insurance and other expenses.
extern const char* const kValorItem;
extern const char* const kSQLTotalPorCFOP;
// The documents of one CFOP (":codCfop") in the period (":inicio", ":fim"), effective only.
extern const char* const kSQLDetalheCFOP;

TComandoRelatorio ComandoTotalPorCFOP(const std::string& base, TDateTime inicio, TDateTime fim,
                                      const std::string& itemCfop);
// "Periodo de: 01/03/2024 a 31/03/2024 CFOP: " + the CFOP item.
std::string FiltroTotalPorCFOP(TDateTime inicio, TDateTime fim, const std::string& itemCfop);

// The layout over the opened master; with detalhe the documents are read into `detalhe` for each CFOP.
std::unique_ptr<report::TReport> RelatorioTotalPorCFOP(db::TQueryDataSet& mestre, db::TQueryDataSet& detalhe,
                                                        bool comDetalhe, TDateTime inicio, TDateTime fim,
                                                        const TEmpresa& empresa, const std::string& filtro);

}  // namespace relatorios
