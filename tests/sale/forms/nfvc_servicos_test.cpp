/*
 * Drives the invoice form against the real counter-sale services, from typed codes and the manual
 * entry dialog down to the invoice items. The fixture puts fiscal data on top of the shared
 * products, then installs a scripted chooser and the sale services for the length of the test.
 * Keys queued on the chooser stand in for the user's pick when the product button is clicked.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

#include "support/modal.h"
#include "../escolhedor_roteirizado.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/edit_ex.h"
#include "entities/forms/frm_nfvc.h"
#include "sale/forms/frm_entrada_manual.h"
#include "sale/forms/servicos_venda_balcao_qt.h"
#include "sale_forms_fixture.h"

namespace {

class NfvcWithSaleServices : public SaleFormsTest {
 protected:
  void SetUp() override {
    SaleFormsTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // script would run on a half-built database.
    if (HasFatalFailure()) return;
    // The cfops row uses idNatOp 7, so cfops is emptied before nat_op and filled after it. The
    // UPDATE has no WHERE and needs the products the base SetUp inserted.
    Conn().ExecScript(
        "DELETE FROM cfops; DELETE FROM nat_op; DELETE FROM aidfs;"
        "INSERT INTO nat_op (idNatOp, descricao, tipo) VALUES (7, 'VENDA', 'S');"
        "INSERT INTO cfops (codCfop, idNatOp, descricao) VALUES ('5102', 7, 'Venda de mercadoria');"
        "INSERT INTO aidfs (idAidf, especie, serie, aidf, numInicial, numFinal, ultimoNumero, dtInicio, dtFim)"
        " VALUES (10, 'NFVC', 'U', 'A100', 1, 500, 41, '2000-01-01', '2099-12-31');"
        "UPDATE produtos SET cstICMS = '102', cstPIS = '49', cstCOFINS = '49', cstIPI = '99';");
    Conn().Commit();
  }

  // Declared before its scope, which is built from it and is destroyed first.
  std::shared_ptr<TEscolhedorRoteirizado> escolhedor = std::make_shared<TEscolhedorRoteirizado>();
  TEscolhedorScope escolhedorScope{escolhedor};
  TServicosVendaBalcaoScope servicos{std::make_shared<TServicosVendaBalcao>()};
};

TEST_F(NfvcWithSaleServices, TypedCodesAndTheManualEntryGoThroughTheLookUp) {
  TfrmNfvc form;
  form.SetConector(&Conn());
  for (TComboBoxEx2* c : {form.cbCancelado, form.cbNatOp, form.cbAifd, form.cbCfop}) c->SetAutoDrop(false);
  form.Execute();

  QTest::keyClicks(form.edtLancamento, "123");
  QTest::keyClick(form.edtLancamento, Qt::Key_Return);
  ASSERT_EQ(form.cdsItens->rowCount(), 1);
  EXPECT_EQ(escolhedor->Exibicoes.size(), 0u) << "one row: no list";

  // Registered before the key press, because the dialog opens and closes inside that call.
  WhenModal<TfrmEntradaManual>([this](TfrmEntradaManual* d) {
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Adição manual");
    escolhedor->QueueChave(300);
    d->btnProduto->click();
    d->EdtQuantidade->setText("2");
    d->Calcular();
    d->BtnOk->click();
  });
  QTest::keyClick(form.edtLancamento, Qt::Key_Return);
  // Stops the test here if the row is absent, since the next lines read index 1.
  ASSERT_EQ(form.cdsItens->rowCount(), 2);
  EXPECT_EQ(form.Movimentacao()->Registro().Itens()->GetObject(1)->IdProduto, 300);
  EXPECT_EQ(form.Movimentacao()->Registro().Itens()->GetObject(1)->Qtde, Currency(2));

  // Two cakes need 4 of the 3 flour in stock.
  WhenModal<TfrmEntradaManual>([this](TfrmEntradaManual* d) {
    escolhedor->QueueChave(500);
    d->btnProduto->click();
    d->EdtQuantidade->setText("2");
    d->Calcular();
    d->BtnOk->click();
    // The refused OK leaves the dialog open, so Cancel must end it before the key press can
    // return.
    EXPECT_EQ(d->result(), 0);
    d->BtnCancel->click();
  });
  QTest::keyClick(form.edtLancamento, Qt::Key_Return);
  EXPECT_EQ(form.cdsItens->rowCount(), 2);
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"A quantidade de composto excede o estoque de materia prima."});
}

}  // namespace
