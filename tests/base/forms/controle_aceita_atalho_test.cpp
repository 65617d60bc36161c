/*
 * Checks, from one table, whether a control lets a shortcut through given a mask of control
 * groups. Each row builds its widget, passes it with the mask to ControleAceitaAtalho and compares
 * the answer. A control is refused when its exact class belongs to a selected group, so a
 * descendant of a listed class is accepted.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <functional>
#include <memory>

#include "base/forms/combo_box_ex2.h"
#include "base/forms/control_helpers.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "base/forms/edit_ex.h"
#include "platform/ui/data_grid.h"

namespace {

// Returns a factory instead of a widget, so a row's control exists only while that row is being
// checked.
template <class W>
std::function<QWidget*()> Make() {
  return [] { return new W(); };
}

TEST(ControleAceitaAtalho, ComparesTheExactClassOfEachSelectedGroup) {
  const struct {
    const char* caso;
    std::function<QWidget*()> controle;  // empty: no control
    // Groups are combined with |, and 0 selects none. A missing control is accepted only in the
    // row with 0; with a group selected it is refused.
    int grupos;
    // For example, TButtonEditEx is refused among the editors, while its descendant
    // TDBButtonEditEx passes.
    bool aceita;
  } casos[] = {
      {"no control, no group", {}, 0, true},
      {"no control, a group", {}, gaEditoresComTeclas, false},
      {"no control, the text group", {}, gaEdicaoTexto, false},
      {"memo", Make<TDBMemoEx>(), gaEditoresComTeclas, false},
      {"memo outside the grid group", Make<TDBMemoEx>(), gaGrades, true},
      {"memo, no group", Make<TDBMemoEx>(), 0, true},
      {"plain memo", Make<QPlainTextEdit>(), gaEditoresComTeclas, false},
      {"rich memo", Make<QTextEdit>(), gaEditoresComTeclas, false},
      {"own combo box", Make<TComboBoxEx2>(), gaEditoresComTeclas, false},
      {"combo box with groups 1 and 2", Make<QComboBox>(), gaEditoresComTeclas | gaGrades, false},
      {"button edit", Make<TButtonEditEx>(), gaEditoresComTeclas, false},
      {"a descendant of the button edit", Make<TDBButtonEditEx>(), gaEditoresComTeclas, true},
      {"inner text edit", Make<QLineEdit>(), gaEditoresComTeclas, false},
      {"text edit in the text group", Make<QLineEdit>(), gaEdicaoTexto, false},
      {"text edit outside the grid group", Make<QLineEdit>(), gaGrades, true},
      {"own edit in the text group", Make<TEditEx>(), gaEdicaoTexto, false},
      {"own edit outside the editors", Make<TEditEx>(), gaEditoresComTeclas, true},
      {"data-aware edit in every group", Make<TDBEditEx>(), 7, true},
      {"grid", Make<ui::TDataGrid>(), gaGrades, false},
      {"grid outside the editors", Make<ui::TDataGrid>(), gaEditoresComTeclas, true},
      {"table view", Make<QTableView>(), gaGrades, false},
      {"a descendant of the grid", Make<TDBGridEx>(), gaGrades, true},
      {"button in every group", Make<QPushButton>(), 7, true},
  };
  for (const auto& c : casos) {
    // Calling an empty std::function would throw, so the rows without a control become a null
    // pointer. The widgets have no parent, so the unique_ptr has to delete them.
    std::unique_ptr<QWidget> w(c.controle ? c.controle() : nullptr);
    EXPECT_EQ(ControleAceitaAtalho(w.get(), c.grupos), c.aceita) << c.caso;
  }
}

}  // namespace
