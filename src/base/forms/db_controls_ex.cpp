/*
 * Ties a date edit, a check box and a memo to a dataset field through a TFieldDataLink, and paints
 * a grid in stripes. A change of the field reaches the control through the link's callback; in the
 * date edit and check box fLendo is on meanwhile, so that showing a value does not write it back.
 * Their own changes go to the field at once if DeveGravar agrees, while the memo starts the edit
 * on typing and writes when the focus leaves. The grid wraps the caller's row style in its own.
 */
#include "base/forms/db_controls_ex.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPalette>

#include "base/forms/db_edit_ex.h"

// ---- TDBDateEditEx

TDBDateEditEx::TDBDateEditEx(QWidget* parent, bool comHora) : TDateEditEx(parent, comHora) {
  connect(this, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime&) {
    // Both are read before DeveGravar, which may start the row's edit and so show the old field
    // value again: with 10/03 stored and 11/03 typed, valor still holds 11/03.
    const bool vazio = Vazio();
    const TDateTime valor = Date();
    if (!DeveGravar(fLink, fLendo, *this)) return;
    const db::TFieldType tipo = fLink.Display().type;
    try {
      if (vazio) fLink.SetValue(Variant());
      else fLink.SetValue(tipo == db::TFieldType::ftDate ? Variant::Date(DateOf(valor)) : Variant::DateTime(valor));
    } catch (const std::exception& e) {
      MostrarErroCampo(*this, QString::fromUtf8(e.what()));
    }
  });
  // The field initialiser only sets the flag; this call applies the minimum date and the empty
  // mask that go with it.
  SetVazioPermitido(fVazioPermitido);
}

void TDBDateEditEx::SetDataBinding(db::TDataSet* dataSet, const std::string& fieldName) {
  LigarCampo(fLink, fLendo, dataSet, fieldName, [this](const Variant& v) { Mostrar(v); });
}

void TDBDateEditEx::Mostrar(const Variant& v) {
  TDateTime valor = 0;
  try {
    valor = v.IsNull() ? 0 : v.AsDateTime();
  } catch (const std::exception&) {
    valor = 0;  // an invalid date shows today, or empty
  }
  // SetDate would turn 0 into today, so the empty date is set directly.
  if (fVazioPermitido && valor <= 0) setDateTime(minimumDateTime());
  else SetDate(valor);
}

// The empty date is the smallest one, shown by the special text; TDateTime 0 is the empty date of the data.
void TDBDateEditEx::SetVazioPermitido(bool value) {
  fVazioPermitido = value;
  if (value) {
    setMinimumDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    // Qt shows this text when the value equals the minimum. It has ten characters with slashes at
    // 2 and 5, like a real date, so the segment positions still hold.
    setSpecialValueText(QStringLiteral("  /  /    "));
  } else {
    clearMinimumDateTime();
    setSpecialValueText({});
  }
  // The earlier flag is put back instead of cleared, so a call made while the field is being shown
  // does not open the way for writes.
  const bool lendo = fLendo;
  fLendo = true;
  Mostrar(fLink.Value());
  fLendo = lendo;
}

bool TDBDateEditEx::Vazio() const { return fVazioPermitido && dateTime() == minimumDateTime(); }

void TDBDateEditEx::keyPressEvent(QKeyEvent* e) {
  const QString t = e->text();
  if (Vazio() && !isReadOnly() && t.size() == 1 && t[0].isDigit()) {
    // The mask has no digits to overwrite yet: today's date takes the typing, written only by it.
    const bool lendo = fLendo;
    fLendo = true;
    SetDate(::Date());
    fLendo = lendo;
    // With the day selected, the digit passed on below replaces it wherever the caret stood in the
    // empty mask.
    lineEdit()->setSelection(0, 2);
  }
  TDateEditEx::keyPressEvent(e);
}

// ---- TDBCheckBoxEx

TDBCheckBoxEx::TDBCheckBoxEx(QWidget* parent) : QCheckBox(parent) {
  setAutoFillBackground(false);
  connect(this, &QCheckBox::toggled, this, [this](bool marcado) {
    // toggled also fires on setChecked, so this test keeps shown values from being written;
    // marcado is a copy and survives a redisplay of the field.
    if (!DeveGravar(fLink, fLendo, *this)) return;
    if (fLink.Display().type == db::TFieldType::ftBoolean) fLink.SetValue(Variant(marcado));
    else fLink.SetValue(Variant((marcado ? ValueChecked : ValueUnchecked).toStdString()));
  });
}

void TDBCheckBoxEx::SetDataBinding(db::TDataSet* dataSet, const std::string& fieldName) {
  LigarCampo(fLink, fLendo, dataSet, fieldName, [this](const Variant& v) {
    bool marcado = false;
    // The value's own kind decides, not the field type; a null leaves the box unchecked, and text
    // is compared without regard to case, so "s" checks it too.
    if (v.Kind() == TVarKind::vkBoolean) marcado = v.AsBoolean();
    else if (!v.IsNull()) marcado = QString::fromStdString(v.AsString()).compare(ValueChecked, Qt::CaseInsensitive) == 0;
    setChecked(marcado);
  });
}

// ---- TDBMemoEx

TDBMemoEx::TDBMemoEx(QWidget* parent) : QPlainTextEdit(parent) {}

void TDBMemoEx::SetDataBinding(db::TDataSet* dataSet, const std::string& fieldName) {
  fLink.OnDataChange = [this] {
    const QString texto = fLink.EditText();
    // Setting equal text again would still reset the caret and the undo history.
    if (toPlainText() != texto) setPlainText(texto);
  };
  fLink.SetField(dataSet, fieldName);
}

void TDBMemoEx::keyPressEvent(QKeyEvent* e) {
  const QString t = e->text();
  const bool altera = (!t.isEmpty() && (t[0].isPrint() || t[0] == QLatin1Char('\r'))) ||
                      e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete || e->key() == Qt::Key_Return ||
                      e->key() == Qt::Key_Enter || e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut);
  // The edit starts before the key is handled, because starting it can show the field again and
  // would overwrite the new character.
  if (altera && !isReadOnly()) IniciarEdicao(fLink, *this);
  QPlainTextEdit::keyPressEvent(e);
}

// Also covers drops and the context menu's paste, which come without a key press.
void TDBMemoEx::insertFromMimeData(const QMimeData* source) {
  if (!isReadOnly()) IniciarEdicao(fLink, *this);
  QPlainTextEdit::insertFromMimeData(source);
}

void TDBMemoEx::focusOutEvent(QFocusEvent* e) {
  QPlainTextEdit::focusOutEvent(e);
  if (!fLink.Editing() || !fLink.HasField()) return;
  const QString texto = toPlainText();
  // Unchanged text is not written, and an emptied memo is stored as null, not as an empty string.
  if (fLink.EditText() != texto) fLink.SetValue(texto.isEmpty() ? Variant() : Variant(texto.toStdString()));
}

// ---- TDBGridEx

TDBGridEx::TDBGridEx(QWidget* parent) : ui::TDataGrid(parent) {
  fCorZebrado = QApplication::palette().color(QPalette::ToolTipBase);
  Estilo();
}

void TDBGridEx::SetCorZebrado(const QColor& cor) {
  fCorZebrado = cor;
  Estilo();
}

void TDBGridEx::SetRowStyle(ui::TDataSetModel::TRowStyle style) {
  fEstilo = std::move(style);
  Estilo();
}

void TDBGridEx::Estilo() {
  // The base class is named on purpose: the override stores its argument in fEstilo and calls
  // Estilo, so an unqualified call would recurse without end.
  ui::TDataGrid::SetRowStyle([this](int recNo, QColor& texto, QColor& fundo) {
    texto = palette().color(QPalette::ButtonText);
    fundo = recNo % 2 == 1 ? fCorZebrado : palette().color(QPalette::Base);
    if (!fEstilo) return;
    try {
      // The caller's style receives the stripe colours already filled in and needs to set only
      // what differs.
      fEstilo(recNo, texto, fundo);
    } catch (const std::exception&) {
      // errors while drawing are ignored
    }
  });
}
