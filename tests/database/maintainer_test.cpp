/*
 * Runs the schema maintainer `TMysql` against a real MySQL server and checks what it creates,
 * skips, logs and dumps. The fixture feeds it an environment of callbacks that record status
 * lines, saved logs and backup calls, while a second connection, `Conn()`, inspects the database
 * from outside. Tests refresh the maintainer's picture of existing tables, indexes or foreign keys
 * before asking it to create something, since creation depends on what is already there. Because
 * two connections are involved, a commit is needed before one sees the other's rows.
 */
#include "database/maintainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "support/db_test.h"
#include "support/temp_dir.h"

namespace {

// Takes the place of the dump program: it remembers the requested path and writes a small file
// there. `std::ofstream` creates no folders, so the file appears only if the directory already
// exists.
struct Recorder : IBackupRunner {
  std::vector<std::string> files;
  bool Execute(const std::string&, const db::TConnectionParams&, const std::string& fileName, bool) override {
    files.push_back(fileName);
    std::ofstream(fileName) << "-- dump";
    return true;
  }
};

class Maintainer : public testsupport::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // A fatal assertion in the base `SetUp` merely returns from that function, so the failure has
    // to be checked before going on.
    if (HasFatalFailure()) return;
    env.status = [this](const std::string& s) { statuses.push_back(s); };
    env.saveLog = [this](const std::string& f, const std::string& t) { logs.emplace_back(f, t); };
    // The callbacks read the fixture's members when called, not when assigned, so a test can
    // change `version` or `backupOn` after the maintainer has been built.
    env.fileVersion = [this] { return version; };
    env.executableFolder = [this] { return folder.Path().string() + "/"; };
    env.backupAutomatico = [this] { return backupOn; };
    env.backup = &recorder;
  }

  // `CriarDB` runs on a database that already exists, which triggers a dump. A test using this
  // helper therefore starts with one entry in `recorder.files` while backups are on.
  std::unique_ptr<TMysql> Open() {
    db::TConnectionParams p = testsupport::ServerParams(false);
    auto m = std::make_unique<TMysql>(p.host, p.user, p.password, p.port, env);
    m->CriarDB(DatabaseName());
    return m;
  }

  // Gives two stages of the same table: without email it plays the existing one, with email the
  // newer definition that needs a column added.
  static std::unique_ptr<TTabela> Pessoas(bool withEmail) {
    auto t = std::make_unique<TTabela>(1);
    t->Nome = "pessoas";
    t->AddCampo("idPessoa", tpInteger, 0, 0, "", false, NaoNulo, true);
    t->AddCampo("nome", tpString, 60, 0, "", false, Nulo, false);
    if (withEmail) t->AddCampo("email", tpString, 100, 0, "", false, Nulo, false);
    return t;
  }

  int64_t Count(const std::string& sql) {
    Conn().Commit();  // see what the maintenance connection committed
    db::TQuery q(Conn(), sql);
    q.Open();
    return q.Field(0).AsInt64();
  }

  int StatusCount(const std::string& prefix) const {
    // `rfind` with position 0 can match only at the start, so this counts the lines that begin
    // with the prefix.
    return static_cast<int>(std::count_if(statuses.begin(), statuses.end(),
                                          [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
  }

  TSchemaEnvironment env;
  testsupport::TempDir folder;
  Recorder recorder;
  std::vector<std::string> statuses;
  std::vector<std::pair<std::string, std::string>> logs;
  std::string version = "4.0.0.12";
  bool backupOn = true;
};

TEST_F(Maintainer, CreatesDatabaseLowerCaseLatin1AndTablesUtf8) {
  db::TConnectionParams p = testsupport::ServerParams(false);
  TMysql m(p.host, p.user, p.password, p.port, env);
  std::string upper = DatabaseName() + "_NOVO";
  // The parameter is `unsigned char` because `toupper` is undefined for negative values, which a
  // plain `char` can hold.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  std::string lower = DatabaseName() + "_novo";
  m.CriarDB(upper);
  EXPECT_EQ(m.Schema(), lower);
  EXPECT_EQ(statuses.back(), "Criando Banco de dados: " + lower);
  m.RefreshTabelasCampos();
  m.CriarTabela(*Pessoas(false));
  db::TQuery q(Conn(),
               "SELECT s.DEFAULT_CHARACTER_SET_NAME, t.TABLE_COLLATION FROM information_schema.SCHEMATA s JOIN "
               "information_schema.TABLES t ON t.TABLE_SCHEMA = s.SCHEMA_NAME WHERE s.SCHEMA_NAME = :s");
  q.ParamByName("s") = lower;
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.Field(0).AsString(), "latin1");
  // Only the prefix is compared, since servers differ in the collation they report, such as
  // utf8mb3 or utf8mb4 variants. The database default stays latin1, so the table must get its
  // character set from its own definition.
  EXPECT_EQ(q.Field(1).AsString().rfind("utf8", 0), 0u) << q.Field(1).AsString();
  // This second database is separate from the one named by `DatabaseName()`, so the test drops it
  // itself.
  Conn().ExecDirect("DROP DATABASE `" + lower + "`");
  // A later SetNome keeps the text as given.
  m.SetNome("OUTRO");
  EXPECT_EQ(m.Schema(), "OUTRO");
}

TEST_F(Maintainer, DatabaseNamesThatCannotTravelUnquotedAreRefused) {
  // The names cover empty text, digits alone, characters that would need quoting, and a length of
  // 65, one more than MySQL's limit of 64.
  for (const char* bad : {"", "123", "a-b", "x`; DROP DATABASE y; --", "nome com espaço",
                          "a2345678901234567890123456789012345678901234567890123456789012345"}) {
    EXPECT_THROW(ValidarNomeBanco(bad), EParamError) << bad;
  }
  EXPECT_EQ(ValidarNomeBanco("Velmora_2$"), "velmora_2$");
  db::TConnectionParams p = testsupport::ServerParams(false);
  TMysql m(p.host, p.user, p.password, p.port, env);
  try {
    m.CriarDB("x`y");
    FAIL();
  } catch (const Exception& e) {
    // The refusal is passed on with the method's name and a carriage return in front; the check
    // below looks for part of the text that follows.
    EXPECT_EQ(std::string(e.what()).rfind("TMysql.CriarDB\r", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("Connection/Database"), std::string::npos);
  }
}

TEST_F(Maintainer, AddsOnlyMissingColumnsAndSkipsCompleteTables) {
  auto m = Open();
  m->RefreshTabelasCampos();
  m->CriarTabela(*Pessoas(false));
  EXPECT_EQ(StatusCount("Criando tabela: pessoas"), 1);
  // The new table must be read back first, so that the wider definition is compared with its two
  // columns and leads to added fields instead of a second creation.
  m->RefreshTabelasCampos();
  m->CriarTabela(*Pessoas(true));
  EXPECT_EQ(StatusCount("Criando campos da tabela: pessoas"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
                  "'pessoas'"),
            3);
  m->RefreshTabelasCampos();
  size_t before = statuses.size();
  m->CriarTabela(*Pessoas(true));
  // Creating a table or its fields announces a status line, so an unchanged count means the
  // complete table was left alone.
  EXPECT_EQ(statuses.size(), before);
  EXPECT_TRUE(logs.empty());
}

TEST_F(Maintainer, MissingKeyColumnAddsKeyClauseAndFailsOnExistingKey) {
  auto m = Open();
  m->RefreshTabelasCampos();
  m->CriarTabela(*Pessoas(false));
  auto t = Pessoas(false);
  // The table already has a primary key on idPessoa. A missing key column makes the ALTER add a
  // key over both columns, and MySQL refuses a second primary key.
  t->AddCampo("idEmpresa", tpInteger, 0, 0, "0", false, NaoNulo, true);
  m->RefreshTabelasCampos();
  try {
    m->CriarTabela(*t);
    FAIL();
  } catch (const db::EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("TMysql.CriarTabela\r", 0), 0u) << e.what();
  }
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].first, "SQL_CriarTabela.txt");
  // The failed statement is logged in full: it adds just the missing column, yet its key clause
  // names the existing key column too.
  EXPECT_EQ(logs[0].second, "ALTER TABLE `" + DatabaseName() +
                                "`.`pessoas`\n  ADD `idEmpresa` INT NOT NULL DEFAULT '0',\n ADD PRIMARY KEY "
                                "(`idPessoa`, `idEmpresa`);");
}

TEST_F(Maintainer, IndexesAndForeignKeysOnlyWhenTheNameIsMissing) {
  auto m = Open();
  m->RefreshTabelasCampos();
  m->CriarTabela(*Pessoas(false));
  auto itens = std::make_unique<TTabela>(1);
  itens->Nome = "itens";
  itens->AddCampo("idItem", tpInteger, 0, 0, "", false, AutoInc, true);
  itens->AddCampo("idPessoa", tpInteger, 0, 0, "", false, NaoNulo, false);
  m->CriarTabela(*itens);
  TIndice idx;
  idx.Nome = "IX_NOME";
  idx.Tabela = "pessoas";
  idx.IndexKind = ikUnique;
  idx.AddCampo("nome");
  TChaveEstrangeira fk;
  fk.Nome = "FK_ITENS_PESSOAS";
  fk.TabelaMestre = "pessoas";
  fk.TabelaDetalhe = "itens";
  // InnoDB does not accept SET DEFAULT as a delete rule; the query below expects the constraint to
  // end up as RESTRICT.
  fk.OnDelete = SetDefault;
  fk.AddPar().CampoMestre = "idPessoa";
  // `Par()` reaches the pair that `AddPar()` has just added, so both calls fill in the two sides
  // of one column pair.
  fk.Par().CampoDetalhe = "idPessoa";
  m->RefreshIndices();
  m->CriarIndice(idx);
  m->RefreshFK();
  m->CriarChaveEstrangeira(fk);
  EXPECT_EQ(StatusCount("Criando Índices: IX_NOME"), 1);
  EXPECT_EQ(StatusCount("Criando chave extrangeira: FK_ITENS_PESSOAS"), 1);
  // Same names in other letter case: nothing more happens, even with other columns.
  m->RefreshIndices();
  m->RefreshFK();
  idx.Nome = "ix_nome";
  idx.AddCampo("idPessoa");
  fk.Nome = "fk_itens_pessoas";
  m->CriarIndice(idx);
  m->CriarChaveEstrangeira(fk);
  // The prefix leaves out the name, so a second creation under the lower-case spelling would be
  // counted as well.
  EXPECT_EQ(StatusCount("Criando Índices"), 1);
  EXPECT_EQ(StatusCount("Criando chave extrangeira"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = "
                  "DATABASE() AND DELETE_RULE = 'RESTRICT'"),
            1);
  Conn().ExecDirect("INSERT INTO pessoas VALUES (1, 'a')");
  // Both rows share nome but differ in idPessoa. An index rebuilt over the two columns would
  // accept the second row, so the error proves the first index is still in place.
  EXPECT_THROW(Conn().ExecDirect("INSERT INTO pessoas VALUES (2, 'a')"), db::EDatabaseError);
}

TEST_F(Maintainer, ExtrasProbeSkipsAndStops) {
  auto m = Open();
  Conn().ExecDirect("CREATE TABLE t (a INT)");
  Conn().Commit();
  TExtras e(false);
  e.Nome = "teste";
  e.SQLConsulta = {"SELECT 'x' AS v FROM `:SCHEMA`.t WHERE 1 = 0"};  // no rows: compares ""
  e.CampoRetConsulta = "v";
  e.Igualdade = "";
  // The placeholder is written in several letter cases in this test, and each spelling has to be
  // replaced by the database name.
  e.AddSQLExecucao("ALTER TABLE `:schema`.t ADD b INT");
  e.AddSQLExecucao("ALTER TABLE `:schema`.t ADD b INT");  // 1060: skipped
  e.AddSQLExecucao("ALTER TABLE `:Schema`.t DROP INDEX nao_existe");  // 1091: skipped
  for (int i = 0; i < 7; ++i) e.AddSQLExecucao("ALTER TABLE `:schema`.t ADD c" + std::to_string(i) + " INT");
  m->ExecutaExtras(e);
  // Nine columns: a from the start, b added once despite the repeated statement, and c0 to c6 from
  // the loop.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 't'"), 9);
  // Skipped statements are announced too: three plus seven gives ten lines, so the first sits ten
  // places from the end.
  EXPECT_EQ(statuses[statuses.size() - 10], "Manutenção extra 01 de 10(teste)");
  EXPECT_EQ(statuses.back(), "Manutenção extra 10 de 10(teste)");
  // The probe still yields the empty text, which no longer equals the expected value, so not one
  // statement runs.
  e.Igualdade = "1";
  size_t before = statuses.size();
  m->ExecutaExtras(e);
  EXPECT_EQ(statuses.size(), before);

  TExtras bad(false);
  bad.SQLConsulta = {"SELECT 1 AS ok"};
  bad.CampoRetConsulta = "ok";
  bad.Igualdade = "1";
  // A missing table is not among the errors that are skipped. It stops the run, keeps its error
  // number through the added method prefix, and has the statement logged with the schema name
  // filled in.
  bad.AddSQLExecucao("INSERT INTO `:schema`.nao_existe VALUES (1)");
  try {
    m->ExecutaExtras(bad);
    FAIL();
  } catch (const db::EDatabaseError& err) {
    EXPECT_EQ(err.ErrorNumber(), db::erNoSuchTable);
    EXPECT_EQ(std::string(err.what()).rfind("TMysql.ExecutaExtras:\r", 0), 0u) << err.what();
  }
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(logs.back().first, "SQL_ExecutaExtras.txt");
  EXPECT_EQ(logs.back().second, "INSERT INTO `" + DatabaseName() + "`.nao_existe VALUES (1)");
}

TEST_F(Maintainer, SchemaStatementsAreLoggedForSynchronisation) {
  auto m = Open();
  m->SetSincronizar(true);
  m->SetVersaoBD(42);
  // Without sql_sync the first log fails silently, and the work goes on.
  m->RefreshTabelasCampos();
  m->CriarTabela(*Pessoas(false));
  Conn().ExecDirect(
      "CREATE TABLE sql_sync (id INT AUTO_INCREMENT PRIMARY KEY, ordem INT, tabela VARCHAR(64), transacao INT, "
      "versao INT, `sql` MEDIUMTEXT)");
  Conn().Commit();
  m->RefreshTabelasCampos();
  m->CriarTabela(*Pessoas(true));
  // The table exists by now, but the earlier failure switched logging off for the life of this
  // instance; a new one is needed to log again.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM sql_sync"), 0);  // the instance stopped logging

  auto fresh = Open();
  fresh->SetSincronizar(true);
  fresh->SetVersaoBD(42);
  TExtras e(true);
  e.SQLConsulta = {"SELECT 1 AS ok"};
  e.CampoRetConsulta = "ok";
  e.Igualdade = "1";
  // This statement runs but must leave no log row; the final `Eof` check relies on that.
  e.AddSQLExecucao("SET @exec_trigger = 0");
  // The C++ literal puts two backslashes into the SQL. The logged copy must hold the same two, so
  // the text has to be escaped when it is stored.
  e.AddSQLExecucao("UPDATE `:schema`.pessoas SET nome = 'a\\\\b' WHERE :schema.pessoas.idPessoa = 0");
  fresh->ExecutaExtras(e);
  fresh->Commit();
  Conn().Commit();  // a fresh snapshot
  db::TQuery q(Conn(), "SELECT ordem, tabela, transacao, versao, `sql` FROM sql_sync ORDER BY id");
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.Field(0).AsInteger(), 0);
  EXPECT_EQ(q.Field(1).AsString(), DatabaseName());
  EXPECT_EQ(q.Field(2).AsInteger(), 4);
  EXPECT_EQ(q.Field(3).AsInteger(), 42);
  // Both the quoted and the unquoted schema prefix are gone, which leaves a statement that is not
  // tied to this database's name.
  EXPECT_EQ(q.Field(4).AsString(), "UPDATE pessoas SET nome = 'a\\\\b' WHERE pessoas.idPessoa = 0");
  q.Next();
  EXPECT_TRUE(q.Eof());
}

TEST_F(Maintainer, DumpOncePerBuildAndNotWhenSwitchedOff) {
  auto m = Open();  // an existing database: dumped
  ASSERT_EQ(recorder.files.size(), 1u);
  EXPECT_EQ(recorder.files[0], folder.Path().string() + "/Backup/" + DatabaseName() + "_v12.sql");
  // The build is still 12, so no second dump is made; changing the version to 13 allows one more.
  m->CriaBackup();
  EXPECT_EQ(recorder.files.size(), 1u);
  version = "4.0.0.13";
  m->CriaBackup();
  EXPECT_EQ(recorder.files.size(), 2u);
  version = "4.0.0.14";
  backupOn = false;
  // Build 14 has not been dumped yet, so the switch alone is what prevents this one.
  m->CriaBackup();
  EXPECT_EQ(recorder.files.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Backup" / (DatabaseName() + "_v14.sql")));
}

}  // namespace
