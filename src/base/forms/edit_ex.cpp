#include "base/forms/edit_ex.h"

#include <QAction>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QStyle>

#include "base/value_helpers.h"

bool CaractereEspecial(QChar c) {
  static const QString kEspeciais = QString::fromUtf8("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~¨ª´º");
  return kEspeciais.contains(c);
}

// ---- TCustomEditEx

TCustomEditEx::TCustomEditEx(QWidget* parent) : QLineEdit(parent) { FColorOriginal = Color(); }

QColor TCustomEditEx::Color() const { return palette().color(QPalette::Base); }

void TCustomEditEx::SetColor(const QColor& color) {
  QPalette p = palette();
  p.setColor(QPalette::Base, color);
  setPalette(p);
}

void TCustomEditEx::SetReadOnlyEx(bool value) {
  setReadOnly(value);
  SetColor(value ? fColorReadOnly : FColorOriginal);
}

void TCustomEditEx::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  FColorOriginal = Color();
  fOldText = text();
  fAlterado = false;
  if (!isReadOnly() && fColorSelection.isValid()) SetColor(fColorSelection);
  selectAll();
}

void TCustomEditEx::focusOutEvent(QFocusEvent* e) {
  fAlterado = text() != fOldText;
  SetColor(isReadOnly() ? fColorReadOnly : FColorOriginal);
  QLineEdit::focusOutEvent(e);
}

bool TCustomEditEx::AceitaCaractere(QChar c) const {
  if (fNumbersOnly && !(c >= QLatin1Char('0') && c <= QLatin1Char('9'))) return false;
  if (fNoEspecialChar && CaractereEspecial(c)) return false;
  return true;
}

namespace {

// A character typed alone (Shift or the keypad at most) into an editable plain edit, which Qt would only insert.
bool SoCaractere(const QLineEdit& edit, const QKeyEvent& e) {
  const QString t = e.text();
  return t.size() == 1 && t[0].isPrint() && e.key() < Qt::Key_Escape &&
         (e.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::NoModifier && !edit.isReadOnly() &&
         edit.echoMode() == QLineEdit::Normal && edit.inputMask().isEmpty() && !edit.validator() && !edit.completer();
}

}  // namespace

bool TCustomEditEx::event(QEvent* e) {
  // Qt answers the shortcut check of a plain character by accepting it, after matching the key against every
  // standard key binding; the answer is given at once, so typing builds no key sequences.
  if (e->type() == QEvent::ShortcutOverride && SoCaractere(*this, *static_cast<QKeyEvent*>(e))) {
    e->accept();
    return true;
  }
  return QLineEdit::event(e);
}

void TCustomEditEx::keyPressEvent(QKeyEvent* e) {
  const QString t = e->text();
  // Only typed characters are filtered; Backspace, arrows and shortcuts carry control characters or none.
  if (t.size() == 1 && t[0].isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    if (!AceitaCaractere(t[0])) {
      e->accept();
      return;
    }
    QString cased = fCharCase == TEditCharCase::ecUpperCase   ? t.toUpper()
                    : fCharCase == TEditCharCase::ecLowerCase ? t.toLower()
                                                              : t;
    // Inserted as Qt's editor would, over the selection, without first matching the key against every
    // standard key binding.
    if (SoCaractere(*this, *e)) {
      insert(cased);
      e->accept();
      return;
    }
    if (cased != t) {
      QKeyEvent changed(e->type(), e->key(), e->modifiers(), cased, e->isAutoRepeat(), static_cast<ushort>(e->count()));
      QLineEdit::keyPressEvent(&changed);
      return;
    }
  }
  QLineEdit::keyPressEvent(e);
}

// ---- TEditEx

TEditEx::TEditEx(QWidget* parent) : TCustomEditEx(parent) { SetCharCase(TEditCharCase::ecUpperCase); }

void TEditEx::mouseReleaseEvent(QMouseEvent* e) {
  TCustomEditEx::mouseReleaseEvent(e);
  selectAll();
}

// ---- TEditNumericEx

TEditNumericEx::TEditNumericEx(QWidget* parent) : TCustomEditEx(parent) {}

bool TEditNumericEx::AceitaCaractere(QChar c) const {
  bool numeric = c.isDigit() || c == QLatin1Char(',') || c == QLatin1Char('.') || c == QLatin1Char('-');
  return numeric && TCustomEditEx::AceitaCaractere(c);
}

Currency TEditNumericEx::Value() const { return THelperString::ToCurrency(text().toStdString()); }

void TEditNumericEx::SetValue(Currency v) { setText(QString::fromStdString(THelperCurrency::ToString(v))); }

// ---- TButtonEditEx

TButtonEditEx::TButtonEditEx(QWidget* parent) : TCustomEditEx(parent) {
  QAction* button = addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
  connect(button, &QAction::triggered, this, &TButtonEditEx::ButtonClick);
}

void TButtonEditEx::mouseReleaseEvent(QMouseEvent* e) {
  TCustomEditEx::mouseReleaseEvent(e);
  selectAll();
}
