#pragma once
// A fresh database of the benchmarks' private server with the program's whole schema.
#include <memory>
#include <string>

#include "database/schema/def_vlmr.h"
#include "platform/db/connection.h"
#include "support/db_test.h"

namespace benchsupport {

// Drops and creates the named database, builds the schema and returns a connection to it.
inline std::unique_ptr<db::TConnection> BancoComEsquema(const std::string& nome) {
  db::TConnectionParams p = testsupport::ServerParams();
  db::TConnection admin(p);
  admin.ExecDirect("DROP DATABASE IF EXISTS " + nome);
  admin.ExecDirect("CREATE DATABASE " + nome);
  p.database = nome;
  auto conn = std::make_unique<db::TConnection>(p);
  TDefVLMR(*conn, false).CriarBD();
  return conn;
}

}  // namespace benchsupport
