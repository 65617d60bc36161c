// The fuel tanks: a fresh database has them, an older one gets them at its next upgrade, and a run after that
// changes nothing.
#include <gtest/gtest.h>

#include "database/sql_helpers.h"
#include "schema_fixture.h"

namespace {

using schematest::Esquema;

// One entry per column, as name|type|nullable|extra. CONCAT_WS skips NULL but not an empty string,
// so a column with an empty EXTRA still ends in a bar, as in "YES|".
const char* const kColunas =
    "idTanque|int(10) unsigned|NO|auto_increment,idProduto|bigint(20) unsigned|NO|,capacidade|decimal(12,3)|YES|";

class TankTable : public Esquema {
 protected:
  // Joins the columns in ordinal position, so a column added in the wrong place fails the
  // comparison just as a wrong type does.
  std::string Colunas() {
    return Valor("SELECT GROUP_CONCAT(CONCAT_WS('|', COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, EXTRA) ORDER BY "
                 "ORDINAL_POSITION SEPARATOR ',') FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                 "AND TABLE_NAME = 'tanques'");
  }
};

TEST_F(TankTable, AFreshDatabaseHasItAndAnOlderOneGetsItOnce) {
  Rodar(false);
  EXPECT_EQ(Colunas(), kColunas);
  // The columns say nothing about the foreign key, so its rules are read apart: deleting a product
  // that a tank uses is refused, while a changed product id is carried into the tank.
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', REFERENCED_TABLE_NAME, DELETE_RULE, UPDATE_RULE) FROM "
                  "information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = DATABASE() AND TABLE_NAME = "
                  "'tanques'"),
            "produtos|NO ACTION|CASCADE");

  // As a database stood before the tanks were declared.
  Exec("DROP TABLE tanques");
  // The table's own version row goes too, otherwise the database would claim a version for a table
  // it no longer has.
  Exec("DELETE FROM configuracoes WHERE grupo = 'MYSQL' AND chave = 'VERSAO_BD_TANQUES'");
  // 197 lies below the 215 handed to VerificarVersaoBanco, which is the case where the test
  // expects 1.
  Exec("UPDATE configuracoes SET valor = '197' WHERE grupo = 'MYSQL' AND chave = 'VERSAO_BD'");
  Conn().Commit();
  EXPECT_EQ(VerificarVersaoBanco("VLMR", Conn(), 215), 1);
  Conn().Open();
  Rodar(false);
  EXPECT_EQ(Colunas(), kColunas);
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE grupo = 'MYSQL' AND chave = 'VERSAO_BD_TANQUES'"), "2");
  Exec("INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (9, 'COMBUSTIVEIS', 'C', '00')");
  Exec("INSERT INTO produtos (idProduto, idgrupoProduto, nome) VALUES (9, 9, 'DIESEL')");
  // The product must exist first because of the foreign key. The explicit id 3 makes the row
  // recognisable after the next run.
  Exec("INSERT INTO tanques (idTanque, idProduto) VALUES (3, 9)");
  Conn().Commit();
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE grupo = 'MYSQL' AND chave = 'VERSAO_BD'"), "223");
  // A second run keeps the table and its rows.
  Rodar(false);
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', idTanque, idProduto) FROM tanques"), "3|9");
}

TEST_F(TankTable, ATableOfTheFirstVersionGetsTheCapacityAndKeepsItsRows) {
  Rodar(false);
  Exec("INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (9, 'COMBUSTIVEIS', 'C', '00')");
  Exec("INSERT INTO produtos (idProduto, idgrupoProduto, nome) VALUES (9, 9, 'DIESEL')");
  Exec("INSERT INTO tanques (idTanque, idProduto) VALUES (3, 9)");
  // Rebuilds the first shape from the current one by taking away the column; the matching table
  // version 1 is stored next.
  Exec("ALTER TABLE tanques DROP COLUMN capacidade");
  Exec("UPDATE configuracoes SET valor = '1' WHERE grupo = 'MYSQL' AND chave = 'VERSAO_BD_TANQUES'");
  Exec("UPDATE configuracoes SET valor = '214' WHERE grupo = 'MYSQL' AND chave = 'VERSAO_BD'");
  Conn().Commit();
  EXPECT_EQ(VerificarVersaoBanco("VLMR", Conn(), 215), 1);
  Conn().Open();
  Rodar(false);
  EXPECT_EQ(Colunas(), kColunas);
  // Without IFNULL, CONCAT_WS would drop a NULL capacity and give "3|9", hiding whether the column
  // was read at all.
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', idTanque, idProduto, IFNULL(capacidade, 'nulo')) FROM tanques"), "3|9|nulo");
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE grupo = 'MYSQL' AND chave = 'VERSAO_BD_TANQUES'"), "2");
}

}  // namespace
