/*
 * Switches a spin box between its editable and read-only looks by recolouring the inner line
 * edit's palette.
 */
#include "base/forms/spin_edit_ex.h"

#include <QLineEdit>
#include <QPalette>

TSpinEditEx::TSpinEditEx(QWidget* parent) : QSpinBox(parent) { FColorOriginal = Color(); }

QColor TSpinEditEx::Color() const { return lineEdit()->palette().color(QPalette::Base); }

void TSpinEditEx::SetColor(const QColor& color) {
  QPalette p = lineEdit()->palette();
  p.setColor(QPalette::Base, color);
  lineEdit()->setPalette(p);
}

void TSpinEditEx::SetReadOnlyEx(bool value) {
  setReadOnly(value);
  setButtonSymbols(value ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
  SetColor(value ? fColorReadOnly : FColorOriginal);
}

void TSpinEditEx::focusInEvent(QFocusEvent* e) {
  QSpinBox::focusInEvent(e);
  // The editable colour is taken afresh at each focus-in, but not while read-only, or the
  // read-only colour would be saved as the original.
  if (!isReadOnly()) FColorOriginal = Color();
}

void TSpinEditEx::focusOutEvent(QFocusEvent* e) {
  SetColor(isReadOnly() ? fColorReadOnly : FColorOriginal);
  QSpinBox::focusOutEvent(e);
}
