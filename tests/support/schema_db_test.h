#pragma once
// A test database holding the program's whole schema (every table, trigger, function and getId), created once
// per test through the program's own database definition.
#include <string>

#include "support/db_test.h"

namespace testsupport {

class SchemaDbTest : public DbTest {
 protected:
  void SetUp() override;
};

// The model database SchemaDbTest copies for each test: made once per build of the test program, on first use.
std::string SchemaModelName();

// Writes the company settings file `arquivo` as the program writes it (it becomes ArquivoConfig, keyed with the
// product's settings key), pointing at database `banco` of the test server; `alcancavel` false points at a port
// where nothing listens.
void EscreverConfiguracaoEmpresa(const std::string& arquivo, const std::string& banco, bool alcancavel = true);

}  // namespace testsupport
