/*
 * Checks how loyalty points are earned, spent, dated and totalled in a ledger table. Credits are
 * tied to a sale and debits to a movement, and those keys decide whether a call rewrites an entry
 * or adds one. The fixture's agora sets the current date, so tests change it before the calls that
 * depend on it. Entries are made either through the points object or directly with Lancar, and are
 * read back with SQL or through GetValores.
 */
#include "sale/pontuacao.h"

#include <gtest/gtest.h>

#include <string>

#include "database/sql_helpers.h"
#include "platform/rtl/exception.h"
#include "venda_fixture.h"
#include "support/currency_text.h"

namespace {

class Pontuacao : public saletest::VendaDbTest {
 protected:
  void SetUp() override {
    VendaDbTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it must be checked
    // before the database is used.
    if (HasFatalFailure()) return;
    // The three customers cover a factor of zero, a factor of one and a NULL factor.
    Exec("INSERT INTO pessoas (idPessoa, razaoSocial, PontosPorValorPago) VALUES (1, 'SEM FATOR', 0), "
         "(2, 'COM FATOR', 1), (3, 'NULO', NULL)");
  }
  void Config(const char* chave, int valor) {
    SetConfig("CartaoFidelidade", chave, Variant(int32_t{valor}), Programa(), false);
  }
  std::string Entrada(int64_t id) {
    // The fields are customer, date, type, points, sale and movement. CONCAT_WS would drop a NULL
    // and shift the rest, so a dash holds its place.
    return Valor("SELECT CONCAT_WS('|', idCliente, dtLancamento, tipo, pontos, IFNULL(idVenda, '-'), "
                 "IFNULL(idMovimentacao, '-')) FROM pontuacao_fidelidade WHERE idPontuacao = " + std::to_string(id));
  }
  // An entry written straight into the ledger.
  void Lancar(int cliente, const char* data, int tipo, int pontos, const char* venda, const char* mov) {
    // The sale and movement are pasted in without quotes, so the text "NULL" becomes a real SQL
    // NULL, while the date is quoted.
    Exec(std::string("INSERT INTO pontuacao_fidelidade (idCliente, dtLancamento, tipo, pontos, idVenda, "
                     "idMovimentacao) VALUES (") + std::to_string(cliente) + ", '" + data + "', " +
         std::to_string(tipo) + ", " + std::to_string(pontos) + ", " + venda + ", " + mov + ")");
  }
};

TEST_F(Pontuacao, PointsAreRoundedToTheEvenNeighbourAndAddTheCustomersFactor) {
  // Points are the value times the sum of the configured rate and the customer's factor: 10.00 *
  // (2 + 1) = 30. Exact halves go to the even number, so 57.50 gives 58 but 56.50 gives 56, while
  // 56.51 is past the half and gives 57. A NULL factor, or a customer with no row (99), adds
  // nothing.
  const struct {
    int porValor;
    int cliente;
    const char* valor;
    const char* pontos;
  } casos[] = {{1, 1, "57.50", "58"}, {1, 1, "56.50", "56"}, {1, 1, "56.51", "57"},
               {2, 2, "10.00", "30"}, {1, 3, "10.00", "10"}, {1, 99, "10.00", "10"}};
  for (const auto& c : casos) {
    // The rate is stored before the object is built, and each case gets a new object, so no case
    // can reuse an earlier rate.
    Config("PontosPorValorPago", c.porValor);
    TPontuacaoBlo blo(Programa());
    TReturnBoolean r = blo.AddCredito(0, c.cliente, C(c.valor));
    ASSERT_FALSE(r.HasError) << r.Mensage;
    EXPECT_GT(blo.IdGravado(), 0);
    EXPECT_EQ(Valor("SELECT pontos FROM pontuacao_fidelidade WHERE idPontuacao = " +
                    std::to_string(blo.IdGravado())),
              c.pontos)
        << c.valor << " for customer " << c.cliente;
  }
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM pontuacao_fidelidade"), "0") << "nothing committed";
}

TEST_F(Pontuacao, ACreditIsDatedAtTheEndOfTheMonth) {
  // The cases cover a 31-day month and February both in a leap year and in a common one.
  const struct {
    TDateTime hoje;
    const char* data;
  } casos[] = {{EncodeDateTime(2024, 3, 3, 9, 0, 0), "2024-03-31"}, {EncodeDateTime(2024, 2, 10, 9, 0, 0), "2024-02-29"},
               {EncodeDateTime(2023, 2, 10, 9, 0, 0), "2023-02-28"}};
  for (const auto& c : casos) {
    agora = c.hoje;
    TPontuacaoBlo blo(Programa());
    ASSERT_FALSE(blo.AddCredito(0, 1, C("1")).HasError);
    EXPECT_EQ(Entrada(blo.IdGravado()), std::string("1|") + c.data + "|1|1|0|-");
  }
}

TEST_F(Pontuacao, AStoredSaleRewritesItsEntryWhileCounterSalesEachGetTheirOwn) {
  TPontuacaoBlo blo(Programa());
  ASSERT_FALSE(blo.AddCredito(40, 1, C("10")).HasError);
  const int64_t primeira = blo.IdGravado();
  agora = EncodeDateTime(2024, 4, 2, 9, 0, 0);
  // Sale 40 already has an entry, so its id is kept while the points go from 10 to 25 and the date
  // follows the new month.
  ASSERT_FALSE(blo.AddCredito(40, 1, C("25")).HasError);
  EXPECT_EQ(blo.IdGravado(), primeira);
  EXPECT_EQ(Entrada(primeira), "1|2024-04-30|1|25|40|-") << "points recomputed, date moved";
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM pontuacao_fidelidade"), "1");

  // Sale number 0 stands for a counter sale and identifies no entry, so it must insert every time;
  // matching on it would overwrite another customer's points.
  ASSERT_FALSE(blo.AddCredito(0, 1, C("3")).HasError);
  const int64_t balcao1 = blo.IdGravado();
  ASSERT_FALSE(blo.AddCredito(0, 2, C("4")).HasError);
  const int64_t balcao2 = blo.IdGravado();
  EXPECT_NE(balcao1, balcao2);
  EXPECT_EQ(Entrada(balcao1), "1|2024-04-30|1|3|0|-") << "never rewritten by the next counter sale";
  // Customer 2 has a factor of 1, so 4 earns 4 * (1 + 1) = 8 points.
  EXPECT_EQ(Entrada(balcao2), "2|2024-04-30|1|8|0|-");

  ASSERT_FALSE(blo.AddDebito(70, 1, 5).HasError);
  const int64_t debito = blo.IdGravado();
  // A debit keeps the day itself, 2 April, rather than the month's end. It is matched by movement
  // 70, so the second call rewrites it.
  EXPECT_EQ(Entrada(debito), "1|2024-04-02|2|5|-|70");
  ASSERT_FALSE(blo.AddDebito(70, 1, 6).HasError);
  EXPECT_EQ(blo.IdGravado(), debito);
  EXPECT_EQ(Entrada(debito), "1|2024-04-02|2|6|-|70");
  EXPECT_EQ(blo.SelectByIdMovimentacao(70)->Pontos->Value(), 6);
  // A failed lookup returns the entry already loaded, so a caller can't take a non-null result as
  // proof that the sale has one.
  EXPECT_EQ(blo.SelectByIdVenda(999)->Pontos->Value(), 6) << "no entry: the current one stays";
}

TEST_F(Pontuacao, TheValidityWindowCountsMonthsBackFromToday) {
  // The limit is today's date moved back by whole months, with the day cut to the length of the
  // target month: 31 March 2023 less one month gives 28 February. The last case crosses a year
  // boundary.
  const struct {
    TDateTime hoje;
    int meses;
    const char* limite;
  } casos[] = {{EncodeDate(2024, 4, 30), 1, "2024-03-30"}, {EncodeDate(2024, 5, 1), 1, "2024-04-01"},
               {EncodeDate(2023, 3, 31), 1, "2023-02-28"}, {EncodeDate(2023, 5, 31), 3, "2023-02-28"},
               {EncodeDate(2024, 1, 15), 2, "2023-11-15"}};
  for (const auto& c : casos) {
    agora = c.hoje;
    Config("ValidadePontos", c.meses);
    TPontuacaoBlo blo(Programa());
    EXPECT_EQ(blo.GetValidadeMeses(), c.meses);
    EXPECT_EQ(DateToISO(blo.LimiteValidade()), c.limite);
  }
}

TEST_F(Pontuacao, TheBalanceCountsValidEntriesOfFinishedSalesAndLiveMovements) {
  Exec("INSERT INTO vendas (idVenda, status) VALUES (10, 'F'), (11, 'A')");
  Exec("INSERT INTO movimentacao (idMovimentacao, stMov, modoMov, dtMovimentacao, dtEmissao) VALUES "
       "(20, 'E', 'S', '2024-03-01', '2024-03-01'), (21, 'C', 'S', '2024-03-01', '2024-03-01')");
  Lancar(1, "2024-03-31", 1, 100, "10", "NULL");  // finished sale
  Lancar(1, "2024-03-31", 1, 7, "11", "NULL");    // open sale: not counted
  Lancar(1, "2024-03-31", 1, 3, "55", "NULL");    // no sale row: counted
  Lancar(1, "2024-03-31", 1, 2, "0", "NULL");     // a counter sale
  Lancar(1, "2024-03-31", 2, 30, "NULL", "20");
  Lancar(1, "2024-03-31", 2, 40, "NULL", "21");   // cancelled movement: not counted
  Lancar(1, "2024-02-29", 1, 1000, "10", "NULL");  // too old on 30 April
  // Belongs to another customer; if it leaked in, the credit would be 114 instead of 105.
  Lancar(2, "2024-03-31", 1, 9, "10", "NULL");
  agora = EncodeDate(2024, 4, 30);
  TPontuacaoBlo blo(Programa());
  TReturnPontuacaoValores v = blo.GetValores(1);
  // 100 + 3 + 2 = 105 in credits, less the one live debit of 30, leaves 75.
  EXPECT_EQ(v.Credito, 105);
  EXPECT_EQ(v.Debito, 30);
  EXPECT_EQ(v.Saldo, 75);
  // One day later the 31 March debit drops out along with the credits, so the balance is 0 and not
  // -30.
  agora = EncodeDate(2024, 5, 1);
  v = blo.GetValores(1);
  EXPECT_EQ(v.Credito, 0) << "31 March no longer counts on 1 May";
  EXPECT_EQ(v.Saldo, 0);
  // This debit has no movement and is dated after the current day, yet it counts: the window has
  // no upper end at today.
  Lancar(1, "2024-05-31", 2, 12, "NULL", "NULL");
  v = blo.GetValores(1);
  EXPECT_EQ(v.Saldo, -12) << "debits can exceed the valid credits";
  v = blo.GetValores(77);
  EXPECT_EQ(v.Credito + v.Debito + v.Saldo, 0);
}

}  // namespace
