/*
 * Tests the plain edit, combo box, date edit and spin edit on their own, without a table, and the
 * helper that moves the focus. Most tests send key and focus events straight to a control and then
 * read its text, colour, selection or signals. The controls keep state between events, such as the
 * text and colour from before the focus came, so the order of the calls in a test matters. Change
 * signals of the combo box and the date edit stay silent until switched on.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include "base/forms/combo_box_ex2.h"
#include "base/forms/control_helpers.h"
#include "base/forms/date_edit_ex.h"
#include "base/forms/edit_ex.h"
#include "base/forms/spin_edit_ex.h"

namespace {

// Sent directly, so a control that was never shown still runs its focus handling. The
// application's own focus widget does not change.
void FocusIn(QWidget* w) {
  QFocusEvent e(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(w, &e);
}

void FocusOut(QWidget* w) {
  QFocusEvent e(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(w, &e);
}

TEST(EditEx, NumbersOnlyTakesDigitsAndBackspace) {
  TEditEx edit;
  edit.SetNumbersOnly(true);
  QTest::keyClicks(&edit, "1a 2.-3,x");
  EXPECT_EQ(edit.text(), "123");
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.text(), "12");
}

TEST(EditEx, NoEspecialCharRefusesItsCharactersOnly) {
  TEditEx edit;
  edit.SetNoEspecialChar(true);
  const QString refused = QString::fromUtf8("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~¨ª´º");
  // Guards the literal itself: read with the wrong encoding, its last characters would count
  // double and the loop would test others.
  EXPECT_EQ(refused.size(), 36);
  for (QChar c : refused) {
    // One event for each character with key code 0, so the accented signs arrive as text whatever
    // the keyboard layout.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&edit, &press);
  }
  EXPECT_EQ(edit.text(), "");
  for (QChar c : QString::fromUtf8("aB 9çã")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&edit, &press);
  }
  EXPECT_EQ(edit.text(), QString::fromUtf8("AB 9ÇÃ"));  // upper case by default
}

// Typed characters go in as Qt's editor puts them: over the selection, up to the length limit, through a
// validator or mask when there is one, as an edit the operator can undo; and a one-letter shortcut of the window
// never fires while a letter is typed.
TEST(EditEx, TypedCharactersGoInAsTheEditorPutsThem) {
  struct {
    const char* nome;
    const char* antes;
    // Start and length of the selection; a length of 0 only places the cursor, as 2 and 0 do after
    // "AB".
    int selecaoInicio, selecaoTamanho, maximo;
    // An empty validator or mask means that none is installed.
    const char* validador;
    const char* mascara;
    const char* digitado;
    const char* depois;
  } casos[] = {
      {"appended, upper case", "AB", 2, 0, 32767, "", "", "cd", "ABCD"},
      {"over the selection", "ABCDE", 1, 3, 32767, "", "", "x", "AXE"},
      {"up to the limit", "AB", 2, 0, 3, "", "", "cde", "ABC"},
      {"through a validator", "", 0, 0, 32767, "[0-9]*", "", "1a2", "12"},
      {"through a mask", "", 0, 0, 32767, "", "99/99", "1234", "12/34"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    QWidget janela;
    auto* edit = new TEditEx(&janela);
    int atalhos = 0;
    // The letter C is typed in several rows. If the edit did not claim the key first, the window's
    // shortcut would take it and the letter would be lost.
    auto* atalho = new QShortcut(QKeySequence(Qt::Key_C), &janela);
    QObject::connect(atalho, &QShortcut::activated, [&atalhos] { ++atalhos; });
    edit->setMaxLength(c.maximo);
    if (*c.validador)
      edit->setValidator(new QRegularExpressionValidator(QRegularExpression(c.validador), edit));
    if (*c.mascara) edit->setInputMask(c.mascara);
    edit->setText(c.antes);
    janela.show();
    QApplication::setActiveWindow(&janela);
    edit->setFocus();
    edit->setSelection(c.selecaoInicio, c.selecaoTamanho);
    // Qt emits textEdited for the operator's edits and not for setText, so the signal shows that
    // the characters came in as typing.
    QSignalSpy editado(edit, &QLineEdit::textEdited);
    QTest::keyClicks(edit, c.digitado);
    EXPECT_EQ(edit->text().toStdString(), c.depois);
    EXPECT_EQ(atalhos, 0);
    if (!*c.mascara) {
      EXPECT_GT(editado.count(), 0);
    }
    // One undo takes back the whole typed run, including a replaced selection: "AXE" returns to
    // "ABCDE". With a mask or validator the result of undo is not checked.
    edit->undo();
    if (!*c.mascara && !*c.validador) {
      EXPECT_EQ(edit->text().toStdString(), c.antes);
    }
  }
}

// Alterado compares the text on leaving with the text remembered on entry, not whether keys were
// pressed. The first visit ends at "ABC" again and the second at "ABCD".
TEST(EditEx, TypingTheSameTextBackIsNoChange) {
  TEditEx edit;
  edit.setText("ABC");
  FocusIn(&edit);
  EXPECT_EQ(edit.OldText(), "ABC");
  QTest::keyClick(&edit, Qt::Key_End);
  QTest::keyClicks(&edit, "d");
  QTest::keyClick(&edit, Qt::Key_Backspace);
  FocusOut(&edit);
  EXPECT_FALSE(edit.Alterado());
  FocusIn(&edit);
  QTest::keyClick(&edit, Qt::Key_End);
  QTest::keyClicks(&edit, "d");
  FocusOut(&edit);
  EXPECT_TRUE(edit.Alterado());
}

// Read-only is switched on while the highlight is showing, so the edit must remember the colour
// from before the focus; restoring the one it had at that moment would leave the highlight on for
// good.
TEST(EditEx, ReadOnlyOffRestoresTheColourFromBeforeNotTheHighlight) {
  TEditEx edit;
  const QColor original = edit.Color();
  FocusIn(&edit);
  EXPECT_EQ(edit.Color(), TCustomEditEx::DefaultColorSelection());
  edit.SetReadOnlyEx(true);
  EXPECT_EQ(edit.Color(), TCustomEditEx::DefaultColorReadOnly());
  edit.SetReadOnlyEx(false);
  EXPECT_EQ(edit.Color(), original);
  FocusOut(&edit);
  // An invalid colour turns the highlight off.
  edit.SetColorSelection(QColor());
  FocusIn(&edit);
  EXPECT_EQ(edit.Color(), original);
}

TEST(ComboBoxEx2, CodesInBrackets) {
  TComboBoxEx2 combo;
  combo.SetAutoDrop(false);
  combo.addItems({"[1]  Dinheiro", "[2]  Cheque", "[3]  Cartão", "Sem código"});
  QSignalSpy changes(&combo, &TComboBoxEx2::Change);
  // The second argument is the index to fall back on: code 3 is found at index 2, while 9 does not
  // exist and ends at index 1.
  combo.SetIndexByCode(3, 0);
  EXPECT_EQ(combo.currentIndex(), 2);
  EXPECT_EQ(combo.GetCode().AsString(), "3");
  EXPECT_EQ(combo.GetText(), "Cartão");
  combo.SetIndexByCode(9, 1);
  EXPECT_EQ(combo.currentIndex(), 1);
  combo.SetIndexByCode(Variant::Blob("\x01"), 0);
  EXPECT_EQ(combo.currentIndex(), 0);
  EXPECT_EQ(changes.count(), 0);
  // An item without brackets has no code and gives -1.
  combo.SetItemIndex(3);
  EXPECT_EQ(combo.GetCode().AsInteger(), -1);
  combo.SetActiveChangeIndex(true);
  // From index 3 the selection goes to 0 and then to 1, so Change is counted twice.
  combo.SetIndexByCode("2", 0);  // the first item passes through the default index on the way
  EXPECT_EQ(changes.count(), 2);
  combo.Clear();
  EXPECT_EQ(combo.count(), 0);
  EXPECT_EQ(changes.count(), 2);
  combo.SetIndexByCode(1, 0);  // no items: nothing
  EXPECT_EQ(combo.currentIndex(), -1);
}

// The open list shows no choice; closed without one, the combo has its item back and its change handler on.
TEST(ComboBoxEx2, AListOpenedTwiceGivesBackTheItemItHadWhenClosed) {
  TComboBoxEx2 combo;
  combo.SetAutoDrop(false);
  combo.addItems({"[M] Montando", "[E] Normal", "[C] Cancelado"});
  combo.setCurrentIndex(1);
  combo.SetActiveChangeIndex(true);
  combo.show();
  combo.showPopup();
  EXPECT_EQ(combo.currentIndex(), -1);
  // Opening again while the list is already open must not remember the -1 as the item to restore.
  combo.showPopup();
  combo.hidePopup();
  EXPECT_EQ(combo.currentIndex(), 1);
  EXPECT_EQ(combo.currentText(), "[E] Normal");
  // The spy starts after closing, so its single count can only come from the selection below.
  QSignalSpy changes(&combo, &TComboBoxEx2::Change);
  combo.SetItemIndex(2);
  EXPECT_EQ(changes.count(), 1);
}

// The selection covers the current segment: the day at 0, the month at 3. 31 January moved up a
// month becomes 28 February 2021. The 31 is then forgotten, so going to 2020 keeps the 28, and the
// day can reach 29 because that year is a leap year.
TEST(DateEditEx, UpInTheMonthKeepsTheDayWhenItExists) {
  TDateEditEx edit;
  edit.SetDate(EncodeDate(2021, 1, 31));
  EXPECT_EQ(edit.text(), "31/01/2021");
  FocusIn(&edit);
  EXPECT_EQ(edit.SelStart(), 0);
  EXPECT_EQ(edit.SelLength(), 2);
  QTest::keyClick(&edit, Qt::Key_Right);
  EXPECT_EQ(edit.SelStart(), 3);
  EXPECT_EQ(edit.SelLength(), 2);
  QTest::keyClick(&edit, Qt::Key_Up);
  EXPECT_EQ(edit.text(), "28/02/2021");
  EXPECT_EQ(edit.SelStart(), 3);
  QTest::keyClick(&edit, Qt::Key_Right);  // year
  QTest::keyClick(&edit, Qt::Key_Down);
  EXPECT_EQ(edit.text(), "28/02/2020");
  QTest::keyClick(&edit, Qt::Key_Left);   // month
  QTest::keyClick(&edit, Qt::Key_Left);   // day
  QTest::keyClick(&edit, Qt::Key_Up);
  EXPECT_EQ(edit.text(), "29/02/2020");
}

// Typed over the day segment as an operator does, then left by a click on the next field or by Enter.
TEST(DateEditEx, TypedDigitsFillEverySegmentBeforeTheDayIsChecked) {
  const struct {
    QDateTime mostrada;
    const char* digitado;
    bool enter;
    const char* texto;
  } casos[] = {
      {QDateTime(QDate(2026, 11, 30), QTime()), "31122026", false, "31/12/2026"},
      {QDateTime(QDate(2026, 1, 10), QTime()), "29022024", false, "29/02/2024"},
      {QDateTime(QDate(2026, 6, 15), QTime()), "01012027", true, "01/01/2027"},
      // Left before the month gave the day a place: the last day of the month shown.
      {QDateTime(QDate(2026, 11, 30), QTime()), "31", false, "30/11/2026"},
      {QDateTime(QDate(2026, 1, 10), QTime()), "2902", true, "28/02/2026"},
      {QDateTime(QDate(2026, 4, 30), QTime(10, 20, 30)), "31052026", false, "31/05/2026 10:20:30"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    QWidget janela;
    auto* layout = new QVBoxLayout(&janela);
    // A time other than midnight asks for the form that also shows the time; a QDateTime built
    // with an invalid time counts as midnight.
    auto* edit = new TDateEditEx(&janela, c.mostrada.time().isValid() && c.mostrada.time() != QTime(0, 0));
    auto* proximo = new QLineEdit(&janela);
    layout->addWidget(edit);
    layout->addWidget(proximo);
    edit->setDateTime(c.mostrada);
    janela.show();
    janela.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
    // Three pixels from the left edge falls on the day, which the two checks below confirm before
    // typing begins.
    QTest::mouseClick(edit->findChild<QLineEdit*>(), Qt::LeftButton, {}, QPoint(3, edit->height() / 2));
    ASSERT_EQ(edit->SelStart(), 0);
    ASSERT_EQ(edit->SelLength(), 2);
    QTest::keyClicks(edit, c.digitado);
    if (c.enter) QTest::keyClick(edit, Qt::Key_Return);
    else QTest::mouseClick(proximo, Qt::LeftButton);
    EXPECT_EQ(edit->text().toStdString(), c.texto);
    // The stored value has to agree with the text, not just look right on screen.
    EXPECT_EQ(edit->dateTime().toString(edit->displayFormat()).toStdString(), c.texto);
  }
}

TEST(DateEditEx, ChangeEventOnlyWhenAsked) {
  TDateEditEx edit;
  QSignalSpy changes(&edit, &TDateEditEx::Change);
  edit.SetDate(EncodeDate(2021, 5, 1));
  EXPECT_EQ(changes.count(), 0);
  edit.SetActiveChangeValue(true);
  edit.SetDate(EncodeDate(2021, 5, 2));
  EXPECT_EQ(changes.count(), 1);
  // 0 stands for no date, and here the edit shows today instead.
  edit.SetDate(0);
  EXPECT_EQ(edit.Date(), Date());
}

// Hidden buttons leave no way to step a read-only value with the mouse; switching back restores
// both the arrows and the colour from before.
TEST(SpinEditEx, ReadOnlyHidesTheButtons) {
  TSpinEditEx spin;
  const QColor original = spin.Color();
  spin.SetReadOnlyEx(true);
  EXPECT_EQ(spin.buttonSymbols(), QAbstractSpinBox::NoButtons);
  EXPECT_EQ(spin.Color(), spin.ColorReadOnly());
  spin.SetReadOnlyEx(false);
  EXPECT_EQ(spin.buttonSymbols(), QAbstractSpinBox::UpDownArrows);
  EXPECT_EQ(spin.Color(), original);
}

// Only the current tab page is visible, so the second edit cannot take the focus and the call does
// nothing. The window is asked for its own focus widget, which is known even when the window is
// not active.
TEST(HelperControl, SetFocusSafeLeavesControlsOnHiddenPagesAlone) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* tabs = new QTabWidget;
  auto* page1 = new QWidget;
  auto* page2 = new QWidget;
  auto* first = new TEditEx(page1);
  auto* second = new TEditEx(page2);
  tabs->addTab(page1, "Um");
  tabs->addTab(page2, "Dois");
  layout->addWidget(tabs);
  window.show();
  EXPECT_FALSE(THelperControl::CanFocusAll(second));
  THelperControl::SetFocusSafe(second);
  EXPECT_NE(window.focusWidget(), second);
  EXPECT_TRUE(THelperControl::CanFocusAll(first));
  THelperControl::SetFocusSafe(first);
  EXPECT_EQ(window.focusWidget(), first);
  first->setEnabled(false);
  // A disabled control must be passed over quietly too.
  THelperControl::SetFocusSafe(first);
  EXPECT_TRUE(THelperControl::CanFocusAll(&window));
}

}  // namespace
