#pragma once
// A table model over a dataset: one column per visible field with its label and display format, then the button
// columns, one row per stored row. The row being edited shows its buffer. Rows are read-only unless the model is
// made editable.
#include <QAbstractTableModel>
#include <QColor>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/dataset.h"

namespace ui {

// The raw value of a cell, for sorting.
constexpr int kSortRole = Qt::UserRole + 1;
// The caption of a button cell.
constexpr int kButtonRole = Qt::UserRole + 2;

class TDataSetModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // Colours of one row (1-based); an invalid colour keeps the grid's own.
  using TRowStyle = std::function<void(int recNo, QColor& text, QColor& background)>;

  explicit TDataSetModel(QObject* parent = nullptr);
  ~TDataSetModel() override;

  db::TDataSet* DataSet() const;
  void SetDataSet(db::TDataSet* dataSet);
  bool Editable() const { return editable_; }
  void SetEditable(bool editable) { editable_ = editable; }
  void SetRowStyle(TRowStyle style);

  // The dataset field shown in a column, and back (-1 when not shown, or a button column).
  int FieldOfColumn(int column) const;
  int ColumnOfField(const std::string& name) const;
  // A column of a push button per row, after the fields, named apart from them; it stays when the fields change.
  void AddButtonColumn(const std::string& name, const std::string& caption);
  bool IsButtonColumn(int column) const;
  // The name of a column (its field's, or the button column's), and back (-1 when none).
  std::string ColumnName(int column) const;
  int ColumnNamed(const std::string& name) const;
  // The current row as a model row; -1 when none.
  int CurrentRow() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

 signals:
  // The dataset's current row moved (model row, -1 when none).
  void CurrentRowChanged(int row);
  // A cell edit was refused (the value does not convert, or the post failed); the row is as it was.
  void EditFailed(const QString& message);

 private:
  class TLink;
  struct TButtonColumn {
    std::string name, caption;
  };
  // The button column shown in a column, nullptr for a field's.
  const TButtonColumn* Button(int column) const;
  void Changed(db::TDataEvent event);
  void Reshape();
  std::vector<std::string> Shape() const;
  const Variant& Value(int row, int field) const;

  std::unique_ptr<TLink> link_;
  std::vector<int> columns_;
  std::vector<TButtonColumn> buttons_;
  std::vector<std::string> shape_;
  int rows_ = 0;
  bool editable_ = false;
  TRowStyle rowStyle_;
};

}  // namespace ui
