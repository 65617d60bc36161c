#pragma once
// A date (or date and time) edit worked segment by segment from the keyboard: "dd/mm/yyyy hh:nn:ss", the
// arrows select and step the segment at the caret.
#include <QColor>
#include <QDateTimeEdit>

#include "platform/rtl/datetime.h"

class TDateEditEx : public QDateTimeEdit {
  Q_OBJECT

 public:
  explicit TDateEditEx(QWidget* parent = nullptr, bool comHora = false);

  TDateTime Date() const;
  // Raises Change only while ActiveChangeValue is true; an empty or negative date becomes today.
  void SetDate(TDateTime value);
  bool ActiveChangeValue() const { return fActiveChangeValue; }
  void SetActiveChangeValue(bool v) { fActiveChangeValue = v; }
  bool ReadOnlyEx() const { return isReadOnly(); }
  void SetReadOnlyEx(bool value);
  QColor ColorReadOnly() const { return fColorReadOnly; }
  void SetColorReadOnly(const QColor& c) { fColorReadOnly = c; }
  QColor Color() const;

  // The caret and the selection of the text, counted from 0.
  int Caret() const;
  int SelStart() const;
  int SelLength() const;

 signals:
  void Change();

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  // A day the month shown lacks (31 in a 30-day month) waits for the month and year still to be typed.
  QValidator::State validate(QString& input, int& pos) const override;

 private:
  // The date the text would be with its day cut to its month's last day; invalid while the text is not one.
  QDate DiaAlemDoMes() const;
  void AceitarDiaAlemDoMes();

  void SetColor(const QColor& color);
  void Select(int start, int length);
  void SelectAtClick(int caret);
  void SelectAfterLeft(int caret);
  void SelectAfterRight(int caret);
  void Step(int caret, int delta);

  bool fActiveChangeValue = false;
  QColor fColorReadOnly = QColor(215, 228, 242);
  QColor FColorOriginal;
  int nStart = 0;
  int nLength = 2;
};
