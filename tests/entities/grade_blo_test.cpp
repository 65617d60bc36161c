/*
 * Checks how grade variants and the variant rows of items are selected, posted and read back. The
 * first test compares statement text without a server; the others run against a schema database.
 * Rows enter by direct SQL or by a DTO passed to SetDto and then Post, and return as a result
 * whose list the test takes into a unique_ptr. Stock and the variant name of an item row come from
 * joined tables, so a DTO can carry them but Post must leave them out of its statement.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entities/grade_blo.h"
#include "platform/db/query.h"
#include "support/schema_db_test.h"
#include "support/currency_text.h"

namespace {

// Both default selections need no server: their statement text is compared as laid out.
TEST(GradeSelections, DefaultSelectLineByLine) {
  db::TConnection semServidor;
  TGradeBlo grades(semServidor);
  EXPECT_EQ(grades.GetDefaultSelect(),
            (std::vector<std::string>{
                "SELECT", "  e.estoque,", "  grade.idGrade,", "  grade.idProduto,", "  grade.nome", "FROM grade",
                "  LEFT JOIN estoque_grade AS e ON (e.idGrade = grade.idgrade AND e.idProduto = grade.idProduto)"}));
  TItensGradeBlo itens(semServidor);
  EXPECT_EQ(itens.GetDefaultSelect(),
            (std::vector<std::string>{"SELECT", "  g.nome AS grade,", "  itens_grade.idItensGrade,",
                                      "  itens_grade.idMovimentacaoItem,", "  itens_grade.idGrade,",
                                      "  itens_grade.qtde", "FROM itens_grade",
                                      "  LEFT JOIN grade AS g ON (g.idGrade = itens_grade.idGrade)"}));
}

class GradeDbTest : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    // A fatal assertion in the base SetUp leaves just that function, so without this check the
    // inserts would run with no database ready.
    if (HasFatalFailure()) return;
    // Item rows stand alone here: no movement or item behind them.
    Exec("SET FOREIGN_KEY_CHECKS = 0");
    Exec("INSERT INTO produtos (idProduto, nome) VALUES (7, 'Camisa')");
  }
  std::string Text(const std::string& sql) {
    db::TQuery q(Conn(), sql);
    q.Open();
    return q.Eof() ? "<none>" : q.Field(0).AsString();
  }
};

TEST_F(GradeDbTest, PostingAGradeNeverWritesItsStock) {
  TGradeBlo blo(Conn());
  auto dto = std::make_unique<TGradeDto>();
  dto->IdProduto->SetValue(7);
  dto->Nome->SetValue("Azul P");
  // A conspicuous amount, to be recognised below if Post wrote it anywhere.
  dto->Estoque->SetValue(C("99"));
  blo.SetDto(dto.get());
  TReturnBoolean r = blo.Post();
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(blo.SQL().find("estoque"), std::string::npos) << blo.SQL();
  // The test set no id, so this is the key Post put into the DTO.
  const std::string id = std::to_string(dto->IdGrade->Value());
  // SUM over no rows is NULL, which COALESCE turns into 0; the check rules out the posted 99 and
  // no other amount.
  EXPECT_NE(Text("SELECT COALESCE(SUM(estoque), 0) FROM estoque_grade WHERE idGrade = " + id), "99.000");

  // The selection joins on variant and product, so a second matching stock row would return the
  // variant twice.
  Exec("DELETE FROM estoque_grade");
  Exec("INSERT INTO estoque_grade (idProduto, idGrade, estoque) VALUES (7, " + id + ", 5.5)");
  auto lidos = blo.SelectAll();
  ASSERT_FALSE(lidos.HasError) << lidos.Mensage;
  std::unique_ptr<TObjLstDto<TGradeDto>> lista(lidos.Value);
  ASSERT_EQ(lista->Count(), 1);
  EXPECT_EQ(lista->Items(0)->Nome->Value(), "Azul P");
  EXPECT_EQ(lista->Items(0)->Estoque->Value(), C("5.5"));

  // A variant without a stock row reads zero.
  Exec("DELETE FROM estoque_grade");
  // Overwriting lidos loses nothing: the first list already belongs to lista.
  lidos = blo.SelectAll();
  std::unique_ptr<TObjLstDto<TGradeDto>> semEstoque(lidos.Value);
  ASSERT_EQ(semEstoque->Count(), 1);
  EXPECT_EQ(semEstoque->Items(0)->Estoque->Value(), Currency());
}

TEST_F(GradeDbTest, ItemVariantRows) {
  Exec("INSERT INTO grade (idGrade, idProduto, nome) VALUES (3000000001, 7, 'Azul M')");
  TItensGradeBlo blo(Conn());
  // Finding no rows is a success with an empty list, not an error or a null pointer.
  auto vazio = blo.SelectByIdMovimentacaoItem(55);
  ASSERT_FALSE(vazio.HasError) << vazio.Mensage;
  std::unique_ptr<TObjLstDto<TItensGradeDto>> nenhum(vazio.Value);
  EXPECT_EQ(nenhum->Count(), 0);

  auto dto = std::make_unique<TItensGradeDto>();
  // Beyond 32 bits, so an id narrowed on its way to or from the database would fail the
  // comparisons below.
  dto->IdMovimentacaoItem->SetValue(5000000000LL);
  dto->IdGrade->SetValue(3000000001LL);
  dto->Grade->SetValue("não gravar");
  dto->Qtde->SetValue(2);
  blo.SetDto(dto.get());
  TReturnBoolean r = blo.Post();
  ASSERT_FALSE(r.HasError) << r.Mensage;
  // The backticks matter: a bare "grade" would also match the table itens_grade.
  EXPECT_EQ(blo.SQL().find("`grade`"), std::string::npos) << blo.SQL();

  // A row whose variant is gone is still read, with no name.
  Exec("INSERT INTO itens_grade (idItensGrade, idMovimentacaoItem, idGrade, qtde) "
       "VALUES (6000000000, 5000000000, 999, 1)");
  auto lidos = blo.SelectByIdMovimentacaoItem(5000000000LL);
  ASSERT_FALSE(lidos.HasError) << lidos.Mensage;
  std::unique_ptr<TObjLstDto<TItensGradeDto>> lista(lidos.Value);
  ASSERT_EQ(lista->Count(), 2);
  // The selection text has no ORDER BY, so the two rows are told apart by variant id instead of
  // position.
  const TItensGradeDto* comGrade = lista->Items(0)->IdGrade->Value() == 999 ? lista->Items(1) : lista->Items(0);
  const TItensGradeDto* orfao = comGrade == lista->Items(0) ? lista->Items(1) : lista->Items(0);
  EXPECT_EQ(comGrade->Grade->Value(), "Azul M");
  EXPECT_EQ(comGrade->Qtde->Value(), 2);
  EXPECT_EQ(comGrade->IdMovimentacaoItem->Value(), 5000000000LL);
  EXPECT_EQ(orfao->IdGrade->Value(), 999);
  EXPECT_EQ(orfao->Grade->Value(), "");
  EXPECT_EQ(orfao->IdItensGrade->Value(), 6000000000LL);
}

TEST_F(GradeDbTest, ReadFailureComesBackInTheResult) {
  Exec("DROP TABLE itens_grade");
  TItensGradeBlo blo(Conn());
  auto r = blo.SelectByIdMovimentacaoItem(1);
  // Owned before the checks, so a list returned along with the error would still be freed; null is
  // fine for unique_ptr.
  std::unique_ptr<TObjLstDto<TItensGradeDto>> lista(r.Value);
  EXPECT_TRUE(r.HasError);
  // The message has to name the dropped table, which shows that the cause reaches the caller.
  EXPECT_NE(r.Mensage.find("itens_grade"), std::string::npos) << r.Mensage;
}

}  // namespace
