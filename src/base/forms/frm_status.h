#pragma once
// The status window of a device operation: a title and a status line, without border.
#include <QWidget>

class QLabel;

class TfrmStatus : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmStatus(QWidget* parent = nullptr);
  QLabel* lbl1() const { return fTitulo; }
  QLabel* lblStatus() const { return fStatus; }

 private:
  QLabel* fTitulo;
  QLabel* fStatus;
};
