/*
 * Checks how named markers in an SQL text are replaced by question marks, with no server involved.
 * Tables of cases pair each text with the expected result, first for which colons count as markers
 * and then for how repeated names are shared.
 */
#include <gtest/gtest.h>

#include "platform/db/query.h"

using db::ParseParameters;

// Markers are listed once per occurrence, so a repeated name appears twice. A doubled colon is an
// escape: 12::30 outside quotes becomes 12:30 and yields no marker.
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

TEST(ParseParameters, EachMarkerKnowsItsDistinctName) {
  struct Case {
    const char* sql;
    std::vector<std::string> names;
    // One entry per marker, giving the position of its name in the list of distinct names. For
    // :Id, :b, :ID, :id, :B the names are Id and b, and the entries 0, 1, 0, 0, 1.
    std::vector<size_t> markerNames;
  } cases[] = {
      {"SELECT 1", {}, {}},
      {"SELECT :a, :b, :c", {"a", "b", "c"}, {0, 1, 2}},
      // Names differ only in letter case are one parameter, spelt as it first stands.
      {"SELECT :Id, :b, :ID, :id, :B", {"Id", "b"}, {0, 1, 0, 0, 1}},
      {"UPDATE t SET x = :x WHERE k = :k AND x <> :x AND ':k' = :y", {"x", "k", "y"}, {0, 1, 0, 2}},
      {"SELECT :a, :ab, :a_b, :ab", {"a", "ab", "a_b"}, {0, 1, 2, 1}},
  };
  for (const Case& c : cases) {
    const db::TParsedSql p = ParseParameters(c.sql);
    EXPECT_EQ(p.names, c.names) << c.sql;
    EXPECT_EQ(p.markerNames, c.markerNames) << c.sql;
    ASSERT_EQ(p.markerNames.size(), p.markers.size()) << c.sql;
  }
}
