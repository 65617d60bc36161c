/*
 * Checks the plain message boxes: which icon, buttons and default a flag value gives, which answer
 * a button returns, and how routine names are cut from the shown text. Mensagem blocks, so the
 * pressing step is queued with WhenModal beforehand and copies what it needs out of the box before
 * clicking. MostrarAviso does not block, so its box is looked up among the top-level widgets after
 * the call. Tests that set the application folder, which is global, put it back to empty at their
 * end.
 */
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/dialogs.h"
#include "base/forms/qt_dialogs.h"
#include "support/modal.h"
#include "platform/rtl/app_paths.h"
#include "support/temp_dir.h"

namespace {

// Copies of what the box showed, because the box itself may no longer exist once Mensagem has
// returned and the checks run.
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
    // The button is found by its caption. A caption that matches none leaves the box open and
    // Mensagem blocked, so a wrong table row hangs the test instead of failing it.
    for (QAbstractButton* b : box->buttons())
      if (b->text() == press) b->click();
  });
  return Mensagem("Texto", "Título", flags, firstDefault);
}

// Icon and buttons come from one number: 64 gives Information with OK, while 69, which is 64 + 5,
// keeps that icon and gives Repetir and Cancelar. firstDefault moves the default, as the rows for
// 36 show: true gives Sim, false gives Não.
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
    // Both lists are sorted because the order of buttons() can follow the platform's dialog layout
    // and not the table.
    QStringList sorted = shown.buttons, expected = c.buttons;
    sorted.sort();
    expected.sort();
    EXPECT_EQ(sorted, expected);
    EXPECT_EQ(shown.def, c.def);
    EXPECT_EQ(shown.caption, "Título");
  }
}

}  // namespace

namespace {

TEST(MessageBox, ShowsTheTextWithoutRoutineNamesAndLogsTheWholeOne) {
  testsupport::TempDir pasta;
  SetApplicationFolder(pasta.Path().string() + "/");
  const std::string texto = "TfrmPrincipal.ConsultarSATMFe: \rSAT/MFe não inicializado\rNenhum serviço SAT/MFe configurado";
  TQtDialogs qt;
  TDialogProviderScope scope(qt);
  QString mostrado;
  WhenModal<QMessageBox>([&mostrado](QMessageBox* box) {
    mostrado = box->text();
    box->buttons().front()->click();
  });
  Mensagem(texto, "Velmora", MB_ICONERROR);
  // The routine name goes together with its colon, space and first carriage return; the second
  // carriage return belongs to the message and stays.
  EXPECT_EQ(mostrado.toStdString(), "SAT/MFe não inicializado\rNenhum serviço SAT/MFe configurado");

  std::string log;
  // Reads whatever files are in Log, so the test does not depend on the log's file name. A missing
  // folder makes the iterator throw, which also fails the test.
  for (const auto& e : std::filesystem::directory_iterator(pasta.Path() / "Log")) {
    std::ifstream in(e.path(), std::ios::binary);
    log += std::string(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_NE(log.find(texto), std::string::npos) << log;

  // A text without names is shown as it is and not logged again.
  WhenModal<QMessageBox>([&mostrado](QMessageBox* box) {
    mostrado = box->text();
    box->buttons().front()->click();
  });
  Mensagem("Log extraido.", "Velmora", MB_ICONINFORMATION);
  EXPECT_EQ(mostrado, "Log extraido.");
  SetApplicationFolder("");
}

}  // namespace

namespace {

TEST(MessageBox, ANoticeReturnsAtOnceAndStaysUpUntilClosed) {
  testsupport::TempDir pasta;
  SetApplicationFolder(pasta.Path().string() + "/");
  TQtDialogs qt;
  TDialogProviderScope scope(qt);
  MostrarAviso("TDAZoHTTP: Não foi possível atualizar a tabela IBPTax", "IBPTax");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  QMessageBox* aviso = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "Aviso" && w->isVisible()) aviso = qobject_cast<QMessageBox*>(w);
  ASSERT_NE(aviso, nullptr);
  EXPECT_EQ(aviso->windowTitle(), "IBPTax");
  EXPECT_EQ(aviso->text(), "Não foi possível atualizar a tabela IBPTax");
  EXPECT_EQ(aviso->windowModality(), Qt::NonModal);
  aviso->buttons().front()->click();
  // No event loop runs here, so a deleteLater on the closed notice would stay pending; this
  // delivers it before the widgets are searched again.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_NE(w->objectName(), "Aviso");
  SetApplicationFolder("");
}

}  // namespace
