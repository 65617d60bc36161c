#pragma once
// TfmdMestreDetalhe: the base of the document windows. The header's fields are bound to the master (the dataset
// of DBENumReg), the items are listed in a read-only grid over the detail and are added or edited one at a time
// in the record form Ficha. "Salvar" posts the header; every close commits the shared connection.
#include <QWidget>

#include "base/forms/mdi.h"
#include "database/forms/form_support.h"
#include "platform/db/query_dataset.h"

class QFormLayout;
class QKeyEvent;
class QLabel;
class QPushButton;
class TDBEditEx;

namespace ui {
class TDataGrid;
}

class TfmdMestreDetalhe : public form_support::TFormBase {
  Q_OBJECT

 public:
  explicit TfmdMestreDetalhe(QWidget* parent = nullptr);
  ~TfmdMestreDetalhe() override;

  // The item record form.
  TFormClass Ficha;
  // A report form; when set, the print button shows.
  TFormClass Relatorio;
  // Master and detail; when a descendant leaves them empty, those of DBENumReg and of the grid are taken.
  db::TQueryDataSet* FDQMestre = nullptr;
  db::TQueryDataSet* FDQDetalhe = nullptr;
  // On close, also clear the dynamic filter and ordering of master and detail.
  bool FecharQuery = false;
  // The descendant's find handler.
  std::function<void()> OnLocalizarClick;

  QLabel* lblNumReg;
  TDBEditEx* DBENumReg;
  QWidget* pnlCampos;
  QFormLayout* layCampos;
  ui::TDataGrid* DBGridEx;
  QPushButton* BtnPrint;
  QPushButton* BtnLocalizar;
  QPushButton* BtnAdd;
  QPushButton* BtnDelete;
  QPushButton* BtnEdit;
  QPushButton* BtnOk;
  QPushButton* BtnCancel;

  // The creation handler runs at the first show; descendants call the inherited one first.
  void FormCreate() override;
  void FormShow() override;
  void FormClose() override;
  bool FormKeyDown(QKeyEvent& key, QWidget* focado) override;
  virtual void BtnAddClick();
  virtual void BtnEditClick();
  virtual void BtnDeleteClick();
  virtual void BtnOkClick();
  virtual void BtnCancelClick();
  virtual void DBGridExDblClick();
};
