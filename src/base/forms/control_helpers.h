#pragma once
// Focus that never fails: a control on a hidden page or in a disabled panel is left alone.
class QWidget;

struct THelperControl {
  // True when every ancestor is visible and enabled (true without parent).
  static bool CanFocusAll(const QWidget* control);
  // Focuses the control only when it and all its ancestors are visible and enabled.
  static void SetFocusSafe(QWidget* control);
};

// Groups of controls that use a form's shortcut keys themselves (a bit set).
enum : int {
  gaEditoresComTeclas = 1,  // memos, combo boxes, button edits and text editors: Enter and Esc are theirs
  gaGrades = 2,             // grids
  gaEdicaoTexto = 4,        // plain text edits
};
// True when the control's exact class is in none of the selected groups; false without a control (when a
// group is selected); true when no group is selected.
bool ControleAceitaAtalho(const QWidget* controle, int grupos);
