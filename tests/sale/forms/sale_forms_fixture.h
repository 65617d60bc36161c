/*
 * Gives the sale window tests a known set of products with stock, and records message boxes
 * instead of showing them. SetUp fills the database and commits; a derived fixture calls it first
 * and adds its own rows. Mensagens then returns the texts recorded so far, for comparison with the
 * expected ones.
 */
#pragma once
// The products of the counter-sale window tests, on one active stock location (1, GERAL).
#include <string>

#include "base/scripted_dialogs.h"
#include "database/sql_helpers.h"
#include "platform/db/query.h"
#include "sale/estoque.h"
#include "support/schema_db_test.h"
#include "support/textos_mensagens.h"

class SaleFormsTest : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    if (HasFatalFailure()) return;
    SetConfig("InfoGeral", "idEstoquePadraoVenda", "", Conn(), false);
    Conn().ExecScript(
        "REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (1, 'MERCEARIA', 'P', '00'),"
        " (2, 'POSTO', 'C', '09');"
        "INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, valVenda, status, tpManufatura) VALUES"
        " (123, 1, 'CANETA AZUL', 'UN', 6, 'A', 'T'), (124, 1, 'CANETA PRETA', 'UN', 6, 'A', 'T'),"
        " (300, 1, 'QUEIJO', 'KG', 6, 'A', 'T'), (301, 2, 'GASOLINA', 'LT', 6, 'A', 'T'),"
        " (400, 1, 'CESTA', 'UN', 50, 'A', 'K'), (500, 1, 'BOLO', 'UN', 20, 'A', 'P'),"
        " (501, 1, 'FARINHA', 'KG', 3, 'A', 'T');"
        "INSERT INTO composicao (idComposto, idComponente, qtde) VALUES (400, 123, 1), (500, 501, 2);");
    // Composites 400 and 500 have no stock of their own and depend on their components: one 400
    // takes 1 of product 123, which has 2, while one 500 takes 2 of product 501, which has 3.
    for (const auto& [id, estoque] : {std::pair{123, "2"}, {124, "0"}, {300, "10"}, {301, "100"}, {400, "0"},
                                      {500, "0"}, {501, "3"}})
      Estoque(id, estoque);
    Conn().Commit();
  }
  void TearDown() override {
    // The stock service reads on the test's connection: it goes before the connection.
    TEstoque::DeleteInstance();
    SchemaDbTest::TearDown();
  }
  // Sets the quantity rather than adding to it: a second call for the same id overwrites the
  // first. It doesn't commit, so the caller has to.
  void Estoque(int id, const std::string& estoque) {
    db::TQuery q(Conn(),
                 "INSERT INTO produtos_estoque (idProduto, estoque) VALUES (:id, :e) ON DUPLICATE KEY UPDATE estoque = :e");
    q.ParamByName("id") = id;
    q.ParamByName("e") = Currency::Parse(estoque);
    q.ExecSQL();
  }
  std::vector<std::string> Mensagens() const { return testsupport::TextosMensagens(dialogs); }

  // Must stay above dialogScope, which is built from it and must be destroyed before it.
  TScriptedDialogs dialogs;
  TDialogProviderScope dialogScope{dialogs};
};
