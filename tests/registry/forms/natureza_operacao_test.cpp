/*
 * Checks that a text tag lands in an observation where the caret stood, first through the static
 * insertion function alone and then through the open window, and that a record is refused until
 * its kind is chosen. The fixture opens the list window, clicks its add button and hands back the
 * record form. The tests then type and click on that form and read the outcome from the dataset in
 * DM1, from the recorded dialogs and from committed rows.
 */
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "base/forms/choice_controls_ex.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "database/data_module.h"
#include "registry/forms/fch_natureza_operacao.h"
#include "registry/forms/lst_natureza_operacao.h"
#include "registry_forms_fixture.h"

namespace {

TEST(NatureTag, GoesWhereTheCaretWas) {
  const struct {
    const char* texto;
    int linha, coluna;
    const char* esperado;
  } casos[] = {
      {"abcd", 0, 2, "ab@dataAtualcd"},
      {"", 0, 0, "@dataAtual"},
      {"linha um\nlinha dois", 1, 5, "linha um\nlinha@dataAtual dois"},
      {"curta", 0, 99, "curta@dataAtual"},
      {"uma\nduas", 5, 0, "uma\nduas@dataAtual"},
      {"ÁÉ", 0, 1, "Á@dataAtualÉ"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(TfchNaturezaOperacao::InserirTag(QString::fromUtf8(c.texto), c.linha, c.coluna, "@dataAtual").toStdString(),
              c.esperado)
        << c.texto;
}

class NatureForms : public RegistryFormsTest {
 protected:
  // Returns null when the list window cannot be created, so callers assert on the result before
  // using it.
  TfchNaturezaOperacao* Nova() {
    lista = MDI->CriaForm<TlstNaturezaOperacao>();
    if (!lista) return nullptr;
    lista->BtnAdd->click();
    return Aberto<TfchNaturezaOperacao>();
  }
  // Calls the handler directly after selecting the first field; no mouse event is sent.
  static void DuploClique(TfchNaturezaOperacao* f) {
    f->lbCampos->setCurrentRow(0);
    f->lbCamposDblClick();
  }
  TlstNaturezaOperacao* lista = nullptr;
};

TEST_F(NatureForms, TheTagGoesToTheRememberedPlaceOfTheObservation) {
  TfchNaturezaOperacao* ficha = Nova();
  ASSERT_TRUE(ficha);
  EXPECT_EQ(ficha->windowTitle().toStdString(), "Ficha de Natureza de Operação");
  EXPECT_EQ(lista->cxGrid1DBTableView1->VisibleColumns(), (std::vector<std::string>{"idNatOp", "tipo", "descricao"}));
  ASSERT_EQ(ficha->lbCampos->count(), 1);
  DuploClique(ficha);
  EXPECT_EQ(DM1->zqNatOp.FieldByName("obs").AsString(), "@dataAtual") << "a new nature's first tag";

  ficha->dbmTexto->setFocus();
  ficha->dbmTexto->setPlainText("Venda de\nsegunda linha");
  QTextCursor c = ficha->dbmTexto->textCursor();
  // Start followed by EndOfBlock puts the caret after "Venda de", so the typing extends the first
  // line and not the second.
  c.movePosition(QTextCursor::Start);
  c.movePosition(QTextCursor::EndOfBlock);
  ficha->dbmTexto->setTextCursor(c);
  QTest::keyClicks(ficha->dbmTexto, " mercadorias ");
  ficha->lbCampos->setFocus();
  DuploClique(ficha);
  EXPECT_EQ(DM1->zqNatOp.FieldByName("obs").AsString(), "Venda de mercadorias @dataAtual\nsegunda linha");
  EXPECT_EQ(ficha->dbmTexto->toPlainText().toStdString(), "Venda de mercadorias @dataAtual\nsegunda linha");

  // Nothing chosen: nothing happens; a line that went away: the end of the text.
  ficha->lbCampos->clearSelection();
  ficha->lbCampos->setCurrentRow(-1);
  ficha->lbCamposDblClick();
  EXPECT_EQ(DM1->zqNatOp.FieldByName("obs").AsString(), "Venda de mercadorias @dataAtual\nsegunda linha");
  ficha->Linha = 4;
  DuploClique(ficha);
  EXPECT_EQ(DM1->zqNatOp.FieldByName("obs").AsString(), "Venda de mercadorias @dataAtual\nsegunda linha@dataAtual");
}

TEST_F(NatureForms, SavingNeedsTheKindOfMovement) {
  TfchNaturezaOperacao* ficha = Nova();
  ASSERT_TRUE(ficha);
  ficha->edtDescricao->setFocus();
  QTest::keyClicks(ficha->edtDescricao, "DEVOLUCAO TESTE");
  QTest::mouseClick(ficha->BtnOk, Qt::LeftButton);
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"O campo Tipo está vazio!"});
  // Drops the refusal so that the next comparison sees just the question asked after a successful
  // save.
  dialogs.Clear();
  ficha->rgTipo->findChildren<QRadioButton*>().at(0)->click();
  ficha->rgAlteraProduto->findChildren<QRadioButton*>().at(1)->click();
  // The answer is queued before the click because the question comes up while the click is being
  // handled.
  dialogs.QueueMensagem(IDNO);
  ficha->BtnOk->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Deseja inserir outro registro?"});
  EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', tipo, alteraProduto, transferencia) FROM nat_op WHERE descricao = "
                     "'DEVOLUCAO TESTE'"),
            "E|N|N");
}

}  // namespace
