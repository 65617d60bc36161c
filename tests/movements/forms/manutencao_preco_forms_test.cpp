// The price maintenance windows in an MDI main window over the whole schema: reached from a saved purchase's
// document window, calculating, writing the products and their similar groups, and the price tables.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <set>

#include "base/empresa.h"
#include "base/forms/db_edit_ex.h"
#include "database/program_state.h"
#include "movements/forms/fmd_movimentacao_nfe.h"
#include "movements/forms/frm_manutencao_preco.h"
#include "movements/forms/lst_movimentacao_nfe.h"
#include "platform/access/rights.h"
#include "platform/db/query.h"
#include "platform/ui/data_grid.h"
#include "support/currency_text.h"
#include "support/mdi_forms_test.h"

namespace {

// Denies the controls it is given and grants everything else, so a test can take away one right
// and leave the rest of the window as usual.
class TNegados : public access_control::IRightsProvider {
 public:
  explicit TNegados(std::set<std::string> negados) : fNegados(std::move(negados)) {}
  bool ControleLiberado(const std::string& form, const std::string& controle) const override {
    // Keys have the form "form.control", for example "TfmdMovimentacaoNFe.btnCalcPreco". An entry
    // spelled differently denies nothing.
    return fNegados.count(form + "." + controle) == 0;
  }

 private:
  std::set<std::string> fNegados;
};

// Seeds one purchase with two items and one without, then drives the windows through the shared
// `DM1` datasets. The helpers therefore depend on which row is current there.
class ManutencaoPrecoForms : public testsupport::MdiFormsTest {
 protected:
  void SetUp() override {
    MdiFormsTest::SetUp();
    // A fatal assertion in the base `SetUp` returns from that function only, so without this check
    // the seeding would go on over a failed setup.
    if (HasFatalFailure()) return;
    DadosEmpresa.UF = "CE";
    // REPLACE lets the seed succeed whether or not the schema already brings a group 1.
    ExecutarComitado(
        "REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (1, 'MERCEARIA', 'P', '00')");
    // Products 1, 2 and 3 share similar group 5, product 4 has no group and a NULL freight, and
    // product 6 is alone in group 6. Products 2, 3 and 6 are in no movement, so any change to them
    // comes from a group update.
    ExecutarComitado(
        "INSERT INTO produtos (idProduto, idgrupoProduto, nome, idSimilar, valCompra, valVenda, valAquisicao, pFrete, "
        "pIPIEnt, pImpCompra, pCusto, pLucro, pImpVenda, pComissao, pICMSEnt, pCOFINSEnt, pPISEnt) VALUES "
        "(1, 1, 'ARROZ 5KG', 5, 90, 200, 80, 5, 10, 12, 10, 30, 18, 2, 12, 7.6, 1.65), "
        "(2, 1, 'ARROZ 1KG', 5, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), "
        "(3, 1, 'ARROZ 2KG', 5, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), "
        "(4, 1, 'FEIJAO', NULL, 7, 9, 0, NULL, 0, 0, 0, 20, 0, 0, 0, 0, 0), "
        "(6, 1, 'MILHO', 6, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)");
    // Movement 2 is left without items for the refusal test.
    ExecutarComitado(
        "INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, stMov, dtMovimentacao, dtEmissao, idNatOp) "
        "VALUES (1, 'E', 'NFe', 'M', CURDATE(), CURDATE(), 1), (2, 'E', 'NFe', 'M', CURDATE(), CURDATE(), 1)");
    // The unit prices 100 and 8.5 differ from the stored purchase prices 90 and 7, so the results
    // show which of the two a calculation started from.
    ExecutarComitado(
        "INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idItem, idProduto, qtde, valUn, cancelado) VALUES "
        "(10, 1, 1, 1, 2, 100, 'N'), (11, 1, 2, 4, 1, 8.5, 'N')");
  }
  // Purchase price, acquisition value, margin and sale price as one string. CONCAT_WS skips NULLs,
  // so a NULL column would shorten the string rather than leave an empty place.
  std::string Precos(int64_t id) {
    return Comitado(
        "SELECT CONCAT_WS('|', valCompra, valAquisicao, pLucro, valVenda) FROM produtos WHERE idProduto = " +
        std::to_string(id));
  }
  // The document window of a saved entry, from the entries' list.
  TfmdMovimentacaoNFe* Documento(int64_t id) {
    // The list takes its direction from this global, so it has to be set before the form is
    // created.
    TipoListaMovimentacao = 'E';
    auto* lista = MDI->CriaForm<TlstMovimentacaoNFe>();
    if (!lista) return nullptr;
    lista->cbSituacao->setCurrentIndex(0);
    // The edit button opens the current row, so the movement must be located first. A movement
    // missing from the list gives nullptr, which the callers check.
    if (!DM1->zqMovimentacao.Locate("idMovimentacao", {Variant(id)})) return nullptr;
    lista->BtnEdit->click();
    return Aberto<TfmdMovimentacaoNFe>();
  }
  // Opens the price window over movement 1, whose item rows are product 1 and then product 4.
  TfrmManutencaoPreco* Precificar() {
    TfmdMovimentacaoNFe* f = Documento(1);
    if (!f) return nullptr;
    f->btnCalcPreco->click();
    return Aberto<TfrmManutencaoPreco>();
  }
  // The item row of a product becomes current, the calculated row posted first as a move in the grid does.
  static void Linha(int64_t idProduto) {
    if (DM1->zqItens.Editing()) DM1->zqItens.Post();
    // ASSERT leaves only this helper. The test itself goes on, with the former row still current.
    ASSERT_TRUE(DM1->zqItens.Locate("idProduto", {Variant(idProduto)}));
  }
  // Reads the current item row, so call `Linha` first when the row matters.
  static Currency Col(const char* campo) { return DM1->zqItens.FieldByName(campo).AsCurrency(); }
  // The operator clicks a button cell ("btnPrecos", "btnSimilares") of the row of a product.
  static void Clicar(TfrmManutencaoPreco* p, const char* coluna, int64_t idProduto) {
    ui::TDataGrid* g = p->dbgProdutos;
    const db::TQueryDataSet& itens = DM1->zqItens;
    int linha = -1;
    // `RowValue` reads a row by its number from 1 without moving the current one, so it is the
    // click itself that has to select the row. `ViewRowOf` turns the dataset row into the grid's.
    for (int r = 1; r <= itens.RecordCount(); ++r)
      if (itens.RowValue(r, itens.FieldIndex("idProduto")).AsInt64() == idProduto) linha = g->ViewRowOf(r);
    ASSERT_GE(linha, 0);
    const QModelIndex celula = g->model()->index(linha, g->Model().ColumnNamed(coluna));
    // A cell scrolled out of sight has its rectangle outside the viewport, and the click would
    // miss it.
    g->scrollTo(celula);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(celula).center());
  }
  // The operator types into a field over its whole text and leaves it with Tab.
  void Digitar(TDBEditEx* e, const char* texto) {
    e->window()->activateWindow();
    // Focus events reach a field only in the active window, and the fields' enter and exit
    // handling hangs on them.
    ASSERT_TRUE(QTest::qWaitForWindowActive(e->window()));
    e->setFocus();
    QCoreApplication::processEvents();
    // Typing replaces selected text. Without this the keys would be added to the value already
    // shown.
    e->selectAll();
    QTest::keyClicks(e, texto);
    // Leaving the field is what hands the typed text on, as with the sale price that gives its
    // margin on exit.
    QTest::keyClick(e, Qt::Key_Tab);
    QCoreApplication::processEvents();
  }

};

TEST_F(ManutencaoPrecoForms, TheButtonIsHiddenWithoutTheRight) {
  // The scope object needs a name: a temporary would be destroyed at the end of this statement,
  // before the document window opens.
  access_control::TRightsProviderScope direitos(
      std::make_shared<TNegados>(std::set<std::string>{"TfmdMovimentacaoNFe.btnCalcPreco"}));
  TfmdMovimentacaoNFe* f = Documento(1);
  ASSERT_TRUE(f);
  // `isVisibleTo` asks whether the button would show if `f` did, so the answer does not depend on
  // `f` itself being on screen.
  EXPECT_FALSE(f->btnCalcPreco->isVisibleTo(f));
}

TEST_F(ManutencaoPrecoForms, TheButtonRefusesAMovementWithoutItems) {
  TfmdMovimentacaoNFe* f = Documento(2);
  ASSERT_TRUE(f);
  // Establishes that the button can be used, so the missing window below is due to the empty item
  // list and not to a right.
  ASSERT_TRUE(f->btnCalcPreco->isVisibleTo(f));
  f->btnCalcPreco->click();
  EXPECT_EQ(Aberto<TfrmManutencaoPreco>(), nullptr);
  ASSERT_FALSE(dialogs.Calls().empty());
  EXPECT_EQ(dialogs.Calls().back().Texto, "Não existe produtos para calcular o preço.");
  EXPECT_EQ(dialogs.Calls().back().Flags, 48);
}

// The document window shows only its own columns of the items the two windows share.
TEST_F(ManutencaoPrecoForms, TheGridShowsItsColumnsInOrderOverTheDocumentsItems) {
  TfrmManutencaoPreco* p = Precificar();
  ASSERT_TRUE(p) << (Mensagens().empty() ? "" : Mensagens().back());
  ui::TDataGrid* g = p->dbgProdutos;
  const QHeaderView* h = g->horizontalHeader();
  std::vector<std::string> vistas;
  // Walks the header by visual position and maps each to its logical column, which gives the order
  // the operator sees even if columns were moved.
  for (int v = 0; v < h->count(); ++v) {
    const int c = h->logicalIndex(v);
    if (!g->isColumnHidden(c)) vistas.push_back(g->model()->headerData(c, Qt::Horizontal).toString().toStdString());
  }
  EXPECT_EQ(vistas, (std::vector<std::string>{"ID", "Nome", "Valor de Aquisição", "Margem de Lucro", "Valor de Venda",
                                              "Valor da Última Compra", "Preços", "Similares"}));
}

// The row stays saved between calculations, so what the operator types must start its edit.
TEST_F(ManutencaoPrecoForms, ATypedMarginAndATypedSalePriceReachTheSavedRow) {
  TfrmManutencaoPreco* p = Precificar();
  ASSERT_TRUE(p) << (Mensagens().empty() ? "" : Mensagens().back());
  Linha(4);
  // Starting from browse state shows that the typing itself opens the edit.
  ASSERT_EQ(DM1->zqItens.State(), db::TDataSetState::dsBrowse);
  const ui::TDataSetModel& colunas = p->dbgProdutos->Model();
  EXPECT_EQ(colunas.headerData(colunas.ColumnOfField("valUn"), Qt::Horizontal).toString(),
            QString::fromUtf8("Valor da Última Compra"));
  Digitar(p->dbepLucro, "50");
  QTest::mouseClick(p->btnCalcular, Qt::LeftButton);
  // 8.50 plus 50 % profit.
  EXPECT_EQ(Col("pLucro"), C("50"));
  EXPECT_EQ(Col("valVenda"), C("12.75"));
  // The profit in money: 12.75 - 8.50 = 4.25.
  EXPECT_EQ(p->edtLuvroVal->text(), "4,25");
  Digitar(p->DBEditEx25, "17");
  EXPECT_EQ(Col("valVenda"), C("17"));
  // Worked back from the typed price: (17 - 8.50) / 8.50 = 100 %.
  EXPECT_EQ(Col("pLucro"), C("100"));
  EXPECT_EQ(p->DBEditEx25->text(), "17,000");  // the sale price column's three decimals
  // The answer is queued before the click because the question is asked while the click is being
  // handled.
  dialogs.QueueMensagem(IDYES);
  QTest::mouseClick(p->btnGravar, Qt::LeftButton);
  Liberar();
  // With no cost percentages the acquisition value equals the unit price of 8.50. The seeded
  // prices were 7 and 9.
  EXPECT_EQ(Precos(4), "8.500|8.500|100.000|17.000");
}

TEST_F(ManutencaoPrecoForms, CalculatingShowsTheValuesAndSavingWritesEveryProductOfTheMovement) {
  TfrmManutencaoPreco* p = Precificar();
  ASSERT_TRUE(p) << (Mensagens().empty() ? "" : Mensagens().back());
  EXPECT_EQ(p->windowTitle(), QString::fromUtf8("Manutenção de Preços"));
  ASSERT_TRUE(DM1->cdsManutencaoSimilares.Active());

  // The product without a freight percentage: the empty edit counts 0 and shows it.
  Linha(4);
  // The NULL freight is shown as an empty field, not as zero.
  EXPECT_TRUE(p->dbepFrete->text().isEmpty());
  p->btnCalcular->click();
  EXPECT_EQ(Col("pFrete"), Currency());
  EXPECT_FALSE(p->dbepFrete->text().isEmpty());

  Linha(1);
  EXPECT_EQ(p->edtFreteVal->text(), "0,00");  // a new row clears the value boxes
  p->cbObterImpCompra->setChecked(true);
  p->btnCalcular->click();
  // With the box checked the purchase tax is the sum of the product's entry rates, 12 + 7.6 + 1.65
  // = 21.25, in place of the stored 12.
  EXPECT_EQ(Col("pImpCompra"), C("21.25"));
  EXPECT_EQ(p->edtFreteVal->text(), "5,00");
  // 100 + 5 + 10 = 115, plus 21.25 % purchase taxes.
  EXPECT_EQ(Col("valAquisicao"), C("139.44"));
  // Unchecked again, so that the 12 typed next is used instead of the summed rates.
  p->cbObterImpCompra->setChecked(false);
  ASSERT_EQ(DM1->zqItens.State(), db::TDataSetState::dsBrowse);  // each calculation posts the row
  Digitar(p->dbepImpCompra, "12");
  QTest::mouseClick(p->btnCalcular, Qt::LeftButton);
  // Acquisition is 115 x 1.12 = 128.80. Cost 10 % and profit 30 % are added on it, giving 180.32;
  // sale tax 18 % and commission 2 % are shares of the price itself, so 180.32 / 0.80 = 225.40.
  EXPECT_EQ(Col("valVenda"), C("225.4"));
  // 30 % of the acquisition value: 128.80 x 0.30 = 38.64.
  EXPECT_EQ(p->edtLucroReal->text(), "38,64");

  // A typed sale price gives its margin when the field is left.
  ASSERT_EQ(DM1->zqItens.State(), db::TDataSetState::dsBrowse);
  Digitar(p->DBEditEx25, "250");
  // The same sum backwards: 250 x 0.80 = 200, less 128.80 and the 12.88 of cost leaves 58.32,
  // which is 45.2795 % of 128.80.
  EXPECT_EQ(Col("pLucro"), C("45.2795"));
  EXPECT_EQ(p->DBEditEx25->text(), "250,000");
  EXPECT_EQ(p->edtLucroReal->text(), "58,32");

  // A purchase price that is no amount: the conversion error, nothing changed.
  const size_t antes = dialogs.Calls().size();
  // `setText` puts the text in without key events, so the bad amount is still there when the
  // calculation reads it.
  p->dbeValCompra->setText("1x2");
  p->btnCalcular->click();
  ASSERT_EQ(dialogs.Calls().size(), antes + 1);
  EXPECT_EQ(Col("pLucro"), C("45.2795"));
  // A valid amount goes back in, since the field is still on the window when the prices are saved.
  p->dbeValCompra->setText("100,000");

  dialogs.QueueMensagem(IDNO);
  p->btnGravar->click();
  EXPECT_EQ(dialogs.Calls().back().Texto, "Deseja gravar as alterações dos registros?");
  // Answering no leaves the seeded prices of product 1 in the table.
  EXPECT_EQ(Precos(1), "90.000|80.000|30.000|200.000");
  dialogs.QueueMensagem(IDYES);
  p->btnGravar->click();
  Liberar();
  EXPECT_EQ(Aberto<TfrmManutencaoPreco>(), nullptr);
  // The margin 45.2795 is stored with three decimals, hence 45.280.
  EXPECT_EQ(Precos(1), "100.000|128.800|45.280|250.000");
  // Product 2 is not in the movement. It gets the same four values because it shares group 5 with
  // product 1.
  EXPECT_EQ(Precos(2), "100.000|128.800|45.280|250.000");
  // Calculated first with no freight: 8.50 plus 20 % profit.
  EXPECT_EQ(Precos(4), "8.500|8.500|20.000|10.200");
  EXPECT_FALSE(DM1->cdsManutencaoSimilares.Active());
}

TEST_F(ManutencaoPrecoForms, AnUncheckedSimilarProductKeepsItsPricesAndTheMarksLastWhileTheWindowDoes) {
  TfrmManutencaoPreco* p = Precificar();
  ASSERT_TRUE(p);
  Clicar(p, "btnSimilares", 4);
  EXPECT_EQ(dialogs.Calls().back().Texto, "Este produto não possui similares.");
  EXPECT_EQ(Aberto<TfrmManutencaoSimilares>(), nullptr);

  Clicar(p, "btnSimilares", 1);
  auto* s = Aberto<TfrmManutencaoSimilares>();
  ASSERT_TRUE(s);
  db::TMemTable& t = DM1->cdsManutencaoSimilares;
  // Group 5 has three products, and two of them are listed when the window is opened from product
  // 1.
  ASSERT_EQ(t.RecordCount(), 2);
  ASSERT_TRUE(t.Locate("ID", Variant(int64_t{3})));
  // The row is left in edit, without a Post. The mark read after reopening shows that saving keeps
  // it all the same.
  t.Edit();
  t.FieldByName("Atualizar").SetValue(Variant(false));
  dialogs.QueueMensagem(IDYES);
  s->btnGravar->click();
  EXPECT_EQ(dialogs.Calls().back().Texto, "Deseja gravar as alterações?");
  Liberar();
  EXPECT_EQ(Aberto<TfrmManutencaoSimilares>(), nullptr);

  // Opened again: no row twice, the mark kept, only the group shown.
  Clicar(p, "btnSimilares", 1);
  s = Aberto<TfrmManutencaoSimilares>();
  ASSERT_TRUE(s);
  ASSERT_EQ(t.RecordCount(), 2);
  ASSERT_TRUE(t.Locate("ID", Variant(int64_t{3})));
  EXPECT_FALSE(t.FieldByName("Atualizar").AsBoolean());
  // A row of group 6 is put into the same table by hand, so the filter has a row to hide.
  t.Append();
  t.FieldByName("ID").SetValue(Variant(int64_t{6}));
  t.FieldByName("Atualizar").SetValue(Variant(true));
  t.FieldByName("idSimilar").SetValue(Variant(int32_t{6}));
  t.Post();
  s->Filtrar(5);
  int mostradas = 0;
  // Filtered rows stay in the model and are only hidden in the view, so the visible ones are
  // counted here.
  for (int r = 0; r < s->grdSimilares->model()->rowCount(); ++r) mostradas += s->grdSimilares->isRowHidden(r) ? 0 : 1;
  EXPECT_EQ(mostradas, 2);
  dialogs.QueueMensagem(IDYES);
  s->btnSairClick();
  Liberar();

  // The clicks on product 1's button made its row current, so this calculates product 1.
  p->btnCalcular->click();
  dialogs.QueueMensagem(IDYES);
  p->btnGravar->click();
  Liberar();
  // Product 2 kept its mark and takes the calculated values, while product 3, unmarked, still has
  // its seeded ones below.
  EXPECT_EQ(Precos(2), "100.000|128.800|30.000|225.400");
  EXPECT_EQ(Precos(3), "3.000|0.000|0.000|4.000");
}

TEST_F(ManutencaoPrecoForms, ThePriceTablesOfTheProductAreEditedAndCommittedOrRolledBack) {
  ExecutarComitado("INSERT INTO tabela_precos (idTabelaPreco, nome) VALUES (1, 'VAREJO'), (2, 'ATACADO')");
  // Product 1 has two table prices, product 2 has one and product 4 has none.
  ExecutarComitado("INSERT INTO precos (idProduto, idTabelaPreco, valVenda) VALUES (1, 1, 100), (1, 2, 96), (2, 1, 3)");
  TfrmManutencaoPreco* p = Precificar();
  ASSERT_TRUE(p);
  Clicar(p, "btnPrecos", 4);
  EXPECT_EQ(dialogs.Calls().back().Texto, "Este produto não possui tabela de preços.");
  EXPECT_EQ(Aberto<TfrmManutencaoTabelas>(), nullptr);

  Clicar(p, "btnPrecos", 1);
  auto* t = Aberto<TfrmManutencaoTabelas>();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->windowTitle(), QString::fromUtf8("Manutenção Tabelas de Preço"));
  ASSERT_EQ(t->fdmTabelas.RecordCount(), 2);
  // The margin is over the stored acquisition value of 80: (100 - 80) / 80 = 25 %. The last
  // purchase price of 100 is the item's unit price, not the product's 90.
  EXPECT_EQ(t->fdmTabelas.FieldByName("Margem").AsCurrency(), Currency(25));
  EXPECT_EQ(t->fdmTabelas.FieldByName("UltimaCompra").AsCurrency(), Currency(100));

  // A changed price goes to the table at once and the list is read again.
  ui::TDataSetModel& m = t->grdTabelas->Model();
  const int coluna = m.ColumnOfField("ValVenda");
  ASSERT_GE(coluna, 0);
  EXPECT_FALSE(m.flags(m.index(0, m.ColumnOfField("Descricao"))) & Qt::ItemIsEditable);
  // View rows count from 0 and dataset rows from 1, so index 1 here is row 2 below.
  ASSERT_TRUE(m.setData(m.index(1, coluna), QVariant("120"), Qt::EditRole));
  QCoreApplication::processEvents();
  // (120 - 80) / 80 = 50 %, worked out when the list was read again.
  EXPECT_EQ(t->fdmTabelas.RowValue(2, t->fdmTabelas.FieldIndex("Margem")).AsCurrency(), Currency(50));
  // The window already shows the new margin, but the price is not committed yet, so a committed
  // read still gives 96.
  EXPECT_EQ(Comitado("SELECT CONCAT(valVenda) FROM precos WHERE idProduto = 1 AND idTabelaPreco = 2"),
            "96.0000");
  dialogs.QueueMensagem(IDYES);
  t->btnSair->click();
  EXPECT_EQ(dialogs.Calls().back().Texto, "Deseja sair sem salvar?");
  Liberar();
  EXPECT_EQ(Comitado("SELECT CONCAT(valVenda) FROM precos WHERE idProduto = 1 AND idTabelaPreco = 2"),
            "96.0000");

  Clicar(p, "btnPrecos", 1);
  t = Aberto<TfrmManutencaoTabelas>();
  ASSERT_TRUE(t);
  // The window was closed and a new one opened, so its model is fetched anew; `m` belonged to the
  // old grid.
  ui::TDataSetModel& m2 = t->grdTabelas->Model();
  ASSERT_TRUE(m2.setData(m2.index(0, coluna), QVariant("110"), Qt::EditRole));
  QCoreApplication::processEvents();
  dialogs.QueueMensagem(IDYES);
  t->btnGravar->click();
  Liberar();
  // The 110 was committed, and the 120 from the first window was rolled back on leaving.
  EXPECT_EQ(Comitado("SELECT GROUP_CONCAT(valVenda ORDER BY idProduto, idTabelaPreco) FROM precos"),
            "110.0000,96.0000,3.0000");
}

// Only the second item's product has a price table: a row's button answers for its own row, whichever row was
// current, from the mouse and from the keyboard.
TEST_F(ManutencaoPrecoForms, APricesCellAnswersForItsOwnRow) {
  ExecutarComitado("INSERT INTO tabela_precos (idTabelaPreco, nome) VALUES (1, 'VAREJO')");
  ExecutarComitado("INSERT INTO precos (idProduto, idTabelaPreco, valVenda) VALUES (4, 1, 11)");
  TfrmManutencaoPreco* p = Precificar();
  ASSERT_TRUE(p);
  // The current row is product 1's while the button clicked next is product 4's, so an answer
  // taken from the current row would be the refusal.
  ASSERT_EQ(DM1->zqItens.FieldByName("idProduto").AsLargeInt(), 1);
  const size_t antes = Mensagens().size();
  Clicar(p, "btnPrecos", 4);
  auto* t = Aberto<TfrmManutencaoTabelas>();
  ASSERT_TRUE(t);
  EXPECT_EQ(Mensagens().size(), antes);
  ASSERT_EQ(t->fdmTabelas.RecordCount(), 1);
  EXPECT_EQ(t->fdmTabelas.FieldByName("ValVenda").AsCurrency(), Currency(11));
  // Leaving asks its question even though nothing was changed.
  dialogs.QueueMensagem(IDYES);
  t->btnSair->click();
  Liberar();
  ASSERT_EQ(Aberto<TfrmManutencaoTabelas>(), nullptr);

  Clicar(p, "btnPrecos", 1);
  EXPECT_EQ(Aberto<TfrmManutencaoTabelas>(), nullptr);
  ASSERT_EQ(Mensagens().size(), antes + 2);  // the question of "Sair", then this
  EXPECT_EQ(dialogs.Calls().back().Texto, "Este produto não possui tabela de preços.");
  EXPECT_EQ(dialogs.Calls().back().Flags, MB_ICONERROR);

  // The keyboard: from "Similares" of the first row to its "Preços", Space; then the second row's.
  ui::TDataGrid* g = p->dbgProdutos;
  g->setFocus();
  QTest::keyClick(g, Qt::Key_End);
  // End goes to the last column of the row, and one step left of it is the prices button.
  ASSERT_EQ(g->currentIndex().column(), g->Model().ColumnNamed("btnSimilares"));
  QTest::keyClick(g, Qt::Key_Left);
  ASSERT_EQ(g->currentIndex().column(), g->Model().ColumnNamed("btnPrecos"));
  QTest::keyClick(g, Qt::Key_Space);
  EXPECT_EQ(Mensagens().size(), antes + 3);
  EXPECT_EQ(Aberto<TfrmManutencaoTabelas>(), nullptr);
  // Moving down in the grid also moves the dataset, so the next Space acts on product 4.
  QTest::keyClick(g, Qt::Key_Down);
  EXPECT_EQ(DM1->zqItens.FieldByName("idProduto").AsLargeInt(), 4);
  QTest::keyClick(g, Qt::Key_Space);
  t = Aberto<TfrmManutencaoTabelas>();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->fdmTabelas.FieldByName("ValVenda").AsCurrency(), Currency(11));
  EXPECT_EQ(Mensagens().size(), antes + 3);
}

}  // namespace
