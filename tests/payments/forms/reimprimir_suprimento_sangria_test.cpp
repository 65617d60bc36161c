/*
 * Tests the window that lists cash additions and withdrawals of a period and hands the chosen one
 * over for reprinting. The fixture fixes the clock and fills the cash book with rows on both sides
 * of each filter limit, every amount different, so the amounts alone tell which rows were listed.
 * The tests change filters or press keys in the open window, then read its dataset, its result
 * properties and the recorded messages.
 */
#include "payments/forms/frm_reimprimir_suprimento_sangria.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <algorithm>

#include "base/forms/db_controls_ex.h"
#include "base/scripted_dialogs.h"
#include "payments_forms_fixture.h"
#include "platform/db/query.h"

namespace {

class ReprintPicker : public PaymentFormsTest {
 protected:
  // The fatal failure check is needed because a failed assertion in the base SetUp only leaves
  // that function. The clock is fixed before a window opens, since the initial period is derived
  // from it. The final Commit makes the rows visible to the window, which reads through the data
  // module's own connection.
  void SetUp() override {
    PaymentFormsTest::SetUp();
    if (HasFatalFailure()) return;
    SetNowSource([] { return EncodeDateTime(2024, 5, 20, 15, 0, 0); });
    Exec("INSERT INTO acesso_operadores (idOperador, nomeExibicao, login) VALUES (3, 'MARIA', 'maria')");
    // valor: when, account, payment type, operator
    Linha("10", "2024-05-01 00:00:00", "4.06", "01", 3);  // first instant of the month
    Linha("20", "2024-05-20 23:59:59", "4.05", "01", 3);  // last second of today
    Linha("30", "2024-05-20 10:00:00", "4.06", "03", 3);
    Linha("41", "2024-04-30 23:59:59", "4.06", "01", 3);  // the month before
    Linha("42", "2024-05-21 00:00:00", "4.05", "01", 3);  // tomorrow
    Linha("43", "2024-05-10 12:00:00", "1.01", "01", 3);  // the sales account
    Linha("44", "2024-05-10 12:00:00", "4.06", "77", 3);  // no such payment type
    Linha("45", "2024-05-10 12:00:00", "4.05", "01", 99); // no such operator
    Conn().Commit();
  }
  // The window uses a connection that belongs to the data module, so it is destroyed before the
  // base class takes its parts down.
  void TearDown() override {
    janela.reset();
    PaymentFormsTest::TearDown();
  }
  // The operator's id goes into the column caixa. Amounts are parsed from text into Currency, so
  // no floating point value is involved.
  void Linha(const char* valor, const char* quando, const char* conta, const char* tipoPg, int operador) {
    db::TQuery q(Conn(), "INSERT INTO livro_caixa (dtLancamento, tipo, valor, historico, codContasCaixa, caixa, "
                         "codTipoPg) VALUES (:quando, 'C', :valor, 'x', :conta, :operador, :tipo)");
    q.ParamByName("quando") = Variant(std::string(quando));
    q.ParamByName("valor") = Variant(Currency::Parse(valor));
    q.ParamByName("conta") = Variant(std::string(conta));
    q.ParamByName("operador") = Variant(int32_t{operador});
    q.ParamByName("tipo") = Variant(std::string(tipoPg));
    q.ExecSQL();
  }
  // Waits until the window is really shown, because the key presses depend on it. The reference is
  // valid only until janela is replaced or reset.
  TfrmReimprimirSuprimentoSangria& Abrir() {
    janela = std::make_unique<TfrmReimprimirSuprimentoSangria>();
    janela->SetConector(&dm->FDConnection);
    janela->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(janela.get()));
    return *janela;
  }
  // The listed amounts, in ascending order.
  std::vector<std::string> Valores() {
    std::vector<std::string> out;
    db::TQueryDataSet* q = janela->zqSuprimentoSangria();
    if (!q || !q->Active()) return out;
    const int campo = q->FieldIndex("valor");
    for (int r = 1; r <= q->RecordCount(); ++r) out.push_back(q->RowValue(r, campo).AsCurrency().ToFixed(0));
    std::sort(out.begin(), out.end());
    return out;
  }
  // Sends the key to the focused control as a keyboard would, and to the window itself when the
  // focus is empty or lies elsewhere.
  void Tecla(Qt::Key tecla) {
    QWidget* focado = QApplication::focusWidget();
    QTest::keyClick(focado && janela->isAncestorOf(focado) ? focado : janela.get(), tecla);
  }

  std::unique_ptr<TfrmReimprimirSuprimentoSangria> janela;
};

TEST_F(ReprintPicker, OpensOnTheMonthSoFarWithBothAccounts) {
  TfrmReimprimirSuprimentoSangria& j = Abrir();
  EXPECT_EQ(j.windowTitle().toStdString(), "Reimpressão de Suprimento/Sangria");
  EXPECT_EQ(j.dpInicio->date(), QDate(2024, 5, 1));
  EXPECT_EQ(j.tpInicio->time(), QTime(0, 0, 0));
  EXPECT_EQ(j.dpFim->date(), QDate(2024, 5, 20));
  EXPECT_EQ(j.tpFim->time(), QTime(23, 59, 59));
  EXPECT_EQ(j.cbTipoOperacao->currentText().toStdString(), "Todos");
  // Of the eight rows, 10 and 20 lie exactly on the two ends, so both limits are inclusive. 41 and
  // 42 miss the period by one second, 43 has another account, and 44 and 45 have no matching
  // payment type or operator.
  EXPECT_EQ(Valores(), (std::vector<std::string>{"10", "20", "30"}));
  EXPECT_EQ(j.DBGridEx1->VisibleColumns(), (std::vector<std::string>{"dtLancamento", "valor", "caixa", "nomeExibicao",
                                                                     "descricao", "historico", "tipo", "idCaixa"}));
  auto* modelo = j.DBGridEx1->model();
  EXPECT_EQ(modelo->headerData(0, Qt::Horizontal).toString().toStdString(), "Dt. Lancamento");
  EXPECT_EQ(modelo->headerData(2, Qt::Horizontal).toString().toStdString(), "Id. Operador");
  EXPECT_EQ(modelo->headerData(4, Qt::Horizontal).toString().toStdString(), "Forma");
}

TEST_F(ReprintPicker, EachFilterControlRerunsTheQueryWithBoundCodes) {
  TfrmReimprimirSuprimentoSangria& j = Abrir();
  j.cbTipoOperacao->setCurrentIndex(j.cbTipoOperacao->findText("Suprimento"));
  EXPECT_EQ(Valores(), (std::vector<std::string>{"10", "30"}));
  const std::string sql = j.zqSuprimentoSangria()->SQLText();
  // The account code must reach the query as a parameter, so the SQL text holds the name
  // :suprimento and not the value 4.06.
  EXPECT_EQ(sql.find("4.06"), std::string::npos) << sql;
  EXPECT_NE(sql.find(":suprimento"), std::string::npos) << sql;
  j.cbTipoOperacao->setCurrentIndex(j.cbTipoOperacao->findText("Sangria"));
  EXPECT_EQ(Valores(), std::vector<std::string>{"20"});
  j.cbTipoOperacao->setCurrentIndex(j.cbTipoOperacao->findText("Todos"));
  // The end at the very start of today leaves today's rows out.
  j.tpFim->setTime(QTime(0, 0, 0));
  EXPECT_EQ(Valores(), std::vector<std::string>{"10"});
  // The end is now exactly the moment of row 30, which comes back because the limit is inclusive.
  // Row 20, at 23:59:59, stays out.
  j.tpFim->setTime(QTime(10, 0, 0));
  EXPECT_EQ(Valores(), (std::vector<std::string>{"10", "30"}));
  j.dpInicio->setDate(QDate(2024, 4, 30));
  j.tpInicio->setTime(QTime(23, 59, 59));
  EXPECT_EQ(Valores(), (std::vector<std::string>{"10", "30", "41"}));
  // The end time is still 10:00, so moving the date to the 21st brings in both 20 from the evening
  // before and 42 from midnight.
  j.dpFim->setDate(QDate(2024, 5, 21));
  EXPECT_EQ(Valores(), (std::vector<std::string>{"10", "20", "30", "41", "42"}));  // tomorrow at 00:00
}

// Without its setting, the withdrawal account reads as an empty code. Row 50, stored with an empty
// account, is then listed as a withdrawal, while row 20 under 4.05 drops out.
TEST_F(ReprintPicker, MissingAccountSettingsReadAsEmpty) {
  Exec("DELETE FROM configuracoes WHERE chave = 'CODCONTASCAIXASANGRIA'");
  Linha("50", "2024-05-02 08:00:00", "", "01", 3);
  Conn().Commit();
  TfrmReimprimirSuprimentoSangria& j = Abrir();
  EXPECT_EQ(Valores(), (std::vector<std::string>{"10", "30", "50"}));
  j.cbTipoOperacao->setCurrentIndex(j.cbTipoOperacao->findText("Sangria"));
  EXPECT_EQ(Valores(), std::vector<std::string>{"50"});
}

TEST_F(ReprintPicker, OkCopiesTheChosenRow) {
  TfrmReimprimirSuprimentoSangria& j = Abrir();
  db::TQueryDataSet& q = *j.zqSuprimentoSangria();
  // Moves the dataset to the row worth 20, since Enter takes the current record.
  for (int r = 1; r <= q.RecordCount(); ++r)
    if (q.RowValue(r, q.FieldIndex("valor")).AsCurrency() == Currency(20)) q.SetRecNo(r);
  ASSERT_EQ(q.FieldByName("valor").AsCurrency(), Currency(20));
  Tecla(Qt::Key_Return);
  EXPECT_EQ(j.result(), QDialog::Accepted);
  EXPECT_FALSE(j.isVisible());
  EXPECT_EQ(j.Data(), EncodeDateTime(2024, 5, 20, 23, 59, 59));
  EXPECT_EQ(j.Valor(), Currency(20));
  EXPECT_EQ(j.Operador(), 3);
  // The property Login returns the display name MARIA, not the login "maria" stored for the same
  // operator.
  EXPECT_EQ(j.Login(), "MARIA");
  EXPECT_EQ(j.DescricaoPG(), "DINHEIRO");
  EXPECT_TRUE(dialogs.Calls().empty());
}

// Enter on an empty list must only give a notice and keep the window open. Esc then rejects it,
// and the properties must still hold their zero and empty values.
TEST_F(ReprintPicker, EnterOnAnEmptyListSaysSoAndEscCancelsLeavingThePropertiesAlone) {
  Exec("DELETE FROM livro_caixa");
  Conn().Commit();
  TfrmReimprimirSuprimentoSangria& j = Abrir();
  EXPECT_TRUE(Valores().empty());
  Tecla(Qt::Key_Return);
  ASSERT_EQ(Mensagens(), std::vector<std::string>{"Não há Suprimento/Sangria para Reimpressão."});
  EXPECT_EQ(dialogs.Last().Titulo, "Reimpressão de Suprimento/Sangria");
  EXPECT_EQ(dialogs.Last().Flags, 64);
  EXPECT_TRUE(j.isVisible());
  Tecla(Qt::Key_Escape);
  EXPECT_EQ(j.result(), QDialog::Rejected);
  EXPECT_FALSE(j.isVisible());
  EXPECT_EQ(j.Data(), 0.0);
  EXPECT_EQ(j.Valor(), Currency(0));
  EXPECT_EQ(j.Operador(), 0);
  EXPECT_EQ(j.Login(), "");
  EXPECT_EQ(j.DescricaoPG(), "");
}

TEST_F(ReprintPicker, ADatabaseErrorIsShownAndTheWindowStaysOpen) {
  TfrmReimprimirSuprimentoSangria& j = Abrir();
  // The window's connection has read the table in a transaction that is still open, and the DROP
  // from the other connection would wait for it to end.
  dm->FDConnection.Commit();  // lets go of the table for the drop
  Exec("DROP TABLE livro_caixa");
  // Changing the filter reruns the query against the dropped table. The error must arrive as a
  // message naming the table, with the window still usable.
  j.cbTipoOperacao->setCurrentIndex(j.cbTipoOperacao->findText("Sangria"));
  ASSERT_FALSE(dialogs.Calls().empty());
  EXPECT_NE(dialogs.Last().Texto.find("livro_caixa"), std::string::npos) << dialogs.Last().Texto;
  EXPECT_TRUE(j.isVisible());
}

}  // namespace
