/*
 * Two database reads for the start of a quick issue: a list filled row by row from nat_op, and one
 * aidfs row copied field by field into the movement. Both run on the caller's connection, and
 * neither posts or commits.
 */
#include "emission/builder/abertura_emissao_nfe.h"

#include "platform/db/query.h"

namespace nfe {

std::vector<std::pair<int64_t, std::string>> NaturezasDeSaida(db::TConnection& conexao) {
  db::TQuery q(conexao, "SELECT idNatOp, descricao FROM nat_op WHERE tipo = :tipo ORDER BY descricao");
  q.ParamByName("tipo") = Variant("S");
  q.Open();
  std::vector<std::pair<int64_t, std::string>> naturezas;
  for (; !q.Eof(); q.Next())
    naturezas.emplace_back(q.FieldByName("idNatOp").AsInt64(), q.FieldByName("descricao").AsString());
  return naturezas;
}

bool CopiarAidfNFe(db::TQueryDataSet& movimentacao) {
  // Ordering by idAidf with LIMIT 1 makes the choice repeatable: the lowest idAidf wins.
  db::TQuery q(movimentacao.Connection(),
               "SELECT idAidf, especie, aidf, serie FROM aidfs WHERE especie = :especie ORDER BY idAidf LIMIT 1");
  q.ParamByName("especie") = Variant("NFE");
  q.Open();
  if (q.Eof()) return false;
  if (!movimentacao.Editing()) movimentacao.Edit();
  for (const char* campo : {"idAidf", "especie", "aidf", "serie"})
    movimentacao.FieldByName(campo) = q.FieldByName(campo);
  return true;
}

}  // namespace nfe
