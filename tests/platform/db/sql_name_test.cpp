/*
 * Checks the quoting of SQL identifiers from two sides: as plain text against expected strings,
 * and on a live server, where a table and its column are created under each quoted name and read
 * back from information_schema. Only the second half needs the database connection that the
 * fixture provides.
 */
#include "platform/db/sql_name.h"

#include <gtest/gtest.h>

#include "platform/db/query.h"
#include "support/db_test.h"

namespace {

// The lone backquote gives four: one delimiter on either side of the doubled one. The empty name
// gives the delimiters alone.
TEST(QuoteName, BackquotesTheNameAndDoublesAnEmbeddedBackquote) {
  const struct {
    const char* name;
    const char* quoted;
  } cases[] = {
      {"pessoas", "`pessoas`"},
      {"", "``"},
      {"a`b", "`a``b`"},
      {"`", "````"},
      {"x` ; DROP TABLE t; --", "`x`` ; DROP TABLE t; --`"},
      {"descrição", "`descrição`"},
      {"a b.c", "`a b.c`"},
  };
  for (const auto& c : cases) EXPECT_EQ(db::QuoteName(c.name), c.quoted) << c.name;
}

class QuoteNameServer : public testsupport::DbTest {};

// The server reads the quoted name back as the same name, whatever it holds.
TEST_F(QuoteNameServer, TheServerSeesExactlyTheNameThatWasQuoted) {
  for (const std::string name : {"simples", "com`crase", "``", "x`; DROP TABLE t; --", "nome :param"}) {
    Conn().ExecDirect("CREATE TABLE " + db::QuoteName(name) + " (" + db::QuoteName(name) + " INT)");
    Conn().ExecDirect("INSERT INTO " + db::QuoteName(name) + " VALUES (7)");
    db::TQuery q(Conn(),
                 "SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                 "TABLE_NAME = :t");
    // The raw name is bound as a value, not quoted, because information_schema holds names without
    // their delimiters.
    q.ParamByName("t") = Variant(name);
    q.Open();
    ASSERT_FALSE(q.Eof()) << name;
    EXPECT_EQ(q.Field(0).AsString(), name);
    EXPECT_EQ(q.Field(1).AsString(), name);
    Conn().ExecDirect("DROP TABLE " + db::QuoteName(name));
  }
}

}  // namespace
