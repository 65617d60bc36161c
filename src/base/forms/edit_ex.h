#pragma once
// The program's own edits: a highlight while focused, a read-only look, a record of whether the operator
// changed the text, upper-case input by default, and optional input filters.
#include <QColor>
#include <QLineEdit>
#include <QString>

#include "platform/rtl/currency.h"

enum class TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

// The common contract of the "Ex" edits.
class TCustomEditEx : public QLineEdit {
  Q_OBJECT

 public:
  explicit TCustomEditEx(QWidget* parent = nullptr);

  static QColor DefaultColorSelection() { return QColor(255, 255, 225); }
  static QColor DefaultColorReadOnly() { return QColor(215, 228, 242); }
  // The background: what ColorSelection and ColorReadOnly replace and restore.
  QColor Color() const;
  void SetColor(const QColor& color);

  bool ReadOnlyEx() const { return isReadOnly(); }
  void SetReadOnlyEx(bool value);
  // An invalid colour turns the highlight off.
  QColor ColorSelection() const { return fColorSelection; }
  void SetColorSelection(const QColor& c) { fColorSelection = c; }
  QColor ColorReadOnly() const { return fColorReadOnly; }
  void SetColorReadOnly(const QColor& c) { fColorReadOnly = c; }
  QString OldText() const { return fOldText; }
  // The text at the last focus loss differs from the text at the focus before.
  bool Alterado() const { return fAlterado; }

  TEditCharCase CharCase() const { return fCharCase; }
  void SetCharCase(TEditCharCase c) { fCharCase = c; }

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  // A typed character the filters refuse never reaches the editor.
  virtual bool AceitaCaractere(QChar c) const;
  bool fNumbersOnly = false;
  bool fNoEspecialChar = false;

 private:
  QColor fColorSelection = DefaultColorSelection();
  QColor fColorReadOnly = DefaultColorReadOnly();
  QColor FColorOriginal;
  QString fOldText;
  bool fAlterado = false;
  TEditCharCase fCharCase = TEditCharCase::ecNormal;
};

// True for the 32 ASCII punctuation characters and ¨ ª ´ º.
bool CaractereEspecial(QChar c);

class TEditEx : public TCustomEditEx {
  Q_OBJECT

 public:
  explicit TEditEx(QWidget* parent = nullptr);
  // Digits and Backspace only.
  bool NumbersOnly() const { return fNumbersOnly; }
  void SetNumbersOnly(bool v) { fNumbersOnly = v; }
  bool NoEspecialChar() const { return fNoEspecialChar; }
  void SetNoEspecialChar(bool v) { fNoEspecialChar = v; }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
};

// A number edit: digits, a sign and separators, shown as typed.
class TEditNumericEx : public TCustomEditEx {
  Q_OBJECT

 public:
  explicit TEditNumericEx(QWidget* parent = nullptr);
  // Refuses minus, comma and point too.
  bool NoEspecialChar() const { return fNoEspecialChar; }
  void SetNoEspecialChar(bool v) { fNoEspecialChar = v; }
  // The text read with a decimal comma; 0 when it is not a number.
  Currency Value() const;
  void SetValue(Currency v);

 protected:
  bool AceitaCaractere(QChar c) const override;
};

// An edit with a button at its right end.
class TButtonEditEx : public TCustomEditEx {
  Q_OBJECT

 public:
  explicit TButtonEditEx(QWidget* parent = nullptr);

 signals:
  void ButtonClick();

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
};
