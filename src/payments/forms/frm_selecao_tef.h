#pragma once
// TfrmSelecaoTEF: the menu of the SiTef dialogue. The caller puts the title in Panel1 and the options in
// ListBox1; the modal result is IDOK (the chosen row is the list's current row), IDCANCEL or IDRETRY ("&Voltar").
#include <QDialog>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSplitter;

class TfrmSelecaoTEF : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSelecaoTEF(QWidget* parent = nullptr);

  QLabel* Panel1;
  QListWidget* ListBox1;
  // Hidden unless it has lines.
  QPlainTextEdit* Memo1;
  QSplitter* Splitter1;
  QPushButton* btnConfirmar;
  QPushButton* btnCancelar;
  QPushButton* btnVoltar;

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* evento) override;
  // Enter and Esc reach the window before its controls.
  bool eventFilter(QObject* objeto, QEvent* evento) override;
};
