#pragma once
// A grid over a dataset: whole rows selected, the selected row is the dataset's current row and follows it,
// a header click sorts, button columns act on their row, and the layout (column order, widths, visibility and
// sort) goes to and from a text.
#include <QSortFilterProxyModel>
#include <QTableView>
#include <memory>
#include <string>

#include "platform/db/dataset.h"
#include "platform/ui/dataset_model.h"

namespace ui {

class TDataGrid : public QTableView {
  Q_OBJECT

 public:
  explicit TDataGrid(QWidget* parent = nullptr);
  ~TDataGrid() override;

  db::TDataSet* DataSet() const { return model_.DataSet(); }
  void SetDataSet(db::TDataSet* dataSet);
  TDataSetModel& Model() { return model_; }
  const TDataSetModel& Model() const { return model_; }
  // Cell edits post to the dataset (in-memory tables under lists of DTOs); off by default.
  void SetEditable(bool editable);
  virtual void SetRowStyle(TDataSetModel::TRowStyle style) { model_.SetRowStyle(std::move(style)); }
  // A column with a push button on every row, after the fields, known by its name in the layout text. A left
  // click on a row's button, or Space on it, makes that row current and emits ButtonClicked; a row that cannot
  // become current (the dataset is being edited) emits nothing.
  void AddButtonColumn(const std::string& name, const std::string& caption);

  // The column shown at a visual position, as a field or button column name; the columns in visual order.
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
  // A row's button of the named button column was pressed; the dataset is on that row.
  void ButtonClicked(const QString& name);

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  class TButtonDelegate;
  void FollowDataSet();
  void PlaceButtons();
  void PressButton(const QModelIndex& at);

  TDataSetModel model_;
  QSortFilterProxyModel proxy_;
  std::unique_ptr<TButtonDelegate> buttons_;
  std::vector<int> buttonColumns_;
  bool following_ = false;
};

}  // namespace ui
