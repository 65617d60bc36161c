/*
 * Checks the helpers that connect keys and signals to a window's actions. ClicarPelaTecla picks an
 * action from the key and the focused widget and reports whether it ran one. Protegido runs an
 * action and turns its exceptions into message boxes, and Ligar puts a signal's handler under that
 * same guard. Most tests here need no database, only scripted dialogs; HotKeys opens real MDI
 * windows to follow the focus.
 */
#include "database/forms/form_support.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/file_routines.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "base/scripted_dialogs.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/ui/data_grid.h"
#include "database_forms_fixture.h"

namespace {

using form_support::ClicarPelaTecla;
using form_support::TTeclasBotoes;

TEST(ClicarPelaTecla, EachKeyClicksItsButtonOutsideMemosAndDeleteOnlyInTheOwnGrid) {
  TDBMemoEx memo;
  TDBGridEx gradePropria;
  // The plain grid stands beside TDBGridEx because Delete is accepted in the latter only, while
  // keys such as Insert work in either.
  ui::TDataGrid gradeComum;
  TDBEditEx edit;
  const struct {
    Qt::Key tecla;
    QWidget* focado;
    const char* clicado;  // "" for none
  } casos[] = {
      {Qt::Key_Return, &edit, "Enter"},  {Qt::Key_Enter, nullptr, "Enter"},  {Qt::Key_Escape, &edit, "Esc"},
      {Qt::Key_Insert, &gradeComum, "Insert"}, {Qt::Key_F2, &edit, "F2"},     {Qt::Key_F3, &edit, "F3"},
      {Qt::Key_Delete, &gradePropria, "Delete"}, {Qt::Key_Delete, &gradeComum, ""}, {Qt::Key_Delete, &edit, ""},
      {Qt::Key_Delete, nullptr, ""},         {Qt::Key_Return, &memo, ""},     {Qt::Key_Escape, &memo, ""},
      {Qt::Key_F2, &memo, ""},               {Qt::Key_A, &edit, ""},
  };
  for (const auto& c : casos) {
    std::string clicado;
    // Each action records its own name. The name is captured by value and the result by reference,
    // which is valid because the actions do not outlive the pass.
    auto anota = [&clicado](const char* nome) { return [&clicado, nome] { clicado = nome; }; };
    const TTeclasBotoes teclas{anota("Enter"), anota("Esc"),  anota("Insert"),
                               anota("Delete"), anota("F2"), anota("F3")};
    QKeyEvent tecla(QEvent::KeyPress, c.tecla, Qt::NoModifier);
    // The return value must agree with the table: true exactly when a button's name is expected.
    EXPECT_EQ(ClicarPelaTecla(tecla, c.focado, teclas), *c.clicado != '\0') << c.tecla << " " << c.clicado;
    EXPECT_EQ(clicado, c.clicado);
  }
  // With no action assigned, F3 must be reported as not handled, even though the key itself is
  // known.
  QKeyEvent f3(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
  EXPECT_FALSE(ClicarPelaTecla(f3, &edit, TTeclasBotoes{})) << "no find handler";
}

// The one guard of the windows' handlers: an abort is silent, any other error shows its text under the caption
// given, the application's title by default.
TEST(Protegido, AnAbortShowsNothingAndAnyOtherErrorItsTextUnderTheCaption) {
  SetApplicationTitle("Velmora Teste");
  // Aborts are tried with and without a text, as having a text must not make them visible. The
  // library error derives from std::exception alone, so the guard cannot rely on the program's own
  // exception class.
  const struct {
    const char* caso;
    std::function<void()> acao;
    const char* titulo;  // nullptr: the default
    const char* texto;   // nullptr: no box
    const char* tituloMostrado;
  } casos[] = {
      {"abort", [] { throw EAbort(); }, nullptr, nullptr, nullptr},
      {"abort with a text", [] { throw EAbort("cancelado"); }, "Erro", nullptr, nullptr},
      {"no error", [] {}, "Erro", nullptr, nullptr},
      {"program error", [] { throw Exception("Falhou a gravação"); }, "Erro", "Falhou a gravação", "Erro"},
      {"library error", [] { throw std::runtime_error("disco cheio"); }, "Cadastro", "disco cheio", "Cadastro"},
      {"default caption", [] { throw EConvertError("valor inválido"); }, nullptr, "valor inválido", "Velmora Teste"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // A new recorder for each pass keeps the boxes of one case out of the count of the next.
    TScriptedDialogs dialogos;
    TDialogProviderScope escopo{dialogos};
    // The caption is left out entirely when null, so that the default is what gets tested.
    if (c.titulo) form_support::Protegido(c.acao, c.titulo);
    else form_support::Protegido(c.acao);
    const auto caixas = dialogos.CallsOf(TDialogCallKind::Mensagem);
    if (!c.texto) {
      EXPECT_TRUE(caixas.empty());
      continue;
    }
    ASSERT_EQ(caixas.size(), 1u);
    EXPECT_EQ(caixas[0].Texto, c.texto);
    EXPECT_EQ(caixas[0].Titulo, c.tituloMostrado);
    EXPECT_EQ(caixas[0].Flags, MB_ICONERROR);
  }
  // The title is shared by the whole program and is not left set for the tests that follow.
  SetApplicationTitle("");
}

// Any signal of any widget reaches the guard: the handler gets the signal's arguments when it takes them, its
// error is shown under the caption given, and the receiver's end ends the connection.
TEST(Ligar, AnySignalRunsItsHandlerUnderTheGuardWithTheCaptionGiven) {
  SetApplicationTitle("Velmora Teste");
  TScriptedDialogs dialogos;
  TDialogProviderScope escopo{dialogos};
  QLineEdit edit;
  // Held by pointer so that the receiver can be destroyed while both senders are still alive.
  auto receptor = std::make_unique<QObject>();
  QString recebido;
  form_support::Ligar(&edit, &QLineEdit::textChanged, receptor.get(), [&](const QString& texto) {
    recebido = texto;
    if (texto == "x") throw Exception("Texto recusado");
  }, "Cadastro");
  QPushButton botao;
  int cliques = 0;
  // This handler takes no parameter although clicked carries a bool; Ligar has to accept both
  // forms.
  form_support::Ligar(&botao, &QPushButton::clicked, receptor.get(), [&] {
    ++cliques;
    throw EAbort();
  });
  edit.setText("abc");
  EXPECT_EQ(recebido, "abc");
  EXPECT_TRUE(dialogos.CallsOf(TDialogCallKind::Mensagem).empty());
  // The handler stores the text before it throws, so recebido becomes "x" although an error is
  // shown.
  edit.setText("x");
  botao.click();
  EXPECT_EQ(cliques, 1);
  auto caixas = dialogos.CallsOf(TDialogCallKind::Mensagem);
  ASSERT_EQ(caixas.size(), 1u) << "the abort stays silent";
  EXPECT_EQ(caixas[0].Texto, "Texto recusado");
  EXPECT_EQ(caixas[0].Titulo, "Cadastro");
  // Destroying the receiver must cut both connections: after it recebido keeps "x", not "depois",
  // and cliques stays at 1.
  receptor.reset();
  edit.setText("depois");
  botao.click();
  EXPECT_EQ(recebido, "x");
  EXPECT_EQ(cliques, 1);
  SetApplicationTitle("");
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class HotKeys : public BaseFormsTest {};

TEST_F(HotKeys, CtrlTabAndCtrlShiftTabDoNotLeaveTheWindow) {
  TlstMarcaTeste* lista = Abrir<TlstMarcaTeste>();
  ASSERT_TRUE(lista);
  // The list and the record form are both open now, so there is another window that the keys could
  // wrongly switch to.
  lista->BtnAdd->click();
  TfchMarcaTeste* ficha = Aberto<TfchMarcaTeste>();
  ASSERT_TRUE(ficha);
  QMdiArea* area = principal->findChild<QMdiArea*>();
  ASSERT_EQ(area->activeSubWindow(), ficha->parentWidget());
  ficha->edtDescricao->setFocus();
  QTest::keyClick(ficha->edtDescricao, Qt::Key_Tab, Qt::ControlModifier);
  // Qt delivers Shift+Tab as Key_Backtab, so the backward direction is sent that way.
  QTest::keyClick(ficha->edtDescricao, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(area->activeSubWindow(), ficha->parentWidget());
  EXPECT_EQ(QApplication::focusWidget(), ficha->edtDescricao);
}

}  // namespace
