// The counter-sale window's cancellation and reprint, offscreen on the whole schema: F8 and the letter "C" on a
// sale in progress and on an empty window, the pick lists it opens by document, and the reprint entry.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <filesystem>

#include "support/modal.h"
#include "../cupom_gravado.h"
#include "../escolhedor_roteirizado.h"
#include "../venda_fixture.h"
#include "base/config_ini.h"
#include "base/empresa.h"
#include "database/sql_helpers.h"
#include "devices/scales/scale_service.h"
#include "sat/sat_config.h"
#include "payments/tef/dpos.h"
#include "sale/estoque.h"
#include "sale/forms/frm_cupons_recentes.h"
#include "sale/forms/frm_venda_balcao.h"
#include "sale/venda.h"
#include "venda_balcao_fixture.h"

namespace {

class VendaBalcaoCancelamento : public saleformstest::VendaBalcaoTela {
 protected:
  void SetUp() override {
    VendaBalcaoTela::SetUp();
    if (HasFatalFailure()) return;
    // Fixes NOW() for this connection at 10:15, so the age limits of the cancel lists do not
    // depend on the day of the run: a receipt of 11:15 the day before is 23 hours old, one of
    // 10:00 the same day 15 minutes.
    Exec("SET timestamp = UNIX_TIMESTAMP('2024-03-03 10:15:00')");
  }
  // Only the stored receipts that each test writes.
  void Cadastrar() override {}
  // One item of 4.00 through the window's entry view.
  void UmItem() {
    // The item goes into the sale first, because the window's row is built from the stored item at
    // the index that AddItem returned; the totals come last, when the row is there.
    IJanelaLancamento& entrada = *janela;
    auto item = Item("4.00", 123);
    entrada.IniciarVenda();
    const TReturnInteger r = janela->GetVenda()->AddItem(std::move(item));
    ASSERT_FALSE(r.HasError) << r.Mensage;
    entrada.AdicionarLinha(*janela->GetVenda()->GetDados().Itens[r.Value], r.Value);
    entrada.AtualizarTotais();
  }
  void Cupom(int64_t id, const char* tpNota, const char* emissao) {
    saletest::GravarCupom(Programa(), id, tpNota, "E", emissao, saletest::ChaveDeTeste(id, '7'));
  }
};

TEST_F(VendaBalcaoCancelamento, F8CancelsTheSaleInProgressAndUndoesItsPendingCardPayments) {
  TConfigIni::GetInstance().TEF().SetAtivarTEF(true);
  ServicoTef = std::make_shared<TDPOS>(std::string(VELMORA_FAKE_DTEF_DIR) + "/completa/DPOSDRV.so");
  Abrir();
  UmItem();
  // Gives the path of the file that holds a pending card transaction; whether the file is still
  // there later shows if the payment was undone.
  const std::string arquivo = TransacaoPendente();
  TListaTransacoesEfetuadas& pendentes = ServicoTef->GetTransacoesEfetuadas();

  // Answering no must leave the row and the card transaction as they were, since the same sale is
  // cancelled right after through the letter C.
  dialogs.QueueMensagem(IDNO);
  QTest::keyClick(janela->edtLancamento, Qt::Key_F8);
  EXPECT_EQ(Textos(), std::vector<std::string>{"Deseja cancelar esta venda?"});
  EXPECT_EQ(janela->cdsItens->rowCount(), 1);
  EXPECT_TRUE(std::filesystem::exists(arquivo));

  dialogs.Clear();
  // No answer is queued this time, so the question gets the default of the scripted dialogs, which
  // here lets the cancellation go on.
  janela->edtLancamento->setText("C");
  QTest::keyClick(janela->edtLancamento, Qt::Key_Return);
  EXPECT_EQ(Textos(), std::vector<std::string>{"Deseja cancelar esta venda?"});
  EXPECT_EQ(janela->cdsItens->rowCount(), 0);
  EXPECT_EQ(janela->GetVenda()->GetDados().Itens.Count(), 0);
  EXPECT_EQ(janela->lblAviso->text().toStdString(), "CAIXA ABERTO");
  EXPECT_FALSE(std::filesystem::exists(arquivo));
  EXPECT_EQ(pendentes.Count(), 0);
}

TEST_F(VendaBalcaoCancelamento, F8OnAnEmptyWindowWithNFCeOffersTheNFCeCancelList) {
  SetConfig("NFCe", "ativado", true, Programa(), true);
  // 23 hours before the fixed clock, so it still falls inside the 24 hours of the list.
  Cupom(1, "NFCe", "2024-03-02 11:15:00");
  Abrir();
  bool aberta = false;
  WhenModal<TfrmCancelamentoCFe>([&aberta](TfrmCancelamentoCFe* d) {
    ASSERT_NE(d, nullptr);
    aberta = true;
    EXPECT_EQ(d->windowTitle().toStdString(), "Cancelamento NFC-e - Ultímos cupons emitidos em 24 Horas");
    EXPECT_EQ(d->zqCFe->rowCount(), 1);
    d->BtnCancelar->click();
  });
  QTest::keyClick(janela->edtLancamento, Qt::Key_F8);
  EXPECT_TRUE(aberta);
  EXPECT_EQ(Textos(), std::vector<std::string>{"Deseja cancelar venda anteriores?"});
  EXPECT_TRUE(dialogs.CallsOf(TDialogCallKind::InputTexto).empty()) << "no reason without a receipt";
}

TEST_F(VendaBalcaoCancelamento, F8OnAnEmptyNonFiscalWindowSaysWhatCanBeCancelledHere) {
  // An hour old, so its age is no obstacle; its document type is what rules it out.
  Cupom(1, "VB", "2024-03-03 09:15:00");
  Abrir();
  dialogs.QueueMensagem(IDYES);
  QTest::keyClick(janela->edtLancamento, Qt::Key_F8);
  EXPECT_EQ(Textos(), (std::vector<std::string>{"Deseja cancelar venda anteriores?",
                                                "Somente vendas com NFC-e ou CF-e podem ser canceladas aqui."}));
  EXPECT_EQ(Outra("SELECT stMov FROM movimentacao WHERE idMovimentacao = 1"), "E") << "nothing cancelled";
  EXPECT_EQ(janela->lblAviso->text().toStdString(), "CAIXA ABERTO");
}

TEST_F(VendaBalcaoCancelamento, APreviousCFeWithoutItsArchiveIsRefusedBeforeTheSatService) {
  TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(1);
  // 15 minutes before the fixed clock, inside the 30 minutes of this list.
  Cupom(4, "CFe", "2024-03-03 10:00:00");
  Abrir();
  ASSERT_EQ(janela->TipoEmissao(), CFe);
  WhenModal<TfrmCancelamentoCFe>([](TfrmCancelamentoCFe* d) {
    EXPECT_EQ(d->windowTitle().toStdString(), "Cancelamento CF-e - Ultímos cupons emitidos em 30 Minutos");
    d->BtnOk->click();
  });
  // The method returns false once the receipt's XML is missing; the two messages show that it got
  // past the question and the list before it stopped.
  EXPECT_FALSE(janela->CancelarVendaTela());
  EXPECT_EQ(Textos(), (std::vector<std::string>{"Deseja cancelar venda anteriores?", "Arquivo XML não encontrado"}));
}

TEST_F(VendaBalcaoCancelamento, TheReprintEntryOpensTheReprintListOfTheWindowsDocument) {
  TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(1);
  // More than 24 hours old and still listed: the reprint list is not bound to the 30 minutes of
  // the cancel list.
  Cupom(4, "CFe", "2024-03-02 10:00:00");
  Abrir();
  ASSERT_TRUE(janela->ReimprimirVenda1->isVisible());
  WhenModal<TfrmReimprimirCFe>([](TfrmReimprimirCFe* d) {
    EXPECT_EQ(d->windowTitle().toStdString(), "Reimpressão de CF-e");
    ASSERT_EQ(d->zqCFe->rowCount(), 1);
    QTest::keyClick(d->DBGridEx1, Qt::Key_Return);
  });
  janela->ReimprimirVenda1->trigger();
  EXPECT_EQ(Textos(), std::vector<std::string>{"Arquivo XML não encontrado"});

  // Cancelled list: nothing else happens.
  dialogs.Clear();
  // The same entry is triggered again to show that leaving the list with Escape ends without a
  // message.
  WhenModal<TfrmReimprimirCFe>([](TfrmReimprimirCFe* d) { QTest::keyClick(d, Qt::Key_Escape); });
  janela->ReimprimirVenda1->trigger();
  EXPECT_TRUE(Textos().empty());
}

}  // namespace
