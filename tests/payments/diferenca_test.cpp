/*
 * Runs the credit ledger's business object against the test database and checks its balance,
 * deletion by text, lookup by id and error handling. Rows enter through Lancar, which uses the
 * object's own Insert, and are read back through the object or with plain SQL. Inserted rows stay
 * in the connection's open transaction, so the caller decides between commit and rollback.
 */
#include "payments/diferenca.h"

#include <gtest/gtest.h>

#include <memory>

#include "payments_fixture.h"
#include "platform/rtl/datetime.h"

namespace {

class CreditLedger : public paytest::PaymentsDbTest {
 protected:
  // Through the business object, as the exchange of goods writes it.
  int64_t Lancar(int32_t pessoa, const std::string& tipo, const char* valor, const std::string& historico,
                 TDateTime data = EncodeDate(2024, 5, 10)) {
    TDiferencaBlo blo(Conn());
    TDiferencaDto d;
    blo.SetDto(&d);
    d.IdPessoa->SetValue(pessoa);
    d.DtBase->SetValue(data);
    d.Tipo->SetValue(tipo);
    d.VValor->SetValue(Currency::Parse(valor));
    d.Historico->SetValue(historico);
    TReturnBoolean r = blo.Insert();
    // EXPECT and not ASSERT, because an ASSERT returns without a value and this method must return
    // an id.
    EXPECT_FALSE(r.HasError) << r.Mensage;
    // Insert writes the generated key into the DTO it holds by pointer, so the id is read from d.
    return d.IdDiferenca->Value();
  }
};

TEST_F(CreditLedger, BalanceIsTheCreditsLessEveryOtherRowOfThePerson) {
  TDiferencaBlo blo(Conn());
  EXPECT_EQ(blo.GetSaldo(7), Currency(0));
  // Dates far in the past and in the future both count, so the balance has no date limit: 100 + 50
  // - 30 = 120.
  Lancar(7, "C", "100.00", "a", EncodeDate(2001, 1, 1));
  Lancar(7, "C", "50.00", "b", EncodeDate(2099, 12, 31));
  Lancar(7, "D", "30.00", "c");
  Lancar(8, "C", "999.00", "d");
  EXPECT_EQ(blo.GetSaldo(7), Currency(120));
  // A type that is neither C nor D is subtracted too: 120 - 20.25 = 99.75.
  Lancar(7, "X", "20.25", "e");
  EXPECT_EQ(blo.GetSaldo(7), Currency::Parse("99.75"));
  EXPECT_EQ(blo.GetSaldo(8), Currency(999));
  EXPECT_EQ(blo.GetSaldo(9), Currency(0));
  // Amounts are stored without a sign; only the type decides whether a row adds or subtracts.
  EXPECT_EQ(ComitarELer("SELECT GROUP_CONCAT(vValor ORDER BY idDiferenca) FROM diferenca WHERE idPessoa = 7"),
            "100.00,50.00,30.00,20.25");
}

TEST_F(CreditLedger, DeleteByHistoricoRemovesExactlyTheRowsOfThatText) {
  const std::string estranho = "Troca de Mercadoria da Venda 'O\"Neil' \\n 100%";
  Lancar(7, "C", "10", estranho);
  Lancar(8, "D", "5", estranho);
  // Two near misses that must survive: this one doubles the backslash, the next has underscores
  // for the quotes and backslash and 1000 for 100%. The text is compared literally, without
  // escapes or wildcards.
  Lancar(7, "C", "20", "Troca de Mercadoria da Venda 'O\"Neil' \\\\n 100%");
  Lancar(7, "C", "30", "Troca de Mercadoria da Venda _O_Neil_ _n 1000");
  TDiferencaBlo blo(Conn());
  TReturnBoolean r = blo.DeleteByHistorico(estranho);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_TRUE(r.Value);
  EXPECT_EQ(ComitarELer("SELECT GROUP_CONCAT(vValor ORDER BY vValor) FROM diferenca"), "20.00,30.00");

  // Deleting no row is still a success with an empty message.
  TReturnBoolean nada = blo.DeleteByHistorico("nenhum");
  EXPECT_FALSE(nada.HasError);
  EXPECT_TRUE(nada.Value);
  EXPECT_EQ(nada.Mensage, "");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM diferenca"), "2");
}

TEST_F(CreditLedger, SelectByIdHandsTheRowOverOrSaysTheCountDiverges) {
  const int64_t id = Lancar(7, "C", "12.34", "um");
  EXPECT_GT(id, 0);
  TDiferencaBlo blo(Conn());
  TReturnCustom<TDiferencaDto*> r = blo.SelectById(id);
  // The caller owns the returned row; it is wrapped before the first ASSERT, which could leave the
  // test early.
  std::unique_ptr<TDiferencaDto> linha(r.Value);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  ASSERT_TRUE(linha);
  EXPECT_EQ(linha->IdPessoa->Value(), 7);
  EXPECT_EQ(linha->VValor->Value(), Currency::Parse("12.34"));
  EXPECT_EQ(linha->DtBase->Value(), EncodeDate(2024, 5, 10));
  EXPECT_EQ(linha->Historico->Value(), "um");

  TReturnCustom<TDiferencaDto*> falta = blo.SelectById(id + 1000);
  EXPECT_TRUE(falta.HasError);
  EXPECT_EQ(falta.Value, nullptr);
  EXPECT_EQ(falta.Mensage, "A quantidade de registros de diferenca encontrada diverge de um.");
}

TEST_F(CreditLedger, DatabaseErrorsComeBackInTheResultOrReachTheCaller) {
  Exec("DROP TABLE diferenca");
  TDiferencaBlo blo(Conn());
  TReturnBoolean r = blo.DeleteByHistorico("x");
  EXPECT_TRUE(r.HasError);
  EXPECT_FALSE(r.Value);
  EXPECT_NE(r.Mensage.find("diferenca"), std::string::npos) << r.Mensage;
  // GetSaldo returns a bare amount with no place for an error, so it throws where
  // DeleteByHistorico fills the result.
  EXPECT_THROW(blo.GetSaldo(7), Exception);
}

TEST_F(CreditLedger, NothingIsCommitted) {
  Lancar(7, "C", "10", "pendente");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM diferenca"), "1");
  EXPECT_EQ(Valor(*Connect(), "SELECT COUNT(*) FROM diferenca"), "0");
  Conn().Rollback();
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM diferenca"), "0");
}

}  // namespace
