#pragma once
// The packing list of one movement: its statements, the kind of document it is, its title and its layout (the
// movement's header, one line per item, the count and the total).
#include <memory>
#include <string>

#include "base/empresa.h"
#include "platform/db/query_dataset.h"
#include "platform/report/report.h"

namespace relatorios {

// The movement (SQLBase of the window) and its items (":idMovimentacao").
extern const char* const kSQLRomaneio;
extern const char* const kSQLItensRomaneio;
// The lookup of movements; "%%" is the operator's search.
extern const char* const kSQLBuscaRomaneio;

enum class TClasseRomaneio { Fiscal, Ajuste, Avaria, Transferencia };
// Adjustments, damages and transfers are internal; every other kind, known or not, is a fiscal document.
TClasseRomaneio ClasseRomaneio(const std::string& tpNota);
// "ENTRADA" for "E", "SAÍDA" for anything else.
std::string ModoRomaneio(const std::string& modo);
// The title for the kind, the direction text (upper-cased here) and the status.
std::string TituloRomaneio(TClasseRomaneio classe, const std::string& modo, const std::string& status);
// "Fornecedor:" for an entry ("ENTRADA" in any letter case), "Destinatário:" otherwise.
std::string RotuloContraparte(const std::string& modo);

// The layout over the opened movement (one row) and items; fiscal documents in landscape with the key,
// number, kind, ICMS base, freight and the item's tax, discount, margin and price; internal movements in
// portrait without them; damages with the reason under each item.
class TRelatorioRomaneio {
 public:
  TRelatorioRomaneio(db::TQueryDataSet& mestre, db::TQueryDataSet& itens, const TEmpresa& empresa,
                     const std::string& modo, const std::string& status);
  report::TReport& Report() { return *fReport; }

 private:
  std::unique_ptr<report::TReport> fReport;
};

}  // namespace relatorios
