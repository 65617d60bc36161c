/*
 * Compares a test's database with its model by turning each into a list of text lines and matching
 * the lists position by position. Coluna runs one query and gives a line per row; Retrato calls it
 * for the character set, tables, routines and triggers and appends the results in sorted order.
 * The order matters, since line i of one list is held against line i of the other. Database names
 * must stay out of the compared lines, or two equal databases would differ.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/query.h"
#include "support/schema_db_test.h"

namespace {

// A test's database against the model it was copied from: the same tables with their keys and options, the
// same rows, the same routines and triggers under the same settings.
class CopiaDoModelo : public testsupport::SchemaDbTest {
 protected:
  // The rollback ends any open transaction, so the query reads current data, and uncommitted
  // changes on this connection are lost. Fields are joined with bars and NULL is spelled out, so a
  // row of 1 and NULL gives "1|<null>" and differs from one with an empty string.
  std::vector<std::string> Coluna(const std::string& sql) {
    Conn().Rollback();
    db::TQuery q(Conn(), sql);
    q.Open();
    std::vector<std::string> linhas;
    for (; !q.Eof(); q.Next()) {
      std::string l;
      for (int i = 0; i < q.FieldCount(); ++i) l += (i ? "|" : "") + (q.IsNull(i) ? "<null>" : q.Field(i).AsString());
      linhas.push_back(l);
    }
    return linhas;
  }

  // Everything that describes the database `banco`, a line each, in a stable order.
  std::vector<std::string> Retrato(const std::string& banco) {
    const std::string onde = " = '" + banco + "'";
    std::vector<std::string> r;
    auto add = [&](const std::vector<std::string>& linhas) { r.insert(r.end(), linhas.begin(), linhas.end()); };
    add(Coluna("SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM information_schema.SCHEMATA WHERE "
               "SCHEMA_NAME" + onde));
    // The table zz_modelo_pronto is left out of both pictures, so having it on one side alone is
    // no difference.
    for (const std::string& t : Coluna("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA" + onde +
                                       " AND TABLE_NAME <> 'zz_modelo_pronto' ORDER BY TABLE_NAME")) {
      const std::string nome = "`" + banco + "`.`" + t + "`";
      add(Coluna("SHOW CREATE TABLE " + nome));
      r.push_back(t + " rows " + Coluna("SELECT COUNT(*) FROM " + nome)[0]);
      // The result row holds the qualified table name and then the checksum. The name contains the
      // database, so only the part after the first bar is kept: "base.t|123" gives "123".
      const std::string soma = Coluna("CHECKSUM TABLE " + nome)[0];
      r.push_back(t + " checksum " + soma.substr(soma.find('|') + 1));
    }
    for (const std::string& f : Coluna("SELECT CONCAT(ROUTINE_TYPE, ' `', ROUTINE_NAME, '`') FROM "
                                       "information_schema.ROUTINES WHERE ROUTINE_SCHEMA" + onde + " ORDER BY 1")) {
      // Splits a line such as "PROCEDURE `p`" at its first space; the type and the quoted name
      // then go on either side of the database name in SHOW CREATE.
      const std::string nome = f.substr(f.find(' ') + 1);
      add(Coluna("SHOW CREATE " + f.substr(0, f.find(' ')) + " `" + banco + "`." + nome));
    }
    add(Coluna("SELECT TRIGGER_NAME, EVENT_OBJECT_TABLE, EVENT_MANIPULATION, ACTION_TIMING, ACTION_ORDER, "
               "ACTION_STATEMENT, SQL_MODE, CHARACTER_SET_CLIENT, COLLATION_CONNECTION, DATABASE_COLLATION, DEFINER "
               "FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA" + onde + " ORDER BY TRIGGER_NAME"));
    return r;
  }
};

TEST_F(CopiaDoModelo, HoldsTheModelsTablesRowsRoutinesAndTriggers) {
  const std::vector<std::string> copia = Retrato(DatabaseName()), modelo = Retrato(testsupport::SchemaModelName());
  // The model is the whole schema: tables with rows, routines and triggers are all there to compare.
  for (const char* sql : {"SELECT COUNT(*) FROM configuracoes",
                          "SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE()",
                          "SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()"})
    EXPECT_GT(std::stoi(Coluna(sql)[0]), 0) << sql;
  // A size mismatch does not stop the test, so the loop below can still show where the lists part.
  EXPECT_EQ(copia.size(), modelo.size());
  // One extra or absent line shifts all that follow, so reporting stops after five differences.
  int diferencas = 0;
  for (size_t i = 0; i < copia.size() && i < modelo.size() && diferencas < 5; ++i)
    if (copia[i] != modelo[i]) {
      ++diferencas;
      ADD_FAILURE() << "line " << i << "\n copy:  " << copia[i] << "\n model: " << modelo[i];
    }
}

}  // namespace
