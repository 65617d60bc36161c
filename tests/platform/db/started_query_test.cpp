#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "support/db_test.h"

using db::EDatabaseError;
using db::TConnection;
using db::TQuery;

namespace {

class StartedQuery : public testsupport::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (HasFatalFailure()) return;
    Exec("CREATE TABLE linhas (id INT PRIMARY KEY, texto VARCHAR(20), valor DECIMAL(18,4)) ENGINE=InnoDB");
    Exec("SET SESSION max_recursive_iterations = 10000");
    Exec("INSERT INTO linhas WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
         " SELECT i, CONCAT('linha ', i), i / 4 FROM n");
    // Raises with its own message whenever it is evaluated, as a trigger or a check would.
    Exec("CREATE FUNCTION recusa(id INT) RETURNS INT DETERMINISTIC BEGIN IF id > 2990 THEN SIGNAL SQLSTATE '45000'"
         " SET MESSAGE_TEXT = 'nota recusada pelo servidor'; END IF; RETURN id; END");
  }

  // The rows of `q` from its current one on, one text per row.
  static std::vector<std::string> Linhas(TQuery& q) {
    std::vector<std::string> linhas;
    for (; !q.Eof(); q.Next()) linhas.push_back(q.Field(0).AsString() + "|" + q.Field(1).AsString() + "|" +
                                                q.Field(2).AsString());
    return linhas;
  }

  // What Open gives for `sql` with `depois`, on a fresh query.
  std::vector<std::string> Aberta(const std::string& sql, int depois) {
    TQuery q(Conn(), sql);
    q.ParamByName("depois") = depois;
    q.Open();
    return Linhas(q);
  }

  // A second session holds the named lock, so that a statement asking for it waits on the server until released.
  std::unique_ptr<TConnection> Travar(const std::string& nome) {
    auto outra = Connect();
    TQuery trava(*outra, "SELECT GET_LOCK(:nome, 0)");
    trava.ParamByName("nome") = nome;
    trava.Open();
    EXPECT_EQ(trava.Field(0).AsInteger(), 1);
    return outra;
  }

  void Liberar(TConnection& outra, const std::string& nome) {
    TQuery libera(outra, "SELECT RELEASE_LOCK(:nome)");
    libera.ParamByName("nome") = nome;
    libera.Open();
    EXPECT_EQ(libera.Field(0).AsInteger(), 1);
  }

  // Every kind of statement the connection could be asked for while another is in flight.
  std::vector<std::pair<std::string, std::function<void()>>> OutrasInstrucoes() {
    return {
        {"Open", [this] { TQuery(Conn(), "SELECT 1").Open(); }},
        {"OpenForward", [this] { TQuery(Conn(), "SELECT 1").OpenForward(); }},
        {"ExecSQL", [this] { TQuery(Conn(), "UPDATE linhas SET texto = 'x' WHERE id = 1").ExecSQL(); }},
        {"Start", [this] { TQuery(Conn(), "SELECT 1").Start(); }},
        {"ExecDirect", [this] { Conn().ExecDirect("SELECT 1"); }},
        {"Commit", [this] { Conn().Commit(); }},
        {"Rollback", [this] { Conn().Rollback(); }},
        {"Savepoint", [this] { Conn().Savepoint(); }},
        {"Ping", [this] { Conn().Ping(); }},
    };
  }
};

const char* const kBloco = "SELECT id, texto, valor FROM linhas WHERE id > :depois ORDER BY id LIMIT 1000";

// The pattern of a walk in blocks: while one block's rows, read whole, are gone through, the next block's
// statement waits on the server; it gives the rows Open gives, and nothing else runs on the connection meanwhile.
TEST_F(StartedQuery, TheNextBlockRunsWhileTheRowsReadBeforeAreGoneThroughAndGivesWhatOpenGives) {
  const std::vector<std::string> primeiro = Aberta(kBloco, 0), segundo = Aberta(kBloco, 1000);
  ASSERT_EQ(primeiro.size(), 1000u);
  ASSERT_EQ(segundo.size(), 1000u);
  auto outra = Travar("bloco");
  TQuery atual(Conn(), kBloco);
  atual.ParamByName("depois") = 0;
  atual.Open();
  // The statement cannot finish before the other session lets it.
  TQuery proxima(Conn(), "SELECT id, texto, valor FROM linhas WHERE id > :depois AND GET_LOCK('bloco', 30)"
                         " ORDER BY id LIMIT 1000");
  proxima.ParamByName("depois") = 1000;
  proxima.Start();
  EXPECT_TRUE(proxima.Started());
  EXPECT_FALSE(proxima.Ready());
  EXPECT_EQ(Conn().InFlight(), &proxima);
  for (const auto& [nome, instrucao] : OutrasInstrucoes()) {
    try {
      instrucao();
      ADD_FAILURE() << nome << " ran while another statement was in flight";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.ErrorNumber(), db::crCommandsOutOfSync) << nome << ": " << e.what();
    }
  }
  // The rows read whole stay readable, in order and from any row.
  EXPECT_EQ(Linhas(atual), primeiro);
  atual.MoveTo(998);
  EXPECT_EQ(Linhas(atual), std::vector<std::string>(primeiro.end() - 2, primeiro.end()));
  EXPECT_FALSE(proxima.Ready());
  Liberar(*outra, "bloco");
  atual.Close();
  proxima.OpenStarted();
  EXPECT_FALSE(proxima.Started());
  EXPECT_EQ(Conn().InFlight(), nullptr);
  EXPECT_EQ(proxima.RecordCount(), 1000u);
  EXPECT_EQ(Linhas(proxima), segundo);
  proxima.MoveTo(0);
  EXPECT_EQ(proxima.Field(0).AsInteger(), 1001);
  // The connection serves every statement again, and the same query runs once more either way.
  EXPECT_EQ(Aberta(kBloco, 2000).size(), 1000u);
  proxima.ParamByName("depois") = 2999;
  proxima.Start();
  while (!proxima.Ready()) {
  }
  EXPECT_EQ(Conn().InFlight(), nullptr);
  EXPECT_EQ(Aberta(kBloco, 2998).size(), 2u) << "another statement runs once the answer is read, before OpenStarted";
  proxima.OpenStarted();
  EXPECT_EQ(Linhas(proxima), std::vector<std::string>{"3000|linha 3000|750"});
  proxima.Open();
  EXPECT_EQ(proxima.RecordCount(), 1u);
}

// An error of the statement in flight is the one Open raises for it, and leaves the session serving the next one;
// the rows read before stay readable through it.
TEST_F(StartedQuery, TheErrorOfAStartedStatementIsOpensAndTheConnectionServesTheNextOne) {
  Exec("CREATE TABLE unica (id INT PRIMARY KEY)");
  Exec("INSERT INTO unica VALUES (1), (2)");
  struct Caso {
    std::string sql;
    int numero;
  };
  const std::vector<Caso> casos = {
      {"SELECT id, texto, recusa(id) FROM linhas WHERE id > :depois ORDER BY id", 1644},
      {"SELECT id, texto, valor FROM linhas WHERE id > :depois AND id = (SELECT id FROM unica)", 1242},
  };
  for (const Caso& caso : casos) {
    std::string esperada;
    try {
      Aberta(caso.sql, 0);
      ADD_FAILURE() << caso.sql;
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.ErrorNumber(), caso.numero) << e.what();
      esperada = e.what();
    }
    TQuery atual(Conn(), kBloco);
    atual.ParamByName("depois") = 0;
    atual.Open();
    TQuery segunda(Conn(), caso.sql);
    segunda.ParamByName("depois") = 0;
    segunda.Start();
    try {
      segunda.OpenStarted();
      ADD_FAILURE() << caso.sql;
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.ErrorNumber(), caso.numero) << e.what();
      EXPECT_EQ(std::string(e.what()), esperada);
      if (caso.numero == 1644) {
        EXPECT_NE(esperada.find("nota recusada pelo servidor"), std::string::npos) << esperada;
      }
    }
    EXPECT_FALSE(segunda.Active());
    EXPECT_FALSE(segunda.Started());
    EXPECT_EQ(Conn().InFlight(), nullptr);
    EXPECT_EQ(atual.RecordCount(), 1000u);
    EXPECT_EQ(Linhas(atual).size(), 1000u);
    EXPECT_EQ(Aberta(kBloco, 2990).size(), 10u) << caso.sql;
    // The query that failed runs again on values the server takes.
    segunda.SetSQL(caso.sql + " LIMIT 5");
    segunda.ParamByName("depois") = caso.numero == 1644 ? 2980 : 0;
    if (caso.numero == 1242) Exec("DELETE FROM unica WHERE id = 2");
    segunda.Start();
    segunda.OpenStarted();
    EXPECT_EQ(segunda.RecordCount(), caso.numero == 1644 ? 5u : 1u) << caso.sql;
  }
}

// A statement started and never opened, closed or gone, whether the server still runs it or has answered
// with rows or an error: its answer is read and dropped, and the session's next statement gets its own.
TEST_F(StartedQuery, AnAbandonedStatementLeavesTheConnectionServingTheNextOne) {
  Exec("INSERT INTO linhas (id, texto) VALUES (5000, 'da transação')");
  struct Caso {
    const char* nome;
    std::string sql;
    bool fechar;  // Close rather than the query's end
  };
  const std::vector<Caso> casos = {
      {"rows, closed", "SELECT id, texto, valor FROM linhas WHERE id > :depois ORDER BY id", true},
      {"rows, gone", "SELECT id, texto, valor FROM linhas WHERE id > :depois ORDER BY id", false},
      {"error, gone", "SELECT id, texto, recusa(id) FROM linhas WHERE id > :depois ORDER BY id", false},
      // Runs until its lock wait gives up, after the query has let it go.
      {"still running, closed", "SELECT id, GET_LOCK('abandonada', 1) FROM linhas WHERE id > :depois LIMIT 1", true},
      {"still running, gone", "SELECT id, GET_LOCK('abandonada', 1) FROM linhas WHERE id > :depois LIMIT 1", false},
  };
  auto outra = Travar("abandonada");
  for (const Caso& caso : casos) {
    {
      TQuery abandonada(Conn(), caso.sql);
      abandonada.ParamByName("depois") = 2995;
      abandonada.Start();
      if (caso.fechar) {
        abandonada.Close();
        EXPECT_FALSE(abandonada.Started()) << caso.nome;
        EXPECT_FALSE(abandonada.Active()) << caso.nome;
      }
    }
    EXPECT_EQ(Conn().InFlight(), nullptr) << caso.nome;
    EXPECT_EQ(Aberta(kBloco, 2998), (std::vector<std::string>{"2999|linha 2999|749.75", "3000|linha 3000|750",
                                                               "5000|da transação|"}))
        << caso.nome;
    EXPECT_TRUE(Conn().InTransaction()) << caso.nome;
  }
  // The transaction those statements ran in goes on.
  Conn().Commit();
  EXPECT_EQ(Comitado("SELECT texto FROM linhas WHERE id = 5000"), "da transação");
}

// Closing the connection with a statement in flight reads its answer first; what the query had read goes with the
// session, and the connection opens anew and serves statements, that query's too.
TEST_F(StartedQuery, ClosingTheConnectionWithAStatementInFlightLeavesItReadyToOpenAgain) {
  auto propria = Connect();
  auto outra = Travar("fechada");
  TQuery q(*propria, "SELECT id, GET_LOCK('fechada', 1) FROM linhas WHERE id > :depois ORDER BY id LIMIT 1");
  q.ParamByName("depois") = 0;
  q.Start();
  EXPECT_EQ(propria->InFlight(), &q);
  propria->Close();
  EXPECT_FALSE(q.Started());
  EXPECT_EQ(propria->InFlight(), nullptr);
  Liberar(*outra, "fechada");
  // An answer read before the session ended is gone with it.
  TQuery lida(*propria, kBloco);
  propria->Open();
  lida.ParamByName("depois") = 0;
  lida.Start();
  while (!lida.Ready()) {
  }
  propria->Close();
  propria->Open();
  EXPECT_THROW(lida.OpenStarted(), EDatabaseError);
  propria->Open();
  TQuery conta(*propria, "SELECT COUNT(*) FROM linhas");
  conta.Open();
  EXPECT_EQ(conta.Field(0).AsInteger(), 3000);
  q.Start();
  q.OpenStarted();
  EXPECT_EQ(q.RecordCount(), 1u);
}

}  // namespace
