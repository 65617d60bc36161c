// The issue wizard's item form, opened as the wizard opens it (the movement posted, the next number set, an item
// row appended or put into edit), over the whole schema with the product look-up answered by the scripted chooser.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/db_edit_ex.h"
#include "base/text_routines.h"
#include "database/program_state.h"
#include "entities/cst.h"
#include "movements/forms/fch_adicao_item_nfe.h"
#include "platform/db/query.h"
#include "sale/escolhedor_roteirizado.h"
#include "support/currency_text.h"
#include "support/mdi_forms_test.h"

namespace {

class AdicaoItemNFe : public testsupport::MdiFormsTest {
 protected:
  void SetUp() override {
    MdiFormsTest::SetUp();
    if (HasFatalFailure()) return;
    DadosEmpresa.UF = "CE";
    // Nature 50 is the one Movimento gives its row, and the three CFOPs below hang on it, so they
    // are the ones this movement can offer.
    ExecutarComitado("INSERT INTO nat_op (idNatOp, descricao, tipo) VALUES (50, 'VENDA TESTE', 'S')");
    ExecutarComitado(
        "REPLACE INTO cfops (codCfop, idNatOp, descricao) VALUES ('5102', 50, 'Venda'), ('5405', 50, 'Venda ST'), "
        "('6102', 50, 'Venda fora')");
    // The rule of 5405 has no origin of its own; 5102 has none.
    ExecutarComitado("DELETE FROM impostos WHERE codCfop IN ('5102', '5405', '6102')");
    ExecutarComitado(
        "INSERT INTO impostos (codCfop, operacao, cstICMS, pICMS, cstPIS, pPIS, cstCOFINS, pCOFINS, cstIPI, pIPI) "
        "VALUES ('5405', 'S', '060', 0, '07', 1.65, '07', 7.6, '50', 5)");
    ExecutarComitado(
        "REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (1, 'MERCEARIA', 'P', '00')");
    // Product 7 carries an IPI rate of 10 and a comb_pGLP of 12, which the tests look for or
    // expect to be left out. Product 20 is the kit ('K'), and 21 and 22 are its components.
    ExecutarComitado(
        "INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, valVenda, status, tpManufatura, origem, "
        "cstICMS, pICMS, cstPIS, pPIS, cstCOFINS, pCOFINS, cstIPI, pIPI, comb_pGLP, codBarras) VALUES "
        "(7, 1, 'FEIJAO', 'KG', 8.5, 'A', 'T', '0', '000', 18, '01', 1.65, '01', 7.6, '50', 10, 12, '789'), "
        "(20, 1, 'CESTA', 'UN', 30, 'A', 'K', '0', '000', 18, '01', 1.65, '01', 7.6, '99', 0, 0, ''), "
        "(21, 1, 'ACUCAR', 'KG', 4, 'A', 'T', '0', '000', 18, '01', 1.65, '01', 7.6, '99', 0, 0, ''), "
        "(22, 1, 'OLEO', 'UN', 9, 'A', 'T', '0', '000', 18, '01', 1.65, '01', 7.6, '99', 0, 0, '')");
    ExecutarComitado(
        "INSERT INTO produtos_estoque (idProduto, estoque) VALUES (7, 100), (20, 0), (21, 50), (22, 50) "
        "ON DUPLICATE KEY UPDATE estoque = VALUES(estoque)");
    // One kit is made of 2 of product 21 and 1 of product 22, the quantities the kit test expects
    // in its rows.
    ExecutarComitado("INSERT INTO composicao (idComposto, idComponente, qtde) VALUES (20, 21, 2), (20, 22, 1)");
  }
  void TearDown() override {
    // The form works on the datasets of DM1, so it is destroyed before the base class takes its
    // environment down.
    ficha.reset();
    MdiFormsTest::TearDown();
  }
  std::string ItensComitados() {
    // Gives the items of movement 1 as one string in idItem order, such as
    // "1|7|2.000|8.500|N|5102|040". CONCAT_WS skips nulls, so an unset column shortens the row
    // instead of leaving an empty place.
    return Comitado(
        "SELECT GROUP_CONCAT(CONCAT_WS('|', idItem, idProduto, CONCAT(qtde), CONCAT(valUn), cancelado, "
        "codCfop, cstICMS) ORDER BY idItem SEPARATOR ',') FROM itens WHERE idMovimentacao = 1");
  }
  // The movement as the wizard leaves it before an item: posted, current.
  void Movimento(const std::string& modo) {
    ExecutarComitado(
        "INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, stMov, dtMovimentacao, dtEmissao, idNatOp, uf, "
        "modFrete, docProprio) VALUES (1, '" +
        modo + "', 'NFe', 'M', '2026-12-10', '2026-12-10', 50, 'CE', 9, 'S')");
    DM1->zqMovimentacao.Open();
    // The row was inserted by SQL, so the dataset has to be opened and placed on it before the
    // items are opened for the current movement.
    ASSERT_TRUE(DM1->zqMovimentacao.Locate("idMovimentacao", {Variant(int64_t{1})}));
    DM1->zqItens.Open();
  }
  // "ADICIONAR ITEM": the next number, an appended row, the form.
  TfchAdicaoItemNfe* Adicionar(int32_t proximo) {
    // The order is the wizard's: the number is set and the row appended before the form is
    // created, so the form finds zqItens already in insert state.
    SequenciaItem = proximo;
    DM1->zqItens.Append();
    ficha = std::make_unique<TfchAdicaoItemNfe>();
    ficha->show();
    return ficha.get();
  }
  Currency Col(const char* campo) { return DM1->zqItens.FieldByName(campo).AsCurrency(); }
  static QColor Cor(QWidget* w, QPalette::ColorRole papel) { return w->palette().color(papel); }

  std::shared_ptr<TEscolhedorRoteirizado> escolhedor = std::make_shared<TEscolhedorRoteirizado>();
  // Members are initialised in declaration order, so the chooser exists before the scope that
  // takes it. The form is declared last and is therefore destroyed first.
  TEscolhedorScope escopo{escolhedor};
  std::unique_ptr<TfchAdicaoItemNfe> ficha;
};

TEST_F(AdicaoItemNFe, AnExitProductAtItsTierPriceWithTheTotalAndTheCodesClearingTheirTaxes) {
  TipoListaMovimentacao = "E";  // the last stock window: the wizard still uses the exit lists and look-up
  Movimento("S");
  TfchAdicaoItemNfe* f = Adicionar(1);
  EXPECT_EQ(f->windowTitle(), QString::fromUtf8("Adição do itens"));
  EXPECT_EQ(f->cbCFOP->currentText().left(6), "[5102]");
  // The combo holds as many codes as the exit list of PIS/COFINS codes, even though the global
  // direction says "E".
  EXPECT_EQ(f->cbCST_PIS->count(), static_cast<int>(TCst::CstPisCofinsSaida().size()));
  EXPECT_EQ(f->cbCST_IPI->itemText(0).left(4), "[50]");
  // The answer is queued before the click, because the look-up asks the chooser while the click is
  // running.
  escolhedor->QueueChave(7);
  f->btnAddProduto->click();
  ASSERT_EQ(escolhedor->Pedidos.size(), 1u);
  db::TQueryDataSet& i = DM1->zqItens;
  EXPECT_EQ(i.FieldByName("idProduto").AsLargeInt(), 7);
  EXPECT_EQ(i.FieldByName("idItem").AsInteger(), 1);
  EXPECT_EQ(Col("valUn"), C("8.5"));
  // The product has 12 here, but its item starts at zero: this value isn't carried over.
  EXPECT_EQ(Col("comb_pGLP"), Currency());
  for (const char* zero : {"valDesconto", "valFrete", "valOutrasDespesas"}) EXPECT_EQ(Col(zero), Currency()) << zero;
  EXPECT_EQ(f->cbCST_ICMS->currentText().left(4), "[00]");
  EXPECT_EQ(f->cbCST_IPI->currentText().left(4), "[50]");

  i.FieldByName("qtde") = Variant(Currency(2));
  i.FieldByName("valDesconto") = Variant(Currency(1));
  i.FieldByName("valFrete") = Variant(C("0.5"));
  i.FieldByName("valOutrasDespesas") = Variant(C("0.25"));
  f->dbEdtQtdeExit();
  // 2 at 8.50 make 17.00; less the discount of 1.00, plus 0.50 freight and 0.25 other expenses,
  // that is 16.75.
  EXPECT_TRUE(f->edtTotal->text().endsWith("16,75")) << f->edtTotal->text().toStdString();
  // CST IPI 50 keeps its base, rate and value; CST PIS 07 clears them.
  EXPECT_EQ(Col("vIPI"), C("1.6"));
  // Checked to be above zero first, so that the zero after the change to 07 is known to come from
  // the clearing. The IPI of 1.60 is 10% of 16.00, the goods less the discount.
  EXPECT_GT(Col("bcPIS"), Currency());
  f->cbCST_PIS->setCurrentIndex(IndiceDoCodigo(combo_ex2::Itens(*f->cbCST_PIS), "07", -1));
  // The taxes are worked out again when the quantity field is left, so the exit handler is called
  // after each change of code.
  f->dbEdtQtdeExit();
  EXPECT_EQ(Col("bcPIS"), Currency());
  EXPECT_EQ(Col("pPIS"), Currency());
  EXPECT_EQ(Col("vPIS"), Currency());
  EXPECT_EQ(Col("vIPI"), C("1.6"));
  // ICMS 40 clears the own and the ST fields.
  f->cbCST_ICMS->setCurrentIndex(IndiceDoCodigo(combo_ex2::Itens(*f->cbCST_ICMS), "40", -1));
  f->dbEdtQtdeExit();
  for (const char* zero : {"pICMS", "bcICMS", "vICMS", "bcICMSST", "vICMSST"}) EXPECT_EQ(Col(zero), Currency()) << zero;

  // "ADICIONAR" commits and asks; Yes gives the next number to a new row and the form stays.
  dialogs.QueueMensagem(IDYES);
  f->btnAdd->click();
  ASSERT_FALSE(Mensagens().empty());
  EXPECT_EQ(Mensagens().back(), "Deseja inserir outro registro?");
  // The stored CST is the origin digit 0 followed by the code 40 chosen last, hence 040.
  EXPECT_EQ(ItensComitados(), "1|7|2.000|8.500|N|5102|040");
  EXPECT_EQ(SequenciaItem, 2);
  EXPECT_EQ(i.State(), db::TDataSetState::dsInsert);
  EXPECT_TRUE(f->isVisible());
  EXPECT_TRUE(f->edtTotal->text().isEmpty());
  // The second item gets no typed quantity and no chosen code. The last check shows it with
  // quantity 1 and the product's own 000, so nothing of the first item's 040 has carried over.
  escolhedor->QueueChave(7);
  f->btnAddProduto->click();
  dialogs.QueueMensagem(IDNO);
  f->btnAdd->click();
  EXPECT_EQ(f->result(), QDialog::Accepted);
  EXPECT_EQ(f->State, db::TDataSetState::dsBrowse);
  EXPECT_EQ(ItensComitados(), "1|7|2.000|8.500|N|5102|040,2|7|1.000|8.500|N|5102|000");
}

TEST_F(AdicaoItemNFe, AnEntryMovementKeepsTheTotalAndTheCfopsSingleRuleAppliesWithoutAnOrigin) {
  Movimento("E");
  TfchAdicaoItemNfe* f = Adicionar(1);
  escolhedor->QueueChave(7);
  f->btnAddProduto->click();
  f->dbEdtQtdeExit();
  // For an entry the same exit handler leaves the total empty, whereas for an exit it fills it in.
  EXPECT_TRUE(f->edtTotal->text().isEmpty());
  db::TQueryDataSet& i = DM1->zqItens;
  // Set before the CFOP is chosen, to show that a rule without an origin replaces the codes and
  // rates but leaves the item's origin at 2.
  i.FieldByName("orig") = Variant(int32_t{2});
  f->cbCFOP->setCurrentIndex(IndiceDoCodigo(combo_ex2::Itens(*f->cbCFOP), "5405", -1));
  EXPECT_EQ(i.FieldByName("cstICMS").AsString(), "060");
  EXPECT_EQ(i.FieldByName("cstPIS").AsString(), "07");
  EXPECT_EQ(i.FieldByName("cstIPI").AsString(), "50");
  // The product's own rate is 10, so the 5 shows that the rule of 5405 has taken its place.
  EXPECT_EQ(Col("pIPI"), Currency(5));
  EXPECT_EQ(i.FieldByName("orig").AsInteger(), 2);
  EXPECT_EQ(f->cbCST_ICMS->currentText().left(4), "[60]");
  EXPECT_EQ(f->cbCST_PIS->currentText().left(4), "[07]");
}

TEST_F(AdicaoItemNFe, AnEditedItemKeepsItsNumberAndTheQuantityBeforeAProductReadsNoPrice) {
  Movimento("S");
  ConfigurarComitado("INFOGERAL", "MODOVENDA", "2");
  TipoListaMovimentacao = "S";
  TfchAdicaoItemNfe* f = Adicionar(1);
  DM1->zqItens.FieldByName("qtde") = Variant(Currency(3));
  f->dbEdtQtdeExit();
  // With no product there is no price to look up, so the unit price stays null rather than
  // becoming zero.
  EXPECT_TRUE(DM1->zqItens.FieldByName("valUn").IsNull());
  dialogs.QueueMensagem(IDYES);
  f->btnCancelar->click();
  EXPECT_EQ(Mensagens().back(), "Deseja sair sem salvar as alterações?");
  // The Yes discards the appended row: the dataset is back in browse state and holds no item.
  EXPECT_EQ(DM1->zqItens.State(), db::TDataSetState::dsBrowse);
  EXPECT_EQ(DM1->zqItens.RecordCount(), 0);
  // The old form is destroyed first, because assigning a new one would build it while the old one
  // is still alive on the same dataset.
  ficha.reset();

  ExecutarComitado(
      "INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idItem, idProduto, qtde, valUn, codCfop, orig, "
      "cstICMS, cstPIS, cstCOFINS, cstIPI, cancelado) VALUES (30, 1, 5, 7, 1, 8.5, '5102', 0, '000', '01', '01', "
      "'50', 'N')");
  // The item was inserted by SQL, so the open dataset has to be refreshed before it can be edited.
  DM1->zqItens.Refresh();
  ASSERT_EQ(DM1->zqItens.RecordCount(), 1);
  SequenciaItem = 9;  // stale: the wizard sets it only for a new item
  DM1->zqItens.Edit();
  ficha = std::make_unique<TfchAdicaoItemNfe>();
  ficha->show();
  DM1->zqItens.FieldByName("qtde") = Variant(Currency(4));
  dialogs.QueueMensagem(IDNO);
  ficha->btnAdd->click();
  EXPECT_EQ(ficha->result(), QDialog::Accepted);
  // The quantity went from 1 to 4 while the number stayed 5: for a row in edit the form doesn't
  // take over SequenciaItem, which stands at 9.
  EXPECT_EQ(ItensComitados(), "5|7|4.000|8.500|N|5102|000");
}

TEST_F(AdicaoItemNFe, AKitGivesOneSavedRowPerComponentWithConsecutiveNumbersAndTheFormCloses) {
  TipoListaMovimentacao = "E";
  Movimento("S");
  // An item numbered 1 is already there, so the kit starts at 2 and its two components must take 2
  // and 3.
  ExecutarComitado(
      "INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idItem, idProduto, qtde, valUn, cancelado, codCfop, "
      "cstICMS) VALUES (30, 1, 1, 7, 1, 8.5, 'N', '5102', '000')");
  DM1->zqItens.Refresh();
  TfchAdicaoItemNfe* f = Adicionar(2);
  escolhedor->QueueChave(20);
  f->btnAddProduto->click();
  // The form accepts and closes from the look-up alone, without a click on btnAdd. The last
  // message, if there is one, is printed to explain a failure.
  EXPECT_EQ(f->result(), QDialog::Accepted) << (Mensagens().empty() ? "" : Mensagens().back());
  // The kit itself, product 20, has no row. Its components are saved with their quantities from
  // the composition and their own prices, 4 and 9.
  EXPECT_EQ(ItensComitados(), "1|7|1.000|8.500|N|5102|000,2|21|2.000|4.000|N|5102|000,3|22|1.000|9.000|N|5102|000");
}

TEST_F(AdicaoItemNFe, TheHeaderPanelsSwitchTheCardsAndRecolour) {
  Movimento("S");
  TfchAdicaoItemNfe* f = Adicionar(1);
  EXPECT_EQ(f->CardPanel1->currentWidget(), f->crdProdutos);
  // No product has been chosen yet, so neither special panel is shown. isVisibleTo asks about the
  // panel relative to the form, so a hidden parent above the form would not distort the answer.
  EXPECT_FALSE(f->pnlCombustivel->isVisibleTo(f));
  EXPECT_FALSE(f->pnlMedicamento->isVisibleTo(f));
  // The headers are panels and not buttons, so a real mouse event is sent instead of calling
  // click().
  QTest::mouseClick(f->pnlImpostos, Qt::LeftButton);
  EXPECT_EQ(f->CardPanel1->currentWidget(), f->crdImpostos);
  const QColor ativa(0x00, 0x4B, 0xCC);
  EXPECT_EQ(Cor(f->pnlImpostos, QPalette::WindowText), ativa);
  EXPECT_EQ(Cor(f->sublinhadoImpostos, QPalette::Window), ativa);
  // The header that lost its place goes back to the form's own Shadow colour and its underline to
  // white, so just one header looks active at a time.
  EXPECT_EQ(Cor(f->pnlProdutos, QPalette::WindowText), f->palette().color(QPalette::Shadow));
  EXPECT_EQ(Cor(f->sublinhadoProdutos, QPalette::Window), QColor(Qt::white));
  QTest::mouseClick(f->pnlProdutos, Qt::LeftButton);
  EXPECT_EQ(f->CardPanel1->currentWidget(), f->crdProdutos);
  EXPECT_EQ(Cor(f->pnlProdutos, QPalette::WindowText), ativa);
}

// The product's row holds the name and its chooser: the name field is what the label names.
TEST_F(AdicaoItemNFe, TheProductsNameFieldIsNamedByItsLabel) {
  Movimento("S");
  TfchAdicaoItemNfe* f = Adicionar(1);
  // Assistive tools read this interface. Qt takes a line edit's name from the label whose buddy it
  // is, so a buddy set to another widget in the row would leave this field without it.
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(f->dbeNome);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(QAccessible::Name).toStdString(), "Produto");
}

}  // namespace
