#pragma once
// Schema runs of the program's database definition on the test server.
#include <functional>
#include <string>
#include <vector>

#include "database/schema/def_vlmr.h"
#include "support/db_test.h"

namespace schematest {

class Esquema : public testsupport::DbTest {
 protected:
  // One run of CriarBD; `ajuste` changes tables before they are registered, `antes` adds to the driver.
  void Rodar(bool sincronizar, const std::function<void(TDB&)>& antes = {},
             const TDefVLMR::TAjusteTabela& ajuste = {});

  void Exec(const std::string& sql);
  std::vector<std::string> Coluna(const std::string& sql);
  std::string Valor(const std::string& sql);
  int64_t Contar(const std::string& sql);
};

}  // namespace schematest
