/*
 * Builds the company database from its definition in code and checks the outcome through
 * information_schema and the stored rows: triggers, foreign keys, seeds, versions and upgrades. A
 * typical test builds with Rodar, changes data or structure by SQL, then builds again, sometimes
 * with a hook that alters the definition in memory so that one table counts as upgraded. The
 * version rows in configuracoes record what a run has finished, so they may be written only after
 * the rest has succeeded. The last test needs no server, because a bad database name is refused
 * before any connection.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "database/schema/def_vlmr.h"
#include "platform/db/connection.h"
#include "platform/rtl/exception.h"
#include "schema_fixture.h"

namespace {

using schematest::Esquema;

class Definicao : public Esquema {
 protected:
  // The filter is joined with AND, and the default "1" is true for each row, so it counts all
  // triggers of the current database. A filter containing OR must bring its own parentheses,
  // because AND binds tighter.
  int64_t Gatilhos(const std::string& filtro = "1") {
    return Contar("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() AND " + filtro);
  }
  // The information_schema views name their schema column differently: CONSTRAINT_SCHEMA,
  // TRIGGER_SCHEMA or, for TABLES, COLUMNS and STATISTICS, TABLE_SCHEMA. The search is not limited
  // to one table, so an index or column name is found wherever it occurs in the database. TABLES
  // lists views too, which is how the views are looked up below.
  bool Existe(const std::string& catalogo, const std::string& coluna, const std::string& nome) {
    return Contar("SELECT COUNT(*) FROM information_schema." + catalogo + " WHERE " +
                  (catalogo == "REFERENTIAL_CONSTRAINTS" ? "CONSTRAINT" : catalogo == "TRIGGERS" ? "TRIGGER" : "TABLE") +
                  "_SCHEMA = DATABASE() AND " + coluna + " = '" + nome + "'") > 0;
  }
  // The key VERSAO_BD holds the version of the whole database; a table's own version has its
  // upper-case name appended, as in VERSAO_BD_TIPO_PG.
  std::string Versao(const std::string& chave) {
    return Valor("SELECT valor FROM configuracoes WHERE grupo = 'MYSQL' AND chave = '" + chave + "'");
  }
  // Raises the version in the definition held in memory, not in the database. The name is captured
  // by value because the returned function is called after this one has ended.
  static TDefVLMR::TAjusteTabela Subir(const std::string& tabela) {
    return [tabela](TTabela& t) {
      if (t.Nome == tabela) ++t.Versao;
    };
  }
};

TEST_F(Definicao, WithSynchronisationEveryPrioritisedTableLogsItsChanges) {
  {
    TDefVLMR modelo(Conn(), true);
    // The stock tables' own installers are left out: their bodies ride in the generated triggers.
    for (const auto& t : modelo.DadosTabela()->Tabelas())
      for (const auto& e : t->Extras) EXPECT_EQ(e->Nome.rfind("CRIANDO GATILHO", 0), std::string::npos) << e->Nome;
  }
  Rodar(true);
  // At three triggers a logged table, 210 stands for 70 tables. The next check finds the same 210
  // by their name endings, so no trigger of another kind is among them; "\_" there makes the
  // underscore literal, since LIKE takes a bare one for any character.
  EXPECT_EQ(Gatilhos(), 210);
  EXPECT_EQ(Gatilhos("(TRIGGER_NAME LIKE '%\\_after\\_insert\\_tr' OR TRIGGER_NAME LIKE '%\\_after\\_update\\_tr' OR "
                     "TRIGGER_NAME LIKE '%\\_before\\_delete\\_tr')"),
            210);
  // sql_sync receives the log rows, so it has no logging triggers of its own.
  EXPECT_EQ(Gatilhos("EVENT_OBJECT_TABLE IN ('acesso_menu', 'block', 'logs', 'sql_sync', 'setores_por_operador')"), 0);
  Exec("INSERT INTO marcas (idMarca, descricao) VALUES (3, 'M')");
  EXPECT_EQ(Coluna("SELECT CONCAT_WS('|', ordem, tabela, transacao, versao) FROM sql_sync"),
            std::vector<std::string>{"1|marcas|0|223"});
  // An upgrade keeps the log and its rows.
  Rodar(true, {}, Subir("marcas"));
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM sql_sync WHERE tabela = 'marcas'"), 1);
  // Raising one table by one lifts the database version by one as well, from 223 to 224.
  EXPECT_EQ(Versao("VERSAO_BD"), "224");
}

TEST_F(Definicao, RegistersAndPaymentTypesAreSeededIntoEmptyTablesOnly) {
  Rodar(false);
  EXPECT_EQ(Coluna("SELECT CONCAT_WS('|', idCaixa, tipo, descricao) FROM caixas ORDER BY idCaixa"),
            (std::vector<std::string>{"1|C|CAIXA ADM", "2|C|CAIXA PDV"}));
  EXPECT_EQ(Coluna("SELECT CONCAT_WS('|', codTipoPg, descricao, parcelado, tPag) FROM tipo_pg ORDER BY idTipoPg"),
            (std::vector<std::string>{"01|DINHEIRO|N|1", "02|CHEQUE|N|2", "03|CARTAO CREDITO|N|3",
                                      "04|CARTAO DEBITO|N|4", "10|VALE ALIMENTACAO|N|10", "99|OUTROS|N|99"}));
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM contas_caixa") + Contar("SELECT COUNT(*) FROM centro_custo") +
                Contar("SELECT COUNT(*) FROM maquineta_pos") + Contar("SELECT COUNT(*) FROM bandeiras_taxas"),
            0);
  // Both tables keep at least one row, so the second run must not bring the deleted ones back.
  // Once caixas is emptied, the third run seeds both registers again. No version rises here:
  // emptiness alone decides.
  Exec("DELETE FROM caixas WHERE idCaixa = 1");
  Exec("DELETE FROM tipo_pg WHERE codTipoPg <> '99'");
  Rodar(false);
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idCaixa) FROM caixas"), "2");
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(codTipoPg) FROM tipo_pg"), "99");
  Exec("DELETE FROM caixas");
  Rodar(false);
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idCaixa ORDER BY idCaixa) FROM caixas"), "1,2");
}

TEST_F(Definicao, ForeignKeysCascadeOrRefuse) {
  Rodar(false);
  // The second operator shows that the cascade is limited: of the six dependent rows inserted, the
  // five of operator 1 go and BIA's menu row remains.
  Exec("INSERT INTO acesso_operadores (idOperador, login) VALUES (1, 'ANA'), (2, 'BIA')");
  Exec("INSERT INTO acesso_menu (idOperador, modulo, menu) VALUES (1, 'VLMR', 'mnuVendas'), (2, 'VLMR', 'mnuVendas')");
  Exec("INSERT INTO acesso_menuex (idOperador, modulo, menu, nomeForm) VALUES (1, 'VLMR', 'btnOk', 'frmX')");
  Exec("INSERT INTO acesso_logados (idLogin, idOperador) VALUES ('{A}', 1), ('{B}', 1)");
  Exec("INSERT INTO setores_por_operador (idOperador, liberaDesconto) VALUES (1, 1)");
  Exec("DELETE FROM acesso_operadores WHERE idOperador = 1");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM acesso_menu") + Contar("SELECT COUNT(*) FROM acesso_menuex") +
                Contar("SELECT COUNT(*) FROM acesso_logados") + Contar("SELECT COUNT(*) FROM setores_por_operador"),
            1);
  Exec("INSERT INTO maquineta_pos (idMaquinetaPOS, descricao, adquirente, serial, codigoEstabelecimento) "
       "VALUES (1, 'POS', 'REDE', 'S1', 'E1')");
  Exec("INSERT INTO bandeiras_taxas (idMaquinetaPOS, idBandeira) VALUES (1, 1), (1, 2)");
  Exec("DELETE FROM maquineta_pos");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM bandeiras_taxas"), 0);
  Exec("INSERT INTO contas (idCaixa, codTipoPg) VALUES (1, '03')");
  // A payment type still used by a posting cannot be deleted, whereas a change of its code
  // cascades, so the same foreign key refuses one and passes on the other.
  EXPECT_THROW(Exec("DELETE FROM tipo_pg WHERE codTipoPg = '03'"), db::EDatabaseError);
  Conn().Rollback();
  // A new code travels to the postings.
  Exec("UPDATE tipo_pg SET codTipoPg = '33' WHERE codTipoPg = '03'");
  EXPECT_EQ(Valor("SELECT codTipoPg FROM contas"), "33");
  EXPECT_NE(Valor("SELECT dtUltimaAlteracao FROM contas"), "0000-00-00 00:00:00");
  Exec("INSERT INTO produtos (idProduto, nome) VALUES (5, 'P')");
  Exec("INSERT INTO promocao (idPromocao, descricao) VALUES (1, 'X')");
  Exec("INSERT INTO promocao_itens (idPromocao, idProduto) VALUES (1, 5)");
  Exec("INSERT INTO servicos (idServico) VALUES (1)");
  Exec("INSERT INTO servicos_itens (idServico, idItem, idProduto) VALUES (1, 1, 5)");
  // Product 5 is used by a promotion item and a service item. The service item blocks the delete;
  // once deleting servicos has taken its items along, the product can go and takes the promotion
  // item with it.
  EXPECT_THROW(Exec("DELETE FROM produtos WHERE idProduto = 5"), db::EDatabaseError);
  Conn().Rollback();
  Exec("DELETE FROM servicos");
  Exec("DELETE FROM produtos WHERE idProduto = 5");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM promocao_itens") + Contar("SELECT COUNT(*) FROM servicos_itens"), 0);
  // Defaults of new rows.
  Exec("INSERT INTO empresa (razaoSocial, nomeFantasia, cnpj) VALUES ('E', 'E', '1')");
  // The insert names three columns only, so these values are the column defaults. A NULL among
  // them would be skipped by CONCAT_WS and shorten the list, failing the comparison.
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', perfil, tpAtividade, diaPagamentoICMS, Decreto29560, diasAtrazo, multa, "
                  "jurosDia) FROM empresa"),
            "A|1|20|N|0|0.00|0.00");
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(DISTINCT COLUMN_TYPE) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                  "DATABASE() AND TABLE_NAME = 'empresa' AND COLUMN_NAME IN ('crt', 'ambiente')"),
            "int(4)");
  Exec("INSERT INTO nfe_radar (chDFe) VALUES ('1')");
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', situacao, tpNF, vNF, cSitDFe) FROM nfe_radar"), "P|0|0.00|0");
}

// A table whose version rises: only its own triggers, keys and unique indexes go, also when another table's
// foreign key needs one of those indexes; the database clean-up runs too, and the versions are written last.
TEST_F(Definicao, RaisingOneTableCleansThatTableAndTheDatabase) {
  Rodar(true);
  Exec("INSERT INTO contas (idConta, idCaixa, codTipoPg) VALUES (1, 1, '01')");
  // The manual trigger and unique index on tipo_pg each have a twin on marcas, whose version does
  // not rise. The first of each pair must go and the second stay, which shows that the table
  // cleaning is limited to the raised table.
  Exec("CREATE TRIGGER tipo_pg_manual_tr BEFORE INSERT ON tipo_pg FOR EACH ROW SET NEW.chavePix = 'x'");
  Exec("CREATE TRIGGER marcas_manual_tr BEFORE INSERT ON marcas FOR EACH ROW SET NEW.descricao = 'x'");
  Exec("ALTER TABLE tipo_pg ADD UNIQUE UQ_tipopg_manual (descricao)");
  Exec("ALTER TABLE marcas ADD UNIQUE UQ_marcas_manual (descricao)");
  // This table is in no definition, so the database clean-up must drop it, even though its foreign
  // key points to marcas, which is kept.
  Exec("CREATE TABLE feita_a_mao (id INT PRIMARY KEY, idMarca INT UNSIGNED, "
       "CONSTRAINT FK_feita_manual FOREIGN KEY (idMarca) REFERENCES marcas (idMarca))");
  Exec("CREATE TRIGGER feita_a_mao_tr BEFORE INSERT ON feita_a_mao FOR EACH ROW SET NEW.id = NEW.id");
  // Of the two views only view_produtos is dropped; a view with another name survives the
  // clean-up.
  Exec("CREATE VIEW view_produtos AS SELECT idProduto FROM produtos");
  Exec("CREATE VIEW outra_vista AS SELECT idMarca FROM marcas");
  // Empties the log so that the statements read back below come from this run alone.
  Exec("DELETE FROM sql_sync");
  // As the start-up check calls it: with the main connection closed.
  Conn().Close();
  {
    TDefVLMR definicao(Conn(), true, {}, Subir("tipo_pg"));
    // The program's version already includes the raised table once the definition is built, before
    // CriarBD runs.
    EXPECT_EQ(VersaoBDPrograma, 224);
    definicao.CriarBD();
    // CriarBD lets go of the table model, so whatever is needed from DadosTabela has to be read
    // before the call.
    EXPECT_EQ(definicao.DadosTabela(), nullptr);
  }
  // The connection came in closed and is handed back closed, so it must be opened again before the
  // checks can query.
  EXPECT_FALSE(Conn().Connected());
  Conn().Open();
  EXPECT_FALSE(Existe("TRIGGERS", "TRIGGER_NAME", "tipo_pg_manual_tr"));
  EXPECT_TRUE(Existe("TRIGGERS", "TRIGGER_NAME", "marcas_manual_tr"));
  EXPECT_EQ(Gatilhos("EVENT_OBJECT_TABLE = 'tipo_pg'"), 3);
  // The 210 generated triggers plus marcas_manual_tr; feita_a_mao_tr went with its table.
  EXPECT_EQ(Gatilhos(), 211);
  EXPECT_FALSE(Existe("STATISTICS", "INDEX_NAME", "UQ_tipopg_manual"));
  EXPECT_TRUE(Existe("STATISTICS", "INDEX_NAME", "UQ_marcas_manual"));
  // The foreign key of contas relies on this index. Both are dropped and made again in the run,
  // and the total of 43 foreign keys shows that none was lost on the way.
  EXPECT_TRUE(Existe("STATISTICS", "INDEX_NAME", "IDX_CodTipoPg"));
  EXPECT_TRUE(Existe("REFERENTIAL_CONSTRAINTS", "CONSTRAINT_NAME", "FK_contas_tipoPg"));
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = "
                   "DATABASE()"), 43);
  EXPECT_FALSE(Existe("TABLES", "TABLE_NAME", "feita_a_mao"));
  EXPECT_FALSE(Existe("TABLES", "TABLE_NAME", "view_produtos"));
  EXPECT_TRUE(Existe("TABLES", "TABLE_NAME", "outra_vista"));
  EXPECT_FALSE(Existe("TRIGGERS", "TRIGGER_NAME", "feita_a_mao_tr"));
  EXPECT_EQ(Valor("SELECT codTipoPg FROM contas"), "01");
  EXPECT_EQ(Versao("VERSAO_BD"), "224");
  // The definition holds 6 and the hook raised it by one.
  EXPECT_EQ(Versao("VERSAO_BD_TIPO_PG"), "7");
  // The logged maintenance: the drops first, the version rows last, the schema's own at the very end.
  std::vector<std::string> log = Coluna("SELECT `sql` FROM sql_sync WHERE ordem = 0 ORDER BY idSqlSync");
  // Rows with ordem 0 hold the maintenance statements, unlike the logged insert into marcas in the
  // first test, which got ordem 1.
  ASSERT_FALSE(log.empty());
  auto versao = [](const std::string& s) { return s.find("ON DUPLICATE KEY UPDATE") != std::string::npos; };
  auto primeiraVersao = std::find_if(log.begin(), log.end(), versao);
  ASSERT_NE(primeiraVersao, log.end());
  // From the first version row to the end there may be nothing but version rows. A structural
  // statement after one of them would mean that a version was recorded before its work was done.
  EXPECT_TRUE(std::all_of(primeiraVersao, log.end(), versao));
  EXPECT_NE(log.back().find("'VERSAO_BD'"), std::string::npos);
  // The search stops at primeiraVersao, so finding a statement also proves that it ran before the
  // versions. The key of contas is among the drops because MySQL refuses to drop an index that a
  // foreign key still needs.
  for (const char* esperado : {"DROP TRIGGER IF EXISTS `tipo_pg_manual_tr`",
                               "ALTER TABLE `contas` DROP FOREIGN KEY `FK_contas_tipoPg`",
                               "ALTER TABLE `tipo_pg` DROP INDEX `IDX_CodTipoPg`", "DROP TABLE IF EXISTS `feita_a_mao`",
                               "DROP VIEW IF EXISTS `view_produtos`"})
    EXPECT_NE(std::find(log.begin(), primeiraVersao, esperado), primeiraVersao) << esperado;
  // No logged statement mentions marcas, so a table whose version stayed the same gets no
  // maintenance.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.find("marcas") != s.npos; }), 0);
}

TEST_F(Definicao, AColumnLeftOutOfItsDefinitionIsDroppedAtTheTablesUpgrade) {
  Rodar(false);
  Exec("INSERT INTO pessoas (idPessoa, razaoSocial, profissao) VALUES (5, 'ANA', 'X')");
  // This index is not unique, so it survives the upgrade although pessoas is raised; the cleaning
  // takes only unique ones.
  Exec("ALTER TABLE pessoas ADD INDEX IX_pessoas_manual (razaoSocial)");
  Rodar(false, {}, [](TTabela& t) {
    if (t.Nome != "pessoas") return;
    ++t.Versao;
    // Taking the field out of the list is what marks the column for removal, and the raised
    // version makes the run act on it. The row itself must keep its other values.
    std::erase_if(t.Campos, [](const auto& c) { return c->Nome == "profissao"; });
  });
  EXPECT_FALSE(Existe("COLUMNS", "COLUMN_NAME", "profissao"));
  EXPECT_TRUE(Existe("STATISTICS", "INDEX_NAME", "IX_pessoas_manual"));
  EXPECT_EQ(Valor("SELECT razaoSocial FROM pessoas WHERE idPessoa = 5"), "ANA");
  EXPECT_EQ(Versao("VERSAO_BD_PESSOAS"), "10");
}

TEST_F(Definicao, AFailingStatementSavesNoVersionAndTheNextRunRepeats) {
  // An extra step that fails on purpose: its query returns 1 in column x, which equals Igualdade,
  // so its statement runs and meets a table that does not exist. It is placed after the foreign
  // keys, so the failure comes late in the build.
  auto falha = [](TDB& d) {
    auto e = std::make_unique<TExtras>(true);
    e->Nome = "FALHA";
    e->OrdemExecucao = oeDepoisDasFK;
    e->SQLConsulta = {"SELECT 1 AS x"};
    e->CampoRetConsulta = "x";
    e->Igualdade = "1";
    e->AddSQLExecucao("ALTER TABLE :schema.`nao_existe` ADD `x` INT");
    d.AddExtras(std::move(e));
  };
  try {
    Rodar(false, falha);
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message().rfind("TDB.CriarDB:\r", 0), 0u) << e.Message();
  }
  // Discards pending work first, so that the count sees only versions that were really committed.
  Conn().Rollback();
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM configuracoes WHERE grupo = 'MYSQL' AND chave LIKE 'VERSAO\\_BD%'"), 0);
  Rodar(false);
  EXPECT_EQ(Versao("VERSAO_BD"), "223");
  // The underscore required after BD leaves out VERSAO_BD itself, so 83 counts the table versions
  // alone.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM configuracoes WHERE grupo = 'MYSQL' AND chave LIKE 'VERSAO\\_BD\\_%'"), 83);
}

TEST_F(Definicao, ANewInstallationGetsItsDatabaseAndItsVersionsInOneRun) {
  Exec("DROP DATABASE `" + DatabaseName() + "`");
  Conn().Close();
  // There is no database and the connection is closed, so CriarBD has to create the database
  // before anything can connect to it by name. Conn() can be opened only after that.
  TDefVLMR(Conn(), false).CriarBD();
  Conn().Open();
  EXPECT_EQ(Versao("VERSAO_BD"), "223");
  // The 83 declared tables and getId's counters.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()"), 84);
}

TEST(DefinicaoSemServidor, ADatabaseNameOutsideTheRuleStopsBeforeAnySql) {
  // Each name breaks the rule differently. A backtick, for one, would end the quoted identifier
  // early in a statement that puts the name between backticks.
  for (const char* nome : {"Velmora-1", "", "123", "a`b"}) {
    SCOPED_TRACE(nome);
    db::TConnection conexao;
    db::TConnectionParams p;
    p.host = "192.0.2.1";  // never reached
    p.database = nome;
    conexao.SetParams(p);
    try {
      // The constructor alone must throw, since CriarBD is not called. ADD_FAILURE does not leave
      // the loop, so the remaining names are still tried.
      TDefVLMR definicao(conexao, false);
      ADD_FAILURE() << "accepted";
    } catch (const EParamError& e) {
      EXPECT_NE(e.Message().find(std::string("\"") + nome + "\""), std::string::npos) << e.Message();
    }
  }
}

}  // namespace
