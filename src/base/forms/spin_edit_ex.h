/*
 * Declares a spin box that remembers its editable background in FColorOriginal, so that leaving
 * read-only can restore it.
 */
#pragma once
// A spin edit with the read-only look; read-only it hides its buttons.
#include <QColor>
#include <QSpinBox>

class TSpinEditEx : public QSpinBox {
  Q_OBJECT

 public:
  explicit TSpinEditEx(QWidget* parent = nullptr);
  bool ReadOnlyEx() const { return isReadOnly(); }
  void SetReadOnlyEx(bool value);
  QColor ColorReadOnly() const { return fColorReadOnly; }
  // Stored only; the look changes at the next SetReadOnlyEx(true) or read-only focus-out.
  void SetColorReadOnly(const QColor& c) { fColorReadOnly = c; }
  QColor Color() const;

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void SetColor(const QColor& color);
  QColor fColorReadOnly = QColor(215, 228, 242);
  QColor FColorOriginal;
};
