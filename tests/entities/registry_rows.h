/*
 * Inserts one row per call into the product group, product, movement and item tables, and runs
 * count queries, so tests can prepare data without the classes they are testing. Each call builds
 * its own query with named parameters on the caller's connection. A group has to be written before
 * its products, since the schema's foreign key refuses a product without one.
 */
#pragma once
// Rows of the real schema that the entity tests build on, written with plain statements.
#include <cstdint>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/query.h"

namespace registry_rows {

inline void Grupo(db::TConnection& conn, int32_t id, const std::string& descricao) {
  db::TQuery q(conn, "INSERT INTO grupo_produtos (idGrupoProduto, descricao, tipo) VALUES (:id, :descricao, 'P')");
  q.ParamByName("id") = Variant(id);
  q.ParamByName("descricao") = Variant(descricao);
  q.ExecSQL();
}

// Status 'A' and a sale price of 10 are fixed in the statement; tests needing other values have to
// update the row.
inline void Produto(db::TConnection& conn, int64_t id, int32_t grupo, const std::string& nome,
                    const std::string& un = "UN") {
  db::TQuery q(conn,
               "INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, status, valVenda) "
               "VALUES (:id, :grupo, :nome, :un, 'A', 10)");
  q.ParamByName("id") = Variant(id);
  q.ParamByName("grupo") = Variant(grupo);
  q.ParamByName("nome") = Variant(nome);
  q.ParamByName("un") = Variant(un);
  q.ExecSQL();
}

// Defaults for a movement row, so a test sets only the fields it cares about. The date is text in
// year-month-day order.
struct TMov {
  int64_t id = 0;
  std::string data = "2024-03-10";
  int64_t idVenda = 0;
  std::string stMov = "E";
  std::string tpNota = "NFe";
  std::string modoMov = "S";
  int32_t finNFe = 1;
  int32_t idOperador = 0;
};

inline void Movimentacao(db::TConnection& conn, const TMov& m) {
  db::TQuery q(conn,
               "INSERT INTO movimentacao (idMovimentacao, dtMovimentacao, dtEmissao, idVenda, stMov, tpNota, modoMov, "
               "finNFe, idOperador) VALUES (:id, :data, :data, :idVenda, :stMov, :tpNota, :modoMov, :finNFe, "
               ":idOperador)");
  q.ParamByName("id") = Variant(m.id);
  // One value fills :data in both places, so the movement date and the issue date are equal.
  q.ParamByName("data") = Variant(m.data);
  q.ParamByName("idVenda") = Variant(m.idVenda);
  q.ParamByName("stMov") = Variant(m.stMov);
  q.ParamByName("tpNota") = Variant(m.tpNota);
  q.ParamByName("modoMov") = Variant(m.modoMov);
  q.ParamByName("finNFe") = Variant(m.finNFe);
  q.ParamByName("idOperador") = Variant(m.idOperador);
  q.ExecSQL();
}

// The quantity is passed as text, so decimals reach the database without a binary rounding step.
// The unit value is fixed at 2.5.
inline void Item(db::TConnection& conn, int64_t idMovimentacao, int32_t idItem, int64_t idProduto,
                 const std::string& qtde = "1") {
  db::TQuery q(conn,
               "INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, valUn, cancelado) "
               "VALUES (:mov, :item, :produto, :qtde, 2.5, 'N')");
  q.ParamByName("mov") = Variant(idMovimentacao);
  q.ParamByName("item") = Variant(idItem);
  q.ParamByName("produto") = Variant(idProduto);
  q.ParamByName("qtde") = Variant(qtde);
  q.ExecSQL();
}

inline int64_t Contar(db::TConnection& conn, const std::string& sql) {
  db::TQuery q(conn, sql);
  q.Open();
  // The field is read without an Eof check, so the SQL has to yield a row, as a plain COUNT does.
  return q.Field(0).AsInt64();
}

}  // namespace registry_rows
