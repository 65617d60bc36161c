/*
 * Runs the payment plan object against a database, from filling a record, through saving it, to
 * reading it back. Preencher fills the record the object holds, Gravar writes it on the test's
 * connection, and Valor reads the table directly so that the stored row is checked apart from the
 * object's own loading. The tests also pin down which record is held after each call and who owns
 * the returned pointers.
 */
#include "sale/plano_vendas_blo.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "support/schema_db_test.h"

namespace {

class PaymentPlans : public testsupport::SchemaDbTest {
 protected:
  static std::string Valor(db::TConnection& c, const std::string& sql) {
    db::TQuery q(c, sql);
    q.Open();
    return q.Eof() ? "<none>" : q.IsNull(0) ? "<null>" : q.Field(0).AsString();
  }
  static void Preencher(TPlanoVendasDto& p) {
    // The quote, backslash and percent sign would come back altered if the text were not escaped
    // properly on its way into SQL.
    p.Nome = "3X O'BRIEN \\ 10%";
    p.Ativo = "S";
    p.EntradaMin = Currency::Parse("10.1234");
    p.DescontoMax = Currency::Parse("5.5");
    p.AcrescimoMax = Currency::Parse("2.25");
    p.Juros = Currency::Parse("1.9999");
    p.Comissao = Currency::Parse("3");
    p.Intervalo = "30\\60\\90";
    p.CodTipoPgEnt = "01";
    p.CodTipoPgPar = "";
    p.BaixarEntrada = "S";
  }
};

TEST_F(PaymentPlans, GravarInsertsUnderNewKeysAndNothingIsCommitted) {
  TplanoVendasBlo blo(Conn());
  Preencher(*blo.Registro());
  blo.Gravar();
  const int32_t primeiro = blo.Registro()->IdPlanoVenda;
  // The record already carries the first key here, yet saving again inserts a second row and
  // replaces the key instead of updating the first row.
  blo.Gravar();
  const int32_t segundo = blo.Registro()->IdPlanoVenda;
  EXPECT_GT(primeiro, 0);
  EXPECT_NE(primeiro, segundo);
  EXPECT_EQ(Valor(Conn(), "SELECT COUNT(*) FROM plano_vendas"), "2");
  // A second connection sees 0 rows while the writing one sees 2, so committing is left to the
  // caller of Gravar.
  EXPECT_EQ(Valor(*Connect(), "SELECT COUNT(*) FROM plano_vendas"), "0") << "not committed";
  // CONCAT_WS skips NULL arguments, so IFNULL makes one visible. The bare bar at the end shows
  // that the empty CodTipoPgPar was stored as an empty string.
  EXPECT_EQ(Valor(Conn(), "SELECT CONCAT_WS('|', nome, entradaMin, juros, intervalo, IFNULL(codTipoPgPar, '<null>')) "
                          "FROM plano_vendas WHERE idPlanoVenda = " + std::to_string(primeiro)),
            "3X O'BRIEN \\ 10%|10.1234|1.9999|30\\60\\90|");

  std::unique_ptr<TPlanoVendasDto> lido(blo.SelectPlanoVenda(primeiro, true));
  ASSERT_TRUE(lido);
  EXPECT_EQ(lido->IdPlanoVenda, primeiro);
  EXPECT_EQ(lido->Nome, "3X O'BRIEN \\ 10%");
  EXPECT_EQ(lido->EntradaMin, Currency::Parse("10.1234"));
  EXPECT_EQ(lido->DescontoMax, Currency::Parse("5.5"));
  EXPECT_EQ(lido->AcrescimoMax, Currency::Parse("2.25"));
  EXPECT_EQ(lido->Comissao, Currency(3));
  // The count follows from Intervalo: "30\60\90" has three parts, hence 3.
  EXPECT_EQ(lido->GetQtdeParcelas(), 3);
  EXPECT_EQ(lido->CodTipoPgEnt, "01");
  EXPECT_EQ(lido->BaixarEntrada, "S");
  Conn().Rollback();
  EXPECT_EQ(Valor(Conn(), "SELECT COUNT(*) FROM plano_vendas"), "0");
}

TEST_F(PaymentPlans, SelectPlanoVendaFillsTheHeldRecordOrANewOne) {
  TplanoVendasBlo blo(Conn());
  Preencher(*blo.Registro());
  blo.Gravar();
  const int32_t id = blo.Registro()->IdPlanoVenda;
  TPlanoVendasDto* held = blo.Registro();

  // With true, each call returns a separate record that the caller must delete, hence the
  // unique_ptr.
  std::unique_ptr<TPlanoVendasDto> a(blo.SelectPlanoVenda(id, true));
  std::unique_ptr<TPlanoVendasDto> b(blo.SelectPlanoVenda(id, true));
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_NE(a.get(), held);
  EXPECT_EQ(blo.Registro(), held);
  held->Nome = "mudado";
  EXPECT_EQ(a->Nome, "3X O'BRIEN \\ 10%");

  // With false, the held record itself is refilled and returned, so it must not be deleted here.
  // Key 0 leaves it blank, with no old values surviving.
  EXPECT_EQ(blo.SelectPlanoVenda(0, false), held);
  EXPECT_EQ(held->IdPlanoVenda, 0);
  EXPECT_EQ(held->Nome, "");
  EXPECT_EQ(held->Juros, Currency(0));
  EXPECT_EQ(blo.SelectPlanoVenda(id, false), held);
  EXPECT_EQ(held->IdPlanoVenda, id);
  EXPECT_EQ(held->Nome, "3X O'BRIEN \\ 10%");
}

TEST_F(PaymentPlans, NewPlanoVendaHoldsTheCallersRecord) {
  TplanoVendasBlo blo(Conn());
  TPlanoVendasDto* anterior = blo.Registro();
  anterior->Nome = "velho";
  TPlanoVendasDto meu;
  meu.Nome = "meu";
  // The outgoing record is cleared, but the incoming one keeps its contents.
  blo.NewPlanoVenda(&meu);
  EXPECT_EQ(anterior->Nome, "") << "cleared";
  EXPECT_EQ(blo.Registro(), &meu);
  EXPECT_EQ(meu.Nome, "meu");
  // Passing null clears meu and moves the object to another record. As meu is a local destroyed
  // before blo, this also ends the hold on it in time.
  blo.NewPlanoVenda(nullptr);
  EXPECT_EQ(meu.Nome, "");
  EXPECT_NE(blo.Registro(), &meu);
  EXPECT_NE(blo.Registro(), nullptr);
}

TEST_F(PaymentPlans, AFailedInsertRaisesWithTheDatabaseTextAndLeavesTheKeyZero) {
  Conn().ExecDirect("DROP TABLE plano_vendas");
  TplanoVendasBlo blo(Conn());
  Preencher(*blo.Registro());
  // A nonzero key is set first so that the final check proves the failed save reset it to 0.
  blo.Registro()->IdPlanoVenda = 12;
  try {
    blo.Gravar();
    FAIL() << "no failure";
  } catch (const Exception& e) {
    const std::string prefixo = "TplanoVendasBlo.Gravar: Erro ao Gravar plano de venda.\r";
    // rfind with position 0 matches only at the start, making this a prefix test. The size check
    // then requires further text after the prefix.
    EXPECT_EQ(e.Message().rfind(prefixo, 0), 0u) << e.Message();
    EXPECT_GT(e.Message().size(), prefixo.size());
  }
  EXPECT_EQ(blo.Registro()->IdPlanoVenda, 0);
}

}  // namespace
