#pragma once
// Focus that never fails: a control on a hidden page or in a disabled panel is left alone.
class QWidget;

struct THelperControl {
  // True when every ancestor is visible and enabled (true without parent).
  static bool CanFocusAll(const QWidget* control);
  // Focuses the control only when it and all its ancestors are visible and enabled.
  static void SetFocusSafe(QWidget* control);
};
