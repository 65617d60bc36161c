// The two pick lists of a recent fiscal receipt, offscreen on the whole schema with both clocks pinned: the
// cancellation windows of the NFC-e and the CF-e, the reprint period, the keys and the empty-list messages.
#include "sale/forms/frm_cupons_recentes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <string>

#include "support/modal.h"
#include "../cupom_gravado.h"
#include "../venda_fixture.h"

namespace {

// Both clocks stand at the same instant, so an age worked out by the program or by the database
// gives the same list. Receipts are placed relative to 10:15 on 20 March 2024.
class CuponsRecentesTela : public saletest::VendaDbTest {
 protected:
  void SetUp() override {
    VendaDbTest::SetUp();
    if (HasFatalFailure()) return;
    agora = EncodeDateTime(2024, 3, 20, 10, 15, 0);
    // In MySQL this sets the clock of the current session, so NOW() stays fixed for queries on
    // this connection.
    Exec("SET timestamp = UNIX_TIMESTAMP('2024-03-20 10:15:00')");
  }
  // The key is derived from the id, so a test can tell which receipt was listed or chosen from its
  // key alone.
  void Cupom(int64_t id, const char* tpNota, const char* stMov, const char* emissao) {
    saletest::GravarCupom(Programa(), id, tpNota, stMov, emissao, ChaveDe(id));
  }
  static std::string ChaveDe(int id) { return saletest::ChaveDeTeste(id, '5'); }
  // Reads the text held by the model, which also works for a hidden column. The cell must exist,
  // since item returns null outside the model; the tests check the row count first.
  static std::string Celula(const TfrmCuponsRecentes* f, int linha, int coluna) {
    return f->zqCFe->item(linha, coluna)->text().toStdString();
  }
  static std::string Cabecalho(const TfrmCuponsRecentes* f, int coluna) {
    return f->zqCFe->horizontalHeaderItem(coluna)->text().toStdString();
  }
};

// The limit falls at 10:15 on 19 March, so receipt 1 is inside and receipt 2 outside. Receipts 3
// and 4 are recent enough but are left out by status and by document type, which leaves one row.
TEST_F(CuponsRecentesTela, TheNFCeListHoldsTheLast24HoursAndEnterTakesTheCurrentReceipt) {
  Cupom(1, "NFCe", "E", "2024-03-19 11:15:00");  // 23 hours ago
  Cupom(2, "NFCe", "E", "2024-03-19 09:15:00");  // 25 hours ago
  Cupom(3, "NFCe", "C", "2024-03-20 09:00:00");
  Cupom(4, "CFe", "E", "2024-03-20 10:00:00");
  TfrmCancelamentoCFe lista;
  lista.SetConector(Programa());
  lista.SetTipoEmissao(NFCe);
  WhenModal<TfrmCancelamentoCFe>([](TfrmCancelamentoCFe* d) {
    EXPECT_EQ(d->windowTitle().toStdString(), "Cancelamento NFC-e - Ultímos cupons emitidos em 24 Horas");
    EXPECT_EQ(d->size(), QSize(916, 309));
    ASSERT_EQ(d->zqCFe->rowCount(), 1);
    EXPECT_EQ(Cabecalho(d, TfrmCuponsRecentes::cDtEmissao), "Dt. Emissão");
    EXPECT_FALSE(d->DBGridEx1->isColumnHidden(TfrmCuponsRecentes::cDtEmissao));
    EXPECT_EQ(Celula(d, 0, TfrmCuponsRecentes::cDtEmissao), "19/03/2024");
    EXPECT_EQ(Celula(d, 0, TfrmCuponsRecentes::cHrEmissao), "11:15:00");
    EXPECT_EQ(Celula(d, 0, TfrmCuponsRecentes::cNumero), "1");
    EXPECT_EQ(Celula(d, 0, TfrmCuponsRecentes::cValor), "12,50");
    EXPECT_EQ(Celula(d, 0, TfrmCuponsRecentes::cCliente), "15 - MARIA");
    QTest::keyClick(d->DBGridEx1, Qt::Key_Return);
  });
  ASSERT_EQ(lista.exec(), QDialog::Accepted);
  EXPECT_EQ(lista.Chave(), ChaveDe(1));
  // The receipt's period comes back as year and month without a separator.
  EXPECT_EQ(lista.Data(), "202403");
  EXPECT_TRUE(Textos().empty());
}

// Two receipts of a day differ in the last digits of their keys: the list shows the whole key, and the
// customer keeps room beside it.
TEST_F(CuponsRecentesTela, TheCancelListShowsTheWholeKeyAndTheCustomer) {
  Cupom(1, "NFCe", "E", "2024-03-20 09:00:00");
  TfrmCancelamentoCFe lista;
  lista.SetConector(Programa());
  lista.SetTipoEmissao(NFCe);
  WhenModal<TfrmCancelamentoCFe>([](TfrmCancelamentoCFe* d) {
    QTableView* grade = d->DBGridEx1;
    const QModelIndex chave = d->zqCFe->index(0, TfrmCuponsRecentes::cChave);
    EXPECT_EQ(chave.data().toString().size(), 44);
    // The size hint is the width the cell's content asks for, so a column at least that wide shows
    // the text without cutting it.
    EXPECT_GE(grade->columnWidth(TfrmCuponsRecentes::cChave), grade->sizeHintForIndex(chave).width());
    const QModelIndex cliente = d->zqCFe->index(0, TfrmCuponsRecentes::cCliente);
    EXPECT_GE(grade->columnWidth(TfrmCuponsRecentes::cCliente), grade->sizeHintForIndex(cliente).width());
    d->BtnCancelar->click();
  });
  EXPECT_EQ(lista.exec(), QDialog::Rejected);
}

// The limit falls at 09:45, one minute from each receipt: 09:46 stays and 09:44 drops out.
TEST_F(CuponsRecentesTela, TheCFeListHoldsTheLast30MinutesWithoutTheDateColumn) {
  Cupom(4, "CFe", "E", "2024-03-20 09:46:00");  // 29 minutes ago
  Cupom(5, "CFe", "E", "2024-03-20 09:44:00");  // 31 minutes ago
  TfrmCancelamentoCFe lista;
  lista.SetConector(Programa());
  lista.SetTipoEmissao(CFe);
  WhenModal<TfrmCancelamentoCFe>([](TfrmCancelamentoCFe* d) {
    EXPECT_EQ(d->windowTitle().toStdString(), "Cancelamento CF-e - Ultímos cupons emitidos em 30 Minutos");
    EXPECT_TRUE(d->DBGridEx1->isColumnHidden(TfrmCuponsRecentes::cDtEmissao));
    ASSERT_EQ(d->zqCFe->rowCount(), 1);
    EXPECT_EQ(Celula(d, 0, TfrmCuponsRecentes::cChave), ChaveDe(4));
    // The test selects nothing first, so a freshly opened list must already have its first row
    // current.
    d->BtnOk->click();
  });
  ASSERT_EQ(lista.exec(), QDialog::Accepted);
  EXPECT_EQ(lista.Chave(), ChaveDe(4));
}

// The one stored receipt is 31 minutes old, too late for the CF-e list, and of the wrong type for
// the other two.
TEST_F(CuponsRecentesTela, AnEmptyCancelListTellsTheOperatorAndStaysOpenUntilEsc) {
  Cupom(5, "CFe", "E", "2024-03-20 09:44:00");
  struct Caso {
    TTipoEmissaoDocumento tipo;
    const char* mensagem;
  };
  for (const Caso& c : {Caso{NFCe, "Não há Nota Fiscal de Consumidor Eletrônico no período de cancelamento."},
                        Caso{CFe, "Não há Cupom Fiscal Eletrônico no período de cancelamento."},
                        Caso{dNaoFiscal, ""}}) {
    SCOPED_TRACE(c.tipo);
    // Messages accumulate in the recorder, so without this the second case would also see the
    // first one's text.
    dialogs.Clear();
    TfrmCancelamentoCFe lista;
    lista.SetConector(Programa());
    lista.SetTipoEmissao(c.tipo);
    WhenModal<TfrmCancelamentoCFe>([this, c](TfrmCancelamentoCFe* d) {
      EXPECT_EQ(d->zqCFe->rowCount(), 0);
      d->BtnOk->click();
      // OK on an empty list must not accept the dialog, or the caller would go on with an empty
      // key.
      EXPECT_TRUE(d->isVisible());
      EXPECT_EQ(Textos(), std::vector<std::string>{c.mensagem});
      EXPECT_EQ(dialogs.Last().Flags, MB_ICONINFORMATION);
      QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_EQ(lista.exec(), QDialog::Rejected);
    EXPECT_EQ(lista.Chave(), "");
  }
}

// The period opens at midnight on the first of the month and ends at the last second of today.
// Receipts 2 and 4 sit exactly on those limits and are included; receipt 3 is one second too
// early, and receipt 5 is another type.
TEST_F(CuponsRecentesTela, TheReprintListOpensOnTheMonthAndFollowsEachPicker) {
  Cupom(1, "NFCe", "E", "2024-03-05 08:00:00");
  Cupom(2, "NFCe", "E", "2024-03-01 00:00:00");
  Cupom(3, "NFCe", "E", "2024-02-29 23:59:59");
  Cupom(4, "NFCe", "E", "2024-03-20 23:59:59");
  Cupom(5, "CFe", "E", "2024-03-10 10:00:00");
  TfrmReimprimirCFe lista;
  lista.SetConector(Programa());
  lista.SetTipoEmissao(NFCe);
  WhenModal<TfrmReimprimirCFe>([this](TfrmReimprimirCFe* d) {
    EXPECT_EQ(d->windowTitle().toStdString(), "Reimpressão de NFC-e");
    EXPECT_EQ(Cabecalho(d, TfrmCuponsRecentes::cDtEmissao), "Dt Emissão");
    EXPECT_EQ(d->dpInicio->date(), QDate(2024, 3, 1));
    EXPECT_EQ(d->tpInicio->time(), QTime(0, 0, 0));
    EXPECT_EQ(d->dpFim->date(), QDate(2024, 3, 20));
    EXPECT_EQ(d->tpFim->time(), QTime(23, 59, 59));
    ASSERT_EQ(d->zqCFe->rowCount(), 3);
    // Rows follow the emission time, not the order of insertion: 1 March, 5 March, 20 March.
    EXPECT_EQ(Celula(d, 0, TfrmCuponsRecentes::cChave), ChaveDe(2));
    EXPECT_EQ(Celula(d, 1, TfrmCuponsRecentes::cChave), ChaveDe(1));
    EXPECT_EQ(Celula(d, 2, TfrmCuponsRecentes::cChave), ChaveDe(4));
    // One second less at the end excludes receipt 4, which shows that changing a time reloads the
    // list at once.
    d->tpFim->setTime(QTime(23, 59, 58));
    EXPECT_EQ(d->zqCFe->rowCount(), 2);
    // The end now comes before the start of 1 March; such a reversed period gives an empty list.
    d->dpFim->setDate(QDate(2024, 2, 28));
    EXPECT_EQ(d->zqCFe->rowCount(), 0);
    d->BtnOk->click();
    EXPECT_EQ(Textos(), std::vector<std::string>{"Não há Nota Fiscal de Consumidor Eletrônico para Reimpressão."});
    // With the end time still 23:59:58, the period from 1 February to 5 March holds receipts 3, 2
    // and 1 in that order, so row 2 is receipt 1.
    d->dpInicio->setDate(QDate(2024, 2, 1));
    d->dpFim->setDate(QDate(2024, 3, 5));
    ASSERT_EQ(d->zqCFe->rowCount(), 3);
    d->DBGridEx1->selectRow(2);
    d->BtnOk->click();
  });
  ASSERT_EQ(lista.exec(), QDialog::Accepted);
  EXPECT_EQ(lista.Chave(), ChaveDe(1));
  // The month is March although the period starts in February, so it is not taken from the start
  // picker.
  EXPECT_EQ(lista.Data(), "202403");
}

TEST_F(CuponsRecentesTela, TheCFeReprintListHasItsCaptionAndMessage) {
  TfrmReimprimirCFe lista;
  lista.SetConector(Programa());
  lista.SetTipoEmissao(CFe);
  WhenModal<TfrmReimprimirCFe>([this](TfrmReimprimirCFe* d) {
    EXPECT_EQ(d->windowTitle().toStdString(), "Reimpressão de CF-e");
    // Key_Enter is the numeric keypad's key, distinct in Qt from Key_Return, so both need to act
    // as OK. With no receipt stored it gives the message and leaves the dialog open for the Cancel
    // click.
    QTest::keyClick(d->DBGridEx1, Qt::Key_Enter);
    EXPECT_EQ(Textos(), std::vector<std::string>{"Não há Cupom Fiscal Eletrônico para Reimpressão."});
    d->BtnCancelar->click();
  });
  EXPECT_EQ(lista.exec(), QDialog::Rejected);
}

}  // namespace
