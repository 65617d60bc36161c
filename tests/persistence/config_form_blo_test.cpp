/*
 * Checks how TConfigFormBlo reads and writes the stored grid layouts of config_form, first from
 * the SELECT text alone and then against a database reached through the fixture. Layout seeds rows
 * with its own INSERT, so the selection tests do not rest on Post. Configs runs a selection and
 * reduces it to plain texts that a single EXPECT_EQ can compare. The last test takes one row
 * through Post, Select and a second Post.
 */
#include "persistence/config_form_blo.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/db/query.h"
#include "support/schema_db_test.h"

namespace {

class ConfigFormBlo : public testsupport::SchemaDbTest {
 protected:
  // Takes modulo as an argument so that a test can store another product's row, which Select has
  // no parameter to ask for.
  void Layout(const char* modulo, int operador, const std::string& form, const std::string& objeto,
              const std::string& config) {
    db::TQuery q(Conn(),
                 "INSERT INTO config_form (idConfigForm, modulo, idOperador, form, objeto, config) "
                 "VALUES (getId(\"config_form\"), :m, :o, :f, :g, :c)");
    q.ParamByName("m") = Variant(modulo);
    q.ParamByName("o") = Variant(int32_t{operador});
    q.ParamByName("f") = Variant(form);
    q.ParamByName("g") = Variant(objeto);
    q.ParamByName("c") = Variant(config);
    q.ExecSQL();
  }
  // The config texts of a selection, in order; "<erro>" and the message after a failure.
  std::vector<std::string> Configs(int operador, const std::string& form, const std::string& objeto,
                                   std::string* operadorNome = nullptr) {
    TConfigFormBlo blo(Conn());
    auto r = blo.Select(operador, form, objeto);
    // Takes ownership before the error test, so a list is released on both ways out.
    std::unique_ptr<TObjLstDto<TConfigFormDto>> lista(r.Value);
    // A failure gives one element, not an empty list, so the tests that expect no rows cannot pass
    // on an error.
    if (r.HasError) return {"<erro> " + r.Mensage};
    std::vector<std::string> out;
    for (int i = 0; i < lista->Count(); ++i) {
      out.push_back(lista->Items(i)->Config->Value());
      if (operadorNome) *operadorNome = lista->Items(i)->Operador->Value();
    }
    return out;
  }
};

TEST(ConfigFormBloSql, TheSelectJoinsTheOperatorsDisplayName) {
  db::TConnection semServidor;
  TConfigFormBlo blo(semServidor);
  const std::vector<std::string> sql = blo.GetDefaultSelect();
  // An assertion rather than an expectation: with a shorter list the indexing below would read out
  // of range.
  ASSERT_GE(sql.size(), 3u);
  EXPECT_EQ(sql[0], "SELECT");
  EXPECT_EQ(sql[1], "  a.nomeExibicao AS operador,");
  EXPECT_EQ(sql.back(),
            "FROM config_form LEFT JOIN acesso_operadores AS a ON (a.idOperador = config_form.idOperador)");
}

// Each of the first four decoy rows differs from the wanted one in a single key: modulo, operator,
// window or grid. A condition missing from the WHERE would therefore bring its decoy into the
// result.
TEST_F(ConfigFormBlo, SelectsOnlyThisProductsLayoutOfTheOperatorWindowAndGrid) {
  Conn().ExecDirect("INSERT INTO acesso_operadores (idOperador, nomeExibicao, login) VALUES (7, 'Ana', 'ana')");
  Layout("VLMR", 7, "TlstMarcas", "cxGrid1DBTableView1", "certo");
  Layout("KVAP", 7, "TlstMarcas", "cxGrid1DBTableView1", "outro produto");
  Layout("VLMR", 8, "TlstMarcas", "cxGrid1DBTableView1", "outro operador");
  Layout("VLMR", 7, "TlstCFOP", "cxGrid1DBTableView1", "outra janela");
  Layout("VLMR", 7, "TlstMarcas", "outraGrade", "outra grade");
  Layout("VLMR", 9, "TlstMarcas", "cxGrid1DBTableView1", "sem operador cadastrado");

  std::string nome;
  EXPECT_EQ(Configs(7, "TlstMarcas", "cxGrid1DBTableView1", &nome), std::vector<std::string>{"certo"});
  EXPECT_EQ(nome, "Ana");
  // A marker that no row holds: the empty name expected below must have been written by Configs,
  // not left from before.
  nome = "?";
  EXPECT_EQ(Configs(9, "TlstMarcas", "cxGrid1DBTableView1", &nome),
            std::vector<std::string>{"sem operador cadastrado"});
  EXPECT_EQ(nome, "") << "no operator row: the name stays null";
  EXPECT_TRUE(Configs(7, "TLSTMARCASX", "cxGrid1DBTableView1").empty());
}

TEST_F(ConfigFormBlo, NamesWithQuotesAndBackslashesMatchOnlyThemselves) {
  const std::string estranho = "Tlst'O\"Brien\\ OR 1=1 --";
  Layout("VLMR", 1, estranho, "grade'1", "estranho");
  Layout("VLMR", 1, "TlstO", "grade", "vizinho");
  EXPECT_EQ(Configs(1, estranho, "grade'1"), std::vector<std::string>{"estranho"});
  // Pasted between quotes, these texts would turn the conditions into ones that are true for both
  // rows. Bound or escaped as plain text, they match nothing.
  EXPECT_TRUE(Configs(1, "Tlst' OR '1'='1", "grade' OR '1'='1").empty());
}

TEST_F(ConfigFormBlo, PostInsertsANewLayoutAndUpdatesOnlyTheChangedConfig) {
  TConfigFormBlo blo(Conn());
  TConfigFormDto novo;
  novo.Modulo->SetValue(kModuloConfigForm);
  novo.IdOperador->SetValue(3);
  novo.Form->SetValue("TlstNCM");
  novo.Objeto->SetValue("cxGrid1DBTableView1");
  novo.Config->SetValue("v1");
  blo.SetDto(&novo);
  ASSERT_FALSE(blo.Post().HasError) << blo.SQL();
  EXPECT_EQ(blo.SQL().find("`operador`"), std::string::npos) << "the joined name is never written";

  auto lido = blo.Select(3, "TlstNCM", "cxGrid1DBTableView1");
  std::unique_ptr<TObjLstDto<TConfigFormDto>> lista(lido.Value);
  ASSERT_FALSE(lido.HasError) << lido.Mensage;
  ASSERT_EQ(lista->Count(), 1);
  // The row still belongs to lista, which has to live until the second Post is done.
  TConfigFormDto* gravado = lista->Items(0);
  gravado->Config->SetValue("v2");
  blo.SetDto(gravado);
  ASSERT_FALSE(blo.Post().HasError);
  EXPECT_NE(blo.SQL().find("`config` = "), std::string::npos) << blo.SQL();
  EXPECT_EQ(blo.SQL().find("`form` = "), std::string::npos) << blo.SQL();
  // Exactly one element also shows that the second Post changed the row instead of inserting
  // another.
  EXPECT_EQ(Configs(3, "TlstNCM", "cxGrid1DBTableView1"), std::vector<std::string>{"v2"});
}

}  // namespace
