#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/db/field_lookup.h"
#include "platform/db/query.h"
#include "support/db_test.h"

namespace {

using db::TQuery;

class FieldLookup : public testsupport::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (HasFatalFailure()) return;
    Exec("CREATE TABLE notas (id INT PRIMARY KEY, serie VARCHAR(3), total DECIMAL(18,4)) ENGINE=InnoDB");
    Exec("INSERT INTO notas VALUES (1, 'A', 10.5), (2, NULL, 3), (3, 'C', NULL)");
  }
};

TEST_F(FieldLookup, EachRowsValuesByNameAlongAForwardRead) {
  TQuery q(Conn(), "SELECT id, serie, total AS Total FROM notas ORDER BY id");
  db::TCamposConsulta c(q);
  // The same name from another text than the first look-up's, and in other letter case.
  const std::string outraSerie = "serie", total = "TOTAL";
  struct Linha {
    int64_t id;
    Variant serie, total;
  };
  const std::vector<Linha> esperado = {{1, Variant("A"), Variant(Currency::Parse("10.5"))},
                                       {2, Variant(), Variant(Currency::Parse("3"))},
                                       {3, Variant("C"), Variant()}};
  size_t k = 0;
  for (q.OpenForward(); !q.Eof(); q.Next(), ++k) {
    ASSERT_LT(k, esperado.size());
    EXPECT_EQ(c["id"].AsInt64(), esperado[k].id);
    EXPECT_EQ(c["serie"], esperado[k].serie) << "row " << k;
    EXPECT_EQ(c[outraSerie.c_str()], esperado[k].serie) << "row " << k;
    EXPECT_EQ(c[total.c_str()], esperado[k].total) << "row " << k;
    EXPECT_THROW(c["numero"], db::EDatabaseError) << "an unknown name raises on every row, row " << k;
  }
  EXPECT_EQ(k, esperado.size());
}

TEST_F(FieldLookup, ABufferReusedForAnotherNameGivesThatNamesColumn) {
  TQuery q(Conn(), "SELECT id, serie, total FROM notas ORDER BY id");
  db::TCamposConsulta c(q);
  q.OpenForward();
  // One buffer at one address, holding each name in turn, as a caller's scratch text would.
  char nome[8];
  struct Caso {
    const char* nome;
    Variant valor;
  };
  const std::vector<Caso> casos = {{"serie", Variant("A")},
                                   {"total", Variant(Currency::Parse("10.5"))},
                                   {"id", Variant(int32_t{1})},
                                   {"serie", Variant("A")}};
  for (const Caso& caso : casos) {
    std::strcpy(nome, caso.nome);
    EXPECT_EQ(c[nome], caso.valor) << caso.nome;
  }
  std::strcpy(nome, "numero");
  EXPECT_THROW(c[nome], db::EDatabaseError);
}

// A walk that takes its rows from two queries of one text in turn: the names looked up on the first give the
// second's values once it follows it, and a name first asked then is found in the second.
TEST_F(FieldLookup, FollowingAnotherQueryOfTheSameTextGivesItsValues) {
  const std::string sql = "SELECT id, serie, total FROM notas WHERE id >= :de ORDER BY id";
  TQuery primeira(Conn(), sql), segunda(Conn(), sql);
  primeira.ParamByName("de") = 1;
  segunda.ParamByName("de") = 3;
  primeira.Open();
  segunda.Open();
  db::TCamposConsulta c(primeira);
  EXPECT_EQ(c["id"].AsInt64(), 1);
  EXPECT_EQ(c["serie"], Variant("A"));
  c.Ler(segunda);
  EXPECT_EQ(c["id"].AsInt64(), 3);
  EXPECT_EQ(c["serie"], Variant("C"));
  EXPECT_EQ(c["total"], Variant());
  c.Ler(primeira);
  EXPECT_EQ(c["total"], Variant(Currency::Parse("10.5")));
  EXPECT_EQ(c["id"].AsInt64(), 1);
}

}  // namespace
