/*
 * Drives the category and brand windows by clicking their buttons, then checks both what the
 * operator is shown and what the database holds. The first test runs one path over both windows
 * from a table: open the list, press add, press OK on blanks, then type a real description and
 * press OK again. The second tries to delete a brand that a product refers to and then searches
 * the same list. Answers are queued in dialogs ahead of the click that raises the question, and
 * Liberar runs between windows before the next one opens.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "base/forms/db_edit_ex.h"
#include "database/data_module.h"
#include "registry/forms/fch_categorias.h"
#include "registry/forms/fch_marcas.h"
#include "registry/forms/lst_categorias.h"
#include "registry/forms/lst_marcas.h"
#include "registry_forms_fixture.h"

namespace {

class CategoryAndBrandForms : public RegistryFormsTest {};

TEST_F(CategoryAndBrandForms, ADescriptionOfBlanksIsRefusedWithTheTablesMessage) {
  // The windows are reached through callables because the two list and record types differ and
  // must be created inside the loop, one pair per row.
  const struct {
    std::function<TlstBase*()> abrir;
    std::function<TfchDescricao*()> ficha;
    const char *lista, *titulo, *recusa, *tabela;
  } casos[] = {
      {[] { return MDI->CriaForm<TlstCategorias>(); }, [this] { return Aberto<TfchCategorias>(); }, "Lista de Categorias",
       "Ficha Categorias", "Informe a descrição da categoria", "categorias"},
      {[] { return MDI->CriaForm<TlstMarcas>(); }, [this] { return Aberto<TfchMarcas>(); }, "Lista de Marcas",
       "Ficha de Marcas", "Informe a descrição da marca", "marcas"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tabela);
    dialogs.Clear();
    TlstBase* lista = c.abrir();
    ASSERT_TRUE(lista);
    EXPECT_EQ(lista->windowTitle().toStdString(), c.lista);
    EXPECT_EQ(Titulos(*lista->cxGrid1DBTableView1), (std::vector<std::string>{"ID", "Descrição"}));
    lista->BtnAdd->click();
    TfchDescricao* ficha = c.ficha();
    ASSERT_TRUE(ficha);
    EXPECT_EQ(ficha->windowTitle().toStdString(), c.titulo);
    ficha->edtDescricao->setFocus();
    QTest::keyClicks(ficha->edtDescricao, "   ");
    ficha->BtnOk->click();
    EXPECT_EQ(Mensagens(), std::vector<std::string>{c.recusa});
    EXPECT_EQ(dialogs.Last().Titulo, c.titulo);
    EXPECT_EQ(dialogs.Last().Flags, 16);
    EXPECT_EQ(QApplication::focusWidget(), ficha->edtDescricao);
    QTest::keyClicks(ficha->edtDescricao, "NOVA");
    dialogs.QueueMensagem(IDNO);
    ficha->BtnOk->click();
    // The match is exact, so the three blanks typed earlier must not survive as leading spaces
    // before NOVA.
    EXPECT_EQ(Comitado(std::string("SELECT COUNT(*) FROM ") + c.tabela + " WHERE descricao = 'NOVA'"), "1");
    Liberar();
    lista->close();
    Liberar();
  }
}

// Product 1 refers to brand 1, so a confirmed deletion must still leave both brands in the open
// dataset and in the table.
TEST_F(CategoryAndBrandForms, ABrandInUseIsNotDeleted) {
  Exec("INSERT INTO marcas (idMarca, descricao) VALUES (1, 'USADA'), (2, 'LIVRE')");
  Exec("INSERT INTO produtos (idProduto, idgrupoProduto, idMarca, nome) VALUES (1, 1, 1, 'CANETA')");
  Conn().Commit();
  auto* lista = MDI->CriaForm<TlstMarcas>();
  ASSERT_TRUE(lista);
  ASSERT_TRUE(DM1->zqMarcas.Locate("idMarca", {Variant(int32_t{1})}));
  dialogs.QueueMensagem(IDYES);
  lista->BtnDelete->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Deseja apagar o registro atual?"});
  EXPECT_EQ(Coluna(DM1->zqMarcas, "idMarca"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM marcas"), "2");
  // LIV matches LIVRE but not USADA, so the search lists brand 2 alone and moves the dataset there
  // from brand 1.
  const TBusca b = Buscar([&] { lista->BtnLocalizar->click(); }, "LIV", "2");
  EXPECT_EQ(b.listados, std::vector<std::string>{"2"});
  EXPECT_EQ(DM1->zqMarcas.FieldByName("idMarca").AsString(), "2");
}

}  // namespace
