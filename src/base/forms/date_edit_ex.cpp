/*
 * Lets the operator edit a date, with or without a time, as fixed stretches of text: day at
 * positions 0-1, month 3-4, year 6-9, hour 11-12, minute 14-15, second 17-18. Arrow keys and
 * clicks turn a caret position into one of these segments, and Select records it so that Step can
 * select it again after changing the value. A day its month lacks stays in the text during typing
 * and is settled on Enter or when the focus leaves. The positions depend on the display format set
 * in the constructor, so the two must change together.
 */
#include "base/forms/date_edit_ex.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QWheelEvent>
#include <QRegularExpression>

namespace {

// "dd/mm/yyyy" whose day and month are each in range but do not make a date together (31/11, 29/02/2026).
QDate DiaAlem(const QString& texto) {
  static const QRegularExpression kData(QStringLiteral("^(\\d\\d)/(\\d\\d)/(\\d{4})"));
  const QRegularExpressionMatch m = kData.match(texto);
  if (!m.hasMatch()) return {};
  const int dia = m.captured(1).toInt(), mes = m.captured(2).toInt(), ano = m.captured(3).toInt();
  // 31/11/2026 gets past this test; 30/11/2026 is a date already and 31/13/2026 has no month to
  // cut to, so both give an invalid QDate.
  if (mes < 1 || mes > 12 || dia < 1 || dia > 31 || QDate::isValid(ano, mes, dia)) return {};
  const QDate primeiro(ano, mes, 1);
  // QDate has no year 0, so a text with year 0000 reaches this point and still gives no date.
  return primeiro.isValid() ? QDate(ano, mes, primeiro.daysInMonth()) : QDate();
}

QDateTime ToQt(TDateTime v) {
  TDateParts d;
  TTimeParts t;
  DecodeDateTime(v, d, t);
  return QDateTime(QDate(d.year, d.month, d.day), QTime(t.hour, t.minute, t.second));
}

TDateTime FromQt(const QDateTime& v) {
  return EncodeDateTime(v.date().year(), v.date().month(), v.date().day(), v.time().hour(), v.time().minute(),
                        v.time().second());
}

}  // namespace

TDateEditEx::TDateEditEx(QWidget* parent, bool comHora) : QDateTimeEdit(parent) {
  setDisplayFormat(comHora ? "dd/MM/yyyy HH:mm:ss" : "dd/MM/yyyy");
  setCalendarPopup(true);
  setTimeSpec(Qt::LocalTime);
  SetDate(0);
  // Taken here so that SetReadOnlyEx(false) has a colour to restore even before the first focus.
  FColorOriginal = Color();
  lineEdit()->installEventFilter(this);
  connect(this, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime&) {
    if (fActiveChangeValue) emit Change();
  });
}

TDateTime TDateEditEx::Date() const { return FromQt(dateTime()); }

void TDateEditEx::SetDate(TDateTime value) {
  // The :: picks the free function that gives today; a plain Date() would read this edit's own
  // value.
  if (value <= 0) value = ::Date();
  setDateTime(ToQt(value));
}

QColor TDateEditEx::Color() const { return lineEdit()->palette().color(QPalette::Base); }

void TDateEditEx::SetColor(const QColor& color) {
  QPalette p = lineEdit()->palette();
  p.setColor(QPalette::Base, color);
  lineEdit()->setPalette(p);
}

void TDateEditEx::SetReadOnlyEx(bool value) {
  setReadOnly(value);
  SetColor(value ? fColorReadOnly : FColorOriginal);
}

int TDateEditEx::Caret() const { return lineEdit()->cursorPosition(); }
// Without a selection Qt reports the start as -1, so the caret stands in for it.
int TDateEditEx::SelStart() const { return lineEdit()->hasSelectedText() ? lineEdit()->selectionStart() : Caret(); }
int TDateEditEx::SelLength() const { return lineEdit()->selectedText().size(); }

void TDateEditEx::Select(int start, int length) {
  nStart = start;
  nLength = length;
  lineEdit()->setSelection(start, length);
}

void TDateEditEx::focusInEvent(QFocusEvent* e) {
  QDateTimeEdit::focusInEvent(e);
  FColorOriginal = Color();
  Select(0, 2);
}

void TDateEditEx::focusOutEvent(QFocusEvent* e) {
  // Runs before the base handler, which settles pending text by its own rules, while the typed day
  // is still in the line edit.
  AceitarDiaAlemDoMes();
  QDateTimeEdit::focusOutEvent(e);
  if (isReadOnly()) SetColor(fColorReadOnly);
  Select(0, 2);
}

void TDateEditEx::SelectAtClick(int caret) {
  if (caret <= 1) Select(0, 2);
  else if (caret <= 4) Select(3, 2);
  else if (caret <= 9) Select(6, 4);
  else if (caret <= 12) {
    // Caret 10 is the end of a text without time, so it belongs to the year; with a time it is the
    // gap before the hour.
    if (text().size() <= 10) Select(6, 4);
    else Select(11, 2);
  } else if (caret <= 15) Select(14, 2);
  else if (caret <= 19) Select(17, 2);
}

void TDateEditEx::SelectAfterLeft(int caret) {
  if (caret == 0 || caret == 3 || caret == 4) Select(0, 2);
  else if (caret >= 6 && caret <= 9) Select(3, 2);
  else if (caret == 11 || caret == 12) Select(6, 4);
  else if (caret == 14 || caret == 15) Select(11, 2);
  else if (caret == 17 || caret == 18) Select(14, 2);
  else lineEdit()->setCursorPosition(caret);
}

// The caret arrives already moved one to the right: a selected day (start 0) comes as 1 and leads
// to the month, a selected month (3) as 4 and leads to the year.
void TDateEditEx::SelectAfterRight(int caret) {
  if (caret == 0 || caret == 1 || caret == 3) Select(3, 2);
  else if (caret == 4 || caret == 6 || caret == 10) Select(6, 4);
  else if ((caret >= 7 && caret <= 9) || caret == 11) Select(11, 2);
  else if (caret == 12 || caret == 14) Select(14, 2);
  else if (caret == 15 || (caret >= 17 && caret <= 19)) Select(17, 2);
  else lineEdit()->setCursorPosition(caret);
}

void TDateEditEx::Step(int caret, int delta) {
  QDateTime v = dateTime();
  if (caret <= 1) v = v.addDays(delta);
  else if (caret <= 4) v = v.addMonths(delta);  // 31/01 + 1 month is 28/02: the day is kept when it exists
  else if (caret <= 9) v = v.addYears(delta);
  else if (caret <= 12) v = v.addSecs(3600LL * delta);
  else if (caret <= 15) v = v.addSecs(60LL * delta);
  else if (caret <= 19) v = v.addSecs(delta);
  else return;
  setDateTime(v);
  // Setting the value rewrites the text and loses the selection; with the segment selected again,
  // repeated Up or Down keeps stepping the same unit.
  lineEdit()->setSelection(nStart, nLength);
}

// Intermediate lets the text stand without making it a value: while 31/11/2026 is shown,
// dateTime() keeps the last valid date.
QValidator::State TDateEditEx::validate(QString& input, int& pos) const {
  // Qt would cut the day to the month shown at once, before the month is typed.
  if (DiaAlem(input).isValid()) return QValidator::Intermediate;
  return QDateTimeEdit::validate(input, pos);
}

QDate TDateEditEx::DiaAlemDoMes() const { return DiaAlem(lineEdit()->text()); }

// Left with a day its month lacks, the edit takes the month's last day (31/11 is 30/11), the time kept.
void TDateEditEx::AceitarDiaAlemDoMes() {
  const QDate ultimo = DiaAlemDoMes();
  if (ultimo.isValid()) setDateTime(QDateTime(ultimo, time()));
}

void TDateEditEx::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) AceitarDiaAlemDoMes();
  // The keypad modifier is not tested, so keypad arrows work like the others; arrows with Shift,
  // Ctrl or Alt go to Qt.
  const bool plain = !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
  if (plain) {
    const int caret = SelStart();
    switch (e->key()) {
      case Qt::Key_Left:
        // A selection already marks the segment to leave; a bare caret moves first, so 5 becomes 4
        // and selects the day.
        SelectAfterLeft(lineEdit()->hasSelectedText() ? caret : std::max(0, caret - 1));
        return;
      case Qt::Key_Right:
        SelectAfterRight(std::min(static_cast<int>(text().size()), caret + 1));
        return;
      case Qt::Key_Up:
      case Qt::Key_Down:
        if (!isReadOnly()) Step(caret, e->key() == Qt::Key_Up ? 1 : -1);
        return;
      default: break;
    }
  }
  QDateTimeEdit::keyPressEvent(e);
  // Qt moves on to the next segment only from a valid date: a waiting day does it here.
  if (DiaAlemDoMes().isValid() && !lineEdit()->hasSelectedText()) {
    const int caret = Caret();
    if (caret == 2) Select(3, 2);
    else if (caret == 5) Select(6, 4);
  }
}

bool TDateEditEx::eventFilter(QObject* watched, QEvent* e) {
  // Clicks land on the inner line edit: select the segment after it placed the caret.
  if (watched == lineEdit() && e->type() == QEvent::MouseButtonRelease) {
    // Calling event() directly bypasses this filter, so the line edit finishes its own mouse
    // handling once; returning true then stops a second delivery.
    lineEdit()->event(e);
    SelectAtClick(Caret());
    return true;
  }
  return QDateTimeEdit::eventFilter(watched, e);
}

// Ignored, the wheel goes on to the parent, so scrolling a form over the edit leaves the date
// alone.
void TDateEditEx::wheelEvent(QWheelEvent* e) { e->ignore(); }
