/*
 * Declares two dialogs whose widgets are public raw pointers, set in the constructors and freed
 * through Qt's parent chain; showing either one runs its FormShow, which fills in what can change
 * between two shows.
 */
#pragma once
// The about window and the version history built into the program.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class TfrmSobre : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSobre(QWidget* parent = nullptr);

  QLabel* Label4;
  QLabel* Image1;
  QLineEdit* edtEmpresa;
  QLabel* lbVersao;
  QPushButton* BitBtn1;
  QPushButton* BtnOk;

  void FormShow();
  void BitBtn1Click();

 protected:
  void showEvent(QShowEvent* event) override;
};

class TfrmVersoes : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmVersoes(QWidget* parent = nullptr);

  QTreeWidget* tvVersoes;
  QPushButton* BtnOk;

  void FormShow();

 protected:
  void showEvent(QShowEvent* event) override;
};
