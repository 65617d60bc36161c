#pragma once
// An effective fiscal receipt of the counter sale written straight into table movimentacao for the pick-list
// and cancellation tests: its kind, status, emission moment ("yyyy-mm-dd hh:nn:ss") and access key, number =
// key, 12.50, customer 15 - MARIA.
#include <cstdint>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/query.h"

namespace saletest {

inline void GravarCupom(db::TConnection& conexao, int64_t id, const std::string& tpNota, const std::string& stMov,
                        const std::string& emissao, const std::string& chave) {
  db::TQuery q(conexao,
               "INSERT INTO movimentacao (idMovimentacao, tpNota, stMov, docProprio, modoMov, dtMovimentacao, "
               "dtEmissao, hrEmissao, numNF, totalLiquido, chaveNFe, idPessoa, nomePessoa) VALUES (:id, :tp, :st, "
               "'S', 'S', DATE(:em), DATE(:em), TIME(:em), :id, 12.5, :chave, 15, 'MARIA')");
  q.ParamByName("id") = Variant(id);
  q.ParamByName("tp") = Variant(tpNota);
  q.ParamByName("st") = Variant(stMov);
  q.ParamByName("em") = Variant(emissao);
  q.ParamByName("chave") = Variant(chave);
  q.ExecSQL();
  conexao.Commit();
}

// A key of 44 digits ending in the number.
inline std::string ChaveDeTeste(int64_t numero, char enchimento = '3') {
  const std::string n = std::to_string(numero);
  return std::string(44 - n.size(), enchimento) + n;
}

}  // namespace saletest
