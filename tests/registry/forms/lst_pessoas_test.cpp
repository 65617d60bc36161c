#include <gtest/gtest.h>

#include <QPushButton>

#include "base/forms/combo_box_ex2.h"
#include "database/data_module.h"
#include "database/forms/fch_base.h"
#include "base/forms/db_edit_ex.h"
#include "registry/forms/lst_fornecedor_produto.h"
#include "registry/forms/lst_pessoas.h"
#include "registry_forms_fixture.h"

namespace {

// Stands in for the person record form, which leaves a mask on the CPF/CNPJ field.
class TfchPessoasFalso : public TfchBase {
  Q_OBJECT

 public:
  TfchPessoasFalso() { DBENumReg->SetDataBinding(&DM1->zqPessoas, "idPessoa"); }
  void FormCreate() override {
    TfchBase::FormCreate();
    // The format belongs to the shared dataset's field, so it outlives this form.
    DM1->zqPessoas.FieldByName("cpfCnpj").DisplayFormat = "000\\.000\\.000\\-00;0;_";
  }
};

// The roles overlap on purpose: person 3 is customer, supplier and inactive, and person 4 is the
// only supplier of type F. The row with id 0 seen in the results is not inserted here.
class PersonList : public RegistryFormsTest {
 protected:
  void SetUp() override {
    RegistryFormsTest::SetUp();
    if (HasFatalFailure()) return;
    Exec("INSERT INTO pessoas (idPessoa, tipo, razaoSocial, cpfCnpj, tpCliente, tpFornecedor, tpTransportador, status) "
         "VALUES (1, 'F', 'MARIA', '12345678909', 'S', 'N', 'N', 'A'), (2, 'J', 'ATACADO LTDA', '11222333000181', 'N', "
         "'S', 'N', 'A'), (3, 'J', 'CLIENTE E FORNECEDOR', NULL, 'S', 'S', 'N', 'I'), (4, 'F', 'JOAO FORNECE', NULL, "
         "'N', 'S', 'N', 'A'), (5, 'J', 'TRANSPORTES', NULL, 'N', 'N', 'S', 'A')");
    Conn().Commit();
  }
  TlstPessoas* Abrir() { return MDI->CriaForm<TlstPessoas>(); }
  // The text must match an item exactly, leading space included; otherwise findText gives -1 and
  // the combo ends up with nothing selected.
  static void Escolher(TComboBoxEx2* cb, const char* texto) { cb->setCurrentIndex(cb->findText(QString::fromUtf8(texto))); }
  std::vector<std::string> Ids() { return Coluna(DM1->zqPessoas, "idPessoa"); }
};

TEST_F(PersonList, TheRoleAndTypeFiltersNarrowTheListAndItsSearch) {
  TlstPessoas* lista = Abrir();
  ASSERT_TRUE(lista);
  EXPECT_EQ(lista->windowTitle().toStdString(), "Lista de Pessoas");
  EXPECT_EQ(lista->cbGrupos->currentText().toStdString(), "Todos");
  EXPECT_EQ(lista->cbTipo->currentText().toStdString(), " - Todos");
  EXPECT_EQ(Ids(), (std::vector<std::string>{"0", "1", "2", "3", "4", "5"})) << "inactive persons included";
  EXPECT_EQ(Titulos(*lista->cxGrid1DBTableView1).size(), 20u);
  const std::vector<std::string> colunas = lista->cxGrid1DBTableView1->VisibleColumns();
  ASSERT_EQ(colunas.size(), 20u);
  EXPECT_EQ(colunas[5], "cpfCnpj");
  EXPECT_EQ(colunas[9], "uf");
  EXPECT_EQ(colunas.back(), "dtNascimento");
  EXPECT_EQ(lista->BitBtn1->text().toStdString(), "Produtos");

  const struct {
    const char* grupo;
    const char* tipo;
    std::vector<std::string> ids;
  } casos[] = {
      {"Clientes", " - Todos", {"0", "1", "3"}},
      {"Fornecedores", " - Todos", {"2", "3", "4"}},
      {"Fornecedores", "[J] Juridica", {"2", "3"}},
      {"Transportadores", "[F] Física", {}},
  };
  // The two filters combine. The only carrier is person 5, of type J, so asking for carriers of
  // type F gives an empty list.
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.grupo) + c.tipo);
    Escolher(lista->cbGrupos, c.grupo);
    Escolher(lista->cbTipo, c.tipo);
    EXPECT_EQ(Ids(), c.ids);
  }
  Escolher(lista->cbGrupos, "Fornecedores");
  Escolher(lista->cbTipo, "[J] Juridica");
  EXPECT_NE(DM1->zqPessoas.SQL()[5].find(":tipo"), std::string::npos);
  // The search keeps the list's filters: JOAO FORNECE also contains an "O", but is type F and
  // stays out. Picking 3 moves the list to that row.
  const TBusca b = Buscar([&] { lista->BtnLocalizar->click(); }, "O", "3");
  EXPECT_EQ(b.listados, (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(DM1->zqPessoas.FieldByName("idPessoa").AsString(), "3");
}

TEST_F(PersonList, ProdutosOpensTheCodesOfASupplierOnly) {
  Exec("INSERT INTO produtos (idProduto, idgrupoProduto, nome, status) VALUES (10, 1, 'CANETA', 'A')");
  // Two suppliers carry the same product, so a codes list that ignored the person would show both
  // AT-10 and J-10.
  Exec("INSERT INTO fornecedor_produtos (idPessoa, idProduto, codFornecedor) VALUES (2, 10, 'AT-10'), (4, 10, 'J-10')");
  Conn().Commit();
  TlstPessoas* lista = Abrir();
  ASSERT_TRUE(lista);
  ASSERT_TRUE(DM1->zqPessoas.Locate("idPessoa", {Variant(int32_t{1})}));
  lista->BitBtn1->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"A pessoa selecionada não é um fornecedor"});
  EXPECT_EQ(dialogs.Last().Titulo, "Lista de Pessoas");
  EXPECT_EQ(dialogs.Last().Flags, 64);
  EXPECT_FALSE(Aberto<TlstFornecedorProduto>());

  ASSERT_TRUE(DM1->zqPessoas.Locate("idPessoa", {Variant(int32_t{4})}));
  lista->BitBtn1->click();
  ASSERT_TRUE(Aberto<TlstFornecedorProduto>());
  EXPECT_EQ(Coluna(DM1->zqFornecedorProdutos, "codFornecedor"), std::vector<std::string>{"J-10"});
}

TEST_F(PersonList, BackFromTheRecordFormTheListShowsTheStoredDigits) {
  RegistrarJanela<TfchPessoasFalso>();
  JanelasShell().Classes["TfchPessoas"] = JanelasShell().Classes["TfchPessoasFalso"];
  TlstPessoas* lista = Abrir();
  ASSERT_TRUE(lista);
  lista->BtnEdit->click();
  auto* ficha = Aberto<TfchPessoasFalso>();
  ASSERT_TRUE(ficha);
  EXPECT_FALSE(DM1->zqPessoas.FieldByName("cpfCnpj").DisplayFormat.empty());
  dialogs.QueueMensagem(IDYES);
  ficha->BtnCancel->click();
  Liberar();
  // Called directly to play the list coming back to the front, the moment at which it has to clear
  // the mask.
  lista->FormActivate();
  EXPECT_TRUE(DM1->zqPessoas.FieldByName("cpfCnpj").DisplayFormat.empty());
  ASSERT_TRUE(DM1->zqPessoas.Locate("idPessoa", {Variant(int32_t{1})}));
  const int linha = lista->cxGrid1DBTableView1->ViewRowOf(DM1->zqPessoas.RecNo());
  const int coluna = lista->cxGrid1DBTableView1->Model().ColumnOfField("cpfCnpj");
  QAbstractItemModel* modelo = lista->cxGrid1DBTableView1->model();
  // Reads the text the grid shows. With the mask still set it would be 123.456.789-09.
  EXPECT_EQ(modelo->data(modelo->index(linha, coluna)).toString().toStdString(), "12345678909");
}

}  // namespace

#include "lst_pessoas_test.moc"
