/*
 * Drives the dialog that closes a counter sale, from the split of the total over payment fields to
 * the card operations behind them. A test inserts payment types, optionally switches on TEF over a
 * simulated library or adds POS machines, and then opens the dialog on a sale with given item
 * prices. That order matters, because the dialog builds its fields from the payment types.
 * Questions are answered by a scripted provider and modal card dialogs by timers, since the pay
 * step blocks until they close. The outcome is read from the dialog result, the payment list, the
 * messages and the simulated library's call log.
 */
#include "sale/forms/frm_finaliza_venda_balcao.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "../venda_fixture.h"
#include "base/config_ini.h"
#include "base/forms/date_edit_ex.h"
#include "database/sql_helpers.h"
#include "payments/forms/frm_pg_pos.h"
#include "payments/forms/frm_pg_tef.h"
#include "payments/tef/dpos.h"
#include "platform/access/rights.h"
#include "sale/venda.h"
#include "respostas_por_texto.h"
#include "support/currency_text.h"
#include "support/textos_mensagens.h"

namespace {

// Serves as the key under which a test scripts its answer, so it must match the dialog's question
// exactly, line break included.
const char* const kPerguntaCancelar =
    "Deseja cancelar a finalização?\r\nSe sim, o sistema irá cancelar qualquer operação TEF já realizada.";

// Holds the sale and the dialog on it, along with the scripted answers. Tests work on the raw
// widgets, whose index follows the order of the payment types inserted.
class FrmFinalizaVenda : public saletest::VendaDbTest {
 protected:
  void SetUp() override {
    VendaDbTest::SetUp();
    if (HasFatalFailure()) return;
    TConfigIni::DeleteInstance();
    // Payment types and POS machines that are already in the database are removed, so that field
    // positions and the choice of machine depend only on what the test inserts.
    Exec("DELETE FROM tipo_pg");
    Exec("DELETE FROM maquineta_pos");
    venda = std::make_unique<TVenda>(Programa(), TModoVenda::VendaBalcao);
  }
  void TearDown() override {
    // The dialog was given a reference to the sale and has to go first.
    f.reset();
    venda.reset();
    // The variable belongs to the whole process; left set, it would point a later test at a
    // control file in this test's folder.
    unsetenv("DTEF_FAKE_CONTROLE");
    VendaDbTest::TearDown();
  }
  // The shop's payment types: code, description, tPag.
  void Tipos(const std::vector<std::tuple<std::string, std::string, int>>& tipos) {
    for (const auto& [codigo, descricao, tpag] : tipos)
      Exec("INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('" + codigo + "', '" + descricao +
           "', 'N', " + std::to_string(tpag) + ")");
  }
  // The positions matter to the tests: edtValRec[0] is cash, [1] credit and [2] debit, and entry 3
  // of a deferred type list is CREDIARIO.
  void TiposPadrao() {
    Tipos({{"01", "DINHEIRO", 1}, {"03", "CREDITO", 3}, {"04", "DEBITO", 4}, {"05", "CREDIARIO", 5}});
  }
  // Opens the dialog for a sale of those item prices.
  void Abrir(std::initializer_list<const char*> precos, const char* taxa = "0", const char* promocional = "N") {
    for (const char* p : precos) {
      auto item = Item(p);
      item->Promocional = promocional;
      venda->AddItem(std::move(item));
    }
    f = std::make_unique<TfrmFinalizaVendaBalcao>(nullptr, &Programa());
    // The fee is set before the sale is handed over, so the first field starts at items plus fee:
    // an item of 100 and a fee of 5 give 105,00.
    f->SetValorTaxa(C(taxa));
    f->SetVenda(*venda);
    f->show();
    QApplication::setActiveWindow(f.get());
  }
  // Types into a field as the operator does: focus in, the keys, focus out.
  void Digitar(QLineEdit* campo, const char* texto) {
    campo->setFocus();
    campo->selectAll();
    QTest::keyClicks(campo, texto);
    // Focus goes to the pay button so that the field is left and its handler formats the amount
    // and recomputes the totals.
    f->BtnPagar->setFocus();
    QApplication::processEvents();
  }
  static std::string T(const QLineEdit* e) { return e->text().toStdString(); }
  std::vector<std::string> Textos() const { return testsupport::TextosMensagens(respostas); }
  // The D-TEF back-end over its simulated library; extra lines go into the library's control file.
  void AtivarTEF(const std::string& extra = "") {
    std::filesystem::create_directories(pasta.Path() / "cupons");
    // The control file and the variable naming it are ready before the back-end is created over
    // the simulated library. The extra lines script its behaviour, such as a failure code or a
    // discount.
    std::ofstream(controle) << "diario=" << diario.string() << "\npasta=" << (pasta.Path() / "cupons").string()
                            << "\npdv=1\ncontrole=000123\n" << extra;
    setenv("DTEF_FAKE_CONTROLE", controle.c_str(), 1);
    TConfigIni::GetInstance().TEF().SetAtivarTEF(true);
    TConfigIni::GetInstance().TEF().SetCaminhoCupom((pasta.Path() / "cupons").string());
    ServicoTef = std::make_shared<TDPOS>(std::string(VELMORA_FAKE_DTEF_DIR) + "/completa/DPOSDRV.so");
    // Pending transactions are kept in the test's own folder, so none carry over from another test
    // and a test can check whether the file is left.
    ServicoTef->GetTransacoesEfetuadas().SetArquivoDeDados((pasta.Path() / "pendentes.ini").string());
  }
  // The library's transactions and cycle ends, without loads and log reads.
  std::vector<std::string> Chamadas() const {
    std::vector<std::string> r;
    std::ifstream in(diario);
    for (std::string l; std::getline(in, l);) {
      // Cuts a log line at the first parenthesis to keep the function name. A line without one is
      // taken whole, because substr accepts npos as the length.
      const std::string nome = l.substr(0, l.find('('));
      if (nome != "load" && nome != "unload" && nome != "ObtemLogUltimaTransacao") r.push_back(nome);
    }
    return r;
  }
  // Confirms every TEF operation dialog that waits for the operator.
  void ConfirmarDialogosTEF() {
    // The card dialog runs its own event loop inside the pay step, so the test cannot act until it
    // closes; the timer fires within that loop. The payment dialog owns the timer, which means
    // Abrir has to be called first.
    auto* timer = new QTimer(f.get());
    QObject::connect(timer, &QTimer::timeout, [] {
      if (auto* d = qobject_cast<TfrmPGTef*>(QApplication::activeModalWidget())) d->Confirmar();
    });
    timer->start(20);
  }

  // The id is worked into every text column, so a payment line shows which machine was used: id 4
  // gives the acquirer ADQ4.
  void Maquina(int id, int tipo) {
    Exec("INSERT INTO maquineta_pos (idMaquinetaPOS, descricao, adquirente, serial, codigoEstabelecimento, "
         "ChaveRequisicao, tpMaquineta) VALUES (" + std::to_string(id) + ", 'POS " + std::to_string(id) +
         "', 'ADQ" + std::to_string(id) + "', 'SER" + std::to_string(id) + "', 'EST" + std::to_string(id) +
         "', 'CHAVE" + std::to_string(id) + "', " + std::to_string(tipo) + ")");
  }

  TRespostasPorTexto respostas;
  TDialogProviderScope escopoRespostas{respostas};
  std::unique_ptr<TVenda> venda;
  std::unique_ptr<TfrmFinalizaVendaBalcao> f;
  // Both paths build on the base class's folder, which exists before the members of this class are
  // initialized.
  std::filesystem::path controle = pasta.Path() / "controle.txt", diario = pasta.Path() / "diario.txt";
};

TEST_F(FrmFinalizaVenda, TenAtSightFieldsAndNoVouchersAmongTheDeferredTypes) {
  std::vector<std::tuple<std::string, std::string, int>> tipos;
  // Twelve types for ten fields at sight. In the deferred list the codes 10 to 13, 15 and 16 are
  // left out, while 17 stays as type [10].
  const int codigos[] = {1, 2, 3, 4, 5, 10, 11, 12, 13, 17, 15, 16};
  for (int i = 0; i < 12; ++i)
    tipos.emplace_back((i < 9 ? "0" : "") + std::to_string(i + 1), "TIPO " + std::to_string(i + 1), codigos[i]);
  Tipos(tipos);
  Abrir({"100"});
  EXPECT_EQ(f->windowTitle().toStdString(), "Fechar Venda");
  EXPECT_EQ(f->lFormaPag[0]->text().toStdString(), "F1:  TIPO 1");
  EXPECT_EQ(f->lFormaPag[8]->text().toStdString(), "F9:  TIPO 9");
  EXPECT_EQ(f->lFormaPag[9]->text().toStdString(), "F10: TIPO 10");
  for (TEditValor* e : f->edtValRec) EXPECT_TRUE(e->isEnabled());
  EXPECT_EQ(T(f->edtValRec[0]), "100,00");
  EXPECT_EQ(T(f->edtValRec[1]), "0,00");
  std::vector<std::string> prazo;
  for (int i = 0; i < f->cbTipoPG[1]->count(); ++i) prazo.push_back(f->cbTipoPG[1]->itemText(i).toStdString());
  EXPECT_EQ(prazo, (std::vector<std::string>{"[01] TIPO 1", "[02] TIPO 2", "[03] TIPO 3", "[04] TIPO 4",
                                             "[05] TIPO 5", "[10] TIPO 10"}));
  EXPECT_EQ(f->cbTipoPG[0]->currentIndex(), 0);
  EXPECT_EQ(f->cbTipoPG[1]->currentIndex(), -1);
  // Only the first deferred row starts open; a closed row shows an asterisk in place of an amount.
  EXPECT_TRUE(f->edtValPrazo[0]->isEnabled());
  EXPECT_FALSE(f->edtValPrazo[1]->isEnabled());
  EXPECT_EQ(T(f->edtValPrazo[1]), "*");
}

TEST_F(FrmFinalizaVenda, FirstFieldIsRefilledOnlyWhileTheOperatorLeftItAtZero) {
  TiposPadrao();
  Abrir({"100"}, "5");
  EXPECT_EQ(T(f->edtValRec[0]), "105,00");
  EXPECT_TRUE(f->edtvTaxaServico->isVisible());
  EXPECT_EQ(f->lTaxaServico->text().toStdString(), "Taxa Serviço ($)");
  Digitar(f->edtValRec[1], "10");
  EXPECT_EQ(T(f->edtValRec[0]), "105,00") << "its starting amount stands";
  // With the first field at zero it takes what the others leave open: 105 less 50 gives 55, and
  // later 105 less 40 gives 65. The 20 typed in between is an amount of the operator's own and
  // stays, even though the sum then falls short.
  Digitar(f->edtValRec[0], "0");
  Digitar(f->edtValRec[1], "50,00");
  EXPECT_EQ(T(f->edtValRec[0]), "55,00");
  Digitar(f->edtValRec[0], "20");
  Digitar(f->edtValRec[1], "30");
  EXPECT_EQ(T(f->edtValRec[0]), "20,00");
  Digitar(f->edtValRec[0], "0");
  Digitar(f->edtValRec[1], "40");
  EXPECT_EQ(T(f->edtValRec[0]), "65,00");
  EXPECT_EQ(T(f->edtTroco), "R$ 0,00");
  EXPECT_EQ(T(f->edtTotal), "R$ 105,00");
}

TEST_F(FrmFinalizaVenda, ValueFieldsTakeDigitsCommaAndBackspaceOnly) {
  TiposPadrao();
  Abrir({"100"});
  TEditValor* e = f->edtValRec[1];
  e->setFocus();
  e->selectAll();
  QTest::keyClicks(e, "1a2.-,5x");
  EXPECT_EQ(T(e), "12,5");
  QTest::keyClick(e, Qt::Key_Backspace);
  EXPECT_EQ(T(e), "12,");
  // setText goes round the key filter, so the field really holds letters. The amount at sight
  // stays at the 100 of the first field.
  e->setText("abc");
  f->CalcularTotais();
  EXPECT_EQ(f->Finalizacao().AVista(), C("100")) << "text that is not a number counts as 0";
}

TEST_F(FrmFinalizaVenda, SurchargeClearsTheDiscountAndAZeroLeavesTheOtherSide) {
  TiposPadrao();
  Abrir({"200"});
  for (TEditValor* e : {f->edtpDesconto, f->edtvDesconto, f->edtpAcrescimo, f->edtvAcrescimo})
    EXPECT_FALSE(e->isReadOnly());
  // 5 of 200 is 2,5 percent. The surcharge of 10 percent then adds 20 and sets both discount
  // fields to 0, as the two sides exclude each other.
  Digitar(f->edtvDesconto, "5");
  EXPECT_EQ(T(f->edtpDesconto), "2,5");
  Digitar(f->edtpAcrescimo, "10");
  EXPECT_EQ(T(f->edtpAcrescimo), "10");
  EXPECT_EQ(T(f->edtvAcrescimo), "20");
  EXPECT_EQ(T(f->edtpDesconto), "0");
  EXPECT_EQ(T(f->edtvDesconto), "0");
  // Leaving a discount field at zero must not wipe the surcharge; otherwise merely tabbing through
  // it would lose the 20.
  Digitar(f->edtpDesconto, "0");
  EXPECT_EQ(T(f->edtvAcrescimo), "20");
  EXPECT_EQ(f->Finalizacao().Total(), C("220"));
}

TEST_F(FrmFinalizaVenda, PromotionalItemsOnlyKeepTheDiscountFieldsReadOnly) {
  TiposPadrao();
  Abrir({"200"}, "0", "S");
  for (TEditValor* e : {f->edtpDesconto, f->edtvDesconto, f->edtpAcrescimo, f->edtvAcrescimo})
    EXPECT_TRUE(e->isReadOnly());
}

TEST_F(FrmFinalizaVenda, RemovingTheFeeAsks) {
  TiposPadrao();
  for (bool delivery : {false, true}) {
    SCOPED_TRACE(delivery);
    respostas.Clear();
    venda = std::make_unique<TVenda>(Programa(), TModoVenda::VendaBalcao);
    f = std::make_unique<TfrmFinalizaVendaBalcao>(nullptr, &Programa());
    // Abrir is not used here because the delivery flag has to be set before the sale is handed
    // over; it decides the word in the question.
    venda->AddItem(Item("100"));
    f->SetDelivery(delivery);
    f->SetValorTaxa(C("5"));
    f->SetVenda(*venda);
    // Only the first question is scripted, with No, and the fee stays. The second click asks again
    // and removes it, which brings the total from 105 to 100.
    respostas.QueueMensagem(IDNO);
    f->btnLimparTaxa->click();
    EXPECT_EQ(f->ValorTaxa(), C("5"));
    f->btnLimparTaxa->click();
    EXPECT_EQ(f->ValorTaxa(), C("0"));
    EXPECT_EQ(f->Finalizacao().Total(), C("100"));
    const std::string pergunta = std::string("Deseja remover a taxa de ") + (delivery ? "Entrega" : "Serviço") + "?";
    EXPECT_EQ(Textos(), (std::vector<std::string>{pergunta, pergunta}));
  }
}

TEST_F(FrmFinalizaVenda, EnterPaysFromOneCentShortElseMovesTheFocus) {
  TiposPadrao();
  Abrir({"100"});
  // Two cents short: Enter only moves the focus on and asks nothing. At 99,99, one cent short, it
  // does ask, but the pay step still refuses and returns to the first field.
  Digitar(f->edtValRec[0], "99,98");
  f->edtValRec[0]->setFocus();
  QTest::keyClick(f->edtValRec[0], Qt::Key_Return);
  EXPECT_TRUE(Textos().empty());
  EXPECT_FALSE(f->edtValRec[0]->hasFocus());
  Digitar(f->edtValRec[0], "99,99");
  QTest::keyClick(f->BtnPagar, Qt::Key_Return);
  EXPECT_EQ(Textos(), (std::vector<std::string>{"Deseja pagar?", "Ainda falta R$ 0,01."}));
  EXPECT_TRUE(f->isVisible());
  EXPECT_TRUE(f->edtValRec[0]->hasFocus());
  // The function keys follow the field labels, so F3 leads to index 2.
  QTest::keyClick(f->edtValRec[0], Qt::Key_F3);
  EXPECT_TRUE(f->edtValRec[2]->hasFocus());
}

TEST_F(FrmFinalizaVenda, OkHandsTheLinesOverAndWritesThePromissoryDefaultUncommitted) {
  TiposPadrao();
  Abrir({"100"});
  f->cbImprimirPromissoria->setChecked(true);
  QTest::keyClick(f->edtValRec[0], Qt::Key_F12);
  EXPECT_EQ(f->result(), QDialog::Accepted);
  EXPECT_FALSE(f->isVisible());
  // Ownership of the list passes to the caller, while the sale keeps a plain pointer to the same
  // object. The list must therefore live as long as the sale uses it.
  std::unique_ptr<TListaFormaPgto> lista = f->TakeListaFormaPgto();
  ASSERT_TRUE(lista);
  EXPECT_EQ(venda->GetListaFormaPgto(), lista.get());
  ASSERT_EQ(lista->Count(), 1);
  EXPECT_EQ((*lista)[0]->Valor, C("100"));
  // The same setting is read over two connections: the one that wrote it sees the new value, the
  // other does not, because the write is still in an open transaction.
  EXPECT_TRUE(GetConfig("vendas", "habilitarPromissoria", Variant(false), Programa()).AsBoolean());
  EXPECT_FALSE(GetConfig("vendas", "habilitarPromissoria", Variant(false), Conn()).AsBoolean())
      << "the sale's commit stores it";
}

TEST_F(FrmFinalizaVenda, AnExceptionInThePayStepClosesWithCancelAndItsText) {
  TiposPadrao();
  Abrir({"100"});
  Digitar(f->edtValRec[0], "50");
  // The amount is set without leaving the field, and the due date lies far in the past, so the
  // error first arises inside the pay step. It must end there as text in Erro and not escape to
  // the caller.
  f->edtValPrazo[0]->setText("50,00");
  f->dtpVencimento[0]->SetDate(EncodeDate(2014, 2, 1));
  f->BtnPagarClick();
  EXPECT_EQ(f->result(), QDialog::Rejected);
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(f->Erro(), "frmPagamento.\r\nA data de vencimento é muito antiga.");
}

TEST_F(FrmFinalizaVenda, FailedSecondCardLocksTheFirstAndNeverChargesItAgain) {
  TiposPadrao();
  // Makes each debit call fail with code 5, while the credit call before it is approved.
  AtivarTEF("codigo.TransacaoCartaoDebitoCompleta=5\n");
  Abrir({"100"});
  ConfirmarDialogosTEF();
  // Zero lets the first field follow the others; with 50 on each card nothing is left for cash.
  Digitar(f->edtValRec[0], "0");
  Digitar(f->edtValRec[1], "50");
  Digitar(f->edtValRec[2], "50");
  // No to a new attempt gives the form back for changes: the unpaid debit line can be edited, but
  // the approved credit line is locked at its amount.
  respostas.porTexto["Deseja tentar Novamente?"] = {IDNO};
  f->BtnPagarClick();
  EXPECT_TRUE(f->isVisible());
  EXPECT_TRUE(f->edtValRec[1]->isReadOnly());
  EXPECT_EQ(f->edtValRec[1]->palette().color(QPalette::Base), QColor(215, 227, 242));
  EXPECT_FALSE(f->edtValRec[2]->isReadOnly());
  EXPECT_TRUE(f->PanelAVista->isEnabled());
  EXPECT_EQ(Chamadas(), (std::vector<std::string>{"TransacaoCartaoCreditoCompleta", "TransacaoCartaoDebitoCompleta"}));

  // With Yes all three panels are locked, so the amounts cannot change before the next attempt.
  // The log gains one debit call and no second credit call.
  respostas.porTexto["Deseja tentar Novamente?"] = {IDYES};
  f->BtnPagarClick();
  for (QFrame* p : {f->PanelValor, f->PanelAVista, f->PanelPrazo}) EXPECT_FALSE(p->isEnabled());
  EXPECT_EQ(Chamadas(), (std::vector<std::string>{"TransacaoCartaoCreditoCompleta", "TransacaoCartaoDebitoCompleta",
                                                  "TransacaoCartaoDebitoCompleta"}))
      << "the paid line is not charged again";
  EXPECT_EQ(ServicoTef->GetTransacoesEfetuadas().Count(), 1);

  // Not cancelling keeps the dialog open; cancelling undoes the transaction.
  respostas.porTexto[kPerguntaCancelar] = {IDNO, IDYES};
  // Escape and the cancel button ask the same question. The first answer, No, changes nothing; the
  // second, Yes, ends the TEF cycle, empties the transaction list, removes the pending file and
  // unlocks the panels.
  QTest::keyClick(f->BtnCancel, Qt::Key_Escape);
  EXPECT_TRUE(f->isVisible());
  EXPECT_TRUE(f->edtValRec[1]->isReadOnly());
  f->BtnCancel->click();
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(f->result(), QDialog::Rejected);
  EXPECT_EQ(Chamadas().back(), "FinalizaTransacao");
  EXPECT_EQ(ServicoTef->GetTransacoesEfetuadas().Count(), 0);
  EXPECT_FALSE(std::filesystem::exists(pasta.Path() / "pendentes.ini"));
  for (QFrame* p : {f->PanelValor, f->PanelAVista, f->PanelPrazo}) EXPECT_TRUE(p->isEnabled());
}

TEST_F(FrmFinalizaVenda, TefDiscountLowersTheLineAndReachesTheSale) {
  TiposPadrao();
  // 2,00 of discount in the extended log.
  AtivarTEF("logext.51=000000000200\n");
  Abrir({"100"});
  ConfirmarDialogosTEF();
  Digitar(f->edtValRec[0], "50");
  Digitar(f->edtValRec[1], "50");
  f->BtnPagarClick();
  ASSERT_EQ(f->result(), QDialog::Accepted) << ::testing::PrintToString(Textos());
  auto lista = f->TakeListaFormaPgto();
  ASSERT_EQ(lista->Count(), 2);
  // The card line falls from 50 to 48 and the 2 becomes a discount of the sale, so 50 + 48 still
  // covers the reduced total of 98.
  EXPECT_EQ((*lista)[1]->Valor, C("48"));
  EXPECT_EQ((*lista)[1]->NumeroControle, "000123");
  EXPECT_EQ(venda->GetDados().GetVDescontoTotal(), C("2"));
  EXPECT_EQ(T(f->edtValRec[1]), "48,00");
}

TEST_F(FrmFinalizaVenda, AnExceptionAfterAnApprovedTefPaymentUndoesIt) {
  TiposPadrao();
  AtivarTEF();
  Abrir({"100"});
  ConfirmarDialogosTEF();
  Digitar(f->edtValRec[0], "0");
  Digitar(f->edtValRec[1], "10");
  // The sale refuses change above what was paid at sight.
  f->cbTipoPG[0]->setCurrentIndex(3);
  // The deferred 150 alone is 50 above the total of 100, so the change is always the amount at
  // sight plus 50 and can never be covered by it. The card is charged before this check fails,
  // which is why it has to be undone.
  f->edtValPrazo[0]->setText("150,00");
  f->BtnPagarClick();
  EXPECT_EQ(f->result(), QDialog::Rejected);
  EXPECT_EQ(f->Erro(), "frmPagamento.\r\nO valor do troco é maior que o valor da entrada, por favor reduza o valor "
                       "do parcelamento.");
  EXPECT_EQ(Chamadas(), (std::vector<std::string>{"TransacaoCartaoCreditoCompleta", "FinalizaTransacao"}));
  EXPECT_EQ(ServicoTef->GetTransacoesEfetuadas().Count(), 0);
}

TEST_F(FrmFinalizaVenda, CancelWithoutTransactionsClosesAtOnce) {
  TiposPadrao();
  AtivarTEF();
  Abrir({"100"});
  // TEF is active but has no transaction to lose, so Escape closes without the question.
  QTest::keyClick(f->edtValRec[0], Qt::Key_Escape);
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(f->result(), QDialog::Rejected);
  EXPECT_TRUE(Textos().empty());
  EXPECT_TRUE(Chamadas().empty());
}

TEST_F(FrmFinalizaVenda, TheCustomersPresetDiscountRefillsTheFirstField) {
  TiposPadrao();
  Abrir({"200"});
  // The percentage is rounded: 10.004 becomes 10 and takes 20 off 200. Unlike a typed amount
  // elsewhere, this replaces the first field's starting value, since 200 would now be too much.
  f->SetDescontoCliente(C("10.004"));
  EXPECT_EQ(T(f->edtpDesconto), "10");
  EXPECT_EQ(T(f->edtvDesconto), "20");
  EXPECT_EQ(T(f->edtValRec[0]), "180,00");
  EXPECT_EQ(f->Finalizacao().Total(), C("180"));
}

TEST_F(FrmFinalizaVenda, LeavingADeferredAmountOpensTheNextRow) {
  TiposPadrao();
  Abrir({"100"});
  Digitar(f->edtValPrazo[0], "0");
  EXPECT_FALSE(f->edtValPrazo[1]->isEnabled());
  // A zero keeps the next row closed; 30 opens exactly one more, with its first type selected. The
  // first field still holds 100, so 130 is paid for 100 and the change is 30.
  Digitar(f->edtValPrazo[0], "30");
  EXPECT_EQ(T(f->edtValPrazo[0]), "30,00");
  EXPECT_TRUE(f->edtValPrazo[1]->isEnabled());
  EXPECT_TRUE(f->cbTipoPG[1]->isEnabled());
  EXPECT_EQ(T(f->edtValPrazo[1]), "0,00");
  EXPECT_EQ(f->cbTipoPG[1]->currentIndex(), 0);
  EXPECT_FALSE(f->edtValPrazo[2]->isEnabled());
  EXPECT_EQ(f->LabelAprazo->text().toStdString(), "R$ 30,00");
  EXPECT_EQ(f->Finalizacao().Troco(), C("30"));
}

// With one integrated machine the POS dialog takes it at once.
TEST_F(FrmFinalizaVenda, APosPaymentTakesTheMachineOfThePosDialog) {
  TiposPadrao();
  Maquina(4, 1);
  Abrir({"100"});
  Digitar(f->edtValRec[0], "0");
  Digitar(f->edtValRec[1], "100");
  f->BtnPagarClick();
  ASSERT_EQ(f->result(), QDialog::Accepted) << ::testing::PrintToString(Textos());
  auto lista = f->TakeListaFormaPgto();
  ASSERT_EQ(lista->Count(), 1);
  const TFormaPgtoDto& l = *(*lista)[0];
  EXPECT_EQ(l.CodTipoPg, "03");
  EXPECT_EQ(l.TipoIntegracao, 2);
  EXPECT_EQ(l.IdMaquineta, 4);
  EXPECT_EQ(l.InstituicaoFinanceira, "ADQ4");
  EXPECT_TRUE(l.TrasacaoEfetuada());
}

TEST_F(FrmFinalizaVenda, TwoMachinesAndTefAskWhichToUse) {
  TiposPadrao();
  Maquina(1, 0);
  Maquina(2, 0);
  AtivarTEF();
  Abrir({"100"});
  auto* timer = new QTimer(f.get());
  // The POS dialog is modal, so a timer cancels it from within its own loop.
  QObject::connect(timer, &QTimer::timeout, [] {
    if (auto* d = qobject_cast<TfrmPGPos*>(QApplication::activeModalWidget())) d->btnCancelar->click();
  });
  timer->start(20);
  Digitar(f->edtValRec[0], "0");
  Digitar(f->edtValRec[1], "100");
  // No to TEF leads to the POS dialog. Its cancellation counts as a failed payment, and No to a
  // new attempt leaves the sale dialog open.
  respostas.porTexto["Deseja fazer a transação via TEF?"] = {IDNO};
  respostas.porTexto["Deseja tentar Novamente?"] = {IDNO};
  f->BtnPagarClick();
  EXPECT_TRUE(f->isVisible());
  const std::vector<std::string> textos = Textos();
  // Stops the test here when messages are missing, before the fixed index below is used.
  ASSERT_GE(textos.size(), 3u);
  EXPECT_EQ(textos[1], "Deseja fazer a transação via TEF?");
  EXPECT_EQ(textos.back(), "Deseja tentar Novamente?");
  EXPECT_TRUE(Chamadas().empty()) << "the card went to the POS machine";
}

class TNegaDescontoFinalizacao : public access_control::IRightsProvider {
 public:
  bool ControleLiberado(const std::string& form, const std::string& controle) const override {
    return !(form == "frmFinalizaVendaBalcao" && controle == "edtpDesconto");
  }
};

TEST_F(FrmFinalizaVenda, ADeniedControlOfTheDialogIsDisabled) {
  TiposPadrao();
  // The provider is installed before Abrir, because the rights are applied while the dialog is
  // built and shown.
  access_control::TRightsProviderScope direitos(std::make_shared<TNegaDescontoFinalizacao>());
  Abrir({"100"});
  EXPECT_FALSE(f->edtpDesconto->isEnabled());
  EXPECT_TRUE(f->edtvDesconto->isEnabled());
}

}  // namespace
