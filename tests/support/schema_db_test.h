#pragma once
// A test database holding the program's whole schema (every table, trigger, function and getId), created once
// per test through the program's own database definition.
#include "support/db_test.h"

namespace testsupport {

class SchemaDbTest : public DbTest {
 protected:
  void SetUp() override;
};

}  // namespace testsupport
