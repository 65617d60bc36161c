#include <gtest/gtest.h>

#include "platform/db/query.h"

using db::ParseParameters;

TEST(ParseParameters, MarkersOutsideLiteralsAndComments) {
  struct Case {
    const char* sql;
    const char* text;
    std::vector<std::string> markers;
  } cases[] = {
      {"SELECT * FROM t WHERE a = :a AND b = :b_2", "SELECT * FROM t WHERE a = ? AND b = ?", {"a", "b_2"}},
      {"SELECT :x, :x", "SELECT ?, ?", {"x", "x"}},
      {"SELECT ':no', \":no\", `:no`", "SELECT ':no', \":no\", `:no`", {}},
      {"SELECT 'it''s :no', 'a\\' :no'", "SELECT 'it''s :no', 'a\\' :no'", {}},
      {"SELECT 1 -- :no\n, :yes", "SELECT 1 -- :no\n, ?", {"yes"}},
      {"SELECT 1 # :no\n, :yes", "SELECT 1 # :no\n, ?", {"yes"}},
      {"SELECT /* :no */ :yes", "SELECT /* :no */ ?", {"yes"}},
      {"SELECT 1--:yes", "SELECT 1--?", {"yes"}},  // "--" without a blank is no comment in MySQL
      {"SELECT '12::30', 12::30", "SELECT '12::30', 12:30", {}},
      {"SET @v := 5, @w = :p", "SET @v := 5, @w = ?", {"p"}},
      {"SELECT ':unterminated", "SELECT ':unterminated", {}},
  };
  for (const Case& c : cases) {
    db::TParsedSql p = ParseParameters(c.sql);
    EXPECT_EQ(p.text, c.text) << c.sql;
    EXPECT_EQ(p.markers, c.markers) << c.sql;
  }
}
