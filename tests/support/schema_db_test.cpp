#include "support/schema_db_test.h"

#include "database/schema/def_vlmr.h"

namespace testsupport {

void SchemaDbTest::SetUp() {
  DbTest::SetUp();
  if (HasFatalFailure()) return;
  TDefVLMR definicao(Conn(), false);
  definicao.CriarBD();
  Conn().Commit();
}

}  // namespace testsupport
