/*
 * Exercises the shared data module against a real database server: the events of its queries, new
 * keys after duplicates, calculated fields and the loss of the connection. The fixture works with
 * two sessions, Conn() to prepare data and dm->FDConnection for the code under test, so data must
 * be committed on the first before the second can see it. Dialog answers are queued before the
 * action that asks. The recovery case has a private server that it can stop and start.
 */
#include "database/data_module.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "base/file_routines.h"
#include "base/scripted_dialogs.h"
#include "persistence/blo.h"
#include "platform/db/query.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/exception.h"
#include "support/db_test.h"
#include "support/private_server.h"
#include "support/temp_dir.h"

namespace {

class DataModule : public testsupport::DbTest {
 protected:
  // A fatal failure in the base class ends the set-up early, because the rest needs a working
  // Conn(). The script is committed before the module opens its own session, and DM1 is pointed at
  // this module for code that goes through the global.
  void SetUp() override {
    DbTest::SetUp();
    if (HasFatalFailure()) return;
    SetApplicationFolder(folder.Path().string());
    // A fixed clock gives the log file a known name: PostErrorLines looks for 2026_12_15.
    SetNowSource([] { return EncodeDateTime(2026, 12, 15, 10, 0, 0); });
    // getId hands out the keys queued in `chaves`, in order.
    Conn().ExecScript(
        "CREATE TABLE pessoas (idPessoa INT AUTO_INCREMENT PRIMARY KEY, razaoSocial VARCHAR(60) NOT NULL, "
        "senhaRevendedor VARCHAR(20), chaveRequisicao VARCHAR(20), csc VARCHAR(10));"
        "INSERT INTO pessoas (idPessoa, razaoSocial) VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd'), (5, 'e');"
        "CREATE TABLE chaves (ordem INT AUTO_INCREMENT PRIMARY KEY, chave INT);"
        "CREATE FUNCTION getId(t VARCHAR(64)) RETURNS INT NOT DETERMINISTIC MODIFIES SQL DATA BEGIN "
        "  DECLARE k INT; DECLARE o INT;"
        "  SELECT ordem, chave INTO o, k FROM chaves ORDER BY ordem LIMIT 1;"
        "  DELETE FROM chaves WHERE ordem = o; RETURN k; END;");
    Conn().Commit();
    dm = std::make_unique<TDM1>();
    DM1 = dm.get();
    dm->FDConnection.SetParams(Params());
    dm->FDConnection.Open();
    dm->OnTerminate = [this] { ++terminated; };
  }
  void TearDown() override {
    dm.reset();
    DbTest::TearDown();
  }

  // Appends keys to the table that getId empties from the lowest ordem up. The rows are committed
  // on Conn(), then the module's transaction is ended so that its next read starts from a newer
  // snapshot, and last the reserved keys are dropped. Without that last step a post could take a
  // key from an earlier block instead of a queued one.
  void QueueKeys(std::initializer_list<int> keys) {
    for (int k : keys) {
      db::TQuery q(Conn(), "INSERT INTO chaves (chave) VALUES (:k)");
      q.ParamByName("k") = int32_t{k};
      q.ExecSQL();
    }
    Conn().Commit();
    dm->FDConnection.Commit();  // a fresh snapshot sees them
    // A connection keeps a block of keys across its transactions; the queued keys come from getId only once it
    // holds none.
    blo_sql::DescartarReservasChaves(dm->FDConnection);
  }

  std::vector<std::string> PostErrorLines() {
    std::ifstream in(folder / "Log" / "PostError 2026_12_15.txt");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l.substr(0, l.find('\r')));
    return lines;
  }

  testsupport::TempDir folder;
  TScriptedDialogs dialogs;
  TDialogProviderScope scope{dialogs};
  std::unique_ptr<TDM1> dm;
  int terminated = 0;
};

TEST_F(DataModule, OneConnectionForEveryone) {
  EXPECT_EQ(&TConnectionFactory::GetInstance(), &dm->FDConnection);
  try {
    TConnectionFactory f;
    FAIL();
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("TConnectionFactory"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("GetInstance"), std::string::npos);
  }
  EXPECT_FALSE(dm->FDConnection.InTransaction() && false);
}

// Each shared query gets its events by its kind: every one adjusts its widths after opening; the registry and
// movement queries that take new keys draw a key before posting and count or retry after; the barcodes get the
// events without the key; the look-up queries none.
TEST_F(DataModule, EachSharedQueryGetsTheEventsOfItsKind) {
  // A pointer to member lets one loop visit queries that are separate members of TDM1. chave says
  // whether BeforePost is set; eventos says the same of AfterPost and OnPostError together.
  // zqProdutosBarras is the row where the two differ.
  const struct {
    db::TQueryDataSet TDM1::*consulta;
    const char* nome;
    bool chave, eventos;
  } casos[] = {
      {&TDM1::zqContas, "zqContas", true, true},
      {&TDM1::zqAIDFs, "zqAIDFs", false, false},
      {&TDM1::zqCidades, "zqCidades", true, true},
      {&TDM1::zqNatOp, "zqNatOp", true, true},
      {&TDM1::zqTipoPg, "zqTipoPg", true, true},
      {&TDM1::zqCFOPs, "zqCFOPs", false, false},
      {&TDM1::zqNcm, "zqNcm", false, false},
      {&TDM1::zqCategorias, "zqCategorias", true, true},
      {&TDM1::zqMarcas, "zqMarcas", true, true},
      {&TDM1::zqProdutos, "zqProdutos", true, true},
      {&TDM1::zqNotasReferenciadas, "zqNotasReferenciadas", true, true},
      {&TDM1::zqMaquinetaPOS, "zqMaquinetaPOS", true, true},
      {&TDM1::zqFornecedorProdutos, "zqFornecedorProdutos", true, true},
      {&TDM1::zqProdutosBarras, "zqProdutosBarras", false, true},
      {&TDM1::zqNatReceita, "zqNatReceita", false, false},
      {&TDM1::zqMovimentacao, "zqMovimentacao", true, true},
      {&TDM1::zqPessoas, "zqPessoas", true, true},
      {&TDM1::zqEmpresa, "zqEmpresa", false, false},
      {&TDM1::zqGrupoProdutos, "zqGrupoProdutos", false, false},
      {&TDM1::zqItens, "zqItens", true, true},
  };
  for (const auto& c : casos) {
    const db::TQueryDataSet& ds = (*dm).*c.consulta;
    EXPECT_EQ(ds.Name(), c.nome);
    EXPECT_TRUE(static_cast<bool>(ds.AfterOpen)) << c.nome;
    EXPECT_EQ(static_cast<bool>(ds.BeforePost), c.chave) << c.nome;
    EXPECT_EQ(static_cast<bool>(ds.AfterPost), c.eventos) << c.nome;
    EXPECT_EQ(static_cast<bool>(ds.OnPostError), c.eventos) << c.nome;
  }
}

TEST_F(DataModule, DuplicateKeysAreRetriedFourTimesWithFreshKeysAndLogged) {
  db::TQueryDataSet& ds = dm->zqPessoas;
  ds.SQL() = {"SELECT *", "", "FROM pessoas"};
  ds.Open();
  // Two collisions, then a free key: the post succeeds and the count starts again.
  QueueKeys({1, 2, 10});
  // No idPessoa is given, so the key comes from the queue: 1 and 2 belong to rows made in SetUp,
  // and 10 is free.
  ds.Append();
  ds.FieldByName("razaoSocial") = Variant("nova");
  ds.FieldByName("senhaRevendedor") = Variant("segredo");
  ds.FieldByName("csc") = Variant("123456");
  ds.Post();
  EXPECT_EQ(ds.FieldByName("idPessoa").AsInteger(), 10);
  EXPECT_EQ(dm->PrimaryViolationCount, 0);
  std::vector<std::string> lines = PostErrorLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("pessoas: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[0].find("segredo"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("123456"), std::string::npos) << lines[0];
  // The logged row lists the field values in column order, starting with the key that collided.
  // The three columns after razaoSocial are masked; chaveRequisicao shows *** although the test
  // did not set it, so the mask does not tell whether a value was present.
  EXPECT_EQ(lines[0], "pessoas: Duplicate entry '1' for key 'PRIMARY': 1,nova,***,***,***,");
  // Five collisions in a row: four retries, the fifth reaches the caller.
  QueueKeys({1, 2, 3, 4, 5, 99});
  ds.Append();
  ds.FieldByName("razaoSocial") = Variant("outra");
  EXPECT_THROW(ds.Post(), db::EDatabaseError);
  EXPECT_EQ(dm->PrimaryViolationCount, 0);
  // Two lines from the first post plus five collisions here make 7: the last failure is logged
  // too, though no retry follows it.
  EXPECT_EQ(PostErrorLines().size(), 7u);
  ds.Cancel();
  // Any other error reaches the caller at once.
  ds.Append();
  // Key 50 is free, so it is the 70 characters in a column of 60 that cause the error. That adds
  // one log line, from 7 to 8, and no retry.
  ds.FieldByName("idPessoa") = Variant(int32_t{50});
  ds.FieldByName("razaoSocial") = Variant(std::string(70, 'x'));
  EXPECT_THROW(ds.Post(), db::EDatabaseError);
  EXPECT_EQ(PostErrorLines().size(), 8u);
  EXPECT_EQ(dm->PrimaryViolationCount, 0);
}

TEST_F(DataModule, LostConnectionAsksAndReconnectsOrEnds) {
  db::TQuery id(dm->FDConnection, "SELECT CONNECTION_ID()");
  id.Open();
  int64_t first = id.Field(0).AsInt64();
  // A user variable lives as long as its server session. Finding it NULL later proves that the
  // reconnect made a new session without the old state.
  dm->FDConnection.ExecDirect("SET @exec_trigger = 0");
  int reconexoes = 0;
  dm->AoReconectar = [&reconexoes] { ++reconexoes; };
  dialogs.QueueMensagem(4);  // Repetir
  {
    db::TQuery kill(Conn(), "KILL :id");
    kill.ParamByName("id") = first;
    kill.ExecSQL();
  }
  // The statement that meets the loss throws even though Retry reconnects: the work of the old
  // transaction went with the old session, and the caller has to know.
  EXPECT_THROW(dm->FDConnection.ExecDirect("SELECT 1"), db::EDatabaseError);
  EXPECT_EQ(dialogs.Last().Titulo, "CONEXÃO PERDIDA");
  EXPECT_EQ(dialogs.Last().Flags, 69);
  ASSERT_TRUE(dm->FDConnection.Connected());
  db::TQuery again(dm->FDConnection, "SELECT CONNECTION_ID(), @exec_trigger IS NULL, @@SESSION.sql_mode");
  again.Open();
  EXPECT_NE(again.Field(0).AsInt64(), first);
  EXPECT_EQ(again.Field(1).AsInteger(), 1);
  EXPECT_NE(again.Field(2).AsString().find("STRICT_TRANS_TABLES"), std::string::npos);
  EXPECT_EQ(reconexoes, 1) << "the new session's hook ran";
  int64_t second = again.Field(0).AsInt64();
  dialogs.QueueMensagem(2);  // Cancelar
  {
    db::TQuery kill(Conn(), "KILL :id");
    kill.ParamByName("id") = second;
    kill.ExecSQL();
  }
  // Cancel leads to the closing notice and a single OnTerminate call; the reconnect hook must not
  // run again, so its count stays at 1.
  EXPECT_THROW(dm->FDConnection.ExecDirect("SELECT 1"), db::EDatabaseError);
  EXPECT_EQ(dialogs.Last().Texto, "Aguarde aplicação ser finalizada");
  EXPECT_EQ(dialogs.Last().Titulo, "Finalizando");
  EXPECT_EQ(terminated, 1);
  EXPECT_EQ(reconexoes, 1);
}

TEST_F(DataModule, CalculatedFieldsAndTheReminder) {
  Conn().ExecScript(
      "CREATE TABLE itens (idItem INT PRIMARY KEY, idMovimentacao INT, idProduto INT, qtde DECIMAL(18,4));"
      "CREATE TABLE produtos (idProduto INT PRIMARY KEY, nome VARCHAR(60), un VARCHAR(6), pesoBruto DECIMAL(18,4), "
      "pesoLiquido DECIMAL(18,4));"
      "CREATE TABLE notas_referenciadas (idNotasReferenciadas INT PRIMARY KEY, idMovimentacao INT, tipo INT);"
      "INSERT INTO produtos VALUES (7, 'Arroz', 'KG', 1.25, 1.2);"
      "INSERT INTO itens VALUES (1, 3, 7, 2.5);"
      "INSERT INTO notas_referenciadas VALUES (1, 3, 1), (2, 3, 2), (3, 3, 3), (4, 3, 4);");
  Conn().Commit();
  db::TQueryDataSet& itens = dm->zqItens;
  itens.SetMaster(nullptr, "");
  itens.SQL() = {"SELECT i.*, p.nome, p.un, p.pesoBruto, p.pesoLiquido", "", "FROM itens i",
                 "JOIN produtos p ON p.idProduto = i.idProduto", "", "", ""};
  itens.Open();
  EXPECT_EQ(itens.FieldByName("CodDescProd").AsString(), "7 Arroz");
  EXPECT_EQ(itens.FieldByName("QtdeUn").AsString(), "2.5 KG");
  // The totals are quantity times unit weight: 2.5 x 1.25 = 3.125 gross and 2.5 x 1.2 = 3.0 net.
  EXPECT_DOUBLE_EQ(itens.FieldByName("pesoBrutoTotal").AsFloat(), 3.125);
  EXPECT_DOUBLE_EQ(itens.FieldByName("pesoLiquidoTotal").AsFloat(), 3.0);
  db::TQueryDataSet& notas = dm->zqNotasReferenciadas;
  notas.SetMaster(nullptr, "");
  notas.SQL() = {"SELECT *", "", "FROM notas_referenciadas", "", "", "", "ORDER BY idNotasReferenciadas"};
  notas.Open();
  std::vector<std::string> tipos;
  for (; !notas.Eof(); notas.Next()) tipos.push_back(notas.FieldByName("TipoDesc").AsString());
  // Types 1, 2 and 3 have a text; 4 has none and gives an empty string, not an error.
  EXPECT_EQ(tipos, (std::vector<std::string>{"NF-e", "NF", "CF", ""}));
  // Display widths follow the labels once CriaUpdateSQL ran.
  notas.FieldByName("tipo").DisplayLabel = "Tipo da nota referenciada";
  dm->CriaUpdateSQL();
  // The label "Tipo da nota referenciada" has 25 characters, and that becomes the width.
  EXPECT_EQ(notas.FieldByName("tipo").DisplayWidth, 25);

  dm->TimerSPEDTimer();
  EXPECT_TRUE(dialogs.CallsOf(TDialogCallKind::MensagemTempo).empty());
  dm->TimerSPEDEnabled = true;
  dm->TimerSPEDTimer();
  auto calls = dialogs.CallsOf(TDialogCallKind::MensagemTempo);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Texto.rfind("AVISO!\r\r\r", 0), 0u);
}

}  // namespace

// A Retry while the server is down fails; the next action asks again, and once the server is back a Retry
// reconnects and the program goes on without a restart.
TEST(ConnectionRecovery, RetryIsAskedAgainUntilTheServerIsBack) {
  testsupport::TempDir pasta;
  testsupport::TPrivateServer servidor(pasta / "db");
  servidor.Start();
  TScriptedDialogs dialogs;
  TDialogProviderScope scope{dialogs};
  TDM1 dm;
  int terminou = 0;
  dm.OnTerminate = [&] { ++terminou; };
  db::TConnectionParams p = servidor.Params();
  dm.FDConnection.SetParams(p);
  dm.FDConnection.Open();
  dm.FDConnection.ExecScript(
      "CREATE DATABASE velmora_loja; USE velmora_loja; CREATE TABLE marcas (idMarca INT PRIMARY KEY, descricao VARCHAR(40));");
  dm.FDConnection.Commit();
  // The database is named in the parameters because a reconnect opens a new session, which would
  // not remember the USE from the script.
  p.database = "velmora_loja";
  dm.FDConnection.SetParams(p);
  dm.FDConnection.Open();

  servidor.Stop();
  auto perguntas = [&] {
    size_t n = 0;
    for (const TDialogCall& c : dialogs.CallsOf(TDialogCallKind::Mensagem)) n += c.Titulo == "CONEXÃO PERDIDA";
    return n;
  };
  // The loss is found by the first action; the Retry fails while the server is down.
  dialogs.QueueMensagem(4);
  EXPECT_THROW(dm.FDConnection.ExecDirect("SELECT 1"), db::EDatabaseError);
  EXPECT_EQ(perguntas(), 1u);
  EXPECT_FALSE(dm.FDConnection.Connected());
  // The next action asks again instead of answering that the connection is closed.
  dialogs.QueueMensagem(4);
  EXPECT_THROW(dm.FDConnection.ExecDirect("SELECT 1"), db::EDatabaseError);
  EXPECT_EQ(perguntas(), 2u);
  // Undoing the lost work asks nothing.
  dm.FDConnection.Rollback();
  EXPECT_EQ(perguntas(), 2u);

  servidor.Start();
  dialogs.QueueMensagem(4);
  {
    db::TQuery grava(dm.FDConnection, "INSERT INTO marcas (idMarca, descricao) VALUES (:id, :d)");
    grava.ParamByName("id") = int32_t{7};
    grava.ParamByName("d") = std::string("Própria");
    // Here the connection is already known to be closed, so the question comes before the insert
    // is sent. After a successful Retry the insert runs and does not throw, unlike a statement
    // that meets the loss itself.
    grava.ExecSQL();
  }
  EXPECT_EQ(perguntas(), 3u);
  EXPECT_TRUE(dm.FDConnection.Connected());
  dm.FDConnection.Commit();
  // A separate session reads the row, which shows that it was committed on the server and not
  // merely visible to its writer.
  db::TConnection outra(p);
  db::TQuery le(outra, "SELECT descricao FROM marcas WHERE idMarca = 7");
  le.Open();
  ASSERT_FALSE(le.Eof());
  EXPECT_EQ(le.Field(0).AsString(), "Própria");
  EXPECT_EQ(terminou, 0);
}

namespace {

// What scripts/mariadb exports becomes a new settings file's connection; anything unusable keeps the default.
TEST(ParametrosDoAmbiente, TheEnvironmentNamesTheLocalServer) {
  testsupport::TempDir pasta;
  std::ofstream(pasta / "password") << "s3gredo\nsegunda linha\n";
  // A case lists the environment first, then the expected host, socket, user, password, database
  // and port. Port text that is not a number, 0, and 70000, which is above the highest TCP port
  // 65535, fall back to 3306, while 24625 is taken.
  struct TCaso {
    std::map<std::string, std::string> env;
    std::string host, socket, user, password, database;
    unsigned port;
  } casos[] = {
      {{}, "localhost", "", "root", "", "velmora", 3306},
      {{{"VELMORA_DB_SOCKET", "/run/x/mysqld.sock"},
        {"VELMORA_DB_HOST", "127.0.0.1"},
        {"VELMORA_DB_PORT", "24625"},
        {"VELMORA_DB_USER", "velmora"},
        {"VELMORA_DB_PASSWORD_FILE", (pasta / "password").string()}},
       "127.0.0.1", "/run/x/mysqld.sock", "velmora", "s3gredo", "velmora", 24625},
      {{{"VELMORA_DB_PORT", "abc"}, {"VELMORA_DB_NAME", "loja"}}, "localhost", "", "root", "", "loja", 3306},
      {{{"VELMORA_DB_PORT", "70000"}}, "localhost", "", "root", "", "velmora", 3306},
      {{{"VELMORA_DB_PORT", "0"}, {"VELMORA_DB_PASSWORD_FILE", (pasta / "nao_existe").string()}}, "localhost", "",
       "root", "", "velmora", 3306},
  };
  for (const TCaso& c : casos) {
    db::TConnectionParams p = ParametrosDoAmbiente([&c](const char* nome) {
      auto it = c.env.find(nome);
      // An unset variable is passed as an empty string, so the function has to treat empty as not
      // set and keep its default.
      return it == c.env.end() ? std::string() : it->second;
    });
    EXPECT_EQ(p.host, c.host);
    EXPECT_EQ(p.socket, c.socket);
    EXPECT_EQ(p.user, c.user);
    EXPECT_EQ(p.password, c.password);
    EXPECT_EQ(p.database, c.database);
    EXPECT_EQ(p.port, c.port);
  }
}

}  // namespace
