#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include "base/forms/combo_box_ex2.h"
#include "database/data_module.h"
#include "database/forms/fch_base.h"
#include "database/sql_helpers.h"
#include "base/forms/db_edit_ex.h"
#include "registry/forms/lst_fornecedor_produto.h"
#include "registry/forms/lst_protudos.h"
#include "registry_forms_fixture.h"
#include "support/grid_mouse.h"

namespace {

// Stands in for the product record form: the row of zqProdutos by its name field.
class TfchProdutosFalso : public TfchBase {
  Q_OBJECT

 public:
  TfchProdutosFalso() {
    DBENumReg->SetDataBinding(&DM1->zqProdutos, "idProduto");
    // Created by hand as a child of pnlCampos, which deletes it with the form. Bound to the name,
    // it shows which record the form was opened on.
    edtNome = new TDBEditEx(pnlCampos);
    edtNome->SetDataBinding(&DM1->zqProdutos, "nome");
  }
  TDBEditEx* edtNome;
};

class ProductList : public RegistryFormsTest {
 protected:
  void SetUp() override {
    RegistryFormsTest::SetUp();
    if (HasFatalFailure()) return;
    // The doubled quote stores the name A'GUA, so that a filter or search pasting values into its
    // SQL would break. Group 1 is used below without being inserted here.
    Exec("INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (2, 'BEBIDAS', 'P', '00'), "
         "(3, 'A''GUA', 'P', '00')");
    Exec("INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, valVenda, status, automatico, EstoqueMin) VALUES "
         "(1, 1, 'CANETA', 'UN', 2.5, 'A', 'N', 5), (2, 2, 'SUCO', 'UN', 4, 'A', 'N', 5), "
         "(3, 3, 'AGUA MINERAL', 'UN', 1, 'I', 'N', 5), (4, 1, 'KIT DO SISTEMA', 'UN', 9, 'A', 'S', 0), "
         "(5, 3, 'AGUA COM GAS', 'UN', 2, 'A', 'N', 0), (6, 2, 'REFRIGERANTE', 'UN', 6, 'I', 'N', 0)");
    // Sets stock around the minimum of 5: product 1 gets 2, below it, and product 2 gets exactly
    // 5. The update relies on the stock rows already being there. Product 3 then loses its row, to
    // cover a product with no stock record.
    Exec("UPDATE produtos_estoque SET estoque = CASE idProduto WHEN 1 THEN 2 WHEN 2 THEN 5 ELSE 10 END");
    Exec("DELETE FROM produtos_estoque WHERE idProduto = 3");
    Conn().Commit();
  }
  TlstProtudos* Abrir() { return MDI->CriaForm<TlstProtudos>(); }
  static void Escolher(TComboBoxEx2* cb, const char* texto) { cb->setCurrentIndex(cb->findText(QString::fromUtf8(texto))); }
  std::vector<std::string> Ids() { return Coluna(DM1->zqProdutos, "idProduto"); }
};

TEST_F(ProductList, OpensOnTheActiveProductsOfEveryGroupWithItsColumns) {
  TlstProtudos* lista = Abrir();
  ASSERT_TRUE(lista);
  EXPECT_EQ(lista->windowTitle().toStdString(), "Lista de Produtos");
  EXPECT_EQ(lista->cbGrupo->currentText().toStdString(), "- Todos");
  EXPECT_EQ(lista->cbGrupo->count(), 4);
  EXPECT_EQ(lista->cbGrupo->itemText(1).toStdString(), "[3]  A'GUA") << "groups in description order";
  EXPECT_EQ(lista->cbStatus->currentText().toStdString(), "[A] Ativo");
  // Products 3 and 6 are inactive, and 4 is left out as a system product (automatico = 'S').
  EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "2", "5"}));
  EXPECT_EQ(lista->cxGrid1DBTableView1->VisibleColumns().size(), 24u);
  const std::vector<std::string> titulos = Titulos(*lista->cxGrid1DBTableView1);
  ASSERT_EQ(titulos.size(), 24u);
  EXPECT_EQ(titulos.front(), "ID");
  for (const char* t : {"Grupo", "Nome", "Marca", "Localização", "Val. Venda", "Estoque", "Estoque Min.", "CST COFINS"})
    EXPECT_NE(std::find(titulos.begin(), titulos.end(), t), titulos.end()) << t;
  EXPECT_EQ(DM1->zqProdutos.FieldByName("valVenda").DisplayFormat, "0.000");
  EXPECT_EQ(DM1->zqProdutos.FieldByName("estoque").DisplayFormat, "0.000#,###");
  EXPECT_EQ(DM1->zqProdutos.FieldByName("EstoqueMin").DisplayFormat, "0.0000#,####");
  EXPECT_EQ(DM1->zqProdutos.FieldByName("pICMS").DisplayFormat, "0.00#,##");
  EXPECT_FALSE(DM1->zqProdutos.FieldByName("ncm").Visible);
  EXPECT_EQ(lista->BitBtn1->text().toStdString(), "Fornecedores");
}

TEST_F(ProductList, WithTheOptimisedSettingItOpensOnTheFirstGroupAndTheSearchWaitsForTwoCharacters) {
  // Stored before the list opens, since the setting decides the group it starts on.
  SetConfig("InfoGeral", "OtimizarListaProdutos", Variant(true), Conn(), true);
  TlstProtudos* lista = Abrir();
  ASSERT_TRUE(lista);
  EXPECT_EQ(lista->cbGrupo->currentText().toStdString(), "[3]  A'GUA");
  // The first group in description order also holds product 3, which is inactive and so not
  // listed.
  EXPECT_EQ(Ids(), std::vector<std::string>{"5"});

  Escolher(lista->cbGrupo, "- Todos");
  // An empty search lists nothing under this setting, while the two letters "AG" below are enough
  // to search.
  EXPECT_TRUE(Buscar([&] { lista->BtnLocalizar->click(); }, "", "").listados.empty());
  const TBusca b = Buscar([&] { lista->BtnLocalizar->click(); }, "AG", "");
  EXPECT_EQ(b.titulo, "Busca");
  EXPECT_EQ(b.listados, std::vector<std::string>{"5"}) << "active products only, as the list's status";
}

TEST_F(ProductList, TheFiltersAreBoundValuesAndTheListRefreshesWhenItComesBack) {
  TlstProtudos* lista = Abrir();
  ASSERT_TRUE(lista);
  Escolher(lista->cbGrupo, "[3]  A'GUA");
  Escolher(lista->cbStatus, "[I] Inativo");
  EXPECT_EQ(Ids(), std::vector<std::string>{"3"});
  const std::string filtro = DM1->zqProdutos.SQL()[5];
  EXPECT_NE(filtro.find(":grupo"), std::string::npos) << filtro;
  EXPECT_NE(filtro.find(":status"), std::string::npos) << filtro;
  // The status must reach the statement as a parameter, not as a quoted literal in its text.
  EXPECT_EQ(filtro.find("'I'"), std::string::npos) << filtro;
  Escolher(lista->cbStatus, " - Todos");
  EXPECT_EQ(Ids(), (std::vector<std::string>{"3", "5"}));

  // What the record form wrote shows when the list is active again.
  RegistrarJanela<TfchProdutosFalso>();
  JanelasShell().Classes["TfchProdutos"] = JanelasShell().Classes["TfchProdutosFalso"];
  lista->BtnEdit->click();
  ASSERT_TRUE(Aberto<TfchProdutosFalso>());
  // Ends the edit that BtnEdit began, so the form closes with nothing pending.
  DM1->zqProdutos.Cancel();
  // Changes the row by plain SQL, past the dataset. The new name can show only if the list reads
  // its rows again.
  DM1->FDConnection.ExecDirect("UPDATE produtos SET nome = 'AGUA DA FONTE' WHERE idProduto = 5");
  Aberto<TfchProdutosFalso>()->close();
  Liberar();
  auto* area = principal->findChild<QMdiArea*>();
  // The list's parent widget is its MDI subwindow; activating it takes the same route as an
  // operator returning to the list.
  area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(lista->parentWidget()));
  ASSERT_TRUE(DM1->zqProdutos.Locate("idProduto", {Variant(int64_t{5})}));
  EXPECT_EQ(DM1->zqProdutos.FieldByName("nome").AsString(), "AGUA DA FONTE");
}

TEST_F(ProductList, RowsBelowTheirMinimumStockAreRed) {
  // Makes product 3 active, so the row without a stock record is on the list too.
  Exec("UPDATE produtos SET status = 'A'");
  Conn().Commit();
  TlstProtudos* lista = Abrir();
  ASSERT_TRUE(lista);
  QAbstractItemModel* modelo = lista->cxGrid1DBTableView1->model();
  // Only stock strictly below the minimum is red: 2 against 5 is, 5 against 5 is not. Product 3
  // has a minimum of 5 but no stock record, and stays uncoloured.
  const struct {
    int64_t id;
    bool vermelho;
  } casos[] = {{1, true}, {2, false}, {3, false}, {5, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(DM1->zqProdutos.Locate("idProduto", {Variant(c.id)}));
    const int linha = lista->cxGrid1DBTableView1->ViewRowOf(DM1->zqProdutos.RecNo());
    const QVariant cor = modelo->data(modelo->index(linha, 2), Qt::ForegroundRole);
    // An uncoloured cell may return an invalid QVariant, which counts as not red.
    EXPECT_EQ(cor.isValid() && cor.value<QColor>() == QColor(Qt::red), c.vermelho);
  }
}

TEST_F(ProductList, DeletingCommitsOnlyADeleteThatHappened) {
  // Gives product 1 a movement item, the reason its deletion is refused.
  Exec("INSERT INTO movimentacao (idMovimentacao, stMov, modoMov, dtMovimentacao, dtEmissao) VALUES "
       "(1, 'M', 'S', '2024-01-01', '2024-01-01')");
  Exec("INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idItem, idEstoque, idProduto, qtde) VALUES "
       "(1, 1, 1, 1, 1, 1)");
  Conn().Commit();
  TlstProtudos* lista = Abrir();
  ASSERT_TRUE(lista);
  // Another window's pending row on the shared connection.
  DM1->FDConnection.ExecDirect("INSERT INTO marcas (idMarca, descricao) VALUES (90, 'PENDENTE')");

  ASSERT_TRUE(DM1->zqProdutos.Locate("idProduto", {Variant(int64_t{1})}));
  dialogs.QueueMensagem(IDYES);
  lista->BtnDelete->click();
  // The question comes first, then the refusal.
  ASSERT_EQ(Mensagens().size(), 2u);
  EXPECT_EQ(Mensagens()[1], "Não é possível apagar o produto.\rJá existem movimentações com ele.");
  EXPECT_EQ(dialogs.Last().Titulo, "Lista de Produtos");
  EXPECT_EQ(dialogs.Last().Flags, 16);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "2", "5"}));

  ASSERT_TRUE(DM1->zqProdutos.Locate("idProduto", {Variant(int64_t{2})}));
  dialogs.QueueMensagem(IDNO);
  lista->BtnDelete->click();
  // Checked after a refused delete and a declined one: neither may commit the other window's
  // pending row. It must not be rolled back either, as the count of 1 after the real deletion
  // shows.
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM marcas WHERE idMarca = 90"), "0") << "a no commits nothing";
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM produtos WHERE idProduto = 1"), "1");

  dialogs.Clear();
  dialogs.QueueMensagem(IDYES);
  // Still on product 2, since declining did not move the list. This delete succeeds, and its
  // commit takes the pending row along because both share the connection.
  lista->BtnDelete->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Deseja apagar o registro atual?"});
  EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "5"}));
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM produtos WHERE idProduto = 2"), "0");
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM marcas WHERE idMarca = 90"), "1") << "the refused delete left it usable";

  Escolher(lista->cbStatus, "[I] Inativo");
  Escolher(lista->cbGrupo, "[2]  BEBIDAS");
  // Product 6 is the only inactive one in BEBIDAS, so removing it empties the filtered list.
  Exec("DELETE FROM produtos WHERE idProduto = 6");
  Conn().Commit();
  DM1->zqProdutos.Refresh();
  ASSERT_TRUE(DM1->zqProdutos.IsEmpty());
  dialogs.Clear();
  // No answer is queued: with no rows the list must warn without asking for confirmation.
  lista->BtnDelete->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"A tabela não possui registros."});
  EXPECT_EQ(dialogs.Last().Titulo, "Aviso");
}

TEST_F(ProductList, TheSearchReachesSystemProductsButOnlyListedOnesMoveTheGrid) {
  TlstProtudos* lista = Abrir();
  ASSERT_TRUE(lista);
  // A known starting row. Product 4 can be found by the search but is not in the grid, so picking
  // it has to leave the list here.
  ASSERT_TRUE(DM1->zqProdutos.Locate("idProduto", {Variant(int64_t{2})}));
  TBusca b = Buscar([&] { lista->BtnLocalizar->click(); }, "KIT", "4");
  EXPECT_EQ(b.listados, std::vector<std::string>{"4"});
  EXPECT_EQ(DM1->zqProdutos.FieldByName("idProduto").AsString(), "2");
  b = Buscar([&] { lista->BtnLocalizar->click(); }, "CANETA", "1");
  EXPECT_EQ(b.listados, std::vector<std::string>{"1"});
  EXPECT_EQ(DM1->zqProdutos.FieldByName("idProduto").AsString(), "1");
  // Patterns are the operator's text, bound: an apostrophe or "%" change nothing of the statement.
  EXPECT_EQ(Buscar([&] { lista->BtnLocalizar->click(); }, "'", "").listados, std::vector<std::string>{"5"})
      << "the group A'GUA";
  // Both are LIKE wildcards. Passed on unescaped they would match every product; taken literally
  // they match none.
  for (const char* texto : {"%", "_"})
    EXPECT_TRUE(Buscar([&] { lista->BtnLocalizar->click(); }, texto, "").listados.empty()) << texto;
}

TEST_F(ProductList, FornecedoresOpensTheCodesOfTheCurrentProductOnce) {
  Exec("INSERT INTO pessoas (idPessoa, tipo, razaoSocial, tpFornecedor, status) VALUES (7, 'J', 'DISTRIBUIDORA', 'S', 'A')");
  // The same supplier sells both products under different codes, so each list can show only the
  // code of its own product.
  Exec("INSERT INTO fornecedor_produtos (idPessoa, idProduto, codFornecedor) VALUES (7, 1, 'C-1'), (7, 2, 'S-2')");
  Conn().Commit();
  TlstProtudos* lista = Abrir();
  ASSERT_TRUE(lista);
  ASSERT_TRUE(DM1->zqProdutos.Locate("idProduto", {Variant(int64_t{2})}));
  lista->BitBtn1->click();
  auto* codigos = Aberto<TlstFornecedorProduto>();
  ASSERT_TRUE(codigos);
  EXPECT_EQ(Coluna(DM1->zqFornecedorProdutos, "codFornecedor"), std::vector<std::string>{"S-2"});
  ASSERT_TRUE(DM1->zqProdutos.Locate("idProduto", {Variant(int64_t{1})}));
  // Clicked with the codes list still open: the same window has to come back, now showing the
  // other product's code.
  lista->BitBtn1->click();
  EXPECT_EQ(Aberto<TlstFornecedorProduto>(), codigos) << "the open list is reused";
  EXPECT_EQ(Coluna(DM1->zqFornecedorProdutos, "codFornecedor"), std::vector<std::string>{"C-1"});
  // Closed so that the last check, which expects no codes list, cannot find this one.
  codigos->close();
  Liberar();

  Escolher(lista->cbStatus, "[I] Inativo");
  // GERAL has no inactive product, so there is no current product to open codes for.
  Escolher(lista->cbGrupo, "[1]  GERAL");
  ASSERT_TRUE(DM1->zqProdutos.IsEmpty());
  lista->BitBtn1->click();
  EXPECT_FALSE(Aberto<TlstFornecedorProduto>());
}

TEST_F(ProductList, AddAndEditOpenTheRegisteredProductFormOnly) {
  TlstProtudos* lista = Abrir();
  ASSERT_TRUE(lista);
  lista->BtnAdd->click();
  // With no product form registered, Add must leave the dataset browsing and not stranded in an
  // insert that no window could finish.
  EXPECT_EQ(DM1->zqProdutos.State(), db::TDataSetState::dsBrowse) << "nothing to add with";
  EXPECT_TRUE(Mensagens().empty());
  RegistrarJanela<TfchProdutosFalso>();
  JanelasShell().Classes["TfchProdutos"] = JanelasShell().Classes["TfchProdutosFalso"];
  lista->BtnEdit->click();
  EXPECT_TRUE(Aberto<TfchProdutosFalso>());
  EXPECT_EQ(DM1->zqProdutos.State(), db::TDataSetState::dsEdit);
}

TEST_F(ProductList, TheOperatorGroupsByAColumnOpensARecordInsideAGroupAndFindsTheGroupingAgain) {
  Exec("UPDATE produtos SET status = 'A'");
  Conn().Commit();
  RegistrarJanela<TfchProdutosFalso>();
  JanelasShell().Classes["TfchProdutos"] = JanelasShell().Classes["TfchProdutosFalso"];
  TlstProtudos* lista = Abrir();
  ASSERT_TRUE(lista);
  ui::TDataGrid* grade = lista->cxGrid1DBTableView1;
  // Lists the grid in view order, captions for group rows and names for records. It captures grade
  // by reference, so it goes on working once grade points to the reopened list's grid.
  auto linhas = [&] {
    std::vector<std::string> v;
    const int nome = DM1->zqProdutos.FieldIndex("nome");
    for (int r = 0; r < grade->model()->rowCount(); ++r)
      v.push_back(grade->IsGroupRow(r) ? grade->GroupRowText(r).toStdString()
                                       : DM1->zqProdutos.RowValue(grade->RecNoAt(r), nome).AsString());
    return v;
  };
  ASSERT_TRUE(EscolherNoCabecalho(*grade, "grupo", "Agrupar por esta coluna"));
  // Grouping starts with every group closed, so only the captions are rows. The counts leave out
  // the system product, which would have made GERAL 2.
  EXPECT_EQ(linhas(), (std::vector<std::string>{"Grupo: A'GUA (2)", "Grupo: BEBIDAS (2)", "Grupo: GERAL (1)"}));

  // The group opens with a double click; a double click on one of its rows edits that product.
  ClicarDuasVezes(*grade, 1, 3);
  // Opening view row 1 puts its two products at rows 2 and 3 and moves GERAL down to 4.
  EXPECT_EQ(linhas(), (std::vector<std::string>{"Grupo: A'GUA (2)", "Grupo: BEBIDAS (2)", "SUCO", "REFRIGERANTE",
                                                "Grupo: GERAL (1)"}));
  EXPECT_FALSE(Aberto<TfchProdutosFalso>()) << "a group row opens no record";
  // Moves to a product in a closed group first, so that finding product 6 afterwards proves the
  // double click on row 3 chose the record.
  ASSERT_TRUE(DM1->zqProdutos.Locate("idProduto", {Variant(int64_t{1})}));
  ClicarDuasVezes(*grade, 3, 3);
  ASSERT_TRUE(Aberto<TfchProdutosFalso>());
  EXPECT_EQ(Aberto<TfchProdutosFalso>()->edtNome->text().toStdString(), "REFRIGERANTE");
  EXPECT_EQ(DM1->zqProdutos.FieldByName("idProduto").AsString(), "6");
  EXPECT_EQ(DM1->zqProdutos.State(), db::TDataSetState::dsEdit);
  DM1->zqProdutos.Cancel();
  Aberto<TfchProdutosFalso>()->close();
  Liberar();

  // Closed and opened again, the list comes grouped; the header's menu ungroups it.
  lista->BtnOk->click();
  Liberar();
  // The grouping is stored under the list's class name when it closes. The line breaks in the
  // searched text make sure that Group=grupo is a whole line.
  EXPECT_NE(Comitado("SELECT config FROM config_form WHERE form = 'TlstProtudos'").find("\nGroup=grupo\n"),
            std::string::npos);
  lista = Abrir();
  ASSERT_TRUE(lista);
  // The old pointer belonged to the list that was closed.
  grade = lista->cxGrid1DBTableView1;
  EXPECT_EQ(grade->GroupFields(), std::vector<std::string>{"grupo"});
  // The grouping returns but the opened group does not: BEBIDAS is closed again.
  EXPECT_EQ(linhas(), (std::vector<std::string>{"Grupo: A'GUA (2)", "Grupo: BEBIDAS (2)", "Grupo: GERAL (1)"}));
  ASSERT_TRUE(EscolherNoCabecalho(*grade, "grupo", "Desagrupar"));
  // Five product rows and no captions.
  EXPECT_EQ(grade->model()->rowCount(), 5);
  EXPECT_FALSE(grade->IsGroupRow(0));
  EXPECT_TRUE(Mensagens().empty());
}

}  // namespace

#include "lst_protudos_test.moc"
