#pragma once
// Tests that need the private MariaDB server of scripts/test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/db/connection.h"
#include "support/program_state_scope.h"

namespace testsupport {

// The server's address from VELMORA_TEST_DB_*; fails the test when it is not set.
// withSocket false: loopback TCP.
db::TConnectionParams ServerParams(bool withSocket = true);
bool ServerConfigured();

// Each test gets a database of its own, created before and dropped after, and a clean program state: the
// scope opens before the fixture's own members and closes after them.
class DbTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A further connection to the same database (a second station, say).
  std::unique_ptr<db::TConnection> Connect() const;
  db::TConnectionParams Params() const;

  db::TConnection& Conn() { return *conn_; }
  // One statement on Conn() as it stands (DDL too), left uncommitted.
  void Exec(const std::string& sql);
  // The first column of the first row as another session sees it, so only what was committed; "<none>"
  // without a row, "<null>" for null.
  std::string Comitado(const std::string& sql) const;
  // One row of `configuracoes`, group and key as given, replacing the row of that group and key; on Conn() or on
  // the connection given, left uncommitted.
  void Configurar(const std::string& grupo, const std::string& chave, const std::string& valor);
  static void Configurar(db::TConnection& conexao, const std::string& grupo, const std::string& chave,
                         const std::string& valor);
  const std::string& DatabaseName() const { return database_; }

 private:
  TProgramStateScope state_;
  std::string database_;
  std::unique_ptr<db::TConnection> admin_;
  std::unique_ptr<db::TConnection> conn_;
};

}  // namespace testsupport
