/*
 * Gives each database test a freshly created MariaDB database and removes it afterwards. The
 * server's address comes from environment variables, read anew on each call. SetUp opens an
 * administrative connection bound to no database, creates the database through it, then opens the
 * connection the test works on; TearDown undoes this in reverse. Further connections get the same
 * parameters plus the database name, so they work only between those two steps.
 */
#include "support/db_test.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "platform/db/query.h"

namespace testsupport {

namespace {

// A variable set to the empty string counts as unset, so callers test for null alone.
const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

const char* const kNoServer =
    "No test database server: VELMORA_TEST_DB_* is not set. Run the tests with scripts/test, which starts a "
    "private MariaDB server.";

}  // namespace

bool ServerConfigured() { return Env("VELMORA_TEST_DB_USER") && (Env("VELMORA_TEST_DB_SOCKET") || Env("VELMORA_TEST_DB_PORT")); }

db::TConnectionParams ServerParams(bool withSocket) {
  db::TConnectionParams p;
  if (!ServerConfigured()) throw std::runtime_error(kNoServer);
  // Without the socket, host and port alone decide the route; whatever the environment leaves out
  // keeps the default of TConnectionParams.
  if (withSocket && Env("VELMORA_TEST_DB_SOCKET")) p.socket = Env("VELMORA_TEST_DB_SOCKET");
  if (Env("VELMORA_TEST_DB_HOST")) p.host = Env("VELMORA_TEST_DB_HOST");
  if (Env("VELMORA_TEST_DB_PORT")) p.port = static_cast<unsigned>(std::atoi(Env("VELMORA_TEST_DB_PORT")));
  p.user = Env("VELMORA_TEST_DB_USER");
  if (Env("VELMORA_TEST_DB_PASSWORD")) p.password = Env("VELMORA_TEST_DB_PASSWORD");
  return p;
}

void DbTest::SetUp() {
  if (!ServerConfigured()) GTEST_FAIL() << kNoServer;
  db::TConnectionParams p = ServerParams();
  static std::atomic<int> counter{0};
  std::random_device rd;
  // With process 4711, its first test and a draw of 52833, the name is vt_4711_0_52833. The
  // counter separates tests within a process, the other parts separate processes.
  database_ = "vt_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" + std::to_string(rd() % 1000000);
  admin_ = std::make_unique<db::TConnection>(p);
  admin_->ExecDirect("CREATE DATABASE `" + database_ + "` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci");
  conn_ = Connect();
}

void DbTest::TearDown() {
  // Closed before the drop, since a transaction left open here could hold metadata locks that make
  // DROP DATABASE wait.
  conn_.reset();
  // GoogleTest runs TearDown even after a fatal failure in SetUp, when admin_ may still be null.
  if (admin_ && !database_.empty()) {
    // Under load the server can still hold a file of the database a moment after the work on it ended
    // ("Directory not empty"); the server is private to the test run, so a database left over is only noted.
    for (int attempt = 1;; ++attempt) {
      try {
        admin_->ExecDirect("DROP DATABASE IF EXISTS `" + database_ + "`");
        break;
      } catch (const db::EDatabaseError& e) {
        if (attempt == 10) {
          std::fprintf(stderr, "note: could not drop %s: %s\n", database_.c_str(), e.what());
          break;
        }
        // Waits grow from 200 ms to 1800 ms, nine seconds in all before the tenth and last
        // attempt.
        std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
      }
    }
  }
  admin_.reset();
}

db::TConnectionParams DbTest::Params() const {
  db::TConnectionParams p = ServerParams();
  p.database = database_;
  return p;
}

std::unique_ptr<db::TConnection> DbTest::Connect() const { return std::make_unique<db::TConnection>(Params()); }

void DbTest::Exec(const std::string& sql) { Conn().ExecDirect(sql); }

void DbTest::Configurar(const std::string& grupo, const std::string& chave, const std::string& valor) {
  Configurar(Conn(), grupo, chave, valor);
}

void DbTest::Configurar(db::TConnection& conexao, const std::string& grupo, const std::string& chave,
                        const std::string& valor) {
  db::TQuery q(conexao, "REPLACE INTO configuracoes (grupo, chave, valor) VALUES (:grupo, :chave, :valor)");
  q.ParamByName("grupo") = Variant(grupo);
  q.ParamByName("chave") = Variant(chave);
  q.ParamByName("valor") = Variant(valor);
  q.ExecSQL();
}

std::string DbTest::Comitado(const std::string& sql) const {
  // A new session on each call, so no older snapshot hides a recent commit.
  auto outra = Connect();
  db::TQuery q(*outra, sql);
  q.Open();
  return q.Eof() ? "<none>" : q.IsNull(0) ? "<null>" : q.Field(0).AsString();
}

}  // namespace testsupport
