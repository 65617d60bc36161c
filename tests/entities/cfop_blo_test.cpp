/*
 * Runs one TCfopBlo through a read, a rewrite, an insert and a colliding insert on the cfops
 * table, then lists the CFOPs of a nature. The steps form one chain: the rewrite of 5102 to nature
 * 1 is what lets the closing ListaDaNatOp(1, "5") find it, so reordering them changes the expected
 * values.
 */
#include "entities/cfop_blo.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "support/schema_db_test.h"

namespace {

class TCfopBloTest : public testsupport::SchemaDbTest {
 protected:
  // Reads the row with its own query, so the expectation rests on the table and not on the
  // object's record. A null idNatOp reads as 0.
  std::string Linha(const std::string& codigo) {
    db::TQuery q(Conn(), "SELECT IFNULL(idNatOp, 0), descricao, estoque FROM cfops WHERE codCfop = :c");
    q.ParamByName("c") = Variant(codigo);
    q.Open();
    return q.Eof() ? "<none>"
                   : q.Field(0).AsString() + "|" + q.Field(1).AsString() + "|" + q.Field(2).AsString();
  }
};

TEST_F(TCfopBloTest, ReadsLinksAndInsertsRowsKeepingTheRecordWhenNothingIsFound) {
  TCfopBlo blo(Conn());
  EXPECT_EQ(blo.Registro(), nullptr);
  EXPECT_THROW(blo.SelectByCFOP(""), EParamError);

  // The seeded 5102 belongs to nature 2 and moves stock.
  TCfopDto* lido = blo.SelectByCFOP("5102");
  ASSERT_NE(lido, nullptr);
  EXPECT_TRUE(lido->Pesquisado());
  EXPECT_EQ(lido->CodCfop, "5102");
  EXPECT_EQ(lido->IdNatOp, 2);
  EXPECT_TRUE(lido->AlteraEstoque);
  EXPECT_EQ(blo.SelectByCFOP("9999"), nullptr);
  // The failed lookup left the earlier record in place, so lido is still valid for the edits
  // below.
  EXPECT_EQ(blo.Registro(), lido);

  // Rewritten with another nature; the other columns as they were read.
  lido->IdNatOp = 1;
  lido->AlteraEstoque = false;
  blo.Gravar();
  EXPECT_EQ(Linha("5102"), "1|Venda de mercadoria adquirida ou recebida de terceiros|1");

  // A record not read from the table is inserted.
  blo.Clear();
  EXPECT_FALSE(blo.Registro()->Pesquisado());
  EXPECT_TRUE(blo.Registro()->AlteraEstoque);
  blo.Registro()->CodCfop = "5915";
  blo.Registro()->Descricao = "Remessa para conserto";
  blo.Gravar();
  EXPECT_EQ(Linha("5915"), "0|Remessa para conserto|0");
  // The same insert again collides.
  try {
    blo.Gravar();
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    // rfind from position 0 is a starts-with test; the text after the carriage return is left
    // open.
    EXPECT_EQ(std::string(e.what()).rfind("TCfopBlo.Gravar: Erro ao Gravar Cfop.\r", 0), 0u) << e.what();
  }

  EXPECT_EQ(blo.ListaDaNatOp(1, "5"),
            (std::vector<std::string>{"[5102]  Venda de mercadoria adquirida ou recebida de terceiros"}));
}

}  // namespace
