// The product and person list filters on the shared queries: the chosen values travel bound, never in the text.
#include <gtest/gtest.h>

#include "database/data_module.h"
#include "platform/rtl/text.h"
#include "registry/filtro_pessoas.h"
#include "registry/filtro_protudos.h"
#include "support/schema_db_test.h"

namespace {

// Works with two connections: the base's own one inserts the rows, and the data module under test
// opens a second one on the same database.
class ListFilters : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    // A fatal assertion in the base's SetUp only returns from that function, so this has to stop
    // before using a connection that may not exist.
    if (HasFatalFailure()) return;
    Conn().ExecScript(
        "INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (2, 'B', 'P', '00');"
        "INSERT INTO produtos (idProduto, idgrupoProduto, nome, status, automatico) VALUES (1, 1, 'A', 'A', 'N'),"
        " (2, 2, 'B', 'A', 'N'), (3, 2, 'C', 'I', 'N'), (4, 2, 'D', 'A', 'S');"
        "INSERT INTO pessoas (idPessoa, tipo, razaoSocial, tpCliente, tpFornecedor, status) VALUES"
        " (1, 'F', 'A', 'S', 'N', 'A'), (2, 'J', 'B', 'N', 'S', 'I'), (3, 'J', 'C', 'S', 'S', 'A');");
    // Without the commit the data module's connection would not see the new rows.
    Conn().Commit();
    dm.FDConnection.SetParams(Params());
    dm.FDConnection.Open();
  }
  void TearDown() override {
    // The open transaction would hold the database the base drops.
    dm.FDConnection.Rollback();
    dm.FDConnection.Close();
    SchemaDbTest::TearDown();
  }
  // Joins the key of each row in the order the query returned it, so the expectations cover the
  // sort order as well. Rows count from 1, and an empty result gives an empty string.
  static std::string Ids(db::TQueryDataSet& ds, const char* campo) {
    std::string s;
    for (int r = 1; r <= ds.RecordCount(); ++r)
      s += Concat(s.empty() ? "" : ",", ds.RowValue(r, ds.FieldIndex(campo)).AsString());
    return s;
  }
  TDM1 dm;
};

TEST_F(ListFilters, ProductsOfTheOperatorByGroupAndStatus) {
  // Product 4 matches group 2 and status A but is marked automatico, so it is missing from every
  // list. The last status tries to widen the condition; compared as a plain value it equals no
  // status and finds nothing.
  const struct {
    const char *grupo, *status, *ids;
  } casos[] = {{"", "", "1,2,3"}, {"2", "", "2,3"}, {"2", "I", "3"}, {"", "A", "1,2"}, {"", "A' OR 'x'='x", ""}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.grupo) + "/" + c.status);
    TFiltroProtudos f;
    f.Grupo = c.grupo;
    f.Status = c.status;
    f.Aplicar(dm.zqProdutos);
    EXPECT_EQ(Ids(dm.zqProdutos, "idProduto"), c.ids);
    // The first quote on this line of the statement must be the one that opens 'N', or there must
    // be none at all. A filter value pasted in ahead of it would move the first quote.
    EXPECT_EQ(dm.zqProdutos.SQL()[5].find('\''), dm.zqProdutos.SQL()[5].find("'N'")) << dm.zqProdutos.SQL()[5];
  }
}

TEST_F(ListFilters, PersonsByRoleAndTypeInactiveOnesIncluded) {
  // Person 0 is not inserted above, so it comes with the schema. Roles 1 and 2 follow tpCliente
  // and tpFornecedor, 0 sets no limit and 3 finds nobody. Person 2 is inactive and is listed all
  // the same.
  const struct {
    int papel;
    const char *tipo, *ids;
  } casos[] = {{0, "", "0,1,2,3"}, {1, "", "0,1,3"}, {2, "", "2,3"}, {2, "J", "2,3"}, {2, "F", ""}, {3, "", ""}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.papel) + c.tipo);
    TFiltroPessoas f;
    f.Papel = c.papel;
    f.Tipo = c.tipo;
    f.Aplicar(dm.zqPessoas);
    EXPECT_EQ(Ids(dm.zqPessoas, "idPessoa"), c.ids);
  }
}

}  // namespace
