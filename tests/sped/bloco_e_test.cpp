#include <gtest/gtest.h>

#include "files_fixture.h"
#include "sped/bloco_c.h"
#include "sped/bloco_e.h"

namespace {

using efdtest::Campos;

// Movements of January 2024 with the ICMS and ST values block E sums; the company is in Ceará, pays on the 10th.
class EfdApuracao : public efdtest::EfdTest {
 protected:
  void SetUp() override {
    EfdTest::SetUp();
    if (HasFatalFailure()) return;
    Exec("INSERT INTO produtos (idProduto, nome, un) VALUES (12, 'CARNE', 'KG')");
  }

  void Mov(int id, const char* modo, const char* data, const char* uf = "CE", const char* st = "E",
           const char* valIcmsSt = "0") {
    Exec(std::string("INSERT INTO movimentacao (idMovimentacao, modoMov, docProprio, tpNota, stMov, dtMovimentacao, "
                     "dtEmissao, uf, valICMSST) VALUES (") +
         std::to_string(id) + ", '" + modo + "', 'N', 'NFe', '" + st + "', '" + data + "', '" + data + "', '" + uf +
         "', " + valIcmsSt + ")");
  }
  void Item(int mov, int n, const char* cfop, const char* vIcms, const char* vSt = "0", const char* cancelado = "N") {
    Exec(std::string("INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, qtde, bcICMS, vICMS, bcICMSST, "
                     "vICMSST, cancelado) VALUES (") +
         std::to_string(mov) + ", " + std::to_string(n) + ", 12, '" + cfop + "', 1, 100, " + vIcms + ", 100, " + vSt +
         ", '" + cancelado + "')");
  }

  // An effective exit that is no goods note: tipo "CFe", "CF", "NVC" or nullptr for none.
  void Outra(int id, const char* tipo, const char* data) {
    Exec(std::string("INSERT INTO movimentacao (idMovimentacao, modoMov, docProprio, tpNota, stMov, dtMovimentacao, "
                     "dtEmissao, uf) VALUES (") +
         std::to_string(id) + ", 'S', 'S', " + (tipo ? "'" + std::string(tipo) + "'" : std::string("NULL")) +
         ", 'E', '" + data + "', '" + data + "', 'CE')");
  }

  efd::TLinhas Gerar(const efd::TListaC190* lista = nullptr) {
    efd::TBlocoE b(&Conn());
    b.DataInicio = EncodeDate(2024, 1, 1);
    b.DataFim = EncodeDate(2024, 1, 31);
    b.LstC190 = lista;
    efd::TLinhas linhas = b.GetStrings().Linhas();
    efdtest::ConferirCampos(linhas);
    EXPECT_TRUE(b.GetErros().empty());
    return linhas;
  }
};

TEST_F(EfdApuracao, AnEmptyPeriodHasZeroBalancesAndOnlyTheCompanysState) {
  const std::string zeros = [] {
    std::string z;
    for (int i = 0; i < 14; ++i) z += "0,00|";
    return z;
  }();
  EXPECT_EQ(Gerar(), (efd::TLinhas{"|E001|0|", "|E100|01012024|31012024|", "|E110|" + zeros,
                                   "|E200|CE|01012024|31012024|", "|E210|0|" + zeros.substr(5), "|E990|6|"}));
}

TEST_F(EfdApuracao, DebitsAndCreditsGiveTheBalanceAndTheObligation) {
  Mov(1, "S", "2024-01-03");
  Item(1, 1, "5102", "140");
  Item(1, 2, "1605", "10");    // a debit though it begins with 1
  Item(1, 3, "5605", "7");     // never a debit
  Item(1, 4, "5102", "99", "0", "S");
  Mov(2, "E", "2024-01-02");
  Item(2, 1, "1102", "195");
  Item(2, 2, "5605", "5");     // a credit though it begins with 5
  Item(2, 3, "1605", "30");    // never a credit
  Mov(3, "S", "2024-01-05", "CE", "C");
  Item(3, 1, "5102", "1000");
  const efd::TLinhas linhas = Gerar();
  EXPECT_EQ(linhas[2], "|E110|150,00|0,00|0,00|0,00|200,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|50,00|0,00|");
  // Written with 0,00 to pay, since an exit with ICMS exists.
  EXPECT_EQ(linhas[3], "|E116|000|0,00|10022024|1210|||||012024|");
}

// Guia Prático, E116 DT_VCTO: the month's ICMS falls due after the month it pays for, on the payment day of the
// following month (its last day when that month is shorter).
TEST_F(EfdApuracao, TheObligationFallsDueOnThePaymentDayOfTheFollowingMonth) {
  const struct {
    TDateTime fim;
    int dia;
    TDateTime vencimento;
  } casos[] = {
      {EncodeDate(2024, 3, 31), 10, EncodeDate(2024, 4, 10)},  {EncodeDate(2024, 3, 31), 1, EncodeDate(2024, 4, 1)},
      {EncodeDate(2024, 1, 31), 31, EncodeDate(2024, 2, 29)},  {EncodeDate(2024, 12, 31), 10, EncodeDate(2025, 1, 10)},
      {EncodeDate(2024, 3, 31), 31, EncodeDate(2024, 4, 30)},  {EncodeDate(2025, 1, 31), 29, EncodeDate(2025, 2, 28)},
  };
  for (const auto& c : casos) EXPECT_EQ(efd::TBlocoE::Vencimento(c.fim, c.dia), c.vencimento);
  DadosEmpresa.DiaPagamentoICMS = 10;
  DadosEmpresa.CodigoReceita = "";
  Mov(1, "S", "2024-01-15");
  Item(1, 1, "5102", "18");
  Mov(2, "S", "2024-01-20");
  Item(2, 1, "5102", "2");
  EXPECT_EQ(Registros(Gerar(), "E116"), efd::TLinhas{"|E116|000|20,00|10022024|1210|||||012024|"});
  DadosEmpresa.CodigoReceita = "1120";
  DadosEmpresa.DiaPagamentoICMS = 31;
  Exec("UPDATE movimentacao SET dtMovimentacao = '2024-01-31'");
  EXPECT_EQ(Registros(Gerar(), "E116"), efd::TLinhas{"|E116|000|20,00|29022024|1120|||||012024|"});
}

TEST_F(EfdApuracao, StOwedIsPaidThroughItsObligationPerState) {
  // The company's state: 300 retained (and 40 of a cancelled item), 100 of a reimbursement of ST (1603).
  Mov(1, "S", "2024-01-04", "CE");
  Item(1, 1, "5405", "0", "300");
  Item(1, 2, "5405", "0", "40", "S");
  Mov(2, "E", "2024-01-02", "CE");
  Item(2, 1, "1603", "0", "100");
  // Another state: 50 retained, no credits.
  Mov(3, "S", "2024-01-18", "PE", "E", "50");
  Item(3, 1, "6403", "0", "50");
  // A state whose credits (20 of a return of a sale that retained ST) exceed the 15 retained.
  Mov(4, "S", "2024-01-19", "PB", "E", "15");
  Item(4, 1, "6403", "0", "15");
  efd::TListaC190 lista;
  // The notes' analytic totals: only returns (field 04) and reimbursements (field 05) are credits, never what the
  // shop's own exit retained (the 300 of CE's exit) nor an RN supplier's ST on goods bought for resale.
  const struct {
    const char* uf;
    int st, devolucoes, ressarcimentos;
  } notas[] = {{"CE", 300, 0, 0}, {"CE", 100, 0, 100}, {"PB", 20, 20, 0}, {"RN", 9, 0, 0}};
  for (const auto& n : notas) {
    auto c = std::make_unique<efd::TC190>();
    c->Uf = n.uf;
    c->ValIcmsSt = Currency(n.st);
    c->StDevolucoes = Currency(n.devolucoes);
    c->StRessarcimentos = Currency(n.ressarcimentos);
    lista.push_back(std::move(c));
  }
  const efd::TLinhas linhas = Gerar(&lista);
  std::vector<std::string> st(std::find(linhas.begin(), linhas.end(), "|E200|CE|01012024|31012024|"), linhas.end() - 1);
  EXPECT_EQ(st, (std::vector<std::string>{
                    "|E200|CE|01012024|31012024|",
                    "|E210|1|0,00|0,00|100,00|0,00|0,00|300,00|0,00|0,00|200,00|0,00|200,00|0,00|0,00|",
                    "|E250|002|200,00|10022024|1210|||||012024|",
                    "|E200|PB|01012024|31012024|",
                    "|E210|1|0,00|20,00|0,00|0,00|0,00|15,00|0,00|0,00|0,00|0,00|0,00|5,00|0,00|",
                    "|E200|PE|01012024|31012024|",
                    "|E210|1|0,00|0,00|0,00|0,00|0,00|50,00|0,00|0,00|50,00|0,00|50,00|0,00|0,00|",
                    "|E250|999|50,00|10022024|1210|||||012024|"}));
  EXPECT_TRUE(std::none_of(linhas.begin(), linhas.end(), [](const std::string& l) { return l.find("|RN|") != l.npos; }));
}

TEST_F(EfdApuracao, BlockCsSumsOfTheGoodsNotesGiveTheBalanceOfReadingEveryMovement) {
  // Goods notes out and in, ST exits of two states and a cancelled note; beside them the period's other exits: a
  // CF-e, a printer's coupon, a consumer note with ST (retained by no NF-e) and a movement of no kind.
  Mov(1, "S", "2024-01-03");
  Item(1, 1, "5102", "140");
  Item(1, 2, "1605", "10");
  Item(1, 3, "5605", "7");
  Item(1, 4, "5102", "99", "0", "S");
  Mov(2, "E", "2024-01-02");
  Item(2, 1, "1102", "195");
  Item(2, 2, "5605", "5");
  Mov(3, "S", "2024-01-04", "CE");
  Item(3, 1, "5405", "0", "300");
  Mov(4, "S", "2024-01-18", "PE", "E", "50");
  Item(4, 1, "6403", "0", "50");
  Mov(9, "S", "2024-01-05", "CE", "C");
  Item(9, 1, "5102", "1000");
  Outra(5, "CFe", "2024-01-01");
  Item(5, 1, "5102", "20");
  Outra(6, "CF", "2024-01-06");
  Item(6, 1, "5102", "3");
  Outra(7, "NVC", "2024-01-07");
  Item(7, 1, "5405", "0", "9");
  Outra(8, nullptr, "2024-01-08");
  Item(8, 1, "5102", "4");

  efd::TBlocoC c(&Conn());
  c.DataInicio = EncodeDate(2024, 1, 1);
  c.DataFim = EncodeDate(2024, 1, 31);
  c.GetStrings();
  const efd::TLinhas todos = Gerar(&c.LstC190());
  EXPECT_EQ(todos[2], "|E110|177,00|0,00|0,00|0,00|200,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|23,00|0,00|");
  EXPECT_EQ(todos[3], "|E116|000|0,00|10022024|1210|||||012024|");
  efd::TBlocoE e(&Conn());
  e.DataInicio = EncodeDate(2024, 1, 1);
  e.DataFim = EncodeDate(2024, 1, 31);
  e.LstC190 = &c.LstC190();
  e.ApuracaoNotas = &c.Apuracao();
  EXPECT_EQ(e.GetStrings().Linhas(), todos);
}

}  // namespace
