#pragma once
// A grid over a dataset: whole rows selected, the selected row is the dataset's current row and follows it,
// a header click sorts, button columns act on their row, rows may be grouped by columns, and the layout
// (column order, widths, visibility, sort and grouping) goes to and from a text.
#include <QSortFilterProxyModel>
#include <QTableView>
#include <memory>
#include <string>

#include "platform/db/dataset.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/grouping_model.h"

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

  // Whether the operator may group rows through the header's menu ("Agrupar por esta coluna", "Desagrupar");
  // off by default.
  void SetGroupable(bool groupable);
  // Grouping by fields, outermost first (none ungroups); fields the grid does not show are skipped.
  void GroupBy(const std::vector<std::string>& fieldNames);
  const std::vector<std::string>& GroupFields() const { return groupFields_; }
  // Of a view row: whether it is a group row, its text "Label: value (count)", whether it is expanded, and
  // expanding or collapsing it. The operator opens and closes a group row with a double click, a click on its
  // arrow, Enter, Right or + and Left or -; selected, it makes its first record the dataset's current one.
  bool IsGroupRow(int viewRow) const;
  QString GroupRowText(int viewRow) const;
  bool IsExpanded(int viewRow) const;
  void SetExpanded(int viewRow, bool expanded);

  // The layout as text, and back. A text that does not read leaves the grid as it was and raises
  // EConvertError. Columns the text names but the dataset lacks are skipped; columns it does not name stay.
  std::string LayoutText() const;
  void RestoreLayout(const std::string& text);

  // The dataset row (1-based) shown at a view row, and back; 0 / -1 when none (a group row, a collapsed row).
  int RecNoAt(int viewRow) const;
  int ViewRowOf(int recNo) const;

 signals:
  // A cell edit was refused.
  void EditFailed(const QString& message);
  // A row's button of the named button column was pressed; the dataset is on that row.
  void ButtonClicked(const QString& name);

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  class TButtonDelegate;
  void PlaceButtons();
  void PressButton(const QModelIndex& at);
  bool Grouped() const { return model() == &grouping_; }
  // The columns of the fields shown, once each.
  std::vector<int> GroupColumns(const std::vector<std::string>& fieldNames) const;
  void ApplyGrouping();
  void ShowModel(QAbstractItemModel* shown);
  void FollowDataSet();
  void HeaderMenu(const QPoint& at);
  void PaintGroupRow(QPainter& painter, int viewRow) const;
  // The group row's expand indicator, in viewport coordinates.
  QRect IndicatorRect(int viewRow) const;

  TDataSetModel model_;
  QSortFilterProxyModel proxy_;
  TGroupingModel grouping_;
  std::unique_ptr<TButtonDelegate> buttons_;
  std::vector<int> buttonColumns_;
  std::vector<std::string> groupFields_;
  bool following_ = false;
};

}  // namespace ui
