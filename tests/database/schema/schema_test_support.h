#pragma once
// A schema run of the business tables on the test server, registered as the database definition registers
// them: the same order, priorities, event sets and trigger bodies.
#include <functional>
#include <string>
#include <vector>

#include "database/schema_driver.h"
#include "support/db_test.h"

namespace schematest {

// The 31 tables, in registration order.
void RegistrarTabelas(TDB& driver, const db::TConnection* conexao, const std::string& pastaExecutavel, bool sincronizar);

class Esquema : public testsupport::DbTest {
 protected:
  // One schema run; `antes` may add to the driver before it runs.
  void Rodar(bool sincronizar, const std::function<void(TDB&)>& antes = {});
  // sql_sync as the synchronisation counterpart provides it.
  void CriarSqlSync();

  void Exec(const std::string& sql);
  std::vector<std::string> Coluna(const std::string& sql);
  std::string Valor(const std::string& sql);
  int64_t Contar(const std::string& sql);
};

}  // namespace schematest
