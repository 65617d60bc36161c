#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>

#include "base/dialogs.h"
#include "base/forms/qt_dialogs.h"
#include "modal.h"

namespace {

struct Shown {
  QStringList buttons;
  QString def;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString caption;
};

// Shows the box, notes what it shows and presses the button with the given text.
int ShowAndPress(int flags, bool firstDefault, const QString& press, Shown& shown) {
  TQtDialogs qt;
  TDialogProviderScope scope(qt);
  WhenModal<QMessageBox>([&shown, press](QMessageBox* box) {
    ASSERT_NE(box, nullptr);
    shown.icon = box->icon();
    shown.caption = box->windowTitle();
    for (QAbstractButton* b : box->buttons()) shown.buttons << b->text();
    if (box->defaultButton()) shown.def = box->defaultButton()->text();
    for (QAbstractButton* b : box->buttons())
      if (b->text() == press) b->click();
  });
  return Mensagem("Texto", "Título", flags, firstDefault);
}

TEST(MessageBox, FlagsGiveTheirButtonsAndAnswers) {
  struct Case {
    int flags;
    bool firstDefault;
    QMessageBox::Icon icon;
    QStringList buttons;
    QString def;
    QString press;
    int answer;
  } cases[] = {
      {16, true, QMessageBox::Critical, {"OK"}, "OK", "OK", IDOK},
      {48, true, QMessageBox::Warning, {"OK"}, "OK", "OK", IDOK},
      {64, true, QMessageBox::Information, {"OK"}, "OK", "OK", IDOK},
      {36, true, QMessageBox::Question, {"Sim", "Não"}, "Sim", "Sim", IDYES},
      {36, true, QMessageBox::Question, {"Sim", "Não"}, "Sim", "Não", IDNO},
      {36, false, QMessageBox::Question, {"Sim", "Não"}, "Não", "Não", IDNO},
      {69, true, QMessageBox::Information, {"Repetir", "Cancelar"}, "Repetir", "Repetir", IDRETRY},
      {69, true, QMessageBox::Information, {"Repetir", "Cancelar"}, "Repetir", "Cancelar", IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Shown shown;
    EXPECT_EQ(ShowAndPress(c.flags, c.firstDefault, c.press, shown), c.answer);
    EXPECT_EQ(shown.icon, c.icon);
    QStringList sorted = shown.buttons, expected = c.buttons;
    sorted.sort();
    expected.sort();
    EXPECT_EQ(sorted, expected);
    EXPECT_EQ(shown.def, c.def);
    EXPECT_EQ(shown.caption, "Título");
  }
}

}  // namespace
