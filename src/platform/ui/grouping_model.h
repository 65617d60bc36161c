#pragma once
// The rows of a flat table model grouped by some of its columns: a group row per value of each grouping
// column (nested in the columns' order) with its count, followed, when expanded, by its subgroups or rows.
// Groups come in ascending order of their values; rows keep the source's order inside their group. Groups
// start collapsed and keep their state while the rows change. Without grouping columns the model does not
// follow its source.
#include <QAbstractProxyModel>
#include <QPersistentModelIndex>
#include <QSet>
#include <QString>
#include <vector>

namespace ui {

// Of a group row: its nesting level (0 for the outermost), and its text "Label: value (count)".
constexpr int kGroupLevelRole = Qt::UserRole + 2;
constexpr int kGroupTextRole = Qt::UserRole + 3;

class TGroupingModel : public QAbstractProxyModel {
  Q_OBJECT

 public:
  explicit TGroupingModel(QObject* parent = nullptr);

  void setSourceModel(QAbstractItemModel* source) override;
  // The source columns the rows are grouped by, outermost first; none shows the source's rows as they were.
  void SetGroupColumns(const std::vector<int>& columns);
  const std::vector<int>& GroupColumns() const { return columns_; }

  // Whether a row is a group row; its expansion, and setting it.
  bool IsGroup(int row) const;
  bool IsExpanded(int row) const;
  void SetExpanded(int row, bool expanded);
  // The first source row of a group row, in the source's order; -1 when the row is no group.
  int FirstSourceRow(int row) const;
  // Whether a group row holds the source row.
  bool Contains(int row, int sourceRow) const;
  // The innermost shown group row that holds the source row; -1 when none.
  int GroupRowOf(int sourceRow) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QModelIndex mapToSource(const QModelIndex& proxy) const override;
  QModelIndex mapFromSource(const QModelIndex& source) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct TGroup {
    int level;
    int parent;  // -1 at the outermost level
    int begin, end;  // positions in order_
    QString path;
    QString text;
    std::vector<int> children;
  };
  struct TRow {
    int group;      // -1 for a row of the source
    int sourceRow;  // -1 for a group row
  };
  struct TSaved {
    QPersistentModelIndex source;  // a row of the source
    QString path;                  // or a group
    int column;
  };

  void Before();
  void After();
  void Rebuild();
  void ShowGroup(int group);
  QVariant Key(int sourceRow, int column) const;
  QString ValueText(int sourceRow, int column) const;

  std::vector<int> columns_;
  std::vector<int> order_;  // source rows in group order
  std::vector<TGroup> groups_;
  std::vector<int> roots_;
  std::vector<TRow> rows_;
  std::vector<int> rowOfSource_;  // -1 when not shown
  QSet<QString> expanded_;
  QModelIndexList savedFrom_;
  std::vector<TSaved> saved_;
  int changing_ = 0;
};

}  // namespace ui
