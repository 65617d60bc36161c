/*
 * Posts accounts through TLancamento and checks the rows it writes to contas. A single posting may
 * write two rows, the account itself and a payable for the card fee, while LancarParcelas repeats
 * the posting with a due date computed for each instalment. The tests fill the object's fields,
 * call one of the two methods and read the table back by SQL. They also cover what the object
 * keeps between calls, namely the ids created and the commission, and what a refused posting
 * leaves behind.
 */
#include "payments/lancamento.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "contas_fixture.h"
#include "database/sql_helpers.h"
#include "platform/rtl/exception.h"

namespace {

class Lancamento : public paytest::ContasDbTest {
 protected:
  // A card sale of customer 7 through machine 1 (financial company 40), Visa.
  void VendaCartao(TLancamento& l, const std::string& codTipoPg, const std::string& valor, int parcelas = 1) {
    l.Origem = toVenda;
    l.IdOrigem = 55;
    l.IdPessoa = 7;
    l.IdOperador = 3;
    l.IdCaixa = 1;
    l.Historico = "Venda 55";
    l.Tipo = tcCredito;
    l.CodTipoPg = codTipoPg;
    l.CodTipoPgLanc = codTipoPg;
    l.Valor = Currency::Parse(valor);
    l.QtdeParcelas = parcelas;
    l.Parcela = 1;
    l.IdMaquineta = 1;
    l.IdBandeira = 1;
    l.CodContasCaixaTaxa = "2.05";
  }
  // Reads one account as a line of values joined by bars. CONCAT_WS skips NULLs, which would shift
  // the line, so callers wrap nullable columns in COALESCE.
  std::string Linha(int64_t id, const std::string& colunas) {
    return Gravado("SELECT CONCAT_WS('|', " + colunas + ") FROM contas WHERE idConta = " + std::to_string(id));
  }
  std::string Contar() { return Gravado("SELECT COUNT(*) FROM contas"); }
  // Every case of a table starts without accounts.
  void Limpar() {
    dm->FDConnection.ExecDirect("DELETE FROM contas");
    dm->FDConnection.Commit();
  }
  std::vector<std::string> Vencimentos() {
    // The first commit publishes the posted rows; the second ends any transaction of the reading
    // connection, which might still see an older snapshot.
    dm->FDConnection.Commit();
    Conn().Commit();
    std::vector<std::string> datas;
    db::TQuery q(Conn(), "SELECT dtVencimento, parcela FROM contas ORDER BY idConta");
    for (q.Open(); !q.Eof(); q.Next())
      datas.push_back(q.FieldByName("parcela").AsString() + ":" + DateToISO(q.FieldByName("dtVencimento").AsDateTime()));
    return datas;
  }
};

TEST_F(Lancamento, ACardReceivableIsOwedByTheFinancialCompanyAndItsFeeBecomesAPayable) {
  // The receivable names company 40 instead of customer 7, since the company is the one that pays
  // out the card sale.
  TLancamento l;
  VendaCartao(l, "03", "250.00", 3);
  EXPECT_TRUE(l.Lancar(scAberto, false));
  const int64_t id = l.IdConta;
  EXPECT_EQ(Linha(id, "tpOrigem, idOrigem, tipo, status, idPessoa, valor, parcela, qtdeParcelas, historico, "
                      "idMaquineta, CodigoBandeira, caixaLancamento, idCaixa, codTipoPg, dtLancamento, dtVencimento, "
                      "dtPrevisao"),
            "VEN|55|C|A|40|250.00|1|3|Venda 55|1|1|3|1|03|2026-03-10 09:30:00|2026-03-10|2026-03-10");
  // Credit in three instalments: 4.00 % of 250.00.
  EXPECT_EQ(Gravado("SELECT CONCAT_WS('|', tpOrigem, idOrigem, tipo, status, idPessoa, valor, parcela, qtdeParcelas, "
                    "historico, codContasCaixa, valTaxa, COALESCE(idMaquineta, '-'), COALESCE(CodigoBandeira, '-'), "
                    "codTipoPg, dtVencimento) FROM contas WHERE idConta <> " + std::to_string(id)),
            "VEN|55|D|A|40|10.00|1|1|Taxa Cartão: Venda 55 ID:" + std::to_string(id) + "|2.05|0.00|-|-|03|2026-03-10");
  // Two rows were written, but only the account counts; the fee row is left out of both the list
  // and the count.
  EXPECT_EQ(l.IdContasCriaDAS(), std::to_string(id));
  EXPECT_EQ(l.QtdeContasCriadas(), 1);
}

TEST_F(Lancamento, TheFeeIsTheRateOfTheAmountRoundedByABNT) {
  // At 1.99 %, 33.33 gives 0.663267 and so 0.66, while 0.25 gives 0.004975 and so 0.00. The rate
  // depends on type and instalments: 03 costs 3.10 in one payment and 4.00 in three, and nothing
  // with zero instalments.
  const struct {
    const char* tipoPg;
    int parcelas;
    const char* valor;
    const char* taxa;
  } casos[] = {
      {"04", 1, "100.00", "1.99"}, {"04", 1, "33.33", "0.66"},  {"03", 1, "100.00", "3.10"},
      {"03", 3, "100.00", "4.00"}, {"03", 0, "100.00", "0.00"}, {"10", 1, "10.10", "0.25"},
      {"04", 1, "0.25", "0.00"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.tipoPg) + " " + c.valor);
    Limpar();
    TLancamento l;
    VendaCartao(l, c.tipoPg, c.valor, c.parcelas);
    l.Lancar(scAberto, false);
    // SUM over no rows is NULL, so COALESCE lets a missing fee row count as 0.00.
    EXPECT_EQ(Gravado("SELECT COALESCE(SUM(valor), '0.00') FROM contas WHERE tipo = 'D'"), c.taxa);
  }
}

TEST_F(Lancamento, WithoutAFeeOnlyTheAccountIsWrittenStillInTheCompanysName) {
  {
    TLancamento semConta;
    VendaCartao(semConta, "04", "100.00");
    // Without a cash account for the fee no fee row is written, but the receivable still goes to
    // the company.
    semConta.CodContasCaixaTaxa.clear();
    semConta.Lancar(scAberto, false);
  }
  {
    TLancamento taxaZero;
    VendaCartao(taxaZero, "04", "100.00");
    // Brand 2 is accepted without a fee, unlike a brand that has no fee row at all, which is
    // refused further below.
    taxaZero.IdBandeira = 2;
    taxaZero.Lancar(scAberto, false);
  }
  EXPECT_EQ(Gravado("SELECT GROUP_CONCAT(CONCAT(tipo, idPessoa) ORDER BY idConta) FROM contas"), "C40,C40");
}

// The change of person needs a receivable, a brand and a machine with a financial company. Each
// case takes away one of them and expects a single row that still names person 7.
TEST_F(Lancamento, PayablesAndMachinesWithoutBrandOrCompanyKeepThePerson) {
  const struct {
    const char* caso;
    TTipoConta tipo;
    int maquineta, bandeira;
  } casos[] = {
      {"payable", tcDebito, 1, 1},
      {"no brand", tcCredito, 1, 0},
      {"no financial company", tcCredito, 2, 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Limpar();
    TLancamento l;
    VendaCartao(l, "04", "100.00");
    l.Tipo = c.tipo;
    l.IdMaquineta = c.maquineta;
    l.IdBandeira = c.bandeira;
    EXPECT_NO_THROW(l.Lancar(scAberto, false));
    EXPECT_EQ(Gravado("SELECT GROUP_CONCAT(CONCAT(tipo, idPessoa)) FROM contas"),
              std::string(c.tipo == tcDebito ? "D" : "C") + "7");
  }
}

TEST_F(Lancamento, ASettledPostingCarriesItsSettlementAndSettlesItsFeeWithZeros) {
  // The settlement takes its date from DtLancamento and its till from the operator, 3. valBaixa is
  // the plain amount: 100.00, not the 100.83 that discount, penalty and interest would give.
  TLancamento l;
  VendaCartao(l, "04", "100.00");
  l.DtLancamento = EncodeDateTime(2026, 3, 9, 17, 45, 10);
  l.ValDesconto = Currency::Parse("1.50");
  l.ValMulta = Currency::Parse("2.00");
  l.ValJuros = Currency::Parse("0.33");
  l.Lancar(scPago, false);
  const std::string colunas = "status, caixaBaixa, dtBaixa, valDesconto, valMulta, valJuros, valBaixa";
  EXPECT_EQ(Linha(l.IdConta, colunas), "P|3|2026-03-09 17:45:10|1.50|2.00|0.33|100.00");
  // The fee is settled together with its sale, for its own 1.99, and does not inherit the sale's
  // discount, penalty or interest.
  EXPECT_EQ(Gravado("SELECT CONCAT_WS('|', " + colunas + ") FROM contas WHERE tipo = 'D'"),
            "P|3|2026-03-09 17:45:10|0.00|0.00|0.00|1.99");
  // An open posting stores none of it.
  TLancamento aberto;
  VendaCartao(aberto, "01", "10.00");
  // Without a machine there is no fee row, so just this one account is added.
  aberto.IdMaquineta = 0;
  aberto.ValDesconto = Currency::Parse("1.50");
  aberto.Lancar(scAberto, false);
  EXPECT_EQ(Linha(aberto.IdConta, "status, COALESCE(caixaBaixa, '-'), COALESCE(dtBaixa, '-'), valDesconto, valBaixa"),
            "A|-|-|0.00|0.00");
}

TEST_F(Lancamento, ACreditPaymentsHistoryIsPrefixedAndCutTo1000Characters) {
  TLancamento l;
  VendaCartao(l, "01", "10.00");
  l.IdMaquineta = 0;
  // The prefix "[PgCred] " takes 9 characters, so 995 become 1004 and the last 4 are cut.
  l.Historico = std::string(995, 'h');
  l.Lancar(scAberto, true);
  const std::string historico = Gravado("SELECT historico FROM contas WHERE idConta = " + std::to_string(l.IdConta));
  EXPECT_EQ(historico.size(), 1000u);
  EXPECT_EQ(historico.rfind("[PgCred] hhh", 0), 0u);
}

TEST_F(Lancamento, OptionalColumnsAreWrittenOnlyWhenSet) {
  // An unset field must be stored as NULL, shown here as a dash, and not as zero or empty text.
  // codContasCaixa is the exception and falls back to 0, which is why it has no COALESCE.
  const char* const opcionais =
      "COALESCE(idMaquineta, '-'), COALESCE(idCentroCusto, '-'), COALESCE(TipoIntegracao, '-'), "
      "COALESCE(NumeroControle, '-'), COALESCE(CNPJRedeAdquirente, '-'), COALESCE(CodigoBandeira, '-'), "
      "COALESCE(NumeroAutorizacaoRede, '-'), COALESCE(IdFila, '-'), COALESCE(BinCartao, '-'), "
      "COALESCE(DonoCartao, '-'), COALESCE(DataExpiracao, '-'), COALESCE(InstituicaoFinanceira, '-'), "
      "COALESCE(UltimosQuatroDigitos, '-'), codContasCaixa";
  TLancamento vazio;
  VendaCartao(vazio, "01", "10.00");
  vazio.IdMaquineta = 0;
  vazio.IdBandeira = 0;
  vazio.Lancar(scAberto, false);
  EXPECT_EQ(Linha(vazio.IdConta, opcionais), "-|-|-|-|-|-|-|-|-|-|-|-|-|0");

  // The cost centre is created first, so that the account refers to an existing row.
  Exec("INSERT INTO centro_custo (idCentroCusto, descricao) VALUES (6, 'LOJA')");
  Conn().Commit();
  TLancamento cheio;
  VendaCartao(cheio, "04", "10.00");
  cheio.IdCentroCusto = 6;
  cheio.TipoIntegracao = 2;
  cheio.NumeroControle = "123456";
  cheio.CNPJRedeAdquirente = "01425787000104";
  cheio.NumeroAutorizacaoRede = "AUT99";
  cheio.IdFila = "F1";
  cheio.BinCartao = "411111";
  cheio.DonoCartao = "MARIA D";
  cheio.DataExpiracao = "12/29";
  cheio.InstituicaoFinanceira = "BANCO X";
  cheio.UltimosQuatroDigitos = "1234";
  cheio.CodContasCaixa = "1.01";
  cheio.ValTaxa = Currency::Parse("0.40");
  cheio.Lancar(scAberto, false);
  EXPECT_EQ(Linha(cheio.IdConta, std::string(opcionais) + ", valTaxa"),
            "1|6|2|123456|01425787000104|1|AUT99|F1|411111|MARIA D|12/29|BANCO X|1234|1.01|0.40");
}

TEST_F(Lancamento, KeysComeFromGetIdAndOnlyAccountIdsAreCounted) {
  // The counter makes 15 the next key of contas, so the ids below can be stated exactly.
  Exec("INSERT INTO getid_contadores (tabela, proximo) VALUES ('contas', 15)");
  Conn().Commit();
  dm->FDConnection.Commit();
  TLancamento l;
  VendaCartao(l, "04", "100.00");
  // Clearing the fee account stops fee rows, so the first two postings use up one key each.
  l.CodContasCaixaTaxa.clear();
  l.Lancar(scAberto, false);
  l.Lancar(scAberto, false);
  EXPECT_EQ(l.IdContasCriaDAS(), "15,16");
  l.CodContasCaixaTaxa = "2.05";
  l.Lancar(scAberto, false);  // its fee row takes 18
  EXPECT_EQ(l.IdContasCriaDAS(), "15,16,17");
  EXPECT_EQ(Gravado("SELECT GROUP_CONCAT(idConta ORDER BY idConta) FROM contas"), "15,16,17,18");
  // The ids pile up over all postings of the same object until this call empties both list and
  // count.
  l.LimparContador();
  EXPECT_EQ(l.QtdeContasCriadas(), 0);
  EXPECT_EQ(l.IdContasCriaDAS(), "");
}

TEST_F(Lancamento, TheSharedDatasetIsLeftAsItWasFound) {
  TLancamento l;
  VendaCartao(l, "04", "100.00");
  l.Lancar(scAberto, false);
  // The dataset is shared, so a posting has to close it again if it found it closed and leave its
  // sixth SQL line empty.
  EXPECT_FALSE(dm->zqContas.Active());
  EXPECT_EQ(dm->zqContas.SQL()[5], "");

  Conta("A", "C", 7, "5.00");
  dm->zqContas.Open();
  // The account and the fee of the first posting plus the one from Conta make 3. The next posting
  // adds two more, which a dataset found open must show afterwards.
  ASSERT_EQ(dm->zqContas.RecordCount(), 3);
  l.Lancar(scAberto, false);
  EXPECT_TRUE(dm->zqContas.Active());
  EXPECT_EQ(dm->zqContas.RecordCount(), 5);
  EXPECT_TRUE(dm->zqContas.Locate("idConta", {Variant(l.IdConta)}));
}

TEST_F(Lancamento, AFixedDueDayBeyondTheMonthsEndFallsOnItsLastDay) {
  // The fixed day replaces the day within the month of the given date, even when that moves it
  // back: day 10 turns 25 May into 10 May. Day 0 keeps the date, and 29 stands in February only in
  // a leap year such as 2028.
  const struct {
    int dia;
    TDateTime vencimento;
    const char* esperado;
  } casos[] = {
      {31, EncodeDate(2026, 4, 3), "2026-04-30"}, {29, EncodeDate(2026, 2, 3), "2026-02-28"},
      {31, EncodeDate(2026, 2, 3), "2026-02-28"}, {29, EncodeDate(2028, 2, 3), "2028-02-29"},
      {10, EncodeDate(2026, 5, 25), "2026-05-10"}, {0, EncodeDate(2026, 5, 25), "2026-05-25"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.esperado);
    TLancamento l;
    VendaCartao(l, "01", "10.00");
    l.IdMaquineta = 0;
    l.DiaVencimento = c.dia;
    l.DtVencimento = c.vencimento;
    l.Lancar(scAberto, false);
    EXPECT_EQ(Linha(l.IdConta, "dtVencimento, dtPrevisao"), std::string(c.esperado) + "|" + c.esperado);
  }
}

TEST_F(Lancamento, RefusalsWriteNothing) {
  // The first two cases fail while the fee is being worked out. The third has no brand and so gets
  // past the fee, then fails on the empty payment type.
  const struct {
    const char* caso;
    const char* tipoPg;
    int bandeira;
    const char* mensagem;
  } casos[] = {
      {"brand without a fee row", "04", 5, "TContas.Lancar\rInforme a taxa para a maquineta e bandeiras selecionadas"},
      {"fee without a payment type", "77", 1, "TContas.Lancar\rO tipo de pagamento \"77\" não foi encontrado"},
      {"empty payment type", "", 0, "TContas.Lancar\r"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    TLancamento l;
    VendaCartao(l, c.tipoPg, "100.00");
    l.IdBandeira = c.bandeira;
    try {
      l.Lancar(scAberto, false);
      ADD_FAILURE() << "posted";
    } catch (const std::exception& e) {
      // rfind from position 0 tests for a prefix, so the text after the expected part may vary.
      EXPECT_EQ(std::string(e.what()).rfind(c.mensagem, 0), 0u) << e.what();
    }
    // The failure path must close the dataset as well as leave the table empty, or the next
    // posting would find it open.
    EXPECT_FALSE(dm->zqContas.Active());
    EXPECT_EQ(Contar(), "0");
  }
}

TEST_F(Lancamento, APostErrorIsLoggedWithoutTheCardData) {
  TLancamento l;
  // The empty payment type makes the post fail, and dropping the brand lets the posting get that
  // far.
  VendaCartao(l, "", "100.00");
  l.IdBandeira = 0;
  l.BinCartao = "411111";
  l.DonoCartao = "MARIA D";
  l.DataExpiracao = "12/29";
  l.UltimosQuatroDigitos = "4321";
  EXPECT_THROW(l.Lancar(scAberto, false), Exception);
  std::ifstream log(pasta / "Log" / "PostError 2026_03_10.txt");
  std::string texto((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  // This has to stop the test: a missing log would read as empty text, and the checks for absent
  // card data would then pass without proving anything.
  ASSERT_NE(texto.find("contas: "), std::string::npos) << texto;
  for (const char* dado : {"411111", "MARIA D", "12/29", "4321"}) EXPECT_EQ(texto.find(dado), std::string::npos) << dado;
  // The log must still say which posting failed, so the history stays in it.
  EXPECT_NE(texto.find("Venda 55"), std::string::npos);
}

// Shares the posting helpers and leaves out the machine, so no fee rows mix with the three
// instalments.
class Parcelas : public Lancamento {
 protected:
  void Preparar(TLancamento& l) {
    VendaCartao(l, "01", "33.34", 3);
    l.IdMaquineta = 0;
  }
};

TEST_F(Parcelas, DueDatesStepByCalendarMonthsAndDays) {
  // From 31 January, 30 means one calendar month and each date steps from the one before, so after
  // 28 February the 28th stays. 45 is a month and 15 days: 28 February plus 15 is 15 March, and 15
  // April plus 15 is 30 April. 60 is two months, and 7 is counted as plain days.
  const struct {
    const char* caso;
    std::vector<int> intervalos;
    bool incrementar;
    int dia;
    std::vector<std::string> esperado;
  } casos[] = {
      {"increment first", {30, 30, 30}, true, 0, {"1:2026-02-28", "2:2026-03-28", "3:2026-04-28"}},
      {"fixed day 10", {30, 30, 30}, true, 10, {"1:2026-02-10", "2:2026-03-10", "3:2026-04-10"}},
      {"first on the base date", {30, 30, 30}, false, 0, {"1:2026-01-31", "2:2026-02-28", "3:2026-03-28"}},
      {"45 days", {45, 45, 45}, true, 0, {"1:2026-03-15", "2:2026-04-30", "3:2026-06-14"}},
      {"60 days", {60, 60, 60}, true, 0, {"1:2026-03-31", "2:2026-05-31", "3:2026-07-31"}},
      {"7 days", {7, 7, 7}, false, 0, {"1:2026-01-31", "2:2026-02-07", "3:2026-02-14"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Limpar();
    TLancamento l;
    Preparar(l);
    l.DiaVencimento = c.dia;
    // The call takes the intervals by reference and may change them, so it works on a copy of the
    // constant case.
    std::vector<int> intervalos = c.intervalos;
    EXPECT_TRUE(l.LancarParcelas(EncodeDateTime(2026, 1, 31, 15, 0, 0), intervalos, c.incrementar));
    EXPECT_EQ(Vencimentos(), c.esperado);
    EXPECT_EQ(l.QtdeContasCriadas(), 3);
  }
}

TEST_F(Parcelas, AZeroIntervalCountsAs30AndIsWrittenBack) {
  TLancamento l;
  Preparar(l);
  // The zero becomes 30 in the caller's vector too. The last date is 28 March plus a month and 15
  // days, 13 May.
  std::vector<int> intervalos{30, 0, 45};
  l.LancarParcelas(EncodeDate(2026, 1, 31), intervalos, true);
  EXPECT_EQ(intervalos, (std::vector<int>{30, 30, 45}));
  EXPECT_EQ(Vencimentos(), (std::vector<std::string>{"1:2026-02-28", "2:2026-03-28", "3:2026-05-13"}));
  // Valor is the amount of each instalment and is not divided: three rows of 33.34.
  EXPECT_EQ(Gravado("SELECT GROUP_CONCAT(CONCAT(status, valor, '/', qtdeParcelas)) FROM contas"),
            "A33.34/3,A33.34/3,A33.34/3");
}

TEST_F(Parcelas, OneIntervalServesEveryInstalment) {
  TLancamento l;
  Preparar(l);
  // A single number applies to all instalments, and 0 acts as 30 here too. Without the first
  // increment, instalment 1 falls on the base date.
  l.LancarParcelas(EncodeDate(2026, 1, 31), 0, false);
  EXPECT_EQ(Vencimentos(), (std::vector<std::string>{"1:2026-01-31", "2:2026-02-28", "3:2026-03-28"}));
}

TEST_F(Parcelas, TheCommissionOfASingleInstalmentIsZeroAfterTheFirst) {
  for (const char* tipo : {"4", "0"}) {
    SCOPED_TRACE(tipo);
    // Only setting "4" clears the two commission fields during the run; with "0" the object still
    // holds 5.00 and 1.00 after the third instalment.
    SetConfig("InfoGeral", "TipoComissao", Variant(std::string(tipo)), dm->FDConnection, false);
    TLancamento l;
    Preparar(l);
    l.ValorComissao = Currency::Parse("5.00");
    l.ValorComissaoGerente = Currency::Parse("1.00");
    l.LancarParcelas(EncodeDate(2026, 1, 31), 30, true);
    const Currency esperada = std::string(tipo) == "4" ? Currency(0) : Currency::Parse("5.00");
    EXPECT_EQ(l.ValorComissao, esperada);
    EXPECT_EQ(l.ValorComissaoGerente, std::string(tipo) == "4" ? Currency(0) : Currency(1));
  }
}

TEST_F(Parcelas, AFailingInstalmentStopsTheRest) {
  TLancamento l;
  Preparar(l);
  // The very first instalment fails, and its exception leaves LancarParcelas, so nothing is
  // counted and the other two are not tried.
  l.CodTipoPg = "";
  std::vector<int> intervalos{30, 30, 30};
  EXPECT_THROW(l.LancarParcelas(EncodeDate(2026, 1, 31), intervalos, true), Exception);
  EXPECT_EQ(l.QtdeContasCriadas(), 0);
}

}  // namespace
