// The price tables: a fresh database has them with the pair key and its two references, an older one gets them
// at its next start, and a run after that changes nothing.
#include <gtest/gtest.h>

#include "database/sql_helpers.h"
#include "schema_fixture.h"

namespace {

using schematest::Esquema;

class PriceTables : public Esquema {
 protected:
  std::string Colunas(const std::string& tabela) {
    return Valor(
        "SELECT GROUP_CONCAT(CONCAT_WS('|', COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_KEY) ORDER BY "
        "ORDINAL_POSITION SEPARATOR ',') FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
        "AND TABLE_NAME = '" +
        tabela + "'");
  }
  std::string Referencias() {
    return Valor(
        "SELECT GROUP_CONCAT(CONCAT_WS('|', REFERENCED_TABLE_NAME, DELETE_RULE, UPDATE_RULE) ORDER BY "
        "REFERENCED_TABLE_NAME) FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = "
        "DATABASE() AND TABLE_NAME = 'precos'");
  }
  void Conferir() {
    EXPECT_EQ(Colunas("tabela_precos"), "idTabelaPreco|int(10) unsigned|NO|PRI,nome|varchar(50)|NO|");
    EXPECT_EQ(Colunas("precos"),
              "idProduto|bigint(20) unsigned|NO|PRI,idTabelaPreco|int(10) unsigned|NO|PRI,"
              "valVenda|decimal(13,4) unsigned|YES|");
    EXPECT_EQ(Referencias(), "produtos|CASCADE|CASCADE,tabela_precos|CASCADE|CASCADE");
  }
};

TEST_F(PriceTables, AFreshDatabaseHasThemAndAnOlderOneGetsThemOnce) {
  Rodar(false);
  Conferir();

  // As a database stood before the price tables were declared.
  Exec("DROP TABLE precos");
  Exec("DROP TABLE tabela_precos");
  Exec("DELETE FROM configuracoes WHERE grupo = 'MYSQL' AND chave IN ('VERSAO_BD_PRECOS', 'VERSAO_BD_TABELA_PRECOS')");
  Exec("UPDATE configuracoes SET valor = '214' WHERE grupo = 'MYSQL' AND chave = 'VERSAO_BD'");
  Conn().Commit();
  EXPECT_EQ(VerificarVersaoBanco("VLMR", Conn(), 216), 1);
  Conn().Open();
  Rodar(false);
  Conferir();
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE grupo = 'MYSQL' AND chave = 'VERSAO_BD'"), "223");
  Exec("INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (9, 'MERCEARIA', 'P', '00')");
  Exec("INSERT INTO produtos (idProduto, idgrupoProduto, nome) VALUES (9, 9, 'ARROZ')");
  Exec("INSERT INTO tabela_precos (idTabelaPreco, nome) VALUES (2, 'ATACADO')");
  Exec("INSERT INTO precos (idProduto, idTabelaPreco, valVenda) VALUES (9, 2, 12.3456)");
  Conn().Commit();
  // A second run keeps the tables and their rows.
  Rodar(false);
  Conferir();
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', p.idProduto, t.nome, p.valVenda) FROM precos p JOIN tabela_precos t "
                  "ON t.idTabelaPreco = p.idTabelaPreco"),
            "9|ATACADO|12.3456");
}

}  // namespace
