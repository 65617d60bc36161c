/*
 * Turns the chosen role and person type into an SQL condition and the values for its markers,
 * which Aplicar puts on the query together before opening it.
 */
#include "registry/filtro_pessoas.h"

#include "database/sql_helpers.h"

std::string TFiltroPessoas::Condicao() const {
  std::string c = "(1=1)";
  static const char* const kPapeis[] = {nullptr, "tpCliente", "tpFornecedor", "tpTransportador"};
  // Zero and out-of-range roles add nothing, so the null entry is never read.
  if (Papel > 0 && Papel < 4) c += std::string(" AND p.") + kPapeis[Papel] + " = 'S'";
  if (!Tipo.empty()) c += " AND p.tipo = :tipo";
  return c;
}

TParametrosSQL TFiltroPessoas::Parametros() const {
  TParametrosSQL p;
  if (!Tipo.empty()) p.emplace_back("tipo", Variant(Tipo));
  return p;
}

void TFiltroPessoas::Aplicar(db::TQueryDataSet& pessoas) const {
  SQLAddWhere(pessoas, Condicao(), false);
  for (const auto& [nome, valor] : Parametros()) pessoas.ParamByName(nome) = valor;
  pessoas.Open();
}
