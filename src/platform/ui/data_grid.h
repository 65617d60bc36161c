#pragma once
// A grid over a dataset: whole rows selected, the selected row is the dataset's current row and follows it,
// a header click sorts, and the layout (column order, widths, visibility and sort) goes to and from a text.
#include <QSortFilterProxyModel>
#include <QTableView>
#include <string>

#include "platform/db/dataset.h"
#include "platform/ui/dataset_model.h"

namespace ui {

class TDataGrid : public QTableView {
  Q_OBJECT

 public:
  explicit TDataGrid(QWidget* parent = nullptr);

  db::TDataSet* DataSet() const { return model_.DataSet(); }
  void SetDataSet(db::TDataSet* dataSet);
  TDataSetModel& Model() { return model_; }
  const TDataSetModel& Model() const { return model_; }
  // Cell edits post to the dataset (in-memory tables under lists of DTOs); off by default.
  void SetEditable(bool editable);
  virtual void SetRowStyle(TDataSetModel::TRowStyle style) { model_.SetRowStyle(std::move(style)); }

  // The column shown at a visual position, as a dataset field name; the columns in visual order.
  std::vector<std::string> VisibleColumns() const;
  // Sorting by a field ("" for none) and its direction.
  void SortBy(const std::string& fieldName, Qt::SortOrder order);
  std::string SortField() const;
  Qt::SortOrder SortOrder() const;

  // The layout as text, and back. A text that does not read leaves the grid as it was and raises
  // EConvertError. Columns the text names but the dataset lacks are skipped; columns it does not name stay.
  std::string LayoutText() const;
  void RestoreLayout(const std::string& text);

  // The dataset row (1-based) shown at a view row, and back; 0 / -1 when none.
  int RecNoAt(int viewRow) const;
  int ViewRowOf(int recNo) const;

 signals:
  // A cell edit was refused.
  void EditFailed(const QString& message);

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  void FollowDataSet();

  TDataSetModel model_;
  QSortFilterProxyModel proxy_;
  bool following_ = false;
};

}  // namespace ui
