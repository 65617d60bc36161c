#pragma once
// The other data-aware controls: a date edit that posts at once, a check box, a memo, and the striped grid.
#include <QCheckBox>
#include <QColor>
#include <QPlainTextEdit>

#include "base/forms/date_edit_ex.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/field_data_link.h"

// The edited date goes into the field at once while the dataset is edited; a null date shows empty unless the
// empty date is refused, and an invalid one today.
class TDBDateEditEx : public TDateEditEx {
  Q_OBJECT

 public:
  explicit TDBDateEditEx(QWidget* parent = nullptr, bool comHora = false);
  void SetDataBinding(db::TDataSet* dataSet, const std::string& fieldName);
  ui::TFieldDataLink& DataLink() { return fLink; }
  // With VazioPermitido (on at creation) a null shows the empty mask and is kept null; the first digit typed
  // starts from today. Off, a null shows today, written only when edited.
  bool VazioPermitido() const { return fVazioPermitido; }
  void SetVazioPermitido(bool value);
  // The control shows no date.
  bool Vazio() const;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Mostrar(const Variant& v);

  ui::TFieldDataLink fLink;
  bool fLendo = false;
  bool fVazioPermitido = true;
};

// Checked for a true Boolean, or for a text field holding ValueChecked ("S").
class TDBCheckBoxEx : public QCheckBox {
  Q_OBJECT

 public:
  explicit TDBCheckBoxEx(QWidget* parent = nullptr);
  void SetDataBinding(db::TDataSet* dataSet, const std::string& fieldName);
  ui::TFieldDataLink& DataLink() { return fLink; }
  QString ValueChecked = QStringLiteral("S");
  QString ValueUnchecked = QStringLiteral("N");

 private:
  ui::TFieldDataLink fLink;
  bool fLendo = false;
};

// The base forms leave Enter, Esc and the other keys to a memo while it has the focus.
class TDBMemoEx : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TDBMemoEx(QWidget* parent = nullptr);
  void SetDataBinding(db::TDataSet* dataSet, const std::string& fieldName);
  ui::TFieldDataLink& DataLink() { return fLink; }

 protected:
  void focusOutEvent(QFocusEvent* e) override;
  // A key or a paste that changes the text first puts a browsing row into edit.
  void keyPressEvent(QKeyEvent* e) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  ui::TFieldDataLink fLink;
};

// Rows with an odd record number in CorZebrado, the others in the grid's colour; a row style set on the grid
// paints over the stripes.
class TDBGridEx : public ui::TDataGrid {
  Q_OBJECT

 public:
  explicit TDBGridEx(QWidget* parent = nullptr);
  QColor CorZebrado() const { return fCorZebrado; }
  void SetCorZebrado(const QColor& cor);
  void SetRowStyle(ui::TDataSetModel::TRowStyle style) override;

 private:
  void Estilo();
  QColor fCorZebrado;
  ui::TDataSetModel::TRowStyle fEstilo;
};
