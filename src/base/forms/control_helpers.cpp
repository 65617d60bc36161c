#include "base/forms/control_helpers.h"

#include <QWidget>

bool THelperControl::CanFocusAll(const QWidget* control) {
  if (!control) return false;
  for (const QWidget* p = control->parentWidget(); p; p = p->parentWidget())
    if (!p->isVisible() || !p->isEnabled()) return false;
  return true;
}

void THelperControl::SetFocusSafe(QWidget* control) {
  if (!control || !CanFocusAll(control) || !control->isVisible() || !control->isEnabled()) return;
  control->setFocus(Qt::OtherFocusReason);
}
