/*
 * Builds the product condition and its marker values from the same two emptiness tests, which must
 * stay in step so that no marker goes unbound.
 */
#include "registry/filtro_protudos.h"

#include "database/sql_helpers.h"

std::string TFiltroProtudos::Condicao(bool doOperador) const {
  // Both starts are complete conditions, so each later part can begin with AND.
  std::string c = doOperador ? "p.automatico = 'N'" : "(1=1)";
  if (!Grupo.empty()) c += " AND p.idgrupoProduto = :grupo";
  if (!Status.empty()) c += " AND p.status = :status";
  return c;
}

TParametrosSQL TFiltroProtudos::Parametros() const {
  TParametrosSQL p;
  if (!Grupo.empty()) p.emplace_back("grupo", Variant(Grupo));
  if (!Status.empty()) p.emplace_back("status", Variant(Status));
  return p;
}

void TFiltroProtudos::Aplicar(db::TQueryDataSet& produtos) const {
  SQLAddWhere(produtos, Condicao(true), false);
  for (const auto& [nome, valor] : Parametros()) produtos.ParamByName(nome) = valor;
  produtos.Open();
}
