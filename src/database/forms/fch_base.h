#pragma once
// TfchBase: the base of the record windows that edit one row of a shared query. The row is the current row of
// the dataset bound to DBENumReg, appended or put into edit by the window that opens this one. Enter or
// "Salvar" posts it (committing unless AutoCommit is off, and after an insert offering another); Esc or
// "Cancelar" discards it. Descendants add their fields to layCampos and may change the flags in FormCreate.
#include "database/forms/form_support.h"
#include "platform/db/query_dataset.h"

class QFormLayout;
class QKeyEvent;
class QLabel;
class QPushButton;
class TDBEditEx;

class TfchBase : public form_support::TFormBase {
  Q_OBJECT

 public:
  explicit TfchBase(QWidget* parent = nullptr);
  ~TfchBase() override;

  // The master: the dataset of DBENumReg, taken at creation.
  db::TQueryDataSet* FDQMestre = nullptr;
  // The master's state when the window was created.
  db::TDataSetState State = db::TDataSetState::dsInactive;
  // After saving a new row, offer to insert another.
  bool ContinuarFicha = true;
  // Commit the master's connection after each save.
  bool AutoCommit = true;
  // On close, clear the master's dynamic filter and ordering.
  bool FecharQuery = false;
  // A report window; when set, the print button shows.
  QWidget* Relatorio = nullptr;

  QLabel* lblNumReg;
  TDBEditEx* DBENumReg;
  QWidget* pnlCampos;
  QFormLayout* layCampos;
  QPushButton* BtnPrint;
  QPushButton* BtnOk;
  QPushButton* BtnCancel;

  // The creation handler runs at the first show; descendants call the inherited one first.
  void FormCreate() override;
  bool FormKeyDown(QKeyEvent& key, QWidget* focado) override;
  void FormClose() override;
  virtual void BtnOkClick();
  virtual void BtnCancelClick();

 protected:
  // The first control of the fields in tab order.
  QWidget* PrimeiroControle() const;
};
