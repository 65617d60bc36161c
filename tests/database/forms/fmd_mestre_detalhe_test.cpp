/*
 * Checks how a document window over a movement treats its header and its items when it adds,
 * cancels or saves. AbrirMovimento places the shared header dataset on movement 500, optionally in
 * edit, before the window is created. AdicionarItem then goes through the item form as an operator
 * would. Header and items are separate datasets, so the tests look at both states and use Valor to
 * learn what was really committed.
 */
#include "database/forms/fmd_mestre_detalhe.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "database_forms_fixture.h"

namespace {

using db::TDataSetState;

class MasterDetail : public BaseFormsTest {
 protected:
  void SetUp() override {
    BaseFormsTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so the failure has to
    // be tested here before the connection is used.
    if (HasFatalFailure()) return;
    Conn().ExecDirect("INSERT INTO produtos (idProduto, nome) VALUES (1, 'Produto')");
    Conn().ExecDirect("INSERT INTO movimentacao (idMovimentacao, dtMovimentacao, dtEmissao, nomePessoa) "
                      "VALUES (500, '2026-12-15', '2026-12-15', 'Original')");
    // Without the commit the data module's own connection would not see these rows.
    Conn().Commit();
  }
  // The document window over movement 500, with its header in edit when asked.
  TfmdMovimentoTeste* AbrirMovimento(bool editar) {
    DM1->zqMovimentacao.Open();
    // Null when movement 500 is not found, so the caller's assertion stops the test.
    if (!DM1->zqMovimentacao.Locate("idMovimentacao", {Variant(int64_t{500})})) return nullptr;
    if (editar) DM1->zqMovimentacao.Edit();
    return Abrir<TfmdMovimentoTeste>();
  }
  // "Adicionar", the item's product and sequence, "Salvar", and No to another item.
  void AdicionarItem(TfmdMovimentoTeste* doc, int sequencia) {
    doc->BtnAdd->click();
    TfchItemTeste* item = Aberto<TfchItemTeste>();
    // A fatal assertion here leaves only this helper; the calling test goes on to its own checks.
    ASSERT_TRUE(item);
    // The values go straight into the dataset, as the test's item form declares no editors of its
    // own.
    DM1->zqItens.FieldByName("idProduto") = Variant(int64_t{1});
    DM1->zqItens.FieldByName("idItem") = Variant(int32_t{sequencia});
    dialogs.QueueMensagem(IDNO);
    item->BtnOk->click();
    Liberar();
    ASSERT_FALSE(Aberto<TfchItemTeste>());
  }
};

TEST_F(MasterDetail, AddOnAHeaderMissingARequiredFieldOpensNoItemForm) {
  DM1->zqMovimentacao.Open();
  // A freshly appended header has required fields still empty, which is what must stop the item
  // form.
  DM1->zqMovimentacao.Append();
  TfmdMovimentoTeste* doc = Abrir<TfmdMovimentoTeste>();
  ASSERT_TRUE(doc);
  doc->BtnAdd->click();
  ASSERT_EQ(Mensagens().size(), 1u);
  // A result of 0 from rfind with position 0 means the text starts with "O campo "; the field's
  // name in the middle is left open.
  EXPECT_EQ(dialogs.Last().Texto.rfind("O campo ", 0), 0u) << dialogs.Last().Texto;
  EXPECT_NE(dialogs.Last().Texto.find(" está vazio!"), std::string::npos);
  EXPECT_FALSE(Aberto<TfchItemTeste>());
  EXPECT_EQ(DM1->zqMovimentacao.State(), TDataSetState::dsInsert);
  EXPECT_EQ(DM1->zqItens.State(), TDataSetState::dsBrowse);
}

TEST_F(MasterDetail, EditWithoutItemsSaysThereIsNothingToShow) {
  TfmdMovimentoTeste* doc = AbrirMovimento(true);
  ASSERT_TRUE(doc);
  doc->BtnEdit->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Não existe registro para exibir."});
  EXPECT_EQ(dialogs.Last().Titulo, "Erro");
  EXPECT_FALSE(Aberto<TfchItemTeste>());
}

TEST_F(MasterDetail, CancelDiscardsTheHeaderChangeAndKeepsThePostedItems) {
  TfmdMovimentoTeste* doc = AbrirMovimento(true);
  ASSERT_TRUE(doc);
  AdicionarItem(doc, 1);
  AdicionarItem(doc, 2);
  EXPECT_EQ(DM1->zqItens.RecordCount(), 2);
  EXPECT_EQ(DM1->zqMovimentacao.State(), TDataSetState::dsEdit) << "the item form leaves the header in edit";
  // Changed after both items were saved, so at the moment of cancelling only the header holds
  // unsaved work.
  DM1->zqMovimentacao.FieldByName("nomePessoa") = Variant("Mudado");

  dialogs.QueueMensagem(IDYES);
  doc->BtnCancel->click();
  Liberar();
  EXPECT_FALSE(Aberto<TfmdMovimentoTeste>());
  EXPECT_EQ(dialogs.Last().Texto, "Deseja sair sem salvar as alterações?");
  // Valor sees committed rows only, so the two items were already committed and discarding the
  // header did not take them back.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM itens WHERE idMovimentacao = 500"), "2");
  EXPECT_EQ(Valor("SELECT nomePessoa FROM movimentacao WHERE idMovimentacao = 500"), "Original");
  EXPECT_EQ(DM1->zqMovimentacao.State(), TDataSetState::dsBrowse);
}

TEST_F(MasterDetail, SaveWithTheHeaderNotInEditJustClosesAndCommits) {
  TfmdMovimentoTeste* doc = AbrirMovimento(false);
  ASSERT_TRUE(doc);
  // This row is posted but uncommitted on the data module's connection. The final check can find
  // it only if BtnOk commits even when the header has nothing to post.
  PostarSemCommit(20, "De outra janela");
  doc->BtnOk->click();
  Liberar();
  EXPECT_FALSE(Aberto<TfmdMovimentoTeste>());
  EXPECT_TRUE(dialogs.Calls().empty());
  EXPECT_EQ(Valor("SELECT descricao FROM marcas WHERE idMarca = 20"), "De outra janela");
}

TEST_F(MasterDetail, SavePostsAnEditedHeader) {
  TfmdMovimentoTeste* doc = AbrirMovimento(true);
  ASSERT_TRUE(doc);
  doc->edtNomePessoa->setFocus();
  doc->edtNomePessoa->selectAll();
  QTest::keyClicks(doc->edtNomePessoa, "NOVO NOME");
  QTest::keyClick(doc->edtNomePessoa, Qt::Key_Return);
  Liberar();
  EXPECT_FALSE(Aberto<TfmdMovimentoTeste>());
  EXPECT_EQ(Valor("SELECT nomePessoa FROM movimentacao WHERE idMovimentacao = 500"), "NOVO NOME");
}

TEST_F(MasterDetail, EnterInAMemoDoesNotSave) {
  TfmdMovimentoTeste* doc = AbrirMovimento(true);
  ASSERT_TRUE(doc);
  doc->memObs->setFocus();
  QTest::keyClick(doc->memObs, Qt::Key_Return);
  // Escape is tried as well: outside a memo it would start the cancel path, which on an edited
  // header asks a question.
  QTest::keyClick(doc->memObs, Qt::Key_Escape);
  Liberar();
  EXPECT_EQ(Aberto<TfmdMovimentoTeste>(), doc);
  EXPECT_EQ(DM1->zqMovimentacao.State(), TDataSetState::dsEdit);
  EXPECT_TRUE(dialogs.Calls().empty());
}

}  // namespace
