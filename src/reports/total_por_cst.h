#pragma once
// Totals by CST: the items of effective movements of a period by stored ICMS code, with the code's description,
// optionally one direction and one code; optionally each code's documents and each document's products.
#include <memory>
#include <string>

#include "base/empresa.h"
#include "platform/report/report.h"
#include "reports/relatorio_filtrado.h"

namespace relatorios {

extern const char* const kSQLTotalPorCST;
extern const char* const kSQLNotasCST;
extern const char* const kSQLItensCST;

// " - Tributada integralmente" and so on: under CRT 3 by the last two digits of the stored code (the CST),
// otherwise by the three-digit CSOSN; empty for an empty or unknown code.
std::string DescricaoCst(const std::string& cstIcms, int crt);

// The period and the direction (empty: both), for the master and the notes.
void CondicoesCST(TComandoRelatorio& c, TDateTime inicio, TDateTime fim, const std::string& modo);
// The master: also the code (empty: all), compared without the origin digit under CRT 3.
TComandoRelatorio ComandoTotalPorCST(const std::string& base, TDateTime inicio, TDateTime fim,
                                     const std::string& modo, const std::string& cst, int crt);
// "Operação: " + the direction's description + " Periodo de: " + dates + a line break + "CST: " + the CST item.
std::string FiltroTotalPorCST(const std::string& itemOperacao, TDateTime inicio, TDateTime fim,
                              const std::string& itemCst);

// The layout over the opened master; notes and items are read for each code and each document when asked.
struct TDetalheCST {
  db::TQueryDataSet* Notas = nullptr;  // with its statement prepared, ":cstIcms" bound per code
  db::TQueryDataSet* Itens = nullptr;  // ":idMovimentacao" bound per document
};
std::unique_ptr<report::TReport> RelatorioTotalPorCST(db::TQueryDataSet& mestre, const TDetalheCST& detalhe,
                                                       const TEmpresa& empresa, const std::string& filtro);

}  // namespace relatorios
