/*
 * Drives the manual entry dialog over a test database, from picking a product to confirming or
 * cancelling. A pick goes through a scripted look-up: the key is queued first, then the product
 * button is clicked and the dialog loads that product. Amounts are typed when the key filter or
 * the leaving of a field matters; otherwise they are set directly and Calcular is called. The
 * checks read the field texts, the dialog result, the focus and the messages shown. One dialog
 * serves a whole test, so later steps start from the product and amounts that earlier ones left.
 */
#include "sale/forms/frm_entrada_manual.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "../escolhedor_roteirizado.h"
#include "base/forms/edit_ex.h"
#include "platform/access/rights.h"
#include "sale_forms_fixture.h"

namespace {

class ManualEntry : public SaleFormsTest {
 protected:
  void SetUp() override {
    SaleFormsTest::SetUp();
    if (HasFatalFailure()) return;
    dialogo = std::make_unique<TfrmEntradaManual>();
    dialogo->SetConector(Conn());
    dialogo->SetAlterarValor(true);
    dialogo->show();
    // Qt gives keyboard focus only inside the active window, and the tests depend on focus to
    // leave fields and to check where a refusal lands.
    QApplication::setActiveWindow(dialogo.get());
  }
  void TearDown() override {
    // The dialog works on the fixture's connection, so it goes before the base class tears the
    // database down.
    dialogo.reset();
    SaleFormsTest::TearDown();
  }
  // Picks the product in the look-up's list.
  void Escolher(int64_t id) {
    // The answer has to be queued before the click, because the look-up runs inside it.
    escolhedor->QueueChave(id);
    dialogo->btnProduto->click();
  }
  // Types into a field as the operator does: focus in, the keys, focus out.
  void Digitar(TEditEx* campo, const char* texto) {
    campo->setFocus();
    campo->selectAll();
    QTest::keyClicks(campo, texto);
    // Moving the focus away is what triggers the handling of a left field, such as capping and
    // recomputing; setText alone would not do that.
    dialogo->btnProduto->setFocus();
    QApplication::processEvents();
  }
  static std::string Texto(const TEditEx* campo) { return campo->text().toStdString(); }

  std::shared_ptr<TEscolhedorRoteirizado> escolhedor = std::make_shared<TEscolhedorRoteirizado>();
  TEscolhedorScope escolhedorScope{escolhedor};
  std::unique_ptr<TfrmEntradaManual> dialogo;
};

TEST_F(ManualEntry, StartsEmptyAndAKitClosesWithOkAtOnce) {
  EXPECT_EQ(dialogo->windowTitle(), "Adição manual");
  EXPECT_TRUE(dialogo->EdtQuantidade->ReadOnlyEx());
  EXPECT_EQ(Texto(dialogo->EdtQuantidade), "0");
  EXPECT_TRUE(dialogo->rbSubtotal->isChecked());
  EXPECT_FALSE(dialogo->lblBalanca->isVisible());
  escolhedor->QueueCancelar();
  dialogo->btnProduto->click();
  EXPECT_EQ(dialogo->Produto(), nullptr) << "nothing chosen changes nothing";
  // Product 400 is a kit: picking it accepts the dialog without any click on OK.
  Escolher(400);
  EXPECT_EQ(dialogo->result(), QDialog::Accepted);
  EXPECT_EQ(dialogo->Produto()->ID, 400);
}

TEST_F(ManualEntry, APickedProductFillsTheFieldsAndTheUnitDecidesTheQuantityKeys) {
  Escolher(123);
  EXPECT_EQ(Texto(dialogo->edtCodProd), "123");
  EXPECT_EQ(Texto(dialogo->edtNomeProd), "CANETA AZUL");
  EXPECT_EQ(Texto(dialogo->edtUnidade), "UN");
  EXPECT_EQ(Texto(dialogo->edtValUn), "6,000");
  EXPECT_EQ(Texto(dialogo->EdtQuantidade), "1") << "no scale for this unit";
  EXPECT_FALSE(dialogo->rbQuantidade->isEnabled());
  EXPECT_FALSE(dialogo->EdtQuantidade->ReadOnlyEx());
  EXPECT_EQ(dialogo->edtValUn->ColorReadOnly(), QColor(215, 227, 242));
  // The keys go through the field's filter. For the unit product 123 the comma is dropped too, so
  // "2,5a" leaves 25; product 300 allows fractions and keeps 2,5. Dot and minus are dropped, so
  // "1.5-" leaves 15.
  const struct {
    int64_t produto;
    const char* digitado;
    const char* fica;
  } casos[] = {{123, "2,5a", "25"}, {300, "2,5a", "2,5"}, {300, "1.5-", "15"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.digitado);
    Escolher(c.produto);
    dialogo->EdtQuantidade->setFocus();
    dialogo->EdtQuantidade->clear();
    QTest::keyClicks(dialogo->EdtQuantidade, c.digitado);
    EXPECT_EQ(Texto(dialogo->EdtQuantidade), c.fica);
  }
  // A unit price that is not a number leaves the price.
  Digitar(dialogo->edtValUn, "7,5");
  EXPECT_EQ(dialogo->Preco()->Valor(), Currency::Parse("7.5"));
  // The field is emptied, entered and left again; the empty text does not parse, so the 7.5 typed
  // before stays in the price object.
  dialogo->edtValUn->setText("");
  dialogo->edtValUn->setFocus();
  dialogo->btnProduto->setFocus();
  EXPECT_EQ(dialogo->Preco()->Valor(), Currency::Parse("7.5"));
}

TEST_F(ManualEntry, ComputingTheQuantityRoundsOrTruncatesForFuel) {
  // A subtotal of 10 is divided by the price. At 6 the result 1.6667 gives 1,667 for both
  // products; at 3 the result 3.3333 gives 3,333 for product 300 but 3,334 for 301. Only the price
  // 3 tells the two apart.
  const struct {
    int64_t produto;
    const char* preco;
    const char* quantidade;
  } casos[] = {{300, "6", "1,667"}, {301, "6", "1,667"}, {300, "3", "3,333"}, {301, "3", "3,334"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.produto) + " " + c.preco);
    Escolher(c.produto);
    // Picking loads the product's own price, so the price of the case has to be set afterwards.
    dialogo->Preco()->SetValor(Currency::Parse(c.preco));
    dialogo->rbQuantidade->click();
    EXPECT_FALSE(dialogo->edtSubtotal->ReadOnlyEx());
    dialogo->edtSubtotal->setText("10");
    dialogo->Calcular();
    EXPECT_EQ(Texto(dialogo->EdtQuantidade), c.quantidade);
    EXPECT_EQ(Texto(dialogo->edtSubtotal), "10");
    // Back to computing the subtotal, so that the next case starts in the same mode as the first.
    dialogo->rbSubtotal->click();
  }
}

TEST_F(ManualEntry, DiscountsAreCappedAndPromotionsKeepThemClosed) {
  Escolher(300);
  dialogo->Preco()->SetValor(Currency(2));
  dialogo->EdtQuantidade->setText("10");
  dialogo->Calcular();
  EXPECT_EQ(Texto(dialogo->edtSubtotal), "20");
  // The subtotal is 2 x 10 = 20. A typed 150 percent is cut to 100, which takes the whole 20 and
  // leaves a total of 0. The capped field is rewritten with fixed decimals, while the computed
  // ones show none.
  Digitar(dialogo->edtpDesconto, "150");
  EXPECT_EQ(Texto(dialogo->edtpDesconto), "100,000");
  EXPECT_EQ(Texto(dialogo->edtvDesconto), "20");
  EXPECT_EQ(Texto(dialogo->edtTotal), "0");
  Digitar(dialogo->edtpDesconto, "0");
  // A discount of 30 is more than the subtotal and is cut to 20. The 5 typed next is 25 percent of
  // 20 and leaves 15.
  Digitar(dialogo->edtvDesconto, "30");
  EXPECT_EQ(Texto(dialogo->edtvDesconto), "20,00");
  EXPECT_EQ(dialogo->ValorDesconto(), Currency(20));
  Digitar(dialogo->edtvDesconto, "5");
  EXPECT_EQ(Texto(dialogo->edtpDesconto), "25");
  EXPECT_EQ(Texto(dialogo->edtTotal), "15");

  // The promotion spans yesterday to tomorrow with every weekday switched on, so the result does
  // not depend on the day the test runs.
  Conn().ExecDirect("INSERT INTO promocao (idPromocao, dtInicio, dtFim, domingo, segunda, terca, quarta, quinta, "
                    "sexta, sabado) VALUES (1, CURDATE() - INTERVAL 1 DAY, CURDATE() + INTERVAL 1 DAY, 'S', 'S', "
                    "'S', 'S', 'S', 'S', 'S')");
  Conn().ExecDirect("INSERT INTO promocao_itens (idPromocao, idProduto, valVenda) VALUES (1, 124, 4)");
  Escolher(124);
  EXPECT_EQ(dialogo->Produto()->promocional, "S");
  EXPECT_EQ(Texto(dialogo->edtValUn), "4,000");
  for (TEditEx* e : {dialogo->edtpAcrescimo, dialogo->edtvAcrescimo, dialogo->edtpDesconto, dialogo->edtvDesconto})
    EXPECT_TRUE(e->ReadOnlyEx()) << e->objectName().toStdString();
}

TEST_F(ManualEntry, OkRefusesInOrderAndFocusesTheFieldToCorrect) {
  struct Caso {
    const char* nome;
    int64_t produto;
    const char* preco;
    const char* quantidade;
    const char* mensagem;
  };
  // The case without a product must come first, since the dialog keeps the last product picked.
  // Each later case passes the checks of the cases before it and fails on one new point.
  const Caso casos[] = {
      {"no product", 0, "", "", "Selecione um produto."},
      {"no price", 123, "0", "1", "O valor deve ser MAIOR que zero."},
      {"no quantity", 123, "6", "0", "A quantidade deve ser MAIOR que zero."},
      {"raw material short", 500, "20", "2", "A quantidade de composto excede o estoque de materia prima."},
      {"stock short", 123, "6", "3", "Só existem 2,000 unidades disponíveis."},
  };
  // Runs parallel to the cases above, one expected focus for each, so a case added there needs an
  // entry at the same position here.
  QWidget* focos[] = {dialogo->btnProduto, dialogo->edtValUn, dialogo->EdtQuantidade, dialogo->EdtQuantidade,
                      dialogo->EdtQuantidade};
  int i = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    dialogs.Clear();
    if (c.produto != 0) {
      Escolher(c.produto);
      dialogo->Preco()->SetValor(Currency::Parse(c.preco));
      dialogo->EdtQuantidade->setText(c.quantidade);
      dialogo->Calcular();
    }
    dialogo->setResult(0);
    // The focus starts on OK, so finding it elsewhere after the click shows that the refusal moved
    // it.
    dialogo->BtnOk->setFocus();
    dialogo->BtnOk->click();
    EXPECT_EQ(Mensagens(), std::vector<std::string>{c.mensagem});
    EXPECT_EQ(dialogo->result(), 0) << "the dialog stays open";
    EXPECT_EQ(QApplication::focusWidget(), focos[i++]);
  }
  // The dialog still holds the last case, 3 units of product 123 with 2 in stock. With the
  // blocking setting off, the same click is accepted.
  SetConfig("InfoGeral", "BloquearEstoqueNegativo", "False", Conn(), false);
  dialogs.Clear();
  dialogo->BtnOk->click();
  EXPECT_TRUE(Mensagens().empty());
  EXPECT_EQ(dialogo->result(), QDialog::Accepted);
  EXPECT_EQ(dialogo->Produto()->Quantidade, Currency(3));
}

TEST_F(ManualEntry, EnterComputesAndConfirmsEscCancels) {
  Escolher(300);
  dialogo->EdtQuantidade->setFocus();
  dialogo->EdtQuantidade->clear();
  QTest::keyClicks(dialogo->EdtQuantidade, "2");
  // The focus never left the quantity field, so Enter itself has to compute before it accepts: 2
  // at a price of 6 gives 12.
  QTest::keyClick(dialogo->EdtQuantidade, Qt::Key_Return);
  EXPECT_EQ(dialogo->result(), QDialog::Accepted);
  EXPECT_EQ(dialogo->ValorSubtotalAtual(), Currency(12));
  dialogo->show();
  dialogo->setResult(0);
  QTest::keyClick(dialogo->EdtQuantidade, Qt::Key_Escape);
  EXPECT_EQ(dialogo->result(), QDialog::Rejected);
}

// Grants everything except one control, which is looked up under the form name "Venda Balcão" and
// not under a name of this dialog.
class TNegaUmControle : public access_control::IRightsProvider {
 public:
  bool ControleLiberado(const std::string& form, const std::string& controle) const override {
    return !(form == "Venda Balcão" && controle == "edtpDesconto");
  }
};

TEST_F(ManualEntry, ADeniedControlOfTheGroupIsDisabled) {
  access_control::TRightsProviderScope direitos(std::make_shared<TNegaUmControle>());
  // A second dialog is needed because the fixture's own was built and shown in SetUp, before this
  // provider was installed.
  TfrmEntradaManual outro;
  outro.show();
  EXPECT_FALSE(outro.edtpDesconto->isEnabled());
  EXPECT_TRUE(outro.edtvDesconto->isEnabled());
}

}  // namespace
