/*
 * Opens a record form from its list with simulated clicks and keys, then checks what each way of
 * leaving it does to the dataset, the table and the window. A test calls Abrir, which clicks a
 * list button, and types through Digitar. The answer to a question is queued before the key that
 * raises it. DM1->zqMarcas shows the state of the shared dataset, while Valor reads through
 * another connection and so shows only what was committed. The last test looks at layout instead,
 * measuring the form against the MDI area.
 */
#include "database/forms/fch_base.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFormLayout>
#include <QMdiArea>
#include <QPushButton>
#include <QTest>

#include "base/forms/combo_box_ex2.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "database_forms_fixture.h"

namespace {

using db::TDataSetState;

class RecordForm : public BaseFormsTest {
 protected:
  // The list of zqMarcas, and the record form its button opened.
  TfchMarcaTeste* Abrir(QPushButton* TlstBase::*botao) {
    // The qualified name is needed because this Abrir hides the fixture's template of the same
    // name.
    lista = BaseFormsTest::Abrir<TlstMarcaTeste>();
    if (!lista) return nullptr;
    (lista->*botao)->click();
    // Null when the click opened no record form, which is why callers assert the result before
    // using it.
    return Aberto<TfchMarcaTeste>();
  }
  static void Digitar(TDBEditEx* edit, const QString& texto) {
    // Selecting the old text first makes the typed keys replace it, so "Velha" becomes "NOVA" and
    // not a mix of both.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, texto);
  }

  // Kept by Abrir so that a test can close the list itself before opening another one.
  TlstMarcaTeste* lista = nullptr;
};

TEST_F(RecordForm, FromAddEnterSavesCommitsAndOffersAnotherRow) {
  TfchMarcaTeste* ficha = Abrir(&TlstBase::BtnAdd);
  ASSERT_TRUE(ficha);
  EXPECT_EQ(ficha->State, TDataSetState::dsInsert);
  Digitar(ficha->edtDescricao, "Primeira");
  // The question comes up while the key press is being handled, so its answer must already be
  // waiting.
  dialogs.QueueMensagem(IDYES);
  QTest::keyClick(ficha->edtDescricao, Qt::Key_Return);

  EXPECT_EQ(Valor("SELECT COUNT(*) FROM marcas WHERE descricao = 'Primeira'"), "1") << "posted and committed";
  ASSERT_EQ(dialogs.CallsOf(TDialogCallKind::Mensagem).size(), 1u);
  EXPECT_EQ(dialogs.Last().Texto, "Deseja inserir outro registro?");
  EXPECT_EQ(dialogs.Last().Titulo, "Marca");
  EXPECT_EQ(dialogs.Last().Flags, 36);
  EXPECT_EQ(DM1->zqMarcas.State(), TDataSetState::dsInsert) << "an empty row";
  EXPECT_TRUE(DM1->zqMarcas.FieldByName("descricao").IsNull());
  EXPECT_EQ(QApplication::focusWidget(), ficha->edtDescricao) << "the first control";

  Digitar(ficha->edtDescricao, "Segunda");
  dialogs.QueueMensagem(IDNO);
  QTest::keyClick(ficha->edtDescricao, Qt::Key_Return);
  Liberar();
  EXPECT_FALSE(Aberto<TfchMarcaTeste>()) << "No closes";
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM marcas"), "2");
  EXPECT_EQ(DM1->zqMarcas.State(), TDataSetState::dsBrowse);
}

TEST_F(RecordForm, FromEditItAsksNothingAndCommitsOnlyWithAutoCommit) {
  // With semAutoCommit the new text reaches the dataset but stays uncommitted, so the other
  // connection still reads "Velha".
  const struct {
    bool semAutoCommit;
    const char* depois;  // what the other connection sees
  } casos[] = {{false, "NOVA"}, {true, "Velha"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.semAutoCommit);
    Conn().ExecDirect("DELETE FROM marcas");
    Marca(10, "Velha");
    // Closed so that the next opening reads the row just inserted, not rows fetched in the
    // previous pass.
    DM1->zqMarcas.Close();
    dialogs.Clear();
    // Must be set before Abrir, because the click creates the form and AutoCommit is decided
    // during its creation.
    TfchMarcaTeste::SemAutoCommit = c.semAutoCommit;
    TfchMarcaTeste* ficha = Abrir(&TlstBase::BtnEdit);
    ASSERT_TRUE(ficha);
    EXPECT_EQ(ficha->AutoCommit, !c.semAutoCommit);
    Digitar(ficha->edtDescricao, "NOVA");
    QTest::keyClick(ficha->edtDescricao, Qt::Key_Return);
    Liberar();
    EXPECT_FALSE(Aberto<TfchMarcaTeste>());
    EXPECT_TRUE(dialogs.CallsOf(TDialogCallKind::Mensagem).empty());
    EXPECT_EQ(DM1->zqMarcas.FieldByName("descricao").AsString(), "NOVA");
    EXPECT_EQ(Valor("SELECT descricao FROM marcas WHERE idMarca = 10"), c.depois);
    // In the second pass the update is still pending here and is undone; in the first it was
    // already committed and stays.
    DM1->FDConnection.Rollback();
    // Closes this pass's list, since the next call of Abrir opens a new one.
    lista->BtnOk->click();
    Liberar();
  }
}

TEST_F(RecordForm, EscDiscardsANewRowAtOnceAndAsksBeforeDiscardingAnEdit) {
  TfchMarcaTeste* ficha = Abrir(&TlstBase::BtnAdd);
  ASSERT_TRUE(ficha);
  Digitar(ficha->edtDescricao, "Descartada");
  QTest::keyClick(ficha->edtDescricao, Qt::Key_Escape);
  Liberar();
  EXPECT_FALSE(Aberto<TfchMarcaTeste>());
  EXPECT_TRUE(dialogs.Calls().empty());
  EXPECT_EQ(DM1->zqMarcas.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(DM1->zqMarcas.RecordCount(), 0);
  // The first list is closed so that the second half starts from a fresh list over row 10.
  lista->BtnOk->click();
  Liberar();

  Marca(10, "Velha");
  DM1->zqMarcas.Close();
  ficha = Abrir(&TlstBase::BtnEdit);
  ASSERT_TRUE(ficha);
  Digitar(ficha->edtDescricao, "NOVA");
  dialogs.QueueMensagem(IDNO);
  QTest::keyClick(ficha->edtDescricao, Qt::Key_Escape);
  Liberar();
  // Comparing pointers proves that the same form stayed open, not that another one took its place.
  ASSERT_EQ(Aberto<TfchMarcaTeste>(), ficha) << "No keeps the window";
  EXPECT_EQ(dialogs.Last().Texto, "Deseja sair sem salvar as alterações?");
  EXPECT_EQ(dialogs.Last().Flags, 36);
  EXPECT_EQ(DM1->zqMarcas.State(), TDataSetState::dsEdit);

  dialogs.QueueMensagem(IDYES);
  QTest::keyClick(ficha->edtDescricao, Qt::Key_Escape);
  Liberar();
  EXPECT_FALSE(Aberto<TfchMarcaTeste>());
  EXPECT_EQ(DM1->zqMarcas.FieldByName("descricao").AsString(), "Velha");
}

TEST_F(RecordForm, EnterInAMemoOrAComboBoxDoesNotSave) {
  TfchMarcaTeste* ficha = Abrir(&TlstBase::BtnAdd);
  ASSERT_TRUE(ficha);
  Digitar(ficha->edtDescricao, "Marca");
  // The casts give both controls one type, which the braced list needs for its element type to be
  // deduced.
  for (QWidget* w : {static_cast<QWidget*>(ficha->memObs), static_cast<QWidget*>(ficha->cbTipo)}) {
    SCOPED_TRACE(w->objectName().toStdString());
    w->setFocus();
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_EQ(DM1->zqMarcas.State(), TDataSetState::dsInsert);
    EXPECT_EQ(Aberto<TfchMarcaTeste>(), ficha);
  }
  ficha->cbTipo->setFocus();
  ficha->cbTipo->showPopup();
  // An open popup may hold the focus itself, so the key goes to whichever widget has it now.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(DM1->zqMarcas.State(), TDataSetState::dsInsert) << "open combo box";
  EXPECT_TRUE(dialogs.Calls().empty());
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM marcas"), "0");
}

TEST_F(RecordForm, SaveRefusedByTheRightsDoesNothing) {
  // TDireitosTeste compares the form and control names joined by a dot, so this one entry refuses
  // BtnOk and leaves BtnCancel enabled. The scope is set up before the form opens.
  access_control::TRightsProviderScope direitos(
      std::make_shared<TDireitosTeste>(std::set<std::string>{"TfchMarcaTeste.BtnOk"}));
  TfchMarcaTeste* ficha = Abrir(&TlstBase::BtnAdd);
  ASSERT_TRUE(ficha);
  EXPECT_FALSE(ficha->BtnOk->isEnabled());
  EXPECT_TRUE(ficha->BtnCancel->isEnabled());
  Digitar(ficha->edtDescricao, "Marca");
  // Three routes to saving are tried: Enter, a click, which Qt ignores on a disabled button, and
  // the handler called directly. The last shows that the refusal does not depend on the button's
  // state alone.
  QTest::keyClick(ficha->edtDescricao, Qt::Key_Return);
  ficha->BtnOk->click();
  ficha->BtnOkClick();
  Liberar();
  EXPECT_EQ(Aberto<TfchMarcaTeste>(), ficha);
  EXPECT_EQ(DM1->zqMarcas.State(), TDataSetState::dsInsert);
  EXPECT_TRUE(dialogs.Calls().empty());
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM marcas"), "0");
}

}  // namespace

namespace {

// A record taller than its window scrolls inside it, and the buttons stay in sight below the fields.
TEST_F(RecordForm, ATallRecordScrollsAndKeepsItsButtonsInSight) {
  principal->resize(1366, 660);
  principal->show();
  TfchMarcaTeste* ficha = Abrir(&TlstBase::BtnAdd);
  ASSERT_TRUE(ficha);
  // A page of fields that cannot shrink, as a tab set of tax fields.
  auto* pagina = new QWidget(ficha->pnlCampos);
  // At 1200 pixels the page is taller than the 660 of the main window, so it can fit only by
  // scrolling.
  pagina->setMinimumHeight(1200);
  ficha->layCampos->addRow("Impostos", pagina);
  ficha->parentWidget()->showMaximized();
  // The layout is applied and pending resize events get time to run, otherwise the positions below
  // would be read too early.
  ficha->layout()->activate();
  QTest::qWait(50);
  auto* area = qobject_cast<QMdiArea*>(principal->centralWidget());
  ASSERT_TRUE(area);
  const QRect janela = area->viewport()->rect();
  for (QPushButton* botao : {ficha->BtnOk, ficha->BtnCancel}) {
    ASSERT_TRUE(botao->isVisible());
    // The button's corner is converted to viewport coordinates so that both rectangles share one
    // origin; the whole button must lie inside.
    EXPECT_TRUE(janela.contains(QRect(botao->mapTo(area->viewport(), QPoint(0, 0)), botao->size())))
        << botao->objectName().toStdString() << " outside the window area " << principal->height();
  }
  // The two checks belong together: the fields want more height than there is, yet the form's
  // minimum still fits, so the fit comes from scrolling and not from short content.
  EXPECT_GT(ficha->pnlCampos->sizeHint().height(), area->viewport()->height()) << "the fields take more than the window";
  EXPECT_LE(ficha->minimumSizeHint().height(), area->viewport()->height()) << "the record fits the window";
}

}  // namespace
