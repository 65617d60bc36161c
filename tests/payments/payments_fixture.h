#pragma once
// A database with the whole schema and the few statements the payment tests seed and check with.
#include <memory>
#include <string>

#include "platform/db/query.h"
#include "support/schema_db_test.h"

namespace paytest {

class PaymentsDbTest : public testsupport::SchemaDbTest {
 protected:
  // The first column of the first row through the connection given ("<none>" without a row, "<null>").
  static std::string Valor(db::TConnection& conexao, const std::string& sql) {
    db::TQuery q(conexao, sql);
    q.Open();
    return q.Eof() ? "<none>" : q.IsNull(0) ? "<null>" : q.Field(0).AsString();
  }
  std::string Valor(const std::string& sql) { return Valor(Conn(), sql); }
  // Commits the test's work, then reads as another station sees it.
  std::string ComitarELer(const std::string& sql) {
    Conn().Commit();
    return Valor(*Connect(), sql);
  }
};

}  // namespace paytest
