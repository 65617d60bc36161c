// The exchange form offscreen on the whole schema: the typed sale, marking and quantities in the grids, the keys
// the grids refuse, the balance's colours, the credit that closes it, leaving; and the counter-sale window's
// letter "T" with the sale it shows after the exchange.
#include "sale/forms/frm_troca_mercadoria.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "../escolhedor_roteirizado.h"
#include "../impressora_diario.h"
#include "../venda_fixture.h"
#include "base/config_ini.h"
#include "base/empresa.h"
#include "base/forms/edit_ex.h"
#include "database/sql_helpers.h"
#include "devices/scales/scale_service.h"
#include "sale/estoque.h"
#include "sale/forms/frm_finaliza_venda_balcao.h"
#include "sale/forms/frm_venda_balcao.h"
#include "sale/forms/painel_venda.h"
#include "sale/venda.h"
#include "sat/sat_config.h"
#include "support/currency_text.h"
#include "venda_balcao_fixture.h"
#include "support/textos_mensagens.h"

namespace {

// Two ways lead to the form under test. AbrirForm shows it without a modal loop on the fixture's
// own sale object, so a test can step through it; TrocaPelaJanela reaches it as a modal dialog of
// the counter window. Both start from stored sale 100, and the scripted dialogs and chooser answer
// what the form asks, which is why answers are queued before the key or click that needs them.
class TrocaMercadoriaTela : public saleformstest::VendaBalcaoTela {
 protected:
  void SetUp() override {
    VendaBalcaoTela::SetUp();
    // A fatal assertion in the base SetUp ends that function alone, so without this check the body
    // would go on with a fixture that is half built.
    if (HasFatalFailure()) return;
    venda = std::make_unique<TVenda>(Programa(), TModoVenda::VendaBalcao);
  }
  // Clothes instead of the pens, and sale 100 of two shirts and two metres of cloth to customer 15.
  void Cadastrar() override {
    // REPLACE works whether or not a group with that key is there already, where a plain INSERT
    // would stop on the duplicate.
    Exec("REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (1, 'ROUPAS', 'P', '00')");
    Exec(
        "INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, valVenda, status, tpManufatura) VALUES"
        " (10, 1, 'CAMISA', 'UN', 50, 'A', 'T'), (13, 1, 'TECIDO', 'MT', 10, 'A', 'T'),"
        " (30, 1, 'BONE', 'UN', 30, 'A', 'T')");
    Exec(
        "INSERT INTO pessoas (idPessoa, tipo, razaoSocial, cpfCnpj, bairro, tpCliente, status) VALUES"
        " (15, 'F', 'MARIA', '12345678909', 'CENTRO', 'S', 'A')");
    // The total is that of the two lines written next: 2 x 50 for the shirts and 2 x 10 for the
    // cloth make 120, the value the form must show.
    Exec(
        "INSERT INTO movimentacao (idMovimentacao, stMov, modoMov, tpNota, dtMovimentacao, dtEmissao, idPessoa,"
        " totalLiquido) VALUES (100, 'E', 'S', 'NFC', '2024-03-03', '2024-03-03', 15, 120)");
    Exec(
        "INSERT INTO itens (idMovimentacao, idItem, idEstoque, idProduto, qtde, valUn, subTotal) VALUES"
        " (100, 1, 1, 10, 2, 50, 100), (100, 2, 1, 13, 2, 10, 20)");
    // Shirts start at 0 and caps at 5, so the stock alone tells what happened: a return of two
    // shirts reads 2, and one cap sold reads 4. The upsert also resets rows that exist already.
    Exec(
        "INSERT INTO produtos_estoque (idProduto, estoque) VALUES (10, 0), (13, 0), (30, 5)"
        " ON DUPLICATE KEY UPDATE estoque = VALUES(estoque)");
    Programa().Commit();
  }
  // The form was built on *venda, so it has to go before the sale does, and the counter window
  // goes before the base class takes its environment down.
  void TearDown() override {
    form.reset();
    janela.reset();
    // Objects released with deleteLater wait for an event loop; sending the deferred deletes now
    // destroys them while the sale still exists.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    venda.reset();
    VendaBalcaoTela::TearDown();
  }
  void AbrirForm() {
    form = std::make_unique<TfrmTrocaMercadoria>(nullptr, *venda);
    form->show();
    // hasFocus is true just for a widget in the active window, so the later focus checks depend on
    // this.
    QApplication::setActiveWindow(form.get());
  }
  // Types the sale's id and confirms it with Enter.
  static void TrocaDigitarVenda(TfrmTrocaMercadoria& f, const char* id) {
    f.edtIdVenda->setFocus();
    f.edtIdVenda->setText(id);
    QTest::keyClick(f.edtIdVenda, Qt::Key_Return);
  }
  // Marks the shirts, sets their quantity and takes one cap, as the operator does in the grids.
  void TrocaMarcarEAdicionar(TfrmTrocaMercadoria& f, const char* qtde) {
    // Row 0 holds the shirts. The setters of a QStandardItem raise the model's itemChanged signal,
    // so the form reacts as it would to an edit in the grid and applies its limits to the
    // quantity.
    f.cdsDevolvidos->item(0, TfrmTrocaMercadoria::cdTroca)->setCheckState(Qt::Checked);
    f.cdsDevolvidos->item(0, TfrmTrocaMercadoria::cdQtde)->setText(qtde);
    // Key 30 is the cap. It is queued before the click because the click itself asks the chooser
    // and takes the answer before it returns.
    escolhedor->QueueChave(30);
    QTest::mouseClick(f.btnAdicionar, Qt::LeftButton);
  }
  static std::string TrocaTexto(const QLabel* l) { return l->text().toStdString(); }
  // The letter "T" on the window; the exchange form takes the shirts back for a cap through a credit (or the
  // button given).
  bool TrocaPelaJanela(QPushButton* TfrmTrocaMercadoria::*botao = &TfrmTrocaMercadoria::btnGerarCredito) {
    // Becomes true once the exchange form was found as the active modal widget, so a false return
    // tells the caller that the letter did not open it.
    bool aberta = false;
    // Posted before the Enter, since that key click does not return until the modal form closes;
    // the form's own event loop runs this lambda in the meantime.
    QTimer::singleShot(0, [&] {
      auto* f = qobject_cast<TfrmTrocaMercadoria*>(QApplication::activeModalWidget());
      if (!f) return;
      aberta = true;
      TrocaDigitarVenda(*f, "100");
      TrocaMarcarEAdicionar(*f, "2");
      dialogs.QueueMensagem(IDYES);
      QTest::mouseClick(f->*botao, Qt::LeftButton);
      // When the chosen button refuses, the form stays open and its modal loop would hold up the
      // test; rejecting it lets the test go on to its checks.
      if (f->isVisible()) f->done(QDialog::Rejected);
    });
    janela->edtLancamento->setFocus();
    janela->edtLancamento->setText("T");
    QTest::keyClick(janela->edtLancamento, Qt::Key_Return);
    return aberta;
  }
  // Sale 100 as it was before any exchange, and a fresh counter window, for the next case of a table.
  void TrocaOutraVez() {
    Exec("DELETE FROM itens WHERE idMovimentacao <> 100");
    Exec("DELETE FROM movimentacao WHERE idMovimentacao <> 100");
    Exec("UPDATE itens SET qtdeDevolvida = 0");
    // The same starting stock as in Cadastrar: 5 for the caps, 0 for the rest. The commit after it
    // also stores what a caller wrote just before calling, such as the emptied ledgers and the new
    // cap price.
    Exec("UPDATE produtos_estoque SET estoque = IF(idProduto = 30, 5, 0)");
    Programa().Commit();
    dialogs.Clear();
    janela = std::make_unique<TfrmVendaBalcao>();
    janela->SetVenda(std::make_unique<TVenda>(Programa(), TModoVenda::VendaBalcao));
    janela->resize(1200, 800);
    janela->show();
    QApplication::setActiveWindow(janela.get());
  }
  // The cash book's and the credit ledger's rows as another station sees them, "type:value" in order.
  std::string LivroCaixa() {
    // GROUP_CONCAT over no rows gives NULL, which the case tables write as a null marker in angle
    // brackets.
    return Outra("SELECT GROUP_CONCAT(CONCAT(tipo, ':', valor) ORDER BY idLivroCaixa) FROM livro_caixa");
  }
  std::string Diferencas() {
    // The cast fixes two decimals in the text, so a credit of 100 compares as 100.00; without it
    // the same column reads plain 100, as the test of the credit button expects.
    return Outra("SELECT GROUP_CONCAT(CONCAT(tipo, ':', CAST(vValor AS DECIMAL(10, 2))) ORDER BY idDiferenca)"
                 " FROM diferenca");
  }
  std::vector<std::string> TrocaMensagens() const { return testsupport::TextosMensagens(dialogs); }

  std::unique_ptr<TVenda> venda;
  std::unique_ptr<TfrmTrocaMercadoria> form;
};

TEST_F(TrocaMercadoriaTela, ATypedSaleFillsTheBoxesAndTheGridsFollowTheOperator) {
  AbrirForm();
  EXPECT_EQ(form->windowTitle().toStdString(), "Troca de Mercadoria");
  EXPECT_EQ(form->edtData->date(), QDate(2024, 3, 3));
  TrocaDigitarVenda(*form, "100");
  EXPECT_EQ(form->edtCliente->text().toStdString(), "[15] MARIA");
  EXPECT_NE(form->edtValor->text().toStdString().find("120,00"), std::string::npos);
  ASSERT_EQ(form->cdsDevolvidos->rowCount(), 2);
  EXPECT_EQ(form->cdsDevolvidos->item(0, TfrmTrocaMercadoria::cdTroca)->checkState(), Qt::Unchecked);
  EXPECT_EQ(form->cdsDevolvidos->item(0, TfrmTrocaMercadoria::cdDescricao)->text().toStdString(), "CAMISA");
  EXPECT_TRUE(form->btnAdicionar->hasFocus());

  // Three shirts cannot come back: the quantity becomes 1.
  TrocaMarcarEAdicionar(*form, "3");
  // An excess falls back to 1, not to the two shirts that were sold, so the subtotal is 1 x 50,00.
  EXPECT_EQ(form->cdsDevolvidos->item(0, TfrmTrocaMercadoria::cdQtde)->text().toStdString(), "1,000");
  EXPECT_EQ(form->cdsDevolvidos->item(0, TfrmTrocaMercadoria::cdSubTotal)->text().toStdString(), "50,00");
  form->cdsDevolvidos->item(0, TfrmTrocaMercadoria::cdQtde)->setText("2");
  ASSERT_EQ(form->cdsNovos->rowCount(), 1);
  EXPECT_EQ(form->cdsNovos->item(0, TfrmTrocaMercadoria::cnDescricao)->text().toStdString(), "BONE");
  // 100,00 back, 30,00 taken: the store owes 70,00.
  EXPECT_NE(TrocaTexto(form->lbCredito).find("100,00"), std::string::npos);
  EXPECT_NE(TrocaTexto(form->lbNovos).find("30,00"), std::string::npos);
  EXPECT_NE(TrocaTexto(form->lbAPagar).find("70,00"), std::string::npos);
  // The colours tell who owes: label and refund button take one pair while the store owes, and
  // another once the customer has to pay, as checked below with four caps.
  EXPECT_EQ(form->lbAPagar->palette().color(QPalette::WindowText), TPanel::Cor(2962130));
  EXPECT_EQ(form->btnDevolucao->palette().color(QPalette::Button), TPanel::Cor(13388544));

  // Four caps: the customer pays 20,00.
  form->cdsNovos->item(0, TfrmTrocaMercadoria::cnQtde)->setText("4");
  // 4 x 30,00 less the 100,00 of the shirts leaves 20,00. The amount is shown without a minus
  // sign, so the colour is what tells the direction.
  EXPECT_NE(TrocaTexto(form->lbAPagar).find("20,00"), std::string::npos);
  EXPECT_EQ(TrocaTexto(form->lbAPagar).find('-'), std::string::npos);
  EXPECT_EQ(form->lbAPagar->palette().color(QPalette::WindowText), TPanel::Cor(32768));
  EXPECT_EQ(form->btnDevolucao->palette().color(QPalette::Button), TPanel::Cor(10066329));
  form->cdsNovos->item(0, TfrmTrocaMercadoria::cnQtde)->setText("1000000");
  EXPECT_EQ(TrocaMensagens().back(), "Não é permitido quantidades acima de 999999");
  EXPECT_EQ(form->cdsNovos->item(0, TfrmTrocaMercadoria::cnQtde)->text().toStdString(), "1,000");
}

TEST_F(TrocaMercadoriaTela, TheGridsIgnoreTheMinusKeyAndTheCommaOnUnitRows) {
  AbrirForm();
  TrocaDigitarVenda(*form, "100");
  QTableView* grade = form->grdDevolvidos;
  struct Caso {
    int linha;  // 0: shirts by the unit, 1: fabric by the metre
    const char* teclas;
    const char* digitado;
    const char* quantidade;
  };
  // On the shirts 1,5 loses its comma and becomes 15, which is more than the two sold, so the cell
  // falls back to 1,000. On the cloth the comma stays and 1,5 is within the two metres sold, so it
  // becomes 1,500.
  const Caso casos[] = {
      {0, "-1", "1", "1,000"}, {0, "1,5", "15", "1,000"}, {1, "1,5", "1,5", "1,500"}, {1, "-1,2", "1,2", "1,200"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.teclas);
    const QModelIndex celula = form->cdsDevolvidos->index(c.linha, TfrmTrocaMercadoria::cdQtde);
    grade->setCurrentIndex(celula);
    // A minus typed on the grid opens no editor.
    QTest::keyClick(grade, '-');
    // indexWidget gives the open editor of a cell, so null means that the key started no edit.
    EXPECT_EQ(grade->indexWidget(celula), nullptr);
    grade->edit(celula);
    auto* editor = qobject_cast<QLineEdit*>(grade->indexWidget(celula));
    ASSERT_NE(editor, nullptr);
    editor->clear();
    // Typed key by key, because setText would put the text in without passing the key filter.
    QTest::keyClicks(editor, c.teclas);
    EXPECT_EQ(editor->text().toStdString(), c.digitado);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the delegate commits through a queued call
    EXPECT_EQ(form->cdsDevolvidos->item(c.linha, TfrmTrocaMercadoria::cdQtde)->text().toStdString(), c.quantidade);
  }
}

TEST_F(TrocaMercadoriaTela, TheCreditClosesTheFormAndLeavingAsksFirst) {
  AbrirForm();
  TrocaDigitarVenda(*form, "100");
  dialogs.QueueMensagem(IDNO);
  QTest::keyClick(form.get(), Qt::Key_Escape);
  EXPECT_EQ(dialogs.Last().Texto, "Deseja realmente sair?");
  EXPECT_TRUE(form->isVisible());

  // Nothing marked: the credit refuses and the form stays.
  QTest::mouseClick(form->btnGerarCredito, Qt::LeftButton);
  EXPECT_EQ(dialogs.Last().Texto, "Não foi selecionado nenhum item para troca");
  EXPECT_TRUE(form->isVisible());

  TrocaMarcarEAdicionar(*form, "2");
  dialogs.QueueMensagem(IDYES);
  QTest::mouseClick(form->btnGerarCredito, Qt::LeftButton);
  EXPECT_EQ(dialogs.Last().Texto, "Crédito gerado com sucesso.\r\nFinalize a Venda Balcão");
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), QDialog::Accepted);
  // The credit is the full 100 of the shirts, not the 70 left after the cap, because the cap is
  // paid with this credit when its sale is finished.
  EXPECT_EQ(Outra("SELECT vValor FROM diferenca"), "100");

  // RETORNAR on a new form, answered yes.
  form = std::make_unique<TfrmTrocaMercadoria>(nullptr, *venda);
  form->show();
  dialogs.QueueMensagem(IDYES);
  QTest::mouseClick(form->btnRetornar, Qt::LeftButton);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), QDialog::Rejected);
}

TEST_F(TrocaMercadoriaTela, TheLetterTOpensTheExchangeAndTheNewGoodsBecomeTheSale) {
  janela = std::make_unique<TfrmVendaBalcao>();
  janela->SetVenda(std::make_unique<TVenda>(Programa(), TModoVenda::VendaBalcao));
  janela->resize(1200, 800);
  janela->show();
  QApplication::setActiveWindow(janela.get());
  EXPECT_FALSE(janela->btnGravar->isVisibleTo(janela.get()));

  ASSERT_TRUE(TrocaPelaJanela());

  ASSERT_EQ(janela->cdsItens->rowCount(), 1);
  EXPECT_EQ(janela->cdsItens->item(0, TfrmVendaBalcao::ciNome)->text().toStdString(), "30 - BONE");
  EXPECT_EQ(janela->cdsItens->item(0, TfrmVendaBalcao::ciVAcrescimo)->text().toStdString(), "");
  EXPECT_EQ(janela->cdsItens->item(0, TfrmVendaBalcao::ciVDesconto)->text().toStdString(), "");
  EXPECT_EQ(janela->edtNome->text().toStdString(), "MARIA");
  EXPECT_EQ(janela->edtCpfCnpj->text().toStdString(), "12345678909");
  EXPECT_EQ(janela->EdtBairro->text().toStdString(), "CENTRO");
  // The total is the full price of the cap; the returned shirts count as a payment at the finish
  // and do not lower it here.
  EXPECT_EQ(janela->LabelTotal->text().toStdString(), "30,00");
  EXPECT_TRUE(janela->VendaAberta());
  EXPECT_TRUE(VendaEmAndamento);
  EXPECT_FALSE(janela->edtNome->isReadOnly());
  EXPECT_TRUE(janela->btnGravar->isVisibleTo(janela.get()));
  EXPECT_EQ(janela->lblAviso->text().toStdString(), "VENDA");

  // With the sale in progress the letter refuses.
  janela->edtLancamento->setText("T");
  QTest::keyClick(janela->edtLancamento, Qt::Key_Return);
  EXPECT_EQ(dialogs.Last().Texto, "Finalize a venda atual antes de realizar uma Troca de Mercadoria");
  EXPECT_EQ(janela->cdsItens->rowCount(), 1);
}

// The shirts (100,00) come back for one cap; F6 then finishes the sale. The customer pays only what the returned
// goods do not cover, once: the credit pays first, the cash refund gave back only the difference.
TEST_F(TrocaMercadoriaTela, TheReturnedGoodsPayForTheNewOnesOnceAtTheFinish) {
  struct Caso {
    const char* nome;
    const char* preco;  // of the cap
    QPushButton* TfrmTrocaMercadoria::*botao;
    const char* credito;   // in the finish dialog
    const char* dinheiro;  // asked in the first field
    const char* contas;    // "status:valor:history" of the receivables
    const char* caixa;     // "tipo:valor" of the cash book
    const char* ledger;    // "tipo:valor" of the credit ledger
  };
  // With a cap of 30 a cash refund pays out 100 - 30 = 70 and keeps 30 for the sale without a
  // ledger entry. With store credit the whole 100 enters the ledger and the sale takes 30 out. At
  // 120 the credit covers 100 and the remaining 20 are asked in cash, which gives two receivables.
  const Caso casos[] = {
      {"less, cash refund", "30", &TfrmTrocaMercadoria::btnDevolucao, "30,00", "0,00", "P:30.00:[PgC", "D:70.00",
       "<null>"},
      {"less, credit", "30", &TfrmTrocaMercadoria::btnGerarCredito, "30,00", "0,00", "P:30.00:[PgC", "C:100.00",
       "C:100.00,D:30.00"},
      {"equal", "100", &TfrmTrocaMercadoria::btnGerarCredito, "100,00", "0,00", "P:100.00:[PgC", "C:100.00",
       "C:100.00,D:100.00"},
      {"more", "120", &TfrmTrocaMercadoria::btnGerarCredito, "100,00", "20,00", "P:20.00:Mov:,P:100.00:[PgC",
       "C:100.00", "C:100.00,D:100.00"},
  };
  saletest::TDiarioImpressora impressora;
  PrepararFinalizacao(impressora);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // TrocaOutraVez leaves these tables alone, so without the deletes the expected lists would
    // also hold the rows of earlier cases.
    Exec("DELETE FROM contas");
    Exec("DELETE FROM livro_caixa");
    Exec("DELETE FROM diferenca");
    Exec(std::string("UPDATE produtos SET valVenda = ") + c.preco + " WHERE idProduto = 30");
    TrocaOutraVez();
    ASSERT_TRUE(TrocaPelaJanela(c.botao));
    ASSERT_EQ(janela->cdsItens->rowCount(), 1);

    // The marker stays when the credit field is hidden or the finish dialog does not open, so both
    // show up as a mismatch.
    std::string credito = "<oculto>", dinheiro;
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<TfrmFinalizaVendaBalcao*>(QApplication::activeModalWidget());
      if (!d) return;
      if (d->edtValCredito->isVisible()) credito = d->edtValCredito->text().toStdString();
      dinheiro = d->edtValRec[0]->text().toStdString();
      d->BtnPagar->click();
    });
    janela->edtLancamento->setFocus();
    QTest::keyClick(janela->edtLancamento, Qt::Key_F6);
    EXPECT_EQ(credito, c.credito);
    EXPECT_EQ(dinheiro, c.dinheiro);
    EXPECT_EQ(janela->cdsItens->rowCount(), 0) << "finished";
    // The history is cut to its first four characters, enough to tell the part paid by credit from
    // the part paid in cash.
    EXPECT_EQ(Outra("SELECT GROUP_CONCAT(CONCAT(status, ':', valor, ':', LEFT(historico, 4)) ORDER BY idConta)"
                    " FROM contas WHERE tipo = 'C'"),
              c.contas);
    EXPECT_EQ(LivroCaixa(), c.caixa);
    EXPECT_EQ(Diferencas(), c.ledger);
    EXPECT_EQ(Outra("SELECT GROUP_CONCAT(CAST(estoque AS SIGNED) ORDER BY idProduto) FROM produtos_estoque"
                    " WHERE idProduto IN (10, 30)"),
              "2,4")
        << "the shirts back, one cap out";
    janela.reset();
  }
  // The factory is global while the printer diary lives in this test, so the factory is cleared
  // before the diary goes out of scope.
  SetFabricaMiniImpressora(nullptr);
}

// The confirmed Escape is the whole exchange here. The last message proves that the form did open,
// since an unopened form would leave the window just as empty.
TEST_F(TrocaMercadoriaTela, AnExchangeLeftWithoutNewGoodsChangesNothingOnTheWindow) {
  janela = std::make_unique<TfrmVendaBalcao>();
  janela->SetVenda(std::make_unique<TVenda>(Programa(), TModoVenda::VendaBalcao));
  janela->AutoFechar = true;
  janela->show();
  QTimer::singleShot(0, [&] {
    if (QWidget* f = QApplication::activeModalWidget()) {
      dialogs.QueueMensagem(IDYES);
      QTest::keyClick(f, Qt::Key_Escape);
    }
  });
  janela->edtLancamento->setFocus();
  janela->edtLancamento->setText("T");
  QTest::keyClick(janela->edtLancamento, Qt::Key_Return);
  EXPECT_EQ(dialogs.Last().Texto, "Deseja realmente sair?");
  EXPECT_EQ(janela->cdsItens->rowCount(), 0);
  EXPECT_FALSE(janela->VendaAberta());
  EXPECT_FALSE(janela->btnGravar->isVisibleTo(janela.get()));
}

// The counterpart of the test where the exchange makes the hold button visible: the same steps
// with AutoFechar on still load the cap, but leave the button hidden.
TEST_F(TrocaMercadoriaTela, WithAutoFecharTheHoldButtonStaysHiddenAfterTheExchange) {
  janela = std::make_unique<TfrmVendaBalcao>();
  janela->SetVenda(std::make_unique<TVenda>(Programa(), TModoVenda::VendaBalcao));
  janela->AutoFechar = true;
  janela->show();
  QApplication::setActiveWindow(janela.get());
  ASSERT_TRUE(TrocaPelaJanela());
  EXPECT_EQ(janela->cdsItens->rowCount(), 1);
  EXPECT_FALSE(janela->btnGravar->isVisibleTo(janela.get()));
}

TEST_F(TrocaMercadoriaTela, ARefundAboveTheLimitPutsTheFocusOnTheValueAndARefusedCreditKeepsTheForm) {
  // With no cap taken nothing reduces the refund for the shirts, which therefore goes over 50,00.
  SetConfig("Troca", "LimiteDespesa", "50", Programa(), true);
  AbrirForm();
  TrocaDigitarVenda(*form, "100");
  form->cdsDevolvidos->item(0, TfrmTrocaMercadoria::cdTroca)->setCheckState(Qt::Checked);
  dialogs.QueueMensagem(IDYES);
  QTest::mouseClick(form->btnDevolucao, Qt::LeftButton);
  EXPECT_EQ(dialogs.Last().Texto, "O valor da despesa não deve exceder o Limite de Despesa: R$50,00.");
  EXPECT_TRUE(form->edtValor->hasFocus());
  EXPECT_TRUE(form->isVisible());

  // The trigger makes the database itself refuse the credit row, so the test sees how the form
  // treats an error from the server. Its text is searched for inside the message, so words around
  // it do not matter.
  Conn().ExecDirect(
      "CREATE TRIGGER recusa_credito_tela BEFORE INSERT ON diferenca FOR EACH ROW"
      " SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Crédito recusado'");
  dialogs.QueueMensagem(IDYES);
  QTest::mouseClick(form->btnGerarCredito, Qt::LeftButton);
  EXPECT_NE(dialogs.Last().Texto.find("Crédito recusado"), std::string::npos);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->cdsDevolvidos->rowCount(), 2);
}

TEST_F(TrocaMercadoriaTela, EnterOnAnEmptyIdSearchesTheSalesAndNewItemsNeedASale) {
  AbrirForm();
  QTest::mouseClick(form->btnAdicionar, Qt::LeftButton);
  EXPECT_EQ(dialogs.Last().Texto, "Selecione um cliente");
  EXPECT_TRUE(form->edtIdVenda->hasFocus());
  // The chooser answers 100 as if it were picked from the list, and one recorded showing proves
  // that the list opened a single time.
  escolhedor->QueueChave(100);
  QTest::keyClick(form->edtIdVenda, Qt::Key_Return);
  ASSERT_EQ(escolhedor->Exibicoes.size(), 1u);
  EXPECT_EQ(escolhedor->Exibicoes[0].Pedido.Titulo, "Lista auxiliar de Vendas");
  EXPECT_EQ(form->edtIdVenda->text().toStdString(), "100");
  EXPECT_EQ(form->edtCliente->text().toStdString(), "[15] MARIA");
  EXPECT_EQ(form->cdsDevolvidos->rowCount(), 2);
  EXPECT_TRUE(form->btnAdicionar->hasFocus());
  // An id outside the window empties the form again.
  TrocaDigitarVenda(*form, "999");
  EXPECT_TRUE(form->edtCliente->text().isEmpty());
  EXPECT_EQ(form->cdsDevolvidos->rowCount(), 0);
}

// The shirts (100,00) come back for a cap of 30,00 and the sale is then cancelled with F8: after a cash refund the
// 30,00 kept for the cap goes back in cash too; a store credit stays whole in the customer's ledger.
TEST_F(TrocaMercadoriaTela, ACancelledSaleGivesBackWhatTheExchangeKeptForIt) {
  struct Caso {
    const char* nome;
    QPushButton* TfrmTrocaMercadoria::*botao;
    const char* caixa;   // "tipo:valor" of the cash book
    const char* ledger;  // "tipo:valor" of the credit ledger
    const char* aviso;   // the last message
  };
  // In cash the 100,00 leave in two parts, 70 at the exchange and 30 at the cancellation, and the
  // operator is told to hand over the 30. With credit the ledger already holds the 100, so
  // cancelling adds no row and the last message is just the question.
  const Caso casos[] = {
      {"cash refund", &TfrmTrocaMercadoria::btnDevolucao, "D:70.00,D:30.00", "<null>",
       "Devolva ao cliente R$30,00 do crédito da troca."},
      {"credit", &TfrmTrocaMercadoria::btnGerarCredito, "C:100.00", "C:100.00", "Deseja cancelar esta venda?"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec("DELETE FROM livro_caixa");
    Exec("DELETE FROM diferenca");
    TrocaOutraVez();
    ASSERT_TRUE(TrocaPelaJanela(c.botao));
    ASSERT_EQ(janela->cdsItens->rowCount(), 1);

    dialogs.QueueMensagem(IDYES);
    janela->edtLancamento->setFocus();
    QTest::keyClick(janela->edtLancamento, Qt::Key_F8);
    EXPECT_EQ(janela->cdsItens->rowCount(), 0) << "cancelled";
    EXPECT_EQ(TrocaMensagens().back(), c.aviso);
    EXPECT_EQ(LivroCaixa(), c.caixa);
    EXPECT_EQ(Diferencas(), c.ledger);
    // Cancelling the new sale does not undo the return: the two shirts stay in stock, and the caps
    // are still 5.
    EXPECT_EQ(Outra("SELECT GROUP_CONCAT(CAST(estoque AS SIGNED) ORDER BY idProduto) FROM produtos_estoque"
                    " WHERE idProduto IN (10, 30)"),
              "2,5")
        << "the shirts back, the cap not sold";
    janela.reset();
  }
}

}  // namespace
