/*
 * Checks the list builder that turns query rows into display items such as "[3]  A", against a
 * real table. SetUp creates and fills formas for each test, and the tests then vary the query, the
 * field names, the optional leading item and the bound values. Query failures have to come out as
 * exceptions and not as a short list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text_routines.h"
#include "platform/db/query.h"
#include "support/db_test.h"

namespace {

using Strings = std::vector<std::string>;

class ListaCodigoDescricaoTest : public testsupport::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so without this check
    // the code would go on with a connection that may not be usable.
    if (HasFatalFailure()) return;
    Conn().ExecDirect("CREATE TABLE formas (id INT PRIMARY KEY, descricao VARCHAR(40), ativo CHAR(1))");
    const struct {
      int id;
      const char* descricao;
      const char* ativo;
    } rows[] = {{3, "A", "S"}, {5, "Cartão de Crédito", "S"}, {7, "O'Neil", "N"}};
    for (const auto& r : rows) {
      db::TQuery ins(Conn(), "INSERT INTO formas (id, descricao, ativo) VALUES (:id, :descricao, :ativo)");
      ins.ParamByName("id") = r.id;
      ins.ParamByName("descricao") = r.descricao;
      ins.ParamByName("ativo") = r.ativo;
      ins.ExecSQL();
    }
  }
};

TEST_F(ListaCodigoDescricaoTest, BuildsItemsInTheQuerysOrder) {
  // One row is enough to show the format. Code first gives "[3]  A" with two spaces, description
  // first gives "A [3] " with a trailing space, and without a description field the item is "[3]
  // ".
  const std::string sql = "SELECT id, descricao FROM formas WHERE id = 3";
  struct Case {
    const char* description;
    const char* empty;
    bool descriptionFirst;
    Strings expected;
  } cases[] = {
      {"descricao", "", false, {"[3]  A"}},
      {"descricao", "", true, {"A [3] "}},
      {"", "", false, {"[3] "}},
      {"descricao", "Todos", false, {"- Todos", "[3]  A"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.description) + "/" + c.empty + (c.descriptionFirst ? "/first" : ""));
    EXPECT_EQ(ListaCodigoDescricao(Conn(), sql, "id", c.description, c.empty, c.descriptionFirst), c.expected);
  }
  EXPECT_EQ(ListaCodigoDescricao(Conn(), "SELECT id, descricao FROM formas ORDER BY id DESC", "id", "descricao"),
            (Strings{"[7]  O'Neil", "[5]  Cartão de Crédito", "[3]  A"}));
  // No row matches, yet the leading item is still added, so the list holds just "- Nenhum".
  EXPECT_EQ(ListaCodigoDescricao(Conn(), "SELECT id FROM formas WHERE id = 0", "id", "", "Nenhum"),
            (Strings{"- Nenhum"}));
}

TEST_F(ListaCodigoDescricaoTest, BindsTheFilterValues) {
  // The apostrophe in O'Neil would end a quoted SQL literal, so finding the row shows that the
  // value travels as a parameter.
  const Strings got = ListaCodigoDescricao(Conn(), "SELECT id, descricao FROM formas WHERE descricao = :d", "id",
                                           "descricao", "", false, {{"d", Variant("O'Neil")}});
  EXPECT_EQ(got, (Strings{"[7]  O'Neil"}));
}

TEST_F(ListaCodigoDescricaoTest, AFailingQueryRaises) {
  EXPECT_THROW(ListaCodigoDescricao(Conn(), "SELECT id FROM nao_existe", "id", "", "Todos"), db::EDatabaseError);
  // The query itself succeeds here; the error comes from asking for a field, codigo, that the
  // result lacks.
  EXPECT_THROW(ListaCodigoDescricao(Conn(), "SELECT id FROM formas", "codigo"), db::EDatabaseError);
}

}  // namespace
