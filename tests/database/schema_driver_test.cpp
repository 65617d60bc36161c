/*
 * Runs the schema driver TDB against a real test database and checks both the steps it takes and
 * what they leave behind. Tests declare tables, indexes, foreign keys and extra statements in
 * memory, then CriarDB carries them out through a maintainer that notes each schema step before
 * passing it to TMysql. Results are read back over the fixture's own connection, separate from the
 * driver's. Settings such as Sincronizar must be in place before AddTabela, because the triggers
 * are generated when a table is added.
 */
#include "database/schema_driver.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "support/db_test.h"

namespace {

// Records the calls of the run and forwards them to the real maintainer.
class RecordingSGDB : public ISGDB {
 public:
  RecordingSGDB(std::unique_ptr<ISGDB> inner, std::vector<std::string>& calls) : inner_(std::move(inner)), calls_(calls) {}
  // The comma operator notes the call before forwarding it, so a step that throws still appears in
  // the list.
  void CriarDB(const std::string& n) override { calls_.push_back("CriarDB"), inner_->CriarDB(n); }
  void CriarTabela(const TTabela& t) override { calls_.push_back("CriarTabela " + t.Nome), inner_->CriarTabela(t); }
  void CriarChaveEstrangeira(const TChaveEstrangeira& f) override {
    calls_.push_back("CriarChaveEstrangeira " + f.Nome), inner_->CriarChaveEstrangeira(f);
  }
  void ExecutaExtras(const TExtras& e) override { calls_.push_back("Extra " + e.Nome), inner_->ExecutaExtras(e); }
  void CriarIndice(const TIndice& i) override { calls_.push_back("CriarIndice " + i.Nome), inner_->CriarIndice(i); }
  // From here on calls are mostly passed through without a note, which keeps the expected lists
  // down to the steps that build the schema.
  void CriaBackup() override { inner_->CriaBackup(); }
  void Commit() override { inner_->Commit(); }
  void Finish() override { inner_->Finish(); }
  void RefreshTabelasCampos() override { inner_->RefreshTabelasCampos(); }
  void RefreshFK() override { inner_->RefreshFK(); }
  void RefreshIndices() override { inner_->RefreshIndices(); }
  void SetNome(const std::string& v) override { inner_->SetNome(v); }
  void SetVersaoBD(int32_t v) override { inner_->SetVersaoBD(v); }
  void SetSincronizar(bool v) override { inner_->SetSincronizar(v); }
  TReturnList<std::string> ChecaTriggers(const std::vector<TTabelaGatilho>& l) override { return inner_->ChecaTriggers(l); }
  TReturnBoolean ZeraVersaoTabela(const std::vector<std::string>& l) override { return inner_->ZeraVersaoTabela(l); }

 private:
  std::unique_ptr<ISGDB> inner_;
  std::vector<std::string>& calls_;
};

class Driver : public testsupport::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so this one must stop by
    // itself before using the connection.
    if (HasFatalFailure()) return;
    // The stored version 77 comes back later in the versao column of the rows that the
    // synchronisation triggers write. log_fase collects one row per extra that runs, its id giving
    // the order.
    Conn().ExecScript(
        "CREATE TABLE log_fase (id INT AUTO_INCREMENT PRIMARY KEY, nome VARCHAR(60));"
        "CREATE TABLE configuracoes (grupo VARCHAR(50), chave VARCHAR(50), valor VARCHAR(255));"
        "INSERT INTO configuracoes VALUES ('MYSQL', 'VERSAO_BD', '77');"
        "CREATE TABLE sql_sync (id INT AUTO_INCREMENT PRIMARY KEY, ordem INT, tabela VARCHAR(64), transacao INT, "
        "versao INT, `sql` MEDIUMTEXT);");
    Conn().Commit();
    db::TConnectionParams p = testsupport::ServerParams(false);
    driver.Nome = DatabaseName();
    driver.Host = p.host;
    driver.Porta = static_cast<int32_t>(p.port);
    driver.Usuario = p.user;
    driver.Senha = p.password;
    // The factory takes host, user, password and port from the TDB it is given at the time of the
    // call. Counting the calls lets a test prove that reconnecting does not build a second
    // maintainer.
    driver.SetMaintainerFactory([this](const TDB& d) {
        ++maintainers;
        return std::make_unique<RecordingSGDB>(
            std::make_unique<TMysql>(d.Host, d.Usuario, d.Senha, static_cast<unsigned>(d.Porta), TSchemaEnvironment{}),
            calls);
    });
  }

  // Builds an extra whose probe returns 1 in the column "ok", equal to the value in Igualdade, so
  // its statement runs on each pass. The statement leaves the extra's name in log_fase, proving
  // that it ran and not just that it was called.
  static std::unique_ptr<TExtras> LogExtra(const std::string& nome, TOrdemExecucao fase) {
    auto e = std::make_unique<TExtras>(false);
    e->Nome = nome;
    e->OrdemExecucao = fase;
    e->SQLConsulta = {"SELECT 1 AS ok"};
    e->CampoRetConsulta = "ok";
    e->Igualdade = "1";
    e->AddSQLExecucao("INSERT INTO `:schema`.log_fase (nome) VALUES ('" + nome + "')");
    return e;
  }

  std::vector<std::string> Column(const std::string& sql) {
    // Ends the current transaction first; an older snapshot could hide what the driver has
    // committed on its own connection. Pending changes of the test are committed too, and only the
    // first field of each row is returned.
    Conn().Commit();
    std::vector<std::string> out;
    db::TQuery q(Conn(), sql);
    for (q.Open(); !q.Eof(); q.Next()) out.push_back(q.Field(0).AsString());
    return out;
  }

  // Counted by the callbacks below, so a restart or termination asked for by the driver leaves a
  // trace here and the test process goes on.
  int restarts = 0, terminations = 0;
  TDB driver{TSchemaEnvironment{.status = {}, .saveLog = {}, .fileVersion = {}, .executableFolder = {},
                                .backupAutomatico = {}, .backup = nullptr,
                                .restart = [this] { ++restarts; }, .terminate = [this] { ++terminations; }}};
  int maintainers = 0;
  std::vector<std::string> calls;
};

std::unique_ptr<TTabela> Tabela(const std::string& nome, int32_t versao) {
  auto t = std::make_unique<TTabela>(versao);
  t->Nome = nome;
  // The last argument marks a key field. The synchronisation test relies on it: key fields are the
  // ones repeated with the suffix _OLD and the ones kept in a delete image.
  t->AddCampo("id", tpInteger, 0, 0, "", false, NaoNulo, true);
  t->AddCampo("nome", tpString, 60, 0, "", false, Nulo, false);
  return t;
}

TEST_F(Driver, PhasesRunInOrder) {
  const TOrdemExecucao fases[] = {oeAntesDasTabelas, oeDepoisDasTabelas, oeAntesDasFK, oeDepoisDasFK, oePorUltimo};
  const char* nomes[] = {"antes_tabelas", "depois_tabelas", "antes_fk", "depois_fk", "ultimo"};
  auto mestre = Tabela("mestre", 2);
  auto detalhe = Tabela("detalhe", 3);
  detalhe->AddCampo("idMestre", tpInteger, 0, 0, "", false, Nulo, false);
  auto unico = std::make_unique<TIndice>();
  unico->Nome = "UQ_NOME";
  unico->Tabela = "mestre";
  // Only the kind separates this index from the one on detalhe, yet it moves the creation: unique
  // indexes come before the foreign keys, plain ones after.
  unico->IndexKind = ikUnique;
  unico->AddCampo("nome");
  mestre->AddIndice(std::move(unico));
  auto plain = std::make_unique<TIndice>();
  plain->Nome = "IX_NOME";
  plain->Tabela = "detalhe";
  plain->AddCampo("nome");
  detalhe->AddIndice(std::move(plain));
  auto fk = std::make_unique<TChaveEstrangeira>();
  fk->Nome = "FK_DETALHE_MESTRE";
  fk->TabelaMestre = "mestre";
  fk->TabelaDetalhe = "detalhe";
  // AddPar starts the column pair and Par returns to it, so the two lines fill the two halves of
  // one pair.
  fk->AddPar().CampoMestre = "id";
  fk->Par().CampoDetalhe = "idMestre";
  detalhe->AddChaveEstrangeira(std::move(fk));
  // Five phases with one extra on the table and one on the database give ten extras, hence the ten
  // log rows expected below.
  for (int i = 0; i < 5; ++i) {
    mestre->AddExtras(LogExtra(std::string("tabela_") + nomes[i], fases[i]));
    driver.AddExtras(LogExtra(std::string("banco_") + nomes[i], fases[i]));
  }
  driver.AddTabela(std::move(mestre), 0, nullptr, {});
  driver.AddTabela(std::move(detalhe), 0, nullptr, {});
  // The two table versions, 2 and 3, add up to the expected 5.
  EXPECT_EQ(driver.VersaoBD(), 5);
  EXPECT_EQ(driver.CountTabela(), 2);
  driver.CriarDB();
  // The database's extra comes before the table's in the first two phases, and the table's comes
  // first from the phase before the foreign keys onward. An extra that depends on the other kind
  // has to respect this turn.
  std::vector<std::string> esperado = {
      "CriarDB",
      "Extra banco_antes_tabelas", "Extra tabela_antes_tabelas",
      "CriarTabela mestre", "CriarTabela detalhe",
      "Extra banco_depois_tabelas", "Extra tabela_depois_tabelas",
      "Extra tabela_antes_fk", "Extra banco_antes_fk",
      "CriarIndice UQ_NOME",
      "CriarChaveEstrangeira FK_DETALHE_MESTRE",
      "CriarIndice IX_NOME",
      "Extra tabela_depois_fk", "Extra banco_depois_fk",
      "Extra tabela_ultimo", "Extra banco_ultimo",
  };
  EXPECT_EQ(calls, esperado);
  driver.Disconnect();
  std::vector<std::string> log = Column("SELECT nome FROM log_fase ORDER BY id");
  EXPECT_EQ(log.size(), 10u);
  EXPECT_EQ(log.front(), "banco_antes_tabelas");
  EXPECT_EQ(log.back(), "banco_ultimo");
  // Neither the earlier Disconnect nor a repeated Connect makes a new maintainer: the one created
  // for CriarDB is reused and the count stays at 1.
  driver.Connect();
  driver.Connect();
  EXPECT_EQ(maintainers, 1);
}

// The key points to a table and a column that do not exist, so its creation must fail. The unique
// index is created one step earlier and has to remain.
TEST_F(Driver, FailureInForeignKeysKeepsUniqueIndexesAndIsPrefixed) {
  auto t = Tabela("mestre", 1);
  auto unico = std::make_unique<TIndice>();
  unico->Nome = "UQ_NOME";
  unico->Tabela = "mestre";
  unico->IndexKind = ikUnique;
  unico->AddCampo("nome");
  t->AddIndice(std::move(unico));
  auto fk = std::make_unique<TChaveEstrangeira>();
  fk->Nome = "FK_QUEBRADA";
  fk->TabelaMestre = "nao_existe";
  fk->TabelaDetalhe = "mestre";
  fk->AddPar().CampoMestre = "id";
  fk->Par().CampoDetalhe = "coluna_que_nao_existe";
  t->AddChaveEstrangeira(std::move(fk));
  driver.AddTabela(std::move(t), 0, nullptr, {});
  try {
    driver.CriarDB();
    FAIL();
  } catch (const Exception& e) {
    // A search from position 0 can match only at the start, so this tests the prefix and leaves
    // the server's own wording free. The outer method comes first, then the inner one.
    EXPECT_EQ(std::string(e.what()).rfind("TDB.CriarDB:\rTMySQL.CriarChaveEstrangeira\r", 0), 0u) << e.what();
  }
  driver.Disconnect();
  // STATISTICS has one row per indexed column, so an index on one column gives exactly one row.
  EXPECT_EQ(Column("SELECT INDEX_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
                   "INDEX_NAME = 'UQ_NOME'").size(), 1u);
}

TEST_F(Driver, SynchronisationTriggersWriteExactRowImages) {
  // Set before the tables are added, because AddTabela decides at that moment whether to generate
  // triggers.
  driver.Sincronizar = true;
  auto t = std::make_unique<TTabela>(4);
  t->Nome = "sinc";
  t->AddCampo("id", tpInteger, 0, 0, "", false, NaoNulo, true);
  t->AddCampo("nome", tpString, 60, 0, "", false, Nulo, false);
  t->AddCampo("ativo", tpBool, 0, 0, "", false, Nulo, false);
  t->AddCampo("valor", tpDecimal, 10, 2, "", false, Nulo, false);
  t->AddCampo("dt", tpDate, 0, 0, "", false, Nulo, false);
  t->AddCampo("nivel", tpTinyInt, 0, 0, "", false, Nulo, false);
  // The 3 is the table's priority and appears as ordem in its logged rows; par is added with 2.
  driver.AddTabela(std::move(t), 3, nullptr, {tsInsert, tsUpdate, tsDelete});
  auto chave = std::make_unique<TTabela>(1);
  chave->Nome = "par";
  // Two key fields show that the update image repeats each of them with _OLD and that the delete
  // image holds both.
  chave->AddCampo("a", tpInteger, 0, 0, "", false, NaoNulo, true);
  chave->AddCampo("b", tpString, 10, 0, "", false, NaoNulo, true);
  chave->AddCampo("c", tpText, 0, 0, "", false, Nulo, false);
  driver.AddTabela(std::move(chave), 2, nullptr, {tsInsert, tsUpdate, tsDelete});
  // Two tables with three events each give six required triggers, listed by table, so index 1 is
  // the update trigger of sinc.
  ASSERT_EQ(driver.GatilhosObrigatorios().size(), 6u);
  EXPECT_EQ(driver.GatilhosObrigatorios()[1].Gatilho, "sinc_after_update_tr");
  driver.CriarDB();
  driver.Disconnect();

  Conn().ExecDirect("INSERT INTO sinc VALUES (1, 'a', NULL, 1.5, '2021-01-17', 3)");
  // The four backslashes in the source are two in the SQL text and one in the stored value, which
  // the JSON must again write as two.
  Conn().ExecDirect("UPDATE sinc SET nome = 'diz \"oi\" \\\\ fim' WHERE id = 1");
  Conn().ExecDirect("DELETE FROM sinc WHERE id = 1");
  // The carriage return and line feed must come out as one \n escape, since raw control characters
  // are not valid inside a JSON string.
  Conn().ExecDirect("INSERT INTO par VALUES (7, 'x', CONCAT('linha1', CHAR(13), CHAR(10), 'linha2'))");
  Conn().ExecDirect("UPDATE par SET c = '' WHERE a = 7");
  Conn().ExecDirect("DELETE FROM par WHERE a = 7");
  // With this session variable at 0 the insert of id 2 must leave no row image. It holds for this
  // connection only and is set back to NULL afterwards.
  Conn().ExecDirect("SET @exec_trigger = 0");
  Conn().ExecDirect("INSERT INTO sinc (id) VALUES (2)");
  Conn().ExecDirect("SET @exec_trigger = NULL");
  // Rows with transacao 4 are left out, so the list holds just the data changes: 0 for an insert,
  // 1 for an update and 2 for a delete.
  std::vector<std::string> rows =
      Column("SELECT CONCAT(ordem, '|', tabela, '|', transacao, '|', versao, '|', `sql`) FROM sql_sync WHERE transacao <> 4 ORDER BY id");
  // The images fix the form of each type: NULL is a bare null while an empty string is "", the
  // decimal 1.5 is written with its two places as 1.50, and the tiny integer 3 is quoted.
  std::vector<std::string> esperado = {
      R"(3|sinc|0|77|{"id" : 1,"nome" : "a","ativo" : null,"valor" : 1.50,"dt" : "2021-01-17","nivel" : "3"})",
      R"(3|sinc|1|77|{"id" : 1,"nome" : "diz \"oi\" \\ fim","ativo" : null,"valor" : 1.50,"dt" : "2021-01-17","nivel" : "3","id_OLD" : 1})",
      R"(3|sinc|2|77|{"id" : 1})",
      R"(2|par|0|77|{"a" : 7,"b" : "x","c" : "linha1\nlinha2"})",
      R"(2|par|1|77|{"a" : 7,"b" : "x","c" : "","a_OLD" : 7,"b_OLD" : "x"})",
      R"(2|par|2|77|{"a" : 7,"b" : "x"})",
  };
  EXPECT_EQ(rows, esperado);
  // Cuts off the columns in front of the first brace and checks that the rest parses as JSON,
  // apart from the exact text compared above.
  for (const std::string& r : rows) EXPECT_TRUE(nlohmann::json::accept(r.substr(r.find('{')))) << r;
}

TEST_F(Driver, NoTriggersWithoutSynchronisationOrPriorityAndBodiesOnlyForEmptyEvents) {
  // A priority and an event are given, but Sincronizar is still off, so nothing is generated. The
  // next table has it on with priority 0, and that also yields nothing.
  driver.AddTabela(Tabela("sem_sinc", 1), 3, nullptr, {tsInsert});
  EXPECT_TRUE(driver.GatilhosObrigatorios().empty());
  EXPECT_TRUE(driver.Tabelas()[0]->Extras.empty());
  driver.Sincronizar = true;
  driver.AddTabela(Tabela("prioridade_zero", 1), 0, nullptr, {tsInsert});
  EXPECT_TRUE(driver.Tabelas()[1]->Extras.empty());
  TSQL corpo;
  corpo.Insert = {"  INSERT INTO :schema.log_fase (nome) VALUES (NEW.nome);"};
  // The event set is empty and only Insert has a body. One extra still carries all three triggers,
  // those for update and delete with nothing between BEGIN and END.
  driver.AddTabela(Tabela("so_corpo", 1), 7, &corpo, {});
  ASSERT_EQ(driver.Tabelas()[2]->Extras.size(), 1u);
  const TExtras& e = *driver.Tabelas()[2]->Extras[0];
  EXPECT_EQ(e.Nome, "Triggers da tabela so_corpo");
  EXPECT_EQ(e.OrdemExecucao, oeDepoisDasFK);
  EXPECT_EQ(JuntarLinhas(*e.SQLsExecucao()[0]),
            "CREATE TRIGGER :schema.`so_corpo_after_insert_tr` AFTER INSERT ON :schema.`so_corpo`\nFOR EACH ROW\n"
            "BEGIN\n  INSERT INTO :schema.log_fase (nome) VALUES (NEW.nome);\nEND;");
  EXPECT_EQ(JuntarLinhas(*e.SQLsExecucao()[2]),
            "CREATE TRIGGER :schema.`so_corpo_before_delete_tr` BEFORE DELETE ON :schema.`so_corpo`\nFOR EACH ROW\n"
            "BEGIN\nEND;");
  // The probe gives 0 when the stored version equals the declared 1 and 1 when it differs, for
  // example with a stored 2. With no stored row the subquery is NULL and COALESCE turns it into 1.
  EXPECT_EQ(JuntarLinhas(e.SQLConsulta),
            "SELECT\n  COALESCE((\n     SELECT IF(valor <> 1, 1, 0)\n     FROM `:schema`.`configuracoes`\n"
            "     WHERE grupo = \"MYSQL\"\n       AND chave = 'VERSAO_BD_SO_CORPO'), 1) verificar_versao");
  driver.CriarDB();
  driver.Disconnect();
  // The insert fires the custom body, which copies nome into log_fase. As no event was asked for,
  // no row image may reach sql_sync.
  Conn().ExecDirect("INSERT INTO so_corpo VALUES (1, 'pelo corpo')");
  EXPECT_EQ(Column("SELECT nome FROM log_fase"), std::vector<std::string>{"pelo corpo"});
  EXPECT_TRUE(Column("SELECT id FROM sql_sync WHERE transacao <> 4").empty());
  // Every schema statement was logged for the other stations, the trigger texts without the database name.
  EXPECT_EQ(Column("SELECT `sql` FROM sql_sync WHERE `sql` LIKE 'CREATE TRIGGER `so_corpo_after_insert_tr`%'").size(), 1u);
  // The stored version equal to the declared one: the probe finds nothing to do.
  TDB again;
  again.Sincronizar = true;
  // Calls the generator directly, without adding a table: even with no body and no events it gives
  // three statements. The temporary table lives until the end of this whole expression.
  EXPECT_EQ(again.GerarGatilhosSync(*Tabela("x", 1), 1, nullptr, {})->SQLsExecucao().size(), 3u);
}

}  // namespace

#include "base/scripted_dialogs.h"

namespace {

// Takes ChecaTriggers through its outcomes in turn: nothing required, all triggers present, one
// absent with the repair refused, and the same with the repair accepted. Each step builds on the
// database and dialog state left by the one before.
TEST_F(Driver, MissingRequiredTriggersAskToRepair) {
  TScriptedDialogs dialogs;
  TDialogProviderScope scope(dialogs);
  EXPECT_FALSE(driver.ChecaTriggers(false).HasError);
  EXPECT_TRUE(dialogs.Calls().empty());
  driver.Sincronizar = true;
  // Only the insert event is asked for, yet the update trigger is created and required too, as
  // dropping it below shows.
  driver.AddTabela(Tabela("sinc", 4), 3, nullptr, {tsInsert});
  driver.CriarDB();
  // Stores the version of sinc as the declared 4, along with a program version, so that the reset
  // at the end has values to change.
  Conn().ExecScript(
      "INSERT INTO configuracoes VALUES ('VLMR', 'VERSAOATUAL', '4.0.0.12'), ('MYSQL', 'VERSAO_BD_SINC', '4');");
  Conn().Commit();
  TReturnBoolean ok = driver.ChecaTriggers(true);
  EXPECT_FALSE(ok.HasError);
  EXPECT_TRUE(dialogs.Calls().empty());
  Conn().ExecDirect("DROP TRIGGER sinc_after_update_tr");
  // The answer is queued before the call that shows the dialog. With 7 the result is an error with
  // an empty message, and no restart is asked for.
  dialogs.QueueMensagem(7);
  TReturnBoolean no = driver.ChecaTriggers(true);
  EXPECT_TRUE(no.HasError);
  EXPECT_EQ(no.Mensage, "");
  EXPECT_EQ(dialogs.Last().Titulo, "ALERTA!");
  EXPECT_EQ(dialogs.Last().Flags, 36);
  EXPECT_EQ(restarts, 0);
  // The trigger is still absent, so the question comes again. With 6 the driver asks for one
  // restart and one termination and empties its list of required triggers.
  dialogs.QueueMensagem(6);
  TReturnBoolean yes = driver.ChecaTriggers(true);
  EXPECT_FALSE(yes.HasError);
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(terminations, 1);
  EXPECT_TRUE(driver.GatilhosObrigatorios().empty());
  // The accepted repair sets the stored versions to zero, so sinc, declared as version 4, no
  // longer matches its stored version.
  EXPECT_EQ(Column("SELECT CONCAT(chave, '=', valor) FROM configuracoes ORDER BY chave"),
            (std::vector<std::string>{"VERSAOATUAL=0.0.0.0", "VERSAO_BD=0", "VERSAO_BD_SINC=0"}));
}

}  // namespace
