#pragma once
// The PIS/COFINS taxation report: the products of effective movements of one direction, one PIS code and one
// period, with their NCM, quantity and value summed, and the grand total.
#include <memory>
#include <string>
#include <vector>

#include "base/empresa.h"
#include "platform/report/report.h"
#include "reports/relatorio_filtrado.h"

namespace relatorios {

extern const char* const kSQLPisCofins;
// The codes offered for exits and for entries, "[01] Operação Tributável ..." and so on.
const std::vector<std::string>& CstPisCofinsSaida();
const std::vector<std::string>& CstPisCofinsEntrada();

// SQLBase with the direction, stMov "E", the period and the item's PIS code, grouped and ordered by product.
TComandoRelatorio ComandoPisCofins(const std::string& base, const std::string& modo, TDateTime inicio, TDateTime fim,
                                   const std::string& cst);
// "Periodo de:01/03/2024 a 31/03/2024 CST: " + the CST item.
std::string FiltroPisCofins(TDateTime inicio, TDateTime fim, const std::string& itemCst);
// "Relatório de Tributação PIS\COFINS-" + the operation item.
std::string TituloPisCofins(const std::string& itemOperacao);

std::unique_ptr<report::TReport> RelatorioPisCofins(db::TQueryDataSet& ds, const TEmpresa& empresa,
                                                     const std::string& titulo, const std::string& filtro);

}  // namespace relatorios
