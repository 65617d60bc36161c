/*
 * Presents the source's rows as one flat list of group rows and source rows, without real tree
 * nesting. Rebuild sorts the source rows into order_, cuts that into nested ranges in groups_, and
 * ShowGroup fills rows_ with what the expanded groups reveal; rowOfSource_ leads back from a
 * source row. Except for resets, changes run between Before and After, which carry the persistent
 * indexes across the rebuild. Expansion is kept by group path, since positions do not survive a
 * rebuild.
 */
#include "platform/ui/grouping_model.h"

#include <algorithm>

#include "platform/ui/dataset_model.h"

namespace ui {

namespace {

// Nulls first, then by value as the sorting compares them.
bool KeyLess(const QVariant& a, const QVariant& b) {
  // Two nulls count as equal, neither less than the other, as the sort requires of its comparison.
  if (!a.isValid() || !b.isValid()) return !a.isValid() && b.isValid();
  return QVariant::compare(a, b) == QPartialOrdering::Less;
}

QString PathPart(const QVariant& key) {
  // The prefix keeps a null key apart from an empty text: "n" against "v".
  return key.isValid() ? QStringLiteral("v") + key.toString() : QStringLiteral("n");
}

}  // namespace

TGroupingModel::TGroupingModel(QObject* parent) : QAbstractProxyModel(parent) {}

void TGroupingModel::setSourceModel(QAbstractItemModel* source) {
  beginResetModel();
  if (sourceModel()) disconnect(sourceModel(), nullptr, this, nullptr);
  QAbstractProxyModel::setSourceModel(source);
  if (source) {
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    // The rows are rebuilt before the reset ends, because views read the model again at that
    // moment.
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
      Rebuild();
      endResetModel();
    });
    // Ungrouped, nothing is kept up to date: grouping again rebuilds.
    auto before = [this] {
      if (!columns_.empty()) Before();
    };
    auto after = [this] {
      if (!columns_.empty()) After();
    };
    // Inserting or removing a source row is passed on as a layout change: the row may land in the
    // middle of the list, or sit in a collapsed group and alter only its count.
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, before);
    connect(source, &QAbstractItemModel::layoutChanged, this, after);
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, before);
    connect(source, &QAbstractItemModel::rowsInserted, this, after);
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, before);
    connect(source, &QAbstractItemModel::rowsRemoved, this, after);
    // A changed value may move its row to another group.
    connect(source, &QAbstractItemModel::dataChanged, this, [before, after] {
      // The source has already changed by now. Before can still run, as it needs only the old
      // rows_ and groups_ and the source row numbers, which a changed value does not move.
      before();
      after();
    });
    connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
  }
  Rebuild();
  endResetModel();
}

void TGroupingModel::SetGroupColumns(const std::vector<int>& columns) {
  // Must come before columns_ changes, while rows_ and groups_ still describe what the view shows.
  Before();
  columns_ = columns;
  // Paths hold key values but not their columns, so old paths could match unrelated groups under
  // the new columns.
  expanded_.clear();
  After();
}

// The rows shown are remembered by what they stand for, the source's rows and the groups' paths, so that the
// view's current row and selection survive a rebuild.
void TGroupingModel::Before() {
  // Calls may nest: only the outermost pair saves, rebuilds and signals.
  if (changing_++ > 0) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Read after the signal, since views may create persistent indexes in answer to it.
  savedFrom_ = persistentIndexList();
  saved_.clear();
  for (const QModelIndex& i : savedFrom_) {
    // A source row is held by a persistent index, which the source itself keeps up to date as its
    // rows move. A group row is held by its path.
    const TRow& r = rows_[i.row()];
    if (r.group >= 0) saved_.push_back({{}, groups_[r.group].path, i.column()});
    else saved_.push_back({QPersistentModelIndex(sourceModel()->index(r.sourceRow, 0)), {}, i.column()});
  }
}

void TGroupingModel::After() {
  // An After without its Before does nothing; an inner one only lowers the count.
  if (changing_ == 0 || --changing_ > 0) return;
  Rebuild();
  QModelIndexList to;
  for (const TSaved& s : saved_) {
    int row = -1;
    // A group's path starts with a separator and is therefore never empty, so an empty one marks a
    // source row.
    if (!s.path.isEmpty()) {
      for (size_t r = 0; r < rows_.size() && row < 0; ++r)
        if (rows_[r].group >= 0 && groups_[rows_[r].group].path == s.path) row = static_cast<int>(r);
    } else if (s.source.isValid() && s.source.row() < static_cast<int>(rowOfSource_.size())) {
      row = rowOfSource_[s.source.row()];
    }
    // A row no longer shown gets an invalid index. It is still added, because the two lists must
    // match entry by entry.
    to.push_back(row < 0 ? QModelIndex() : index(row, s.column));
  }
  changePersistentIndexList(savedFrom_, to);
  savedFrom_.clear();
  saved_.clear();
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QVariant TGroupingModel::Key(int sourceRow, int column) const {
  return sourceModel()->index(sourceRow, column).data(kSortRole);
}

QString TGroupingModel::ValueText(int sourceRow, int column) const {
  const QModelIndex at = sourceModel()->index(sourceRow, column);
  const QVariant check = at.data(Qt::CheckStateRole);
  if (check.isValid()) return check.toInt() == Qt::Checked ? QStringLiteral("Sim") : QStringLiteral("Não");
  return at.data(Qt::DisplayRole).toString();
}

void TGroupingModel::Rebuild() {
  order_.clear();
  groups_.clear();
  roots_.clear();
  rows_.clear();
  const int count = sourceModel() ? sourceModel()->rowCount() : 0;
  // No source row counts as shown until it is placed in rows_.
  rowOfSource_.assign(count, -1);
  std::vector<int> columns;
  // Columns the source does not have are passed over here but stay in columns_, so they take
  // effect in a later rebuild if the source gains them.
  for (int c : columns_)
    if (c >= 0 && c < columnCount()) columns.push_back(c);
  for (int r = 0; r < count; ++r) order_.push_back(r);
  if (columns.empty()) {
    for (int r = 0; r < count; ++r) {
      rows_.push_back({-1, r});
      rowOfSource_[r] = r;
    }
    return;
  }
  // The keys are read once per row, as the sort compares each row many times.
  std::vector<std::vector<QVariant>> keys(count);
  for (int r = 0; r < count; ++r)
    for (int c : columns) keys[r].push_back(Key(r, c));
  // Stable, so that rows with equal keys keep the source's order.
  std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
    return std::lexicographical_compare(keys[a].begin(), keys[a].end(), keys[b].begin(), keys[b].end(), KeyLess);
  });
  const int levels = static_cast<int>(columns.size());
  std::vector<int> open(levels, -1);
  for (int i = 0; i < count; ++i) {
    const int r = order_[i];
    // The first level whose key differs from the previous row's; the groups outside it stay open.
    // For the keys (A,1), (A,2), (B,2) the second row opens only a group for 2, while the third
    // opens B and a new group for 2 inside it.
    int from = 0;
    if (i > 0)
      while (from < levels && keys[r][from] == keys[order_[i - 1]][from]) ++from;
    for (int level = from; level < levels; ++level) {
      const int parent = level == 0 ? -1 : open[level - 1];
      // Starting with the parent's path keeps equal values under different parents apart.
      const QString path = (parent < 0 ? QString() : groups_[parent].path) + QChar(0x1f) + PathPart(keys[r][level]);
      groups_.push_back({level, parent, i, i, path, {}, {}});
      // Open groups are held by number, as adding to groups_ may move its elements.
      open[level] = static_cast<int>(groups_.size()) - 1;
      (parent < 0 ? roots_ : groups_[parent].children).push_back(open[level]);
    }
    // The row belongs to its group at every level, so all the open ranges grow; the end is
    // exclusive.
    for (int g : open) groups_[g].end = i + 1;
  }
  // The texts wait until the ranges are complete, because they show the count: a range from 3 to 7
  // gives "(4)", whether or not its rows are shown.
  for (TGroup& g : groups_) {
    const int column = columns[g.level];
    g.text = sourceModel()->headerData(column, Qt::Horizontal).toString() + QStringLiteral(": ") +
             ValueText(order_[g.begin], column) + QStringLiteral(" (%1)").arg(g.end - g.begin);
  }
  for (int g : roots_) ShowGroup(g);
}

void TGroupingModel::ShowGroup(int group) {
  const TGroup& g = groups_[group];
  rows_.push_back({group, -1});
  // A collapsed group adds only its own row, and the source rows under it keep -1 in rowOfSource_.
  if (!expanded_.contains(g.path)) return;
  // Only the innermost groups list source rows; an outer one shows its subgroups instead.
  if (!g.children.empty()) {
    for (int c : g.children) ShowGroup(c);
    return;
  }
  for (int i = g.begin; i < g.end; ++i) {
    rowOfSource_[order_[i]] = static_cast<int>(rows_.size());
    rows_.push_back({-1, order_[i]});
  }
}

bool TGroupingModel::IsGroup(int row) const {
  // The range check also takes the row -1 of an invalid index, which data and flags pass on
  // unchecked.
  return row >= 0 && row < static_cast<int>(rows_.size()) && rows_[row].group >= 0;
}

bool TGroupingModel::IsExpanded(int row) const { return IsGroup(row) && expanded_.contains(groups_[rows_[row].group].path); }

void TGroupingModel::SetExpanded(int row, bool expanded) {
  if (!IsGroup(row) || IsExpanded(row) == expanded) return;
  Before();
  // A reference into groups_, which After rebuilds, so it may be used only before that call.
  const QString& path = groups_[rows_[row].group].path;
  if (expanded) expanded_.insert(path);
  else expanded_.remove(path);
  After();
}

int TGroupingModel::FirstSourceRow(int row) const { return IsGroup(row) ? order_[groups_[rows_[row].group].begin] : -1; }

bool TGroupingModel::Contains(int row, int sourceRow) const {
  if (!IsGroup(row)) return false;
  const TGroup& g = groups_[rows_[row].group];
  // Searches the group's range and not rows_, so it also finds rows hidden in a collapsed group.
  for (int i = g.begin; i < g.end; ++i)
    if (order_[i] == sourceRow) return true;
  return false;
}

int TGroupingModel::GroupRowOf(int sourceRow) const {
  int found = -1;
  for (size_t r = 0; r < rows_.size(); ++r)
    if (rows_[r].group >= 0 && Contains(static_cast<int>(r), sourceRow)) found = static_cast<int>(r);
  return found;  // the innermost comes last among the shown groups that hold it
}

QModelIndex TGroupingModel::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
  return createIndex(row, column);
}

QModelIndex TGroupingModel::parent(const QModelIndex&) const { return {}; }

int TGroupingModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TGroupingModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

bool TGroupingModel::hasChildren(const QModelIndex& parent) const { return !parent.isValid() && !rows_.empty(); }

QModelIndex TGroupingModel::mapToSource(const QModelIndex& proxy) const {
  // A group row has no counterpart in the source, which is why data and flags answer for group
  // rows before turning to the base class.
  if (!proxy.isValid() || proxy.row() >= static_cast<int>(rows_.size()) || rows_[proxy.row()].group >= 0) return {};
  return sourceModel()->index(rows_[proxy.row()].sourceRow, proxy.column());
}

QModelIndex TGroupingModel::mapFromSource(const QModelIndex& source) const {
  // While ungrouped the source may have grown since the last rebuild; its additional rows have no
  // place here.
  if (!source.isValid() || source.row() >= static_cast<int>(rowOfSource_.size())) return {};
  const int row = rowOfSource_[source.row()];
  return row < 0 ? QModelIndex() : index(row, source.column());
}

QVariant TGroupingModel::data(const QModelIndex& index, int role) const {
  if (!IsGroup(index.row())) return QAbstractProxyModel::data(index, role);
  const TGroup& g = groups_[rows_[index.row()].group];
  if (role == kGroupLevelRole) return g.level;
  if (role == kGroupTextRole) return g.text;
  // Group rows give nothing for the display role, so whoever draws them has to ask for the two
  // group roles.
  return {};
}

QVariant TGroupingModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Asked of the source directly: the base class finds the section by mapping a cell of row 0,
  // which fails when that row is a group.
  if (orientation == Qt::Horizontal && sourceModel()) return sourceModel()->headerData(section, orientation, role);
  return QAbstractProxyModel::headerData(section, orientation, role);
}

Qt::ItemFlags TGroupingModel::flags(const QModelIndex& index) const {
  if (IsGroup(index.row())) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  return QAbstractProxyModel::flags(index);
}

}  // namespace ui
