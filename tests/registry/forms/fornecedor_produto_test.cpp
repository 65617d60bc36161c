/*
 * Drives the list and the entry form that tie a product to a supplier under the supplier's own
 * code, down to the committed row. The fixture commits a few products, people and links; Abrir
 * puts the source dataset on one key and opens the list filtered by it. The tests click a list
 * button inside Buscar, which answers the lookup that opens, and where a link is added they go on
 * in the entry form. List, form and tests share the dataset zqFornecedorProdutos, so Link() shows
 * the row being edited, while Comitado shows what has been committed.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "base/forms/db_edit_ex.h"
#include "database/data_module.h"
#include "registry/forms/fch_fornecedor_produto.h"
#include "registry/forms/lst_fornecedor_produto.h"
#include "registry_forms_fixture.h"

namespace {

class SupplierCodes : public RegistryFormsTest {
 protected:
  void SetUp() override {
    RegistryFormsTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this check the
    // inserts would run on a fixture that is not ready.
    if (HasFatalFailure()) return;
    // Product 12 is inactive, so the product lookup and the search must leave it out. Product 13
    // has no link and gives the empty list.
    Exec("INSERT INTO produtos (idProduto, idgrupoProduto, nome, status) VALUES (10, 1, 'CANETA', 'A'), "
         "(11, 1, 'LAPIS', 'A'), (12, 1, 'BORRACHA VELHA', 'I'), (13, 1, 'CADERNO', 'A')");
    // Person 9 has tpFornecedor 'N': the supplier lookup must list 7 and 8 alone.
    Exec("INSERT INTO pessoas (idPessoa, tipo, razaoSocial, tpFornecedor, status) VALUES (7, 'J', 'FORNECEDOR SETE', "
         "'S', 'A'), (8, 'J', 'OITO', 'S', 'A'), (9, 'F', 'CLIENTE', 'N', 'A')");
    Exec("INSERT INTO fornecedor_produtos (idPessoa, idProduto, codFornecedor) VALUES (7, 10, 'X10'), (8, 10, 'Y10'), "
         "(7, 11, 'X11'), (8, 12, 'Y12')");
    Conn().Commit();
  }
  // The list of the product or the person of that key, as the product or person list opens it.
  TlstFornecedorProduto* Abrir(TTipoFiltro filtro, int64_t id) {
    // The filter decides the source dataset, the key field and the key's type: 64 bits for a
    // product, 32 for a person.
    db::TQueryDataSet& origem = filtro == TTipoFiltro::tfProduto ? DM1->zqProdutos : DM1->zqPessoas;
    origem.Open();
    const char* chave = filtro == TTipoFiltro::tfProduto ? "idProduto" : "idPessoa";
    // The dataset must stand on the row before the list opens. An unknown key gives nullptr, which
    // the tests catch with ASSERT_TRUE.
    if (!origem.Locate(chave, {filtro == TTipoFiltro::tfProduto ? Variant(id) : Variant(static_cast<int32_t>(id))}))
      return nullptr;
    auto* lista = MDI->CriaForm<TlstFornecedorProduto>();
    if (!lista) return nullptr;
    // Set before Execute, so that the list runs with the chosen filter.
    lista->Filtro = filtro;
    lista->Execute();
    return lista;
  }
  std::vector<std::string> Codigos() { return Coluna(DM1->zqFornecedorProdutos, "codFornecedor"); }
  db::TQueryDataSet& Link() { return DM1->zqFornecedorProdutos; }
};

TEST_F(SupplierCodes, FromAProductItsLinksAndANewLinkStartWithIt) {
  TlstFornecedorProduto* lista = Abrir(TTipoFiltro::tfProduto, 10);
  ASSERT_TRUE(lista);
  EXPECT_EQ(lista->windowTitle().toStdString(), "Lista fornecedor por produto");
  EXPECT_EQ(Codigos(), (std::vector<std::string>{"X10", "Y10"}));
  EXPECT_EQ(Titulos(*lista->cxGrid1DBTableView1).size(), 7u);

  // The lookup opens during the click, so the click has to run inside Buscar, here with no search
  // text and 8 as the row to choose.
  TBusca b = Buscar([&] { lista->BtnAdd->click(); }, "", "8");
  EXPECT_EQ(b.titulo, "Lista auxiliar de Fornecedores");
  EXPECT_EQ(b.listados, (std::vector<std::string>{"7", "8"})) << "suppliers only, by name";
  auto* ficha = Aberto<TfchFornecedorProduto>();
  ASSERT_TRUE(ficha);
  EXPECT_EQ(ficha->windowTitle().toStdString(), "Ficha fornecedor por produto");
  EXPECT_EQ(Link().FieldByName("idProduto").AsString(), "10");
  EXPECT_EQ(ficha->edtProduto->text().toStdString(), "CANETA");
  EXPECT_EQ(Link().FieldByName("idPessoa").AsString(), "8");
  // The product came with the list, so its picker is hidden and only the supplier can be chosen.
  EXPECT_FALSE(ficha->btnProduto->isVisibleTo(ficha));
  EXPECT_TRUE(ficha->btnFornecedor->isVisibleTo(ficha));

  ficha->BtnOk->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Informe o código do fornecedor"});
  EXPECT_EQ(dialogs.Last().Titulo, "Ficha fornecedor por produto");
  EXPECT_EQ(dialogs.Last().Flags, 16);

  dialogs.Clear();
  ficha->edtCodFornecedor->setFocus();
  QTest::keyClicks(ficha->edtCodFornecedor, "y-10b");
  dialogs.QueueMensagem(IDYES);
  // Answering Yes makes the same click go on to the next link's supplier lookup, hence the OK
  // inside Buscar, which picks 7.
  b = Buscar([&] { ficha->BtnOk->click(); }, "", "7");
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Deseja inserir outro registro?"});
  EXPECT_EQ(b.listados.size(), 2u) << "the next link asks for its supplier at once";
  // The code typed as y-10b is stored in capitals, and the factor nobody typed is stored as 1.000.
  EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', idPessoa, idProduto, codFornecedor, fatorConversao) FROM "
                     "fornecedor_produtos WHERE codFornecedor = 'Y-10B'"),
            "8|10|Y-10B|1.000");
  EXPECT_EQ(Link().State(), db::TDataSetState::dsInsert);
  EXPECT_EQ(Link().FieldByName("idProduto").AsString(), "10");
  EXPECT_EQ(Link().FieldByName("idPessoa").AsString(), "7");
}

TEST_F(SupplierCodes, TheFirstLinkOfAnEmptyListIsSetUpToo) {
  TlstFornecedorProduto* lista = Abrir(TTipoFiltro::tfProduto, 13);
  ASSERT_TRUE(lista);
  EXPECT_TRUE(Codigos().empty());
  const TBusca b = Buscar([&] { lista->BtnAdd->click(); }, "", "");
  EXPECT_EQ(b.titulo, "Lista auxiliar de Fornecedores");
  auto* ficha = Aberto<TfchFornecedorProduto>();
  ASSERT_TRUE(ficha);
  EXPECT_EQ(Link().FieldByName("idProduto").AsString(), "13");
  // The lookup was left without a choice.
  ficha->edtCodFornecedor->setFocus();
  QTest::keyClicks(ficha->edtCodFornecedor, "C1");
  ficha->BtnOk->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Selecione o fornecedor"});
  EXPECT_EQ(QApplication::focusWidget(), ficha->btnFornecedor);
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM fornecedor_produtos WHERE idProduto = 13"), "0");
}

TEST_F(SupplierCodes, FromASupplierItsLinksAndTheProductLookupOffersActiveProductsOnly) {
  TlstFornecedorProduto* lista = Abrir(TTipoFiltro::tfFornecedor, 7);
  ASSERT_TRUE(lista);
  EXPECT_EQ(Codigos(), (std::vector<std::string>{"X10", "X11"}));
  TBusca b = Buscar([&] { lista->BtnAdd->click(); }, "", "");
  EXPECT_EQ(b.titulo, "Lista auxiliar de Produtos");
  EXPECT_EQ(b.listados, (std::vector<std::string>{"10", "11", "13"}));
  auto* ficha = Aberto<TfchFornecedorProduto>();
  ASSERT_TRUE(ficha);
  EXPECT_EQ(Link().FieldByName("idPessoa").AsString(), "7");
  EXPECT_EQ(ficha->edtFornecedor->text().toStdString(), "FORNECEDOR SETE");
  EXPECT_FALSE(ficha->btnFornecedor->isVisibleTo(ficha));
  ficha->edtCodFornecedor->setFocus();
  QTest::keyClicks(ficha->edtCodFornecedor, "C1");
  ficha->BtnOk->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Selecione o produto"});
  EXPECT_EQ(QApplication::focusWidget(), ficha->btnProduto);

  dialogs.Clear();
  Buscar([&] { ficha->btnProduto->click(); }, "", "13");
  EXPECT_EQ(Link().FieldByName("idProduto").AsString(), "13");
  // Once the product is chosen, the focus moves on to the code still to be typed.
  EXPECT_EQ(QApplication::focusWidget(), ficha->edtCodFornecedor);
  dialogs.QueueMensagem(IDNO);
  ficha->BtnOk->click();
  EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', idPessoa, codFornecedor) FROM fornecedor_produtos WHERE idProduto = 13"),
            "7|C1");
  Liberar();
  EXPECT_EQ(Codigos(), (std::vector<std::string>{"X10", "X11", "C1"}));
}

TEST_F(SupplierCodes, TheSearchSpansEveryActiveProductsLinksAndMovesOnlyToListedOnes) {
  TlstFornecedorProduto* lista = Abrir(TTipoFiltro::tfProduto, 10);
  ASSERT_TRUE(lista);
  // The supplier's name matches its links to products 10 and 12; 12 is inactive, so one row is
  // left, and choosing it moves the list to Y10.
  TBusca b = Buscar([&] { lista->BtnLocalizar->click(); }, "OITO", "10");
  EXPECT_EQ(b.listados, std::vector<std::string>{"10"}) << "not the inactive product's link";
  EXPECT_EQ(Link().FieldByName("codFornecedor").AsString(), "Y10");
  // X11 belongs to product 11. The search finds it, but the open list holds product 10's links, so
  // the cursor stays where it was.
  b = Buscar([&] { lista->BtnLocalizar->click(); }, "X11", "11");
  EXPECT_EQ(b.listados, std::vector<std::string>{"11"});
  EXPECT_EQ(Link().FieldByName("codFornecedor").AsString(), "Y10") << "another product's link is not in the list";
}

}  // namespace
