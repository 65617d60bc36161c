/*
 * Builds columns, tables and foreign keys in memory and compares the SQL text they generate, with
 * no database involved. One test runs single columns through AddCampo and Definicao; the other
 * covers the primary key clause, key pairs, referential actions and blocks of extra SQL.
 */
#include "database/schema_model.h"

#include <gtest/gtest.h>

TEST(TCampo, DefinitionText) {
  struct Case {
    const char* nome;
    TTipo tipo;
    int32_t tamanho;
    int8_t decimais;
    const char* padrao;
    bool semSinal;
    TObrigatoriedade obrig;
    const char* comentario;
    const char* esperado;
  } cases[] = {
      {"a", tpInteger, 1, 0, "", false, Nulo, "", "`a` INT,"},
      {"a", tpFloat, 10, 2, "", false, Nulo, "", "`a` FLOAT,"},
      {"a", tpSmallInt, 0, 0, "", false, NaoNulo, "", "`a` INT(4) NOT NULL,"},
      {"a", tpString, 60, 0, "O'Brien", false, Nulo, "", "`a` VARCHAR(60) DEFAULT 'O''Brien',"},
      {"a", tpDecimal, 18, 4, "0.0000", false, NaoNulo, "", "`a` DECIMAL(18, 4) NOT NULL DEFAULT '0.0000',"},
      {"a", tpInteger, 0, 0, "0", false, Nulo, "", "`a` INT DEFAULT '0',"},
      {"t", tpTimeStampUp, 0, 0, "2020-01-01", false, Nulo, "",
       "`t` TIMESTAMP DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,"},
      {"id", tpInteger, 0, 0, "", true, AutoInc, "", "`id` INT UNSIGNED NOT NULL AUTO_INCREMENT,"},
      {"c", tpText, 0, 0, "", false, Nulo, "d'água", "`c` TEXT COMMENT 'd''água',"},
      {"b", tpBool, 0, 0, "", false, Nulo, "", "`b` BOOLEAN,"},
      {"l", tpLogBlob, 0, 0, "", false, Nulo, "", "`l` LONGBLOB,"},
  };
  for (const Case& c : cases) {
    TTabela t(1);
    const TCampo& campo = t.AddCampo(c.nome, c.tipo, c.tamanho, c.decimais, c.padrao, c.semSinal, c.obrig, false,
                                     c.comentario);
    EXPECT_EQ(campo.Definicao(), c.esperado);
  }
}

TEST(TTabela, KeysPairsAndActions) {
  TTabela t(3);
  t.AddCampo("a", tpInteger, 0, 0, "", false, NaoNulo, true);
  t.AddCampo("x", tpInteger, 0, 0, "", false, Nulo, false);
  t.AddCampo("b", tpInteger, 0, 0, "", false, NaoNulo, true);
  // Key columns keep the order in which they were added; x sits between them but is not flagged as
  // a key, so it is skipped.
  EXPECT_EQ(t.ChavePrimariaSQL(), "PRIMARY KEY (`a`, `b`)");
  EXPECT_EQ(t.FindCampo("X"), t.Campos[1].get());
  TChaveEstrangeira fk;
  // AddPar opens a pair and Par returns the latest one, so "d" must be set before the second
  // AddPar to land in pair 0.
  fk.AddPar().CampoMestre = "m";
  fk.Par().CampoDetalhe = "d";
  fk.AddPar();
  EXPECT_EQ(fk.Pares().size(), 2u);
  EXPECT_EQ(fk.Pares()[0]->CampoDetalhe, "d");
  EXPECT_EQ(OptionParaSQL(SetDefault), "Restrict");
  EXPECT_EQ(OptionParaSQL(SetNull), "Set Null");
  TExtras e(false);
  // Without a text, AddSQLExecucao opens an empty block that SQLExecucao goes on filling; with a
  // text it opens a separate block, hence two blocks from three lines.
  e.AddSQLExecucao().push_back("linha 1");
  e.SQLExecucao().push_back("linha 2");
  e.AddSQLExecucao("outra");
  ASSERT_EQ(e.SQLsExecucao().size(), 2u);
  EXPECT_EQ(JuntarLinhas(*e.SQLsExecucao()[0]), "linha 1\nlinha 2");
}
