/*
 * Checks how card rates are chosen, found, read and stored, first on objects in memory and then
 * against a database. The rate lookup and the list search need no connection, while the CardFees
 * tests seed two card machines and go through TBandeirasTaxasBlo. SelectByMaquineta mixes stored
 * rows with new ones for the missing brands, told apart by State(), and a caller must give the new
 * ones their machine before Insert.
 */
#include "payments/bandeiras_taxas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "payments_fixture.h"

namespace {

using paytest::PaymentsDbTest;

// Every rate its own value: debit 0.50, vouchers 0.70, credit n instalments n.00 (13 for the rest).
void Precificar(TBandeirasTaxasDto& d) {
  // Distinct values make a wrong choice visible. Cred is indexed from zero, so Cred[0] holds the
  // rate for one instalment and Cred[12] the one for counts outside 1 to 12.
  d.Debito->SetValue(Currency::Parse("0.5"));
  d.Vale->SetValue(Currency::Parse("0.7"));
  for (int i = 0; i < 13; ++i) d.Cred[i]->SetValue(Currency(i + 1));
}

TEST(GetTaxa, RateByPaymentCodeAndInstalments) {
  TBandeirasTaxasDto d;
  Precificar(d);
  // Credit with 12 instalments reads Cred[11], giving 12, while 13, 0 and -1 all fall to Cred[12],
  // giving 13. Debit and vouchers ignore the count, and the remaining payment types cost 0.
  const struct {
    TTipoNFCe tipo;
    int parcelas;
    const char* taxa;
  } casos[] = {
      {TTipoNFCe::CartaoCredito, 1, "1"},   {TTipoNFCe::CartaoCredito, 2, "2"},
      {TTipoNFCe::CartaoCredito, 6, "6"},   {TTipoNFCe::CartaoCredito, 11, "11"},
      {TTipoNFCe::CartaoCredito, 12, "12"}, {TTipoNFCe::CartaoCredito, 0, "13"},
      {TTipoNFCe::CartaoCredito, 13, "13"}, {TTipoNFCe::CartaoCredito, -1, "13"},
      {TTipoNFCe::CartaoDebito, 3, "0.5"},  {TTipoNFCe::ValeAlimentacao, 1, "0.7"},
      {TTipoNFCe::ValeRefeicao, 0, "0.7"},  {TTipoNFCe::ValePresente, 1, "0.7"},
      {TTipoNFCe::ValeCombustivel, 5, "0.7"}, {TTipoNFCe::Dinheiro, 1, "0"},
      {TTipoNFCe::CreditoLoja, 1, "0"},     {TTipoNFCe::PagamentoInstantaneo, 1, "0"},
      {TTipoNFCe::SemPagamento, 1, "0"},    {TTipoNFCe::Sem, 1, "0"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.tipo)) + " x" + std::to_string(c.parcelas));
    EXPECT_EQ(d.GetTaxa(c.tipo, c.parcelas).ToString(), c.taxa);
  }
}

TEST(TListaBanTax, FindGivesTheFirstRowOfMachineAndBrand) {
  TListaBanTax lista;
  // Columns are machine, brand and debit rate. The pairs (1, 2) and (2, 1) would expose swapped
  // arguments, and the repeated (1, 1) shows that the earlier row, 30, wins over 40.
  const int linhas[][3] = {{1, 2, 10}, {2, 1, 20}, {1, 1, 30}, {1, 1, 40}};
  for (const auto& l : linhas) {
    auto* d = new TBandeirasTaxasDto();
    lista.Add(d);
    d->IdMaquinetaPOS->SetValue(l[0]);
    d->IdBandeira->SetValue(l[1]);
    d->Debito->SetValue(Currency(l[2]));
  }
  ASSERT_NE(lista.Find(1, 1), nullptr);
  EXPECT_EQ(lista.Find(1, 1)->Debito->Value(), Currency(30));
  EXPECT_EQ(lista.Find(2, 1)->Debito->Value(), Currency(20));
  EXPECT_EQ(lista.Find(2, 2), nullptr);
}

class CardFees : public PaymentsDbTest {
 protected:
  void SetUp() override {
    PaymentsDbTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the
    // inserts would run on a failed setup.
    if (HasFatalFailure()) return;
    Exec("INSERT INTO pessoas (idPessoa, razaoSocial) VALUES (40, 'FINANCEIRA O''HARA')");
    // Machine 1 has a financial company and machine 2 has none, which lets the tests see both
    // outcomes of the left join.
    Exec("INSERT INTO maquineta_pos (idMaquinetaPOS, descricao, adquirente, serial, codigoEstabelecimento, "
         "idFinanceira) VALUES (1, 'BALCAO', 'REDE', 'S1', 'E1', 40), (2, 'CAIXA 2', 'CIELO', 'S2', 'E2', NULL)");
  }
  // The debit rate is pasted into the statement as text, so it must be a valid SQL number. Columns
  // not listed are left to the table's defaults.
  void Taxa(int maquineta, int bandeira, const std::string& debito = "1.25") {
    Exec("INSERT INTO bandeiras_taxas (idMaquinetaPOS, idBandeira, debito, cred01) VALUES (" +
         std::to_string(maquineta) + ", " + std::to_string(bandeira) + ", " + debito + ", 2.10)");
  }
};

TEST_F(CardFees, DefaultSelectJoinsTheFinancialCompany) {
  TBandeirasTaxasBlo blo(Conn());
  std::vector<std::string> linhas = blo.GetDefaultSelect();
  // The checks below index the first four lines and the last three, so a shorter list must stop
  // the test here.
  ASSERT_GE(linhas.size(), 5u);
  EXPECT_EQ(linhas[0], "SELECT");
  EXPECT_EQ(linhas[1], "  m.idFinanceira,");
  EXPECT_EQ(linhas[2], "  p.razaoSocial AS financeira,");
  EXPECT_EQ(linhas[3], "  bandeiras_taxas.idBandeirasTaxas,");
  EXPECT_EQ(linhas[linhas.size() - 3], "FROM bandeiras_taxas");
  EXPECT_EQ(linhas[linhas.size() - 2],
            "  LEFT JOIN maquineta_pos AS m ON (m.idMaquinetaPos = bandeiras_taxas.idMaquinetaPos)");
  EXPECT_EQ(linhas.back(), "  LEFT JOIN pessoas       AS p ON (p.idPessoa       = m.idFinanceira)");
  EXPECT_EQ(std::count(linhas.begin(), linhas.end(), "  bandeiras_taxas.cred13"), 1);

  Taxa(1, 1);
  Taxa(2, 1);
  TReturnObjLstDto<TBandeirasTaxasDto> r = blo.SelectAll();
  // Takes ownership before the assertions, so an early return still frees the list.
  std::unique_ptr<TObjLstDto<TBandeirasTaxasDto>> lista(r.Value);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  ASSERT_EQ(lista->Count(), 2);
  // The query is not expected to give an order, so the rows are told apart by their machine.
  const TBandeirasTaxasDto* comFinanceira = lista->Items(0)->IdMaquinetaPOS->Value() == 1 ? lista->Items(0) : lista->Items(1);
  const TBandeirasTaxasDto* semFinanceira = comFinanceira == lista->Items(0) ? lista->Items(1) : lista->Items(0);
  EXPECT_EQ(comFinanceira->IdFinanceira->Value(), 40);
  EXPECT_EQ(comFinanceira->Financeira->Value(), "FINANCEIRA O'HARA");
  EXPECT_EQ(comFinanceira->GetTaxa(TTipoNFCe::CartaoDebito, 1), Currency::Parse("1.25"));
  EXPECT_EQ(comFinanceira->GetTaxa(TTipoNFCe::CartaoCredito, 1), Currency::Parse("2.1"));
  EXPECT_TRUE(semFinanceira->IdFinanceira->IsNull());
}

// Stored rows come first, sorted by brand, then one new row for each missing brand, with 99 last.
// Starting from {99, 1}, the result is 1 and 99 as read, then 2 to 9 as new.
TEST_F(CardFees, SelectByMaquinetaCompletesEveryNamedBrandWithoutARow) {
  const struct {
    const char* caso;
    std::vector<int> existentes;  // inserted in this order
    std::vector<int> novas;
  } casos[] = {
      {"none", {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 99}},
      {"1 2 3", {1, 2, 3}, {4, 5, 6, 7, 8, 9, 99}},
      {"1 and 99", {99, 1}, {2, 3, 4, 5, 6, 7, 8, 9}},
      {"complete", {99, 9, 8, 7, 6, 5, 4, 3, 2, 1}, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Exec("DELETE FROM bandeiras_taxas");
    for (int b : c.existentes) Taxa(1, b);
    Taxa(2, 5);  // another machine's row never counts
    TBandeirasTaxasBlo blo(Conn());
    TReturnObjLstDto<TBandeirasTaxasDto> r = blo.SelectByMaquineta(1);
    std::unique_ptr<TObjLstDto<TBandeirasTaxasDto>> lista(r.Value);
    ASSERT_FALSE(r.HasError) << r.Mensage;
    std::vector<int> lidas, novas;
    for (const TBandeirasTaxasDto* d : *lista) {
      if (d->State() == TState::Ready) {
        lidas.push_back(d->IdBandeira->Value());
        EXPECT_EQ(d->IdMaquinetaPOS->Value(), 1);
        EXPECT_EQ(d->Financeira->Value(), "FINANCEIRA O'HARA");
        continue;
      }
      novas.push_back(d->IdBandeira->Value());
      EXPECT_TRUE(d->IdMaquinetaPOS->IsNull());
      EXPECT_FALSE(d->Debito->IsNull());
      EXPECT_EQ(d->Debito->Value(), Currency(0));
      // The value 0 is paired with an old value of 1, so the zero differs from what it replaces
      // and does not look like an untouched field. The other rates stay null.
      EXPECT_EQ(d->Debito->OldValue(), Currency(1));
      EXPECT_TRUE(d->Vale->IsNull());
      EXPECT_TRUE(d->Cred[0]->IsNull());
    }
    std::vector<int> esperadas = c.existentes;
    std::sort(esperadas.begin(), esperadas.end());
    EXPECT_EQ(lidas, esperadas);  // by brand
    EXPECT_EQ(novas, c.novas);
  }
}

TEST_F(CardFees, NewRowsSaveTheirExplicitZeroAndDeletingTheMachineDeletesItsRows) {
  Taxa(1, 1, "3.5");
  TBandeirasTaxasBlo blo(Conn());
  TReturnObjLstDto<TBandeirasTaxasDto> r = blo.SelectByMaquineta(1);
  std::unique_ptr<TObjLstDto<TBandeirasTaxasDto>> lista(r.Value);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  ASSERT_EQ(lista->Count(), 10);
  // If Insert left out the zero debit, the column would take this default and show 9.99, so the
  // 0.00 values below prove that it was written.
  Exec("ALTER TABLE bandeiras_taxas ALTER debito SET DEFAULT 9.99");
  for (TBandeirasTaxasDto* d : *lista) {
    if (d->State() == TState::Ready) continue;
    // New rows come without a machine, so it is filled in before the row is handed to the Blo.
    d->IdMaquinetaPOS->SetValue(1);
    blo.SetDto(d);
    TReturnBoolean ins = blo.Insert();
    ASSERT_FALSE(ins.HasError) << ins.Mensage;
  }
  // Detaches the last row, which belongs to lista, so the Blo does not keep pointing at it.
  blo.SetDto(nullptr);
  EXPECT_EQ(ComitarELer("SELECT GROUP_CONCAT(CONCAT(idBandeira, '=', debito) ORDER BY idBandeira) FROM bandeiras_taxas "
                     "WHERE idMaquinetaPOS = 1"),
            "1=3.50,2=0.00,3=0.00,4=0.00,5=0.00,6=0.00,7=0.00,8=0.00,9=0.00,99=0.00");
  Taxa(2, 1);
  // No rate row is deleted directly. Those of machine 1 must go with it, leaving the single row of
  // machine 2.
  Exec("DELETE FROM maquineta_pos WHERE idMaquinetaPOS = 1");
  EXPECT_EQ(ComitarELer("SELECT GROUP_CONCAT(idMaquinetaPOS) FROM bandeiras_taxas"), "2");
}

}  // namespace
