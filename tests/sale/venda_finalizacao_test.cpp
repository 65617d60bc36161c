/*
 * Runs sales through their finish and checks the rows left behind: movement or service record,
 * stock, accounts, loyalty points and commissions. PreFinalizar and Finalizar write in the open
 * transaction of Programa() and leave the commit to the caller, so tests commit or roll back
 * themselves and use a second connection to see what is committed. Some tests call a single step,
 * such as LancarContas, with an invented origin key. The tests share the products, people and
 * company data of the fixture, and several reuse its list of payment lines.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/config_ini.h"
#include "base/empresa.h"
#include "payments/estorno.h"
#include "platform/rtl/exception.h"
#include "payments/pix.h"
#include "sale/venda.h"
#include "venda_fixture.h"

namespace {

Currency Mf(const char* texto) { return Currency::Parse(texto); }

// The tables are seeded once per test and committed, so a Rollback in a test body undoes only that
// test's own writes.
class Finalizacao : public saletest::VendaDbTest {
 protected:
  void SetUp() override {
    VendaDbTest::SetUp();
    if (HasFatalFailure()) return;
    // Drops the settings singleton so that a value set by one test, such as SetBaixaAutomatica,
    // does not reach the next.
    TConfigIni::DeleteInstance();
    // Passes the sale code the function it calls to cancel the accounts of an origin; the
    // cancelling test checks that no receivable stays in force.
    SetCancelarContasOrigem(&financeiro::CancelarContasOrigem);
    DadosEmpresa = TEmpresa();
    DadosEmpresa.CodCidade = "2304400";
    DadosEmpresa.CRT = 3;
    Exec("INSERT INTO pessoas (idPessoa, razaoSocial, cpfcnpj, diaVencimento) VALUES (20, 'CLIENTE', "
         "'11144477735', 0), (30, 'VENDEDORA', '', 0)");
    Exec("INSERT INTO produtos (idProduto, nome, un, cstICMS, cstPIS, cstCOFINS, cstIPI, origem, codCfop, tpManufatura, "
         "pICMS, pPIS, pCOFINS) VALUES (101, 'ARROZ', 'UN', '00', '01', '01', '99', '0', '5102', 'T', 18, 0.65, 3), "
         "(102, 'FEIJAO', 'UN', '00', '01', '01', '99', '0', '5102', 'T', 18, 0.65, 3)");
    // A round starting stock makes the movement readable: 98 after selling two units once, 96 if
    // they were taken twice. An UPDATE is enough only because the stock rows already exist by now.
    Exec("UPDATE produtos_estoque SET estoque = 100 WHERE idProduto IN (101, 102)");
    // Product 150 carries service data instead of a CFOP; items built by Servico refer to it.
    Exec("INSERT INTO produtos (idProduto, nome, un, codServico, idCnae, pSN, cstPIS, pPIS, cstCOFINS, pCOFINS) "
         "VALUES (150, 'MONTAGEM', 'UN', '0107', 6201501, 2.00, '01', 1.65, '01', 7.60)");
    Programa().Commit();
  }
  void TearDown() override {
    VendaDbTest::TearDown();
  }

  // The first finish of a sale finished again: whole, or stopped at its accounts with what it wrote kept.
  void PrimeiraFinalizacao(TVenda& v, bool falhou) {
    if (!falhou) {
      EXPECT_FALSE(v.Finalizar(dNaoFiscal).HasError);
      return;
    }
    // The trigger makes the insert into contas fail, which stops the finish after it has written
    // its movement or service record. It is created on the other connection because MySQL commits
    // implicitly on such a statement, and that must not happen inside the sale's transaction.
    Conn().ExecDirect(
        "CREATE TRIGGER recusa_conta BEFORE INSERT ON contas FOR EACH ROW"
        " SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Conta recusada'");
    EXPECT_TRUE(v.Finalizar(dNaoFiscal).HasError);
    // Keeps the half-written finish, so the next attempt meets an existing record. It also has to
    // come before the DROP TRIGGER: an open transaction that has touched contas holds a metadata
    // lock that the statement would wait for.
    Programa().Commit();
    Conn().ExecDirect("DROP TRIGGER recusa_conta");
  }
  static std::unique_ptr<TItemVendaDto> Servico(const char* valUn) {
    auto i = Item(valUn, 150);
    // The type marks the item as a service, which sends it to the service record instead of the
    // movement.
    i->Tipo = "S";
    return i;
  }
  // A payment line of that role and NFC-e code; the list is the facade's own.
  static TFormaPgtoDto* Linha(TListaFormaPgto& lst, const char* valor, TTipoNFCe codigo,
                              TTipoFormaPgto tipo = TTipoFormaPgto::Entrada, int parcelas = 0) {
    auto l = std::make_unique<TFormaPgtoDto>();
    l->Valor = Mf(valor);
    l->fTipoNFCe = codigo;
    // Both payment codes stay 01 whatever the NFC-e code is, so differences between postings come
    // from codigo, tipo and the settings, not from these.
    l->CodTipoPg = l->CodTipoPgLanc = "01";
    l->Descricao = "DINHEIRO";
    l->Tipo = tipo;
    l->QtdeParcelas = parcelas;
    // Only instalment lines get a due date; it differs from the 3 March of the other postings, so
    // a test can tell which date an account started from.
    if (tipo == TTipoFormaPgto::Parcela) l->SetVencimento(EncodeDate(2024, 3, 20));
    TFormaPgtoDto* p = l.get();
    lst.Add(std::move(l));
    return p;
  }
  // "tpOrigem:idOrigem:status:valor:dtVencimento" per receivable, in key order.
  std::vector<std::string> Contas(const std::string& onde = "tipo = 'C'") {
    // Without an argument it lists receivables only. Here tipo C is the kind of account, while a
    // status of C means cancelled.
    std::vector<std::string> r;
    db::TQuery q(Programa(), "SELECT CONCAT(tpOrigem, ':', idOrigem, ':', status, ':', valor, ':', dtVencimento) "
                             "FROM contas WHERE " + onde + " ORDER BY idConta");
    for (q.Open(); !q.Eof(); q.Next()) r.push_back(q.Field(0).AsString());
    return r;
  }

  // SetPagamento receives the address of this list. As a fixture member it outlives the sales
  // declared in the test bodies; tests with a list of their own declare it before the sale for the
  // same reason. It keeps its lines between sales, so a test with several must clear it.
  TListaFormaPgto linhas{true};
};

TEST_F(Finalizacao, ANonFiscalSaleWritesItsRecordsInTheOpenTransactionOnly) {
  Configurar(Programa(), "CARTAOFIDELIDADE", "ATIVADO", "True");
  // Commits the setting first, so that what is still open later comes from the sale.
  Programa().Commit();
  TVenda v(Programa(), TModoVenda::VendaBalcao);
  v.NewVenda();
  v.AddItem(Item("20.00", 101, "2"));
  v.AddItem(Item("2.00", 102));
  v.SetCliente(20);
  v.SetVendedor(30);
  v.GetDados().Vendedor->Comissaovenda = Mf("5");
  // The items come to 2 × 20.00 + 2.00 = 42.00, so 50.00 in cash leaves 8.00 change. The account
  // below is posted at 42.00, without the change.
  Linha(linhas, "50.00", TTipoNFCe::Dinheiro);
  v.SetPagamento(&linhas);
  ASSERT_EQ(v.GetTroco(), Mf("8.00"));

  const TReturnBoolean r = v.PreFinalizar(dNaoFiscal);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_TRUE(r.Value);
  EXPECT_EQ(v.GetDados().Status, svFinalizada);
  EXPECT_FALSE(v.GetVendaBlo().NewVenda);
  const std::string mov = std::to_string(v.GetIdMovimentacao());
  ASSERT_GT(v.GetIdMovimentacao(), 0);
  EXPECT_EQ(Valor("SELECT CONCAT(tpNota, ':', stMov, ':', modoMov, ':', troco) FROM movimentacao WHERE "
                  "idMovimentacao = " + mov),
            "VB:E:S:8.000");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM itens WHERE idMovimentacao = " + mov), "2");
  EXPECT_EQ(Valor("SELECT estoque FROM produtos_estoque WHERE idProduto = 101"), "98") << "the trigger moved it";
  EXPECT_EQ(Contas(), std::vector<std::string>{"MOV:" + mov + ":P:42.00:2024-03-03"});
  EXPECT_EQ(Valor("SELECT historico FROM contas"), "Mov: " + mov);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM pontuacao_fidelidade WHERE idCliente = 20"), "1");
  EXPECT_GT(v.GetIdPontuacao(), 0);

  // Conn() is a separate connection and sees committed rows only; the same counts through
  // Programa() would already be 1.
  EXPECT_EQ(Valor(Conn(), "SELECT COUNT(*) FROM movimentacao"), "0") << "nothing is committed";
  EXPECT_EQ(Valor(Conn(), "SELECT COUNT(*) FROM contas"), "0");
  Programa().Commit();
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM contas"), "1");
  EXPECT_EQ(Outra("SELECT stMov FROM movimentacao"), "E");
}

// The PIX charges asked while the sale was paid, the one left with Esc too, take the movement the finish writes,
// in its transaction; a new sale starts with none.
TEST_F(Finalizacao, ThePixChargesOfTheSaleTakeItsMovement) {
  TVenda v(Programa(), TModoVenda::VendaBalcao);
  v.NewVenda();
  v.AddItem(Item("20.00", 101));
  Linha(linhas, "20.00", TTipoNFCe::Dinheiro);
  v.SetPagamento(&linhas);
  const int64_t deixada = RegistrarCobrancaPix(Programa(), 0, "17", Mf("20.00"));
  AtualizarCobrancaPix(Programa(), deixada, TSituacaoCobrancaPix::Deixada, "000201...cobranca-1");
  const int64_t outra = RegistrarCobrancaPix(Programa(), 0, "17", Mf("5.00"));
  // Only the first charge is listed on the sale. The second has the same owner code and is just as
  // unlinked, so it shows that the finish goes by this list and not by whatever charges lack a
  // movement.
  v.CobrancasPix = {deixada};
  ASSERT_FALSE(v.PreFinalizar(dNaoFiscal).HasError);
  const std::string mov = std::to_string(v.GetIdMovimentacao());
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM pix_cobrancas WHERE idMovimentacao IS NOT NULL"), "0") << "not before the commit";
  Programa().Commit();
  EXPECT_EQ(Outra("SELECT idMovimentacao FROM pix_cobrancas WHERE qrCode = '000201...cobranca-1'"), mov);
  // COALESCE turns a missing movement into a word, so NULL cannot be mistaken for an empty result.
  EXPECT_EQ(Outra("SELECT COALESCE(idMovimentacao, 'nenhum') FROM pix_cobrancas WHERE idPixCobranca = " +
                  std::to_string(outra)),
            "nenhum");
  v.NewVenda();
  EXPECT_TRUE(v.CobrancasPix.empty());
}

TEST_F(Finalizacao, ServicesOnlyCancelledItemsAndPartialPayments) {
  {
    TVenda v(Programa(), TModoVenda::VendaBalcao);
    v.NewVenda();
    v.AddItem(Servico("30.00"));
    Linha(linhas, "30.00", TTipoNFCe::Dinheiro);
    v.SetPagamento(&linhas);
    const TReturnBoolean r = v.PreFinalizar(dNaoFiscal);
    ASSERT_FALSE(r.HasError) << r.Mensage;
    // Services alone create no movement, so the accounts take the service record as their origin
    // (SER) and the history text carries movement 0.
    EXPECT_EQ(v.GetIdMovimentacao(), 0);
    ASSERT_GT(v.GetIdServico(), 0);
    EXPECT_EQ(Contas(), std::vector<std::string>{"SER:" + std::to_string(v.GetIdServico()) + ":P:30.00:2024-03-03"});
    EXPECT_EQ(Valor("SELECT historico FROM contas"), "Mov: 0");
    // The next scenarios expect tables without these rows.
    Programa().Rollback();
  }
  {
    TVenda v(Programa(), TModoVenda::VendaBalcao);
    v.NewVenda();
    v.AddItem(Item("10.00", 101));
    // With its only item cancelled the sale has nothing to write. The finish must fail and leave
    // the status open instead of producing an empty movement.
    v.CancelItem(v.GetDados().Itens[0]);
    linhas.Clear();
    v.SetPagamento(&linhas);
    const TReturnBoolean r = v.PreFinalizar(dNaoFiscal);
    EXPECT_TRUE(r.HasError);
    EXPECT_EQ(r.Mensage, "Nenhuma movimentação ou serviço criado.");
    EXPECT_EQ(v.GetDados().Status, svAberta);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM movimentacao"), "0");
  }
  {
    Configurar(Programa(), "CARTAOFIDELIDADE", "ATIVADO", "True");
    TVenda v(Programa(), TModoVenda::VendaBalcao);
    v.NewVenda();
    v.AddItem(Item("100.00", 101));
    v.SetCliente(20);
    // A partial payment is posted against the sale itself, so it needs a sale key; 77 is set by
    // hand and returns in VEN:77.
    v.GetDados().IdVenda = 77;
    v.SetPagamentoParcial(true);
    linhas.Clear();
    // 40.00 of 100.00 is paid. The money is posted, but movement, points and commission are absent
    // although the client and the loyalty setting are there.
    Linha(linhas, "40.00", TTipoNFCe::Cheque);
    v.SetPagamento(&linhas);
    const TReturnBoolean r = v.PreFinalizar(dNaoFiscal);
    ASSERT_FALSE(r.HasError) << r.Mensage;
    EXPECT_EQ(Contas(), std::vector<std::string>{"VEN:77:A:40.00:2024-03-03"});
    EXPECT_EQ(Valor("SELECT historico FROM contas"), "Mov: 0");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM movimentacao"), "0");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM pontuacao_fidelidade"), "0");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM comissoes"), "0");
  }
}

// A finish written again, at once or after an attempt that stopped at its accounts: one movement under the
// first key, the stock moved once, one set of accounts and one loyalty credit.
TEST_F(Finalizacao, AFinishWrittenAgainLeavesOneMovementAndOneSetOfAccounts) {
  Configurar(Programa(), "CARTAOFIDELIDADE", "ATIVADO", "True");
  Programa().Commit();
  for (const bool falhou : {false, true}) {
    SCOPED_TRACE(falhou ? "after a failed posting" : "twice in a row");
    Exec("DELETE FROM contas");
    Exec("DELETE FROM pontuacao_fidelidade");
    Exec("DELETE FROM itens");
    Exec("DELETE FROM movimentacao");
    // Comes after the deletes, so the starting stock is right whatever they do to it.
    Exec("UPDATE produtos_estoque SET estoque = 100 WHERE idProduto = 101");
    Programa().Commit();
    TListaFormaPgto pagamento{true};
    TVenda v(Programa(), TModoVenda::VendaBalcao);
    v.NewVenda();
    v.AddItem(Item("10.00", 101, "2"));
    v.SetCliente(20);
    Linha(pagamento, "20.00", TTipoNFCe::Cheque);
    v.SetPagamento(&pagamento);
    PrimeiraFinalizacao(v, falhou);
    // The first key is remembered because the second finish must reuse it; a new key would mean a
    // second movement with its own items and stock change.
    const int64_t primeiro = v.GetIdMovimentacao();
    ASSERT_GT(primeiro, 0);
    ASSERT_FALSE(v.Finalizar(dNaoFiscal).HasError);
    EXPECT_EQ(v.GetIdMovimentacao(), primeiro);
    const std::string mov = std::to_string(primeiro);
    // GROUP_CONCAT joins the keys of all rows, so a stray second movement would appear in the text
    // instead of being missed by a one-row query.
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idMovimentacao) FROM movimentacao"), mov);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM itens"), "1");
    EXPECT_EQ(Valor("SELECT CAST(estoque AS SIGNED) FROM produtos_estoque WHERE idProduto = 101"), "98");
    EXPECT_EQ(Contas(), std::vector<std::string>{"MOV:" + mov + ":A:20.00:2024-03-03"});
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM pontuacao_fidelidade"), "1");
    Programa().Commit();
  }
}

// An attempt that failed and was undone, as the counter undoes it, then the finish again: the note's text
// names the operator once.
TEST_F(Finalizacao, AFinishTriedAgainNamesTheOperatorOnce) {
  TListaFormaPgto pagamento{true};
  TVenda v(Programa(), TModoVenda::VendaBalcao);
  v.NewVenda();
  v.AddItem(Item("10.00", 101, "2"));
  Linha(pagamento, "20.00", TTipoNFCe::Cheque);
  v.SetPagamento(&pagamento);
  Conn().ExecDirect(
      "CREATE TRIGGER recusa_conta BEFORE INSERT ON contas FOR EACH ROW"
      " SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Conta recusada'");
  EXPECT_TRUE(v.PreFinalizar(dNaoFiscal).HasError);
  // The rollback undoes the rows but not the TVenda object, which still remembers the attempt;
  // EsquecerFinalizacao clears that, so both calls are needed before trying again. The rollback
  // also releases contas for the DROP TRIGGER.
  Programa().Rollback();
  v.EsquecerFinalizacao();
  Conn().ExecDirect("DROP TRIGGER recusa_conta");
  const TReturnBoolean r = v.PreFinalizar(dNaoFiscal);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  Programa().Commit();
  // Counts occurrences by the length lost when the word is removed: one is 9 characters, 9 DIV 9 =
  // 1, and a doubled text would give 18 DIV 9 = 2.
  EXPECT_EQ(Valor("SELECT (LENGTH(infCpl) - LENGTH(REPLACE(infCpl, 'Operador:', ''))) DIV LENGTH('Operador:') "
                  "FROM movimentacao"),
            "1");
}

// The same for a sale of services alone: one service record under the first key, with its items once.
TEST_F(Finalizacao, AServicesFinishWrittenAgainLeavesOneServiceRecord) {
  for (const bool falhou : {false, true}) {
    SCOPED_TRACE(falhou ? "after a failed posting" : "twice in a row");
    Exec("DELETE FROM contas");
    Exec("DELETE FROM servicos_itens");
    Exec("DELETE FROM servicos");
    Programa().Commit();
    TListaFormaPgto pagamento{true};
    TVenda v(Programa(), TModoVenda::VendaBalcao);
    v.NewVenda();
    v.AddItem(Servico("30.00"));
    Linha(pagamento, "30.00", TTipoNFCe::Cheque);
    v.SetPagamento(&pagamento);
    PrimeiraFinalizacao(v, falhou);
    const int64_t primeiro = v.GetIdServico();
    ASSERT_GT(primeiro, 0);
    // Repeats the finish on the same sale object, which still holds the service key from the first
    // attempt and must write under it.
    const TReturnBoolean r = v.Finalizar(dNaoFiscal);
    ASSERT_FALSE(r.HasError) << r.Mensage;
    EXPECT_EQ(v.GetIdServico(), primeiro);
    const std::string ser = std::to_string(primeiro);
    // Key and status are joined per row, so the comparison fails on a second record as well as on
    // a wrong status.
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(CONCAT(idServico, ':', statusRps)) FROM servicos"), ser + ":A");
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idServico) FROM servicos_itens"), ser);
    EXPECT_EQ(Contas(), std::vector<std::string>{"SER:" + ser + ":A:30.00:2024-03-03"});
    Programa().Commit();
  }
}

// Cash is settled at once (P) or left open (A) according to the automatic settlement setting. A
// line in the Credito role is settled even with the setting off and gets another history text.
// Cheques and debit cards stay open even with it on. The last two codes post no account, and that
// still counts as success.
TEST_F(Finalizacao, PostingsByCodeRoleAndSetting) {
  // "status:history prefix" per account posted.
  const struct {
    TTipoNFCe codigo;
    TTipoFormaPgto tipo;
    bool baixa;
    std::vector<std::string> esperado;
  } casos[] = {
      {TTipoNFCe::Dinheiro, TTipoFormaPgto::Entrada, true, {"P:Mov"}},
      {TTipoNFCe::Dinheiro, TTipoFormaPgto::Entrada, false, {"A:Mov"}},
      {TTipoNFCe::Dinheiro, TTipoFormaPgto::Credito, false, {"P:[Pg"}},
      {TTipoNFCe::Cheque, TTipoFormaPgto::Entrada, true, {"A:Mov"}},
      {TTipoNFCe::CartaoDebito, TTipoFormaPgto::Entrada, true, {"A:Mov"}},
      {TTipoNFCe::Sem, TTipoFormaPgto::Entrada, true, {}},
      {static_cast<TTipoNFCe>(14), TTipoFormaPgto::Entrada, true, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(static_cast<int>(c.codigo));
    TConfigIni::GetInstance().SetBaixaAutomatica(c.baixa);
    TVenda v(Programa(), TModoVenda::VendaBalcao);
    v.NewVenda();
    v.AddItem(Item("10.00", 101));
    linhas.Clear();
    Linha(linhas, "10.00", c.codigo, c.tipo);
    v.SetPagamento(&linhas);
    // Only the postings run here; 9 is an invented movement key and no such movement is written.
    const TReturnInt64 r = v.LancarContas(toMovimentacao, 9);
    ASSERT_FALSE(r.HasError) << r.Mensage;
    std::vector<std::string> obtido;
    db::TQuery q(Programa(), "SELECT CONCAT(status, ':', LEFT(historico, 3)) FROM contas ORDER BY idConta");
    for (q.Open(); !q.Eof(); q.Next()) obtido.push_back(q.Field(0).AsString());
    EXPECT_EQ(obtido, c.esperado);
    // The returned value is the key of the last account posted, which has no meaning when the line
    // posts none.
    if (!obtido.empty()) {
      EXPECT_EQ(std::to_string(r.Value), Valor("SELECT MAX(idConta) FROM contas"));
    }
    // The query above reads the whole table, so each case must leave it empty for the next.
    Programa().Rollback();
  }
}

TEST_F(Finalizacao, DebitCardIsPaidInOrdersWhenThePlanSettlesTheDownPayment) {
  TVenda v(Programa(), TModoVenda::Pedidos);
  v.NewVenda();
  v.AddItem(Item("10.00", 101));
  // This plan flag makes the difference: the same debit card line stays open (A) at the counter
  // but is paid (P) in an order whose plan settles the down payment.
  v.GetDados().PlanoVenda->BaixarEntrada = "S";
  Linha(*v.GetListaFormaPgto(), "10.00", TTipoNFCe::CartaoDebito);
  ASSERT_FALSE(v.LancarContas(toMovimentacao, 9).HasError);
  EXPECT_EQ(Contas(), std::vector<std::string>{"MOV:9:P:10.00:2024-03-03"});
}

TEST_F(Finalizacao, InstalmentsStepAMonthAndAddUpToTheLine) {
  TVenda v(Programa(), TModoVenda::VendaBalcao);
  v.NewVenda();
  v.AddItem(Item("700.00", 101));
  v.SetCliente(20);
  // The card line ignores its own due date of 20 March: its instalments start on 3 April, a month
  // after the posting date of 3 March. The two lines after it start on 20 March itself and step by
  // month.
  TFormaPgtoDto* cartao = Linha(linhas, "300.00", TTipoNFCe::CartaoCredito, TTipoFormaPgto::Parcela, 3);
  cartao->IdPagamento = "FILA-9";
  cartao->NumeroAutorizacaoRede = "AUT123";
  cartao->TipoIntegracao = 2;
  Linha(linhas, "300.00", TTipoNFCe::Dinheiro, TTipoFormaPgto::Parcela, 3);
  // 100.00 in three parts is 33.33 each, 99.99 together; the last instalment takes the missing
  // cent and becomes 33.34, so the accounts add up to the line.
  Linha(linhas, "100.00", TTipoNFCe::Outros, TTipoFormaPgto::Parcela, 3);
  v.SetPagamento(&linhas);
  ASSERT_FALSE(v.LancarContas(toMovimentacao, 4).HasError);
  EXPECT_EQ(Contas(), (std::vector<std::string>{
                          "MOV:4:A:100.00:2024-04-03", "MOV:4:A:100.00:2024-05-03", "MOV:4:A:100.00:2024-06-03",
                          "MOV:4:A:100.00:2024-03-20", "MOV:4:A:100.00:2024-04-20", "MOV:4:A:100.00:2024-05-20",
                          "MOV:4:A:33.33:2024-03-20", "MOV:4:A:33.33:2024-04-20", "MOV:4:A:33.34:2024-05-20"}));
  // Reads the first account only, which belongs to the card line because accounts are posted in
  // the order of the lines.
  EXPECT_EQ(Valor("SELECT CONCAT(IdFila, ':', NumeroAutorizacaoRede, ':', TipoIntegracao, ':', idPessoa) FROM "
                  "contas ORDER BY idConta LIMIT 1"),
            "FILA-9:AUT123:2:20");
}

TEST_F(Finalizacao, OrdersBuildTheLinesFromThePlanAndRefuseAnUnknownType) {
  TVenda v(Programa(), TModoVenda::Pedidos);
  v.NewVenda();
  v.AddItem(Item("100.00", 101));
  TVendaDto& d = v.GetDados();
  d.PlanoVenda->CodTipoPgEnt = "01";
  // No payment type has this code. The finish must stop while building the lines, name the code in
  // its message and leave no movement behind.
  d.PlanoVenda->CodTipoPgPar = "77";
  d.VEntrada = Mf("20.00");
  d.VParcela = Mf("40.00");
  d.QtdeParcelas = 2;
  const TReturnBoolean r = v.PreFinalizar(dNaoFiscal);
  EXPECT_TRUE(r.HasError);
  EXPECT_NE(r.Mensage.find("\"77\""), std::string::npos) << r.Mensage;
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM movimentacao"), "0");

  d.PlanoVenda->CodTipoPgPar = "03";
  // Freight is added to the down payment, 20.00 + 5.00 = 25.00, and leaves the instalments at
  // 40.00.
  d.Frete = Mf("5.00");
  v.GerarLstFormaPgto();
  TListaFormaPgto& l = *v.GetListaFormaPgto();
  // Exactly two lines after the failed attempt: the list is built anew, not extended.
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l[0]->Tipo, TTipoFormaPgto::Entrada);
  EXPECT_EQ(l[0]->Valor, Mf("25.00"));
  EXPECT_EQ(l[0]->fTipoNFCe, TTipoNFCe::Dinheiro);
  EXPECT_EQ(l[1]->Tipo, TTipoFormaPgto::Parcela);
  // The line holds the amount of one instalment, with the number beside it, not the total of
  // 80.00.
  EXPECT_EQ(l[1]->Valor, Mf("40.00"));
  EXPECT_EQ(l[1]->QtdeParcelas, 2);
  EXPECT_EQ(l[1]->fTipoNFCe, TTipoNFCe::CartaoCredito);
}

TEST_F(Finalizacao, MobileInstalmentsWithoutAPlanStepThirtyDays) {
  TVenda v(Programa(), TModoVenda::Mobile);
  v.NewVenda();
  v.AddItem(Item("100.00", 101));
  // In this mode the line's value is the amount of each instalment: 50.00 twice, not 25.00 twice
  // as the counter would split it. The line's due date of 20 March is not used either.
  Linha(*v.GetListaFormaPgto(), "50.00", TTipoNFCe::Dinheiro, TTipoFormaPgto::Parcela, 2);
  ASSERT_FALSE(v.LancarContas(toVenda, 3).HasError);
  EXPECT_EQ(Contas(), (std::vector<std::string>{"VEN:3:A:50.00:2024-04-03", "VEN:3:A:50.00:2024-05-03"}));
}

TEST_F(Finalizacao, AdvancePaymentsAreRelinkedByBoundValues) {
  Exec("INSERT INTO contas (idConta, tpOrigem, idOrigem, tipo, status, valor, codTipoPg, codTipoPgLanc, "
       "dtLancamento, dtVencimento, idPessoa, idCaixa) VALUES (901, 'DNF', 0, 'C', 'P', 10, '01', '01', NOW(), NOW(), 0, 0), "
       "(902, 'DNF', 0, 'C', 'P', 5, '01', '01', NOW(), NOW(), 0, 0), "
       "(903, 'DNF', 0, 'C', 'P', 7, '01', '01', NOW(), NOW(), 0, 0)");
  TVenda v(Programa(), TModoVenda::Mobile);
  v.NewVenda();
  v.SetCliente(20);
  // Only 901 and 902 are listed on the sale. They take the new origin and the client, while 903,
  // equally unlinked, must stay as it was.
  for (int64_t id : {901, 902}) {
    auto p = std::make_unique<TPgtoAntecipado>();
    p->IdConta = id;
    v.GetDados().LstPgtoParcial.Add(std::move(p));
  }
  ASSERT_FALSE(v.VincularPgtoAntecipado(toMovimentacao, 44).HasError);
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(CONCAT(idConta, tpOrigem, idOrigem, '/', idPessoa) ORDER BY idConta) "
                  "FROM contas"),
            "901MOV44/20,902MOV44/20,903DNF0/0");
}

TEST_F(Finalizacao, CancellingACounterSaleUndoesItsMoneyAndPointsButKeepsTheMovement) {
  Configurar(Programa(), "CARTAOFIDELIDADE", "ATIVADO", "True");
  TVenda v(Programa(), TModoVenda::VendaBalcao);
  v.NewVenda();
  v.AddItem(Item("40.00", 101));
  v.SetCliente(20);
  v.SetVendedor(30);
  // Together with the item's service fee flag below, this makes the finish write a commission row
  // of 40.00 × 10 %, so that the cancellation has one to remove.
  v.SetTipoComissao(TTipoComissao::Mesa);
  v.GetDados().Vendedor->Comissaovenda = Mf("10");
  v.GetDados().Itens[0]->CobrarTaxaServico = true;
  Linha(linhas, "10.00", TTipoNFCe::Cheque);
  Linha(linhas, "30.00", TTipoNFCe::Dinheiro);
  v.SetPagamento(&linhas);
  // For an NFC-e the movement is written with status M and the stock stays at 100, unlike the
  // non-fiscal finish, which writes E and moves the stock.
  const TReturnBoolean r = v.PreFinalizar(NFCe);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  // Kept as text because CancelarVenda resets the sale's movement key to 0 and the row is still
  // looked up afterwards.
  const std::string mov = std::to_string(v.GetIdMovimentacao());
  ASSERT_EQ(Valor("SELECT COUNT(*) FROM comissoes"), "1");
  EXPECT_EQ(Valor("SELECT stMov FROM movimentacao WHERE idMovimentacao = " + mov), "M");
  EXPECT_EQ(Valor("SELECT estoque FROM produtos_estoque WHERE idProduto = 101"), "100") << "not effective";

  v.CancelarVenda();
  EXPECT_EQ(Valor("SELECT stMov FROM movimentacao WHERE idMovimentacao = " + mov), "M") << "kept as written";
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM contas WHERE tipo = 'C' AND status <> 'C'"), "0");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM comissoes"), "0");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM pontuacao_fidelidade"), "0");
  EXPECT_EQ(v.GetIdMovimentacao(), 0) << "cleared";

  // A sale that was never finished has no records to undo; cancelling it just empties the items.
  TVenda nunca(Programa(), TModoVenda::VendaBalcao);
  nunca.NewVenda();
  nunca.AddItem(Item("1.00", 101));
  nunca.CancelarVenda();
  EXPECT_TRUE(nunca.GetDados().Itens.IsEmpty());
}

TEST_F(Finalizacao, CfeWaitsForTheSatThenCarriesItsNumbers) {
  Exec("DELETE FROM aidfs");
  Exec("INSERT INTO aidfs (especie, serie, aidf, numFinal, ultimoNumero) VALUES ('CFe', '1', 'CFE', 999, NULL)");
  TVenda v(Programa(), TModoVenda::VendaBalcao);
  v.NewVenda();
  v.AddItem(Item("10.00", 101));
  Linha(linhas, "10.00", TTipoNFCe::Dinheiro);
  v.SetPagamento(&linhas);
  // Before the device has answered, this step only prepares the SAT record: no movement, no
  // accounts, and the sale stays open.
  const TReturnBoolean r = v.PreFinalizar(CFe);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(v.GetDados().Status, svAberta);
  EXPECT_EQ(v.GetSAT().Itens.Count(), 1) << "the SAT record is ready";
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM movimentacao"), "0");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM contas"), "0");

  // Stands in for the device's answer. These values must be set before Finalizar, which copies
  // them into the movement.
  v.GetSAT().NumSerie = 900001234;
  v.GetSAT().NumCFe = 321;
  v.GetSAT().Chave = "35240312345678000195590009000012340003211234";
  const TReturnBoolean f = v.Finalizar(CFe);
  ASSERT_FALSE(f.HasError) << f.Mensage;
  EXPECT_EQ(v.GetDados().Status, svFinalizada);
  EXPECT_EQ(Valor("SELECT CONCAT(tpNota, ':', stMov, ':', numFabricacao, ':', numNf, ':', chaveNfe) FROM "
                  "movimentacao"),
            "CFe:E:900001234:321:35240312345678000195590009000012340003211234");
}

TEST_F(Finalizacao, TheFacadeNeverHoldsASale) {
  TVenda v(Programa(), TModoVenda::VendaBalcao);
  v.NewVenda();
  // Gravar on the facade refuses through the result and does not throw. An open sale is stored
  // through GetVendaBlo() instead.
  const TReturnBoolean r = v.Gravar();
  EXPECT_TRUE(r.HasError);
  EXPECT_FALSE(r.Value);
  EXPECT_EQ(r.Mensage, "Módulo não suportado.");
}

}  // namespace
