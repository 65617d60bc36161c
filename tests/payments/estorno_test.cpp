/*
 * Checks the undoing of settled accounts, the cancelling of all accounts of one origin, and the
 * credit limit and overdue queries. Estornar works through the data module's shared dataset;
 * CancelarContasOrigem cancels open accounts itself and hands settled ones to the reversal, and
 * the movement layer reaches it through an installed function pointer. All work stays in the
 * program's open transaction: Gravado commits before it reads, whereas Outra shows what others see
 * meanwhile, so their order matters. Refusals arrive as scripted dialogs, database failures as
 * exceptions.
 */
#include "payments/estorno.h"

#include <gtest/gtest.h>

#include "contas_fixture.h"
#include "database/sql_helpers.h"
#include "entities/contas_origem.h"
#include "entities/movimentacao_blo.h"
#include "platform/rtl/exception.h"

namespace {

class Estorno : public paytest::ContasDbTest {
 protected:
  // Operator 4 and 11:00 differ from the fixture's operator 3 and 09:30, so a test can tell
  // whether the reversal used its own values or the program's.
  TEstorno Preparado(int64_t id) {
    TEstorno e;
    e.IdConta = id;
    e.Motivo = "Cliente devolveu";
    e.DtEstorno = EncodeDateTime(2026, 3, 10, 11, 0, 0);
    e.IdOperador = 4;
    return e;
  }
  // Reading through this commits the open transaction. CONCAT_WS drops NULL columns, so callers
  // wrap those that may be null in COALESCE to keep the positions.
  std::string Linha(int64_t id, const std::string& colunas) {
    return Gravado("SELECT CONCAT_WS('|', " + colunas + ") FROM contas WHERE idConta = " + std::to_string(id));
  }
  std::string Existe(int64_t id) {
    return Gravado("SELECT COUNT(*) FROM contas WHERE idConta = " + std::to_string(id));
  }
};

TEST_F(Estorno, AReversalReopensOrCancelsAndClearsTheSettlement) {
  for (bool cancelar : {false, true}) {
    SCOPED_TRACE(cancelar);
    const int64_t id = Conta("P", "C", 7, "80.00");
    TEstorno e = Preparado(id);
    EXPECT_TRUE(e.Estornar(cancelar));
    // The seed had a fine of 2.00, interest of 0.50 and a settlement of 80.00. Those are zeroed
    // and the settlement date is emptied, while the discount 1.00, settling cashier 9 and payment
    // type 01 stay. Only cancelling fills dtCancelamento, with the reversal's own time.
    EXPECT_EQ(Linha(id, "status, caixaExtorno, motivoExtorno, dtExtorno, valMulta, valJuros, valBaixa, "
                        "COALESCE(dtBaixa, '-'), valDesconto, caixaBaixa, codTipoPg, COALESCE(dtCancelamento, '-')"),
              std::string(cancelar ? "C" : "A") + "|4|Cliente devolveu|2026-03-10 11:00:00|0.00|0.00|0.00|-|1.00|9|01|" +
                  (cancelar ? "2026-03-10 11:00:00" : "-"));
    EXPECT_FALSE(dm->zqContas.Active());
    EXPECT_EQ(dm->zqContas.SQL()[5], "");
  }
  EXPECT_TRUE(dialogs.Calls().empty());
}

TEST_F(Estorno, LinkedAccountsAreMatchedByTheWholeIdAndDeletedWhenOpen) {
  const int64_t conta = 12;
  // Fixes the next id at 12 so that 120 begins with the same digits.
  Exec("ALTER TABLE contas AUTO_INCREMENT = 12");
  Conn().Commit();
  ASSERT_EQ(Conta("P", "C", 7, "80.00"), conta);
  // Settled and marked for account 120. If RST:12 were matched as a prefix, this row would count
  // as linked and block the reversal.
  const int64_t outra = Conta("P", "C", 7, "5.00", "Juros RST:120");
  // The marker counts when a space follows it and, in the next row, when it ends the text. Both
  // rows are open, so the reversal deletes them.
  const int64_t aberta = Conta("A", "C", 7, "5.00", "Juros RST:12 da conta");
  const int64_t fim = Conta("A", "C", 7, "5.00", "RST:12");
  TEstorno e = Preparado(conta);
  EXPECT_TRUE(e.Estornar(false));
  EXPECT_EQ(Existe(outra), "1");
  EXPECT_EQ(Existe(aberta), "0");
  EXPECT_EQ(Existe(fim), "0");
}

TEST_F(Estorno, RefusalsShowWhyAndChangeNothing) {
  const int64_t settled = Conta("P", "C", 7, "80.00");
  const int64_t aberta = Conta("A", "C", 7, "80.00");
  // Linked accounts that are already settled block the reversal; the marker works at the start of
  // the text and at its end. The message lists their ids in this order, one per line.
  const int64_t l1 = Conta("P", "C", 7, "1.00", "RST:" + std::to_string(settled) + " parcela");
  const int64_t l2 = Conta("P", "C", 7, "1.00", "ref RST:" + std::to_string(settled));
  const struct {
    const char* caso;
    int64_t id;
    std::string texto, titulo;
    int flags;
  } casos[] = {
      {"linked settled accounts", settled,
       "A conta N°:" + std::to_string(settled) +
           " não pode ser estornada por que as contas a baixo estão vinculadas a ela e já foram baixadas.\r" +
           std::to_string(l1) + "\r" + std::to_string(l2),
       "Estorno", 48},
      {"open account", aberta, "Esta conta NÃO esta baixada por tanto não pode ser estornada.", "Financeiro", 64},
      {"no such account", 999999, "Esta conta NÃO esta baixada por tanto não pode ser estornada.", "Financeiro", 64},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // Without this the count of one dialog would include those of earlier cases.
    dialogs.Clear();
    // An id that does not exist gets the same refusal as an open account.
    TEstorno e = Preparado(c.id);
    EXPECT_FALSE(e.Estornar(true));
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Last().Texto, c.texto);
    EXPECT_EQ(dialogs.Last().Titulo, c.titulo);
    EXPECT_EQ(dialogs.Last().Flags, c.flags);
  }
  // In id order: the settled account, the open one, then the two linked ones, all as seeded
  // although cancelling was asked for.
  EXPECT_EQ(Gravado("SELECT GROUP_CONCAT(status ORDER BY idConta) FROM contas"), "P,A,P,P");
}

TEST_F(Estorno, AnOpenSharedDatasetIsEditedInPlaceAndStaysOpen) {
  const int64_t id = Conta("P", "C", 7, "80.00");
  Conta("P", "C", 8, "10.00");
  dm->zqContas.Open();
  // With a second account loaded, the cursor may stand on another row, so the reversal has to look
  // for its own.
  dm->zqContas.Last();
  TEstorno e = Preparado(id);
  EXPECT_TRUE(e.Estornar(false));
  // A dataset the caller had open stays open, now on the reversed row and showing its new status.
  EXPECT_TRUE(dm->zqContas.Active());
  EXPECT_EQ(dm->zqContas.FieldByName("idConta").AsLargeInt(), id);
  EXPECT_EQ(dm->zqContas.FieldByName("status").AsString(), "A");
  EXPECT_EQ(Linha(id, "status"), "A");
}

TEST_F(Estorno, ADatabaseErrorIsRaisedWithThePrefix) {
  const int64_t id = Conta("P", "C", 7, "80.00");
  TEstorno e = Preparado(id);
  e.Motivo = std::string(60, 'm');  // longer than the column
  try {
    e.Estornar(false);
    FAIL() << "reversed";
  } catch (const std::exception& erro) {
    // rfind from position 0 tests that the message starts with the prefix; the database's own text
    // follows it.
    EXPECT_EQ(std::string(erro.what()).rfind("TContas.Estornar\r", 0), 0u) << erro.what();
  }
  // The dataset is closed on failure too. Linha commits before reading, so a half-made change
  // still pending would show up here.
  EXPECT_FALSE(dm->zqContas.Active());
  EXPECT_EQ(Linha(id, "status"), "P");
}

// Adds four accounts: three of movement 500, with the settled one in the middle, and one with the
// same origin number but origin VEN, which must never be touched.
class Cancelamento : public Estorno {
 protected:
  void SetUp() override {
    Estorno::SetUp();
    if (HasFatalFailure()) return;
    a1 = Conta("A", "C", 7, "30.00", "", "MOV", 500);
    pago = Conta("P", "C", 7, "40.00", "", "MOV", 500);
    a2 = Conta("A", "C", 8, "50.00", "", "MOV", 500);
    alheia = Conta("A", "C", 7, "60.00", "", "VEN", 500);
  }
  // Sums up each account as status, cancellation reason and @ if dated. "C@" is cancelled with an
  // empty reason, "C-@" cancelled with a NULL one, "A-" untouched.
  std::string Situacao() {
    return Gravado("SELECT GROUP_CONCAT(CONCAT(status, COALESCE(motivoCancelamento, '-'), "
                   "IF(dtCancelamento IS NULL, '', '@')) ORDER BY idConta) FROM contas");
  }
  int64_t a1 = 0, pago = 0, a2 = 0, alheia = 0;
};

TEST_F(Cancelamento, OnlyWarningCancelsTheOpenAccountsAndListsTheSettledOnes) {
  // The second argument asks for a warning only: settled accounts are listed and kept, and the
  // result is false because one of them remains.
  EXPECT_FALSE(financeiro::CancelarContasOrigem(toMovimentacao, true, 500));
  const auto simples = dialogs.CallsOf(TDialogCallKind::MensagemSimples);
  ASSERT_EQ(simples.size(), 1u);
  EXPECT_EQ(simples[0].Texto, "Não foi Possível Cancelar essas Contas pois já foram Baixadas\rCód. Conta: " +
                                  std::to_string(pago) + " - Cliente: MARIA DAS DORES");
  EXPECT_EQ(Situacao(), "C@,P-,C@,A-");
  // The cancellation time is the server's.
  EXPECT_EQ(Gravado("SELECT COUNT(*) FROM contas WHERE status = 'C' AND "
                    "ABS(TIMESTAMPDIFF(MINUTE, dtCancelamento, NOW())) < 5 AND dtUltimaAlteracao = dtCancelamento"),
            "2");
}

TEST_F(Cancelamento, OtherwiseTheSettledAccountIsReversedAndCancelled) {
  SetConfig("InfoGeral", "codContaCaixaEstorno", Variant("3.01"), dm->FDConnection, false);
  // The settled account is cancelled by way of its reversal, which records its text as
  // motivoExtorno and leaves motivoCancelamento NULL, hence "C-@" for it.
  EXPECT_TRUE(financeiro::CancelarContasOrigem(toMovimentacao, false, 500));
  // The settled one too: every cancelled account carries its date.
  EXPECT_EQ(Situacao(), "C@,C-@,C@,A-");
  // Operator and time of the reversal are the program's: operator 3 and the fixed clock.
  EXPECT_EQ(Linha(pago, "motivoExtorno, caixaExtorno, dtExtorno, valBaixa"),
            "Estorno da Conta.|3|2026-03-10 09:30:00|0.00");
  EXPECT_TRUE(dialogs.Calls().empty());
}

TEST_F(Cancelamento, ARefusedReversalStopsTheRun) {
  // A settled account linked to pago makes its reversal refuse.
  Conta("P", "C", 7, "1.00", "RST:" + std::to_string(pago));
  EXPECT_FALSE(financeiro::CancelarContasOrigem(toMovimentacao, false, 500));
  EXPECT_EQ(dialogs.Last().Titulo, "Estorno");
  // Accounts are handled in id order: the first was cancelled before the refusal, the third was
  // never reached. The routine does not undo the first; that is left to whoever owns the
  // transaction.
  EXPECT_EQ(Situacao(), "C@,P-,A-,A-,P-");
}

TEST_F(Cancelamento, WithoutAnOperatorNothingIsReportedAsDone) {
  IdOperador.clear();
  try {
    financeiro::CancelarContasOrigem(toMovimentacao, false, 500);
    FAIL() << "cancelled";
  } catch (const Exception& e) {
    // The same error gets a prefix when it comes through the origin routine; CancelarConta, called
    // directly below, raises it bare.
    EXPECT_EQ(std::string(e.what()), "Erro ao Cancelar Conta\rNão Existe nenhum Operador Cadastrado!");
  }
  try {
    CancelarConta("x", a1);
    FAIL() << "cancelled";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Não Existe nenhum Operador Cadastrado!");
  }
}

TEST_F(Cancelamento, CancelarContaCutsTheReasonTo50Characters) {
  CancelarConta(std::string(60, 'r'), a1);
  EXPECT_EQ(Linha(a1, "status, motivoCancelamento"), "C|" + std::string(50, 'r'));
}

TEST_F(Cancelamento, TheInstalledRoutineRunsInTheOpenTransaction) {
  // The unqualified CancelarContasOrigem called next only forwards to the routine installed here.
  SetCancelarContasOrigem(&financeiro::CancelarContasOrigem);
  EXPECT_TRUE(CancelarContasOrigem(toMovimentacao, false, 500));
  // The four seeded accounts are in the same transaction, so a commit inside the routine would
  // show 4 here. This read must precede Situacao, which commits.
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM contas"), "0");  // nothing committed yet
  EXPECT_EQ(Situacao(), "C@,C-@,C@,A-");
  // The pointer outlives the test, so it is reset. Calling without a routine throws instead of
  // silently leaving accounts open.
  SetCancelarContasOrigem(nullptr);
  EXPECT_THROW(CancelarContasOrigem(toMovimentacao, false, 500), std::logic_error);
}

class Credito : public paytest::ContasDbTest {};

TEST_F(Credito, TheLimitLeftCountsOnlyOpenReceivables) {
  // A limit of zero and an unknown person both mean no limit, given as this large amount.
  EXPECT_EQ(ConsultarLimiteCredito(8), Currency::Parse("999999999.00"));
  EXPECT_EQ(ConsultarLimiteCredito(12345), Currency::Parse("999999999.00"));
  EXPECT_EQ(ConsultarLimiteCredito(7), Currency(500));
  Conta("A", "C", 7, "400.00");
  Conta("A", "C", 7, "250.00");
  Conta("P", "C", 7, "90.00");
  Conta("C", "C", 7, "90.00");
  Conta("A", "D", 7, "300.00");
  Conta("A", "D", 8, "300.00");
  // 500 - 400 - 250 = -150: the result may go negative. The settled, cancelled and payable rows do
  // not count.
  EXPECT_EQ(ConsultarLimiteCredito(7), Currency::Parse("-150.00"));
  EXPECT_EQ(ConsultarLimiteCredito(8), Currency::Parse("999999999.00"));
}

TEST_F(Credito, OverdueMeansAnOpenReceivableDueBeforeToday) {
  const struct {
    const char* caso;
    const char* status;
    const char* tipo;
    const char* vencimento;
    bool vencido;
  } casos[] = {
      {"due today", "A", "C", "2026-03-10", false},    {"due yesterday", "A", "C", "2026-03-09", true},
      {"settled", "P", "C", "2026-01-09", false},      {"cancelled", "C", "C", "2026-01-09", false},
      {"payable", "A", "D", "2026-01-09", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // Deletes on the program's connection, where the uncommitted row of the previous case lives,
    // so that each case stands alone.
    dm->FDConnection.ExecDirect("DELETE FROM contas");
    Conta(c.status, c.tipo, 7, "10.00", "", "MOV", 0, c.vencimento);
    // Today is the fixture's 2026-03-10, and an account due on that day is not yet overdue.
    EXPECT_EQ(TotalVencido(7), c.vencido);
    EXPECT_FALSE(TotalVencido(8));
  }
}

}  // namespace

namespace {

// The movement layer cancels the accounts of a sale written again through the routine the program installs.
class GravarVendaDeNovo : public paytest::ContasDbTest {};

TEST_F(GravarVendaDeNovo, CancelsTheAccountsOfTheMovementInForce) {
  // Sale 900 already has movement 300, and the accounts below hang on the movement's id, not on
  // the sale's.
  dm->FDConnection.ExecDirect("INSERT INTO movimentacao (idMovimentacao, idVenda, stMov, dtMovimentacao, dtEmissao) VALUES (300, 900, 'M', '2026-03-09', '2026-03-09')");
  const int64_t a1 = Conta("A", "C", 7, "30.00", "", "MOV", 300);
  const int64_t pago = Conta("P", "C", 7, "40.00", "", "MOV", 300);
  const int64_t a2 = Conta("A", "C", 7, "50.00", "", "MOV", 300);
  // Committed so that another connection can see the accounts before the sale is written again.
  dm->FDConnection.Commit();

  SetCancelarContasOrigem(&financeiro::CancelarContasOrigem);
  // Uses the program's connection, so the cancelling joins the same transaction as the new
  // movement.
  TMovimentacaoBlo blo(&dm->FDConnection);
  blo.Clear();
  blo.SetTipo(tnVB);
  blo.SetModo(mmSaida);
  TMovimentacao& r = blo.Registro();
  // Only the sale is named; Gravar must find movement 300 from it and pass that id to the
  // installed routine.
  r.IdVenda = 900;
  r.DtEmissao = EncodeDate(2026, 3, 10);
  TReturnBoolean result;
  blo.Gravar(result);
  ASSERT_FALSE(result.HasError) << result.Mensage;
  // Another station sees the accounts as they were until the commit.
  EXPECT_EQ(Outra("SELECT GROUP_CONCAT(status ORDER BY idConta) FROM contas"), "A,P,A");
  // Only the settled account has a reversal reason; the open ones were cancelled without one.
  EXPECT_EQ(Gravado("SELECT GROUP_CONCAT(CONCAT(idConta, status, COALESCE(motivoExtorno, '-')) ORDER BY idConta) "
                    "FROM contas"),
            std::to_string(a1) + "C-," + std::to_string(pago) + "CEstorno da Conta.," + std::to_string(a2) + "C-");
  SetCancelarContasOrigem(nullptr);
  EXPECT_THROW(CancelarContasOrigem(toMovimentacao, false, 300), std::logic_error);
}

}  // namespace
