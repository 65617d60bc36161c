/*
 * Shows a dataset as a table that can be sorted and grouped, with the selected row kept in step
 * with the dataset's record. Rows pass from model_ through proxy_, which sorts them, and, while
 * fields are grouped, on through grouping_; RecNoAt and ViewRowOf translate between view rows and
 * record numbers along that chain. currentChanged moves the dataset to the operator's row,
 * FollowDataSet moves the selection to the dataset's record, and following_ keeps the second from
 * setting off the first. Columns, sorting and grouping travel as text between LayoutText and
 * RestoreLayout.
 */
#include "platform/ui/data_grid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <algorithm>
#include <map>

#include "platform/rtl/exception.h"

namespace ui {

namespace {

constexpr const char* kLayoutHeader = "[VelmoraGrid]";

// One Column line of the text. A width of 0 leaves the section's present width alone when the
// layout is restored.
struct TColumnLayout {
  std::string field;
  int width = 0;
  bool hidden = false;
};

struct TLayout {
  std::vector<TColumnLayout> columns;  // in visual order
  std::string sortField;
  Qt::SortOrder sortOrder = Qt::AscendingOrder;
  std::vector<std::string> groups;  // a text written before grouping has none
};

[[noreturn]] void Bad(const std::string& why) { throw EConvertError("Layout da grade inválido: " + why); }

// Reads strictly: an unknown key or malformed line throws, so the caller gets a whole layout or
// none. Empty lines are skipped and blanks around a line dropped. Whether the fields exist is not
// checked here; RestoreLayout settles that against the model.
TLayout ParseLayout(const std::string& text) {
  const QStringList lines = QString::fromStdString(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  if (lines.isEmpty() || lines.front().trimmed() != QLatin1String(kLayoutHeader)) Bad("cabeçalho ausente");
  TLayout layout;
  for (int i = 1; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    const int eq = line.indexOf(QLatin1Char('='));
    // Position 0 is refused as well as -1: a line that starts with "=" has no key.
    if (eq <= 0) Bad("linha '" + line.toStdString() + "'");
    const QString key = line.left(eq), value = line.mid(eq + 1);
    if (key == QLatin1String("Column")) {
      // name,width,V|H
      const QStringList parts = value.split(QLatin1Char(','));
      bool ok = false;
      // "NAME,120,V" is a visible column 120 pixels wide. A name with a comma in it would make
      // four parts and be refused.
      if (parts.size() != 3 || parts[0].isEmpty()) Bad("coluna '" + value.toStdString() + "'");
      const int width = parts[1].toInt(&ok);
      if (!ok || width < 0 || (parts[2] != QLatin1String("V") && parts[2] != QLatin1String("H")))
        Bad("coluna '" + value.toStdString() + "'");
      layout.columns.push_back({parts[0].toStdString(), width, parts[2] == QLatin1String("H")});
    } else if (key == QLatin1String("Sort")) {
      // LayoutText writes an empty Sort when no field is sorted, so this is not an error.
      if (value.isEmpty()) continue;
      // Split at the last colon, so a field name may contain one itself: "A:B:D" is field "A:B",
      // descending.
      const int colon = value.lastIndexOf(QLatin1Char(':'));
      if (colon <= 0 || (value.mid(colon + 1) != QLatin1String("A") && value.mid(colon + 1) != QLatin1String("D")))
        Bad("ordem '" + value.toStdString() + "'");
      layout.sortField = value.left(colon).toStdString();
      layout.sortOrder = value.mid(colon + 1) == QLatin1String("D") ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else if (key == QLatin1String("Group")) {
      if (value.isEmpty()) continue;
      for (const QString& field : value.split(QLatin1Char(','))) {
        // A doubled or trailing comma, as in "A,,B", leaves an empty name.
        if (field.isEmpty()) Bad("agrupamento '" + value.toStdString() + "'");
        layout.groups.push_back(field.toStdString());
      }
    } else {
      Bad("chave '" + key.toStdString() + "'");
    }
  }
  return layout;
}

}  // namespace

// Paints a button cell as a push button and presses it on a left click (the view has made the row current on
// the press) or on Space.
class TDataGrid::TButtonDelegate : public QStyledItemDelegate {
 public:
  explicit TButtonDelegate(TDataGrid& grid) : grid_(grid) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QWidget* w = option.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, w);  // the row's selection behind it
    QStyleOptionButton button;
    button.rect = option.rect.adjusted(1, 1, -1, -1);
    button.text = index.data(kButtonRole).toString();
    button.fontMetrics = option.fontMetrics;
    button.palette = option.palette;
    button.state = QStyle::State_Enabled | QStyle::State_Raised | (option.state & QStyle::State_HasFocus);
    style->drawControl(QStyle::CE_PushButton, &button, painter, w);
  }

  bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex& index) override {
    // Acts on the release, not the press: by then the view has had the chance to make the row
    // current, which PressButton requires.
    const bool pressed =
        (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) ||
        (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space);
    if (pressed) grid_.PressButton(index);
    // True tells the view that the event is dealt with; other events keep their usual handling.
    return pressed;
  }

 private:
  // The grid owns this delegate through buttons_, so the reference stays good for the delegate's
  // life.
  TDataGrid& grid_;
};

// Links the models in a chain but shows proxy_ at first; ApplyGrouping puts grouping_ in its place
// once there are fields to group by.
TDataGrid::TDataGrid(QWidget* parent) : QTableView(parent), buttons_(std::make_unique<TButtonDelegate>(*this)) {
  proxy_.setSourceModel(&model_);
  // Sorting compares what the model gives under kSortRole, not the displayed text.
  proxy_.setSortRole(kSortRole);
  proxy_.setDynamicSortFilter(true);
  grouping_.setSourceModel(&proxy_);
  setModel(&proxy_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(true);
  // Must follow setSortingEnabled, which sorts at once by the header's current indicator.
  sortByColumn(-1, Qt::AscendingOrder);  // the dataset's own order until a header is clicked
  horizontalHeader()->setSectionsMovable(true);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  connect(&model_, &TDataSetModel::CurrentRowChanged, this, [this](int) { FollowDataSet(); });
  connect(&model_, &TDataSetModel::EditFailed, this, &TDataGrid::EditFailed);
  // Sorting moves rows under the selection, so the record's row is looked up again.
  connect(&proxy_, &QAbstractItemModel::layoutChanged, this, [this] { FollowDataSet(); });
  connect(&grouping_, &QAbstractItemModel::layoutChanged, this, [this] { FollowDataSet(); });
  // Other fields: the button columns move, and the grouping is looked up again by name.
  connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
    PlaceButtons();
    ApplyGrouping();
  });
  connect(horizontalHeader(), &QWidget::customContextMenuRequested, this, &TDataGrid::HeaderMenu);
}

// Defined here because the unique_ptr to TButtonDelegate can only be destroyed where that class is
// complete.
TDataGrid::~TDataGrid() = default;

void TDataGrid::AddButtonColumn(const std::string& name, const std::string& caption) {
  model_.AddButtonColumn(name, caption);
  PlaceButtons();
}

// The button columns follow the fields, so they move when the fields change.
void TDataGrid::PlaceButtons() {
  // Clears the columns of the previous arrangement first, or a field that moved into one would be
  // painted as a button. A column given another delegate meanwhile keeps it.
  for (int c : buttonColumns_)
    if (itemDelegateForColumn(c) == buttons_.get()) setItemDelegateForColumn(c, nullptr);
  buttonColumns_.clear();
  for (int c = 0; c < model_.columnCount(); ++c)
    if (model_.IsButtonColumn(c)) {
      setItemDelegateForColumn(c, buttons_.get());
      buttonColumns_.push_back(c);
    }
}

void TDataGrid::PressButton(const QModelIndex& at) {
  // The signal carries only the column's name, so it is sent only when the pressed row is the
  // dataset's current record. If the dataset refused to move to that row, the press does nothing.
  if (!DataSet() || !model_.IsButtonColumn(at.column()) || RecNoAt(at.row()) != DataSet()->RecNo()) return;
  emit ButtonClicked(QString::fromStdString(model_.ColumnName(at.column())));
}

void TDataGrid::SetDataSet(db::TDataSet* dataSet) {
  model_.SetDataSet(dataSet);
  FollowDataSet();
}

void TDataGrid::SetEditable(bool editable) {
  model_.SetEditable(editable);
  // The view's triggers change together with the model's own setting; without triggers no editor
  // opens from the mouse or keyboard.
  setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed
                           : QAbstractItemView::NoEditTriggers);
}

// Undoes the grouping and then the sorting. Record numbers count from 1 and model rows from 0, so
// source row 4 is record 5; 0 means the row maps to no record.
int TDataGrid::RecNoAt(int viewRow) const {
  QModelIndex at = model()->index(viewRow, 0);
  if (Grouped()) at = grouping_.mapToSource(at);
  const QModelIndex source = proxy_.mapToSource(at);
  return source.isValid() ? source.row() + 1 : 0;
}

// The reverse of RecNoAt: sorting first, then grouping. Gives -1 for a number out of range and for
// a record that has no row in the view at present.
int TDataGrid::ViewRowOf(int recNo) const {
  // The mapping goes through column 0, so without columns there is no index to map.
  if (recNo < 1 || recNo > model_.rowCount() || model_.columnCount() == 0) return -1;
  QModelIndex at = proxy_.mapFromSource(model_.index(recNo - 1, 0));
  if (Grouped()) at = grouping_.mapFromSource(at);
  return at.isValid() ? at.row() : -1;
}

// The header's sections keep their order, widths and visibility across the change of model.
void TDataGrid::ShowModel(QAbstractItemModel* shown) {
  if (model() == shown) return;
  const QByteArray header = horizontalHeader()->saveState();
  // setModel installs a new selection model and does not delete the old one. The old one is
  // fetched before the change and deleted after it, when the view no longer uses it.
  QItemSelectionModel* old = selectionModel();
  setModel(shown);
  delete old;
  horizontalHeader()->restoreState(header);
  // The new selection model starts with no current row, so the record is selected afresh.
  FollowDataSet();
}

void TDataGrid::SetGroupable(bool groupable) {
  // Under the custom policy the header emits customContextMenuRequested, which opens HeaderMenu;
  // under the default one that signal is not sent.
  horizontalHeader()->setContextMenuPolicy(groupable ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
}

// Keeps the order asked for, which is the order of the group levels, and drops names without a
// column and repeats: A, X, A with X unknown gives the column of A alone.
std::vector<int> TDataGrid::GroupColumns(const std::vector<std::string>& fieldNames) const {
  std::vector<int> columns;
  for (const std::string& name : fieldNames)
    if (const int column = model_.ColumnOfField(name);
        column >= 0 && std::find(columns.begin(), columns.end(), column) == columns.end())
      columns.push_back(column);
  return columns;
}

void TDataGrid::GroupBy(const std::vector<std::string>& fieldNames) {
  // The argument must not be groupFields_ itself, which is emptied before the names are read.
  groupFields_.clear();
  // Names are taken from the dataset's own field description, as in HeaderMenu, whose exact
  // comparison can then find them.
  for (int column : GroupColumns(fieldNames))
    groupFields_.push_back(DataSet()->FieldDisplay(model_.FieldOfColumn(column)).name);
  ApplyGrouping();
}

// The fields stay asked for while the dataset lacks them (a query closed), and group again once it has them.
void TDataGrid::ApplyGrouping() {
  const std::vector<int> columns = GroupColumns(groupFields_);
  // The order matters. When grouping ends, the view leaves grouping_ before its columns are
  // emptied; when it begins, the columns are set before the view is switched to it. The view thus
  // never shows grouping_ without group columns.
  if (columns.empty()) ShowModel(&proxy_);
  if (columns != grouping_.GroupColumns()) grouping_.SetGroupColumns(columns);
  if (!columns.empty()) ShowModel(&grouping_);
}

bool TDataGrid::IsGroupRow(int viewRow) const { return Grouped() && grouping_.IsGroup(viewRow); }

QString TDataGrid::GroupRowText(int viewRow) const {
  return IsGroupRow(viewRow) ? grouping_.index(viewRow, 0).data(kGroupTextRole).toString() : QString();
}

bool TDataGrid::IsExpanded(int viewRow) const { return IsGroupRow(viewRow) && grouping_.IsExpanded(viewRow); }

void TDataGrid::SetExpanded(int viewRow, bool expanded) {
  if (IsGroupRow(viewRow)) grouping_.SetExpanded(viewRow, expanded);
}

void TDataGrid::HeaderMenu(const QPoint& at) {
  const int logical = horizontalHeader()->logicalIndexAt(at);
  const int field = model_.FieldOfColumn(logical);
  // Clicks beyond the last column, and on columns without a field, have nothing to group by.
  if (field < 0) return;
  const std::string name = DataSet()->FieldDisplay(field).name;
  // Works on a copy that the action captures, so closing the menu without a choice leaves the
  // grouping as it was.
  std::vector<std::string> fields = groupFields_;
  const auto grouped = std::find(fields.begin(), fields.end(), name);
  auto* menu = new QMenu(this);
  // popup returns at once, so the menu has to delete itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  if (grouped == fields.end()) {
    // Added at the end, the field becomes the innermost level.
    fields.push_back(name);
    menu->addAction(QStringLiteral("Agrupar por esta coluna"), this, [this, fields] { GroupBy(fields); });
  } else {
    fields.erase(grouped);
    menu->addAction(QStringLiteral("Desagrupar"), this, [this, fields] { GroupBy(fields); });
  }
  menu->popup(horizontalHeader()->viewport()->mapToGlobal(at));
}

// A square as high as the row, moved right by one square per level: at level 2 in a 20-pixel row
// it starts at x = 40. Painting and mouse handling both use it, so the arrow drawn is the area
// that reacts.
QRect TDataGrid::IndicatorRect(int viewRow) const {
  const int size = rowHeight(viewRow);
  const int level = grouping_.index(viewRow, 0).data(kGroupLevelRole).toInt();
  return {level * size, rowViewportPosition(viewRow), size, size};
}

void TDataGrid::PaintGroupRow(QPainter& painter, int viewRow) const {
  // Spans the viewport from x = 0, so the band and its text stay put when the columns are scrolled
  // sideways.
  const QRect band(0, rowViewportPosition(viewRow), viewport()->width(), rowHeight(viewRow));
  const bool selected = selectionModel()->isRowSelected(viewRow, {});
  painter.fillRect(band, selected ? palette().highlight() : palette().button());
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawLine(band.bottomLeft(), band.bottomRight());
  QStyleOption option;
  option.initFrom(this);
  option.rect = IndicatorRect(viewRow).adjusted(3, 3, -3, -3);
  style()->drawPrimitive(IsExpanded(viewRow) ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowRight,
                         &option, &painter, this);
  QFont bold = font();
  bold.setBold(true);
  painter.setFont(bold);
  painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::ButtonText));
  painter.drawText(band.adjusted(IndicatorRect(viewRow).right() + 4, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   GroupRowText(viewRow));
}

// Group rows are painted across the whole width, over the cells, whatever the columns' order.
void TDataGrid::paintEvent(QPaintEvent* event) {
  // The cells are painted first; the group bands then cover them.
  QTableView::paintEvent(event);
  if (!Grouped() || model()->rowCount() == 0) return;
  QPainter painter(viewport());
  // Only rows in sight are painted. rowAt gives -1 where there is no row, which at the bottom
  // means that the rows end above the edge, so the last row is taken.
  const int first = std::max(rowAt(0), 0);
  int last = rowAt(viewport()->height() - 1);
  if (last < 0) last = model()->rowCount() - 1;
  for (int r = first; r <= last; ++r)
    if (IsGroupRow(r)) PaintGroupRow(painter, r);
}

// The base class selects the row as usual; only a press on the arrow also opens or closes the
// group.
void TDataGrid::mousePressEvent(QMouseEvent* event) {
  QTableView::mousePressEvent(event);
  const int row = rowAt(event->position().toPoint().y());
  if (event->button() == Qt::LeftButton && IsGroupRow(row) && IndicatorRect(row).contains(event->position().toPoint()))
    SetExpanded(row, !IsExpanded(row));
}

// A double click on a group row opens or closes it, and opens no record.
void TDataGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  const int row = rowAt(event->position().toPoint().y());
  if (!IsGroupRow(row)) {
    QTableView::mouseDoubleClickEvent(event);
    return;
  }
  if (currentIndex().row() != row) QTableView::mousePressEvent(event);  // as the view takes one without a press
  // On the arrow, the first press of the double click has already toggled the group; doing it
  // again here would undo that.
  if (event->button() == Qt::LeftButton && !IndicatorRect(row).contains(event->position().toPoint()))
    SetExpanded(row, !IsExpanded(row));
  event->accept();
}

void TDataGrid::keyPressEvent(QKeyEvent* event) {
  const int row = currentIndex().row();
  // Keys used on a group row return without reaching the table, so Left and Right do not also move
  // the current cell. Other keys, Up and Down among them, go on to it.
  if (IsGroupRow(row)) {
    switch (event->key()) {
      case Qt::Key_Right:
      case Qt::Key_Plus: SetExpanded(row, true); return;
      case Qt::Key_Left:
      case Qt::Key_Minus: SetExpanded(row, false); return;
      case Qt::Key_Return:
      case Qt::Key_Enter: SetExpanded(row, !IsExpanded(row)); return;
      default: break;
    }
  }
  QTableView::keyPressEvent(event);
}

// The record shown is selected; one hidden in a collapsed group selects the group. A group row stays selected
// while the record is one of its own.
void TDataGrid::FollowDataSet() {
  // Setting the current index below calls currentChanged, and a dataset move can lead back here;
  // the flag stops both loops. Every path after this point must reach the line that resets it.
  if (following_) return;
  following_ = true;
  const int row = model_.CurrentRow();
  int viewRow = row < 0 ? -1 : ViewRowOf(row + 1);
  if (Grouped() && row >= 0) {
    // grouping_ works on sorted rows, so the dataset's row is first mapped through proxy_.
    const int sortedRow = proxy_.mapFromSource(model_.index(row, 0)).row();
    // If the current group row holds sorted rows 3 to 6 and the dataset moves to the record in row
    // 5, the group row stays selected.
    if (grouping_.Contains(currentIndex().row(), sortedRow)) viewRow = currentIndex().row();
    else if (viewRow < 0) viewRow = grouping_.GroupRowOf(sortedRow);
  }
  if (viewRow < 0) {
    selectionModel()->clearSelection();
    // clearSelection leaves the current index where it was, so that is reset separately.
    selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
  } else {
    // Keeps the operator's column; with no current cell yet, the first one is used.
    QModelIndex at = model()->index(viewRow, std::max(currentIndex().column(), 0));
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(at);
  }
  following_ = false;
}

// The operator's choice of row moves the dataset; a dataset that cannot move (editing) keeps its row.
void TDataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // Does nothing while FollowDataSet is at work, or when only the column changed, since the record
  // is then the same.
  if (following_ || !current.isValid() || !DataSet() || (previous.isValid() && current.row() == previous.row()))
    return;
  int recNo = RecNoAt(current.row());
  // A group row stands for its first record.
  if (IsGroupRow(current.row()))
    recNo = proxy_.mapToSource(proxy_.index(grouping_.FirstSourceRow(current.row()), 0)).row() + 1;
  // Avoids a needless move, for example when a group row is chosen whose first record is already
  // current.
  if (recNo == DataSet()->RecNo()) return;
  try {
    DataSet()->SetRecNo(recNo);
  } catch (const std::exception&) {
    FollowDataSet();
  }
}

// Walks the header by visual position, so the names come in the order the operator sees, button
// columns included.
std::vector<std::string> TDataGrid::VisibleColumns() const {
  std::vector<std::string> names;
  const QHeaderView* h = horizontalHeader();
  for (int v = 0; v < h->count(); ++v) {
    const int logical = h->logicalIndex(v);
    if (h->isSectionHidden(logical)) continue;
    names.push_back(model_.ColumnName(logical));
  }
  return names;
}

void TDataGrid::SortBy(const std::string& fieldName, Qt::SortOrder order) {
  // An empty name and a field the model lacks both give -1, meaning the dataset's own order.
  const int column = fieldName.empty() ? -1 : model_.ColumnOfField(fieldName);
  sortByColumn(column, order);
  if (column < 0) {
    horizontalHeader()->setSortIndicator(-1, order);
    // Column -1 returns QSortFilterProxyModel to its source's order. It is asked of proxy_
    // directly, which works whichever model the view is showing.
    proxy_.sort(-1);
  }
  FollowDataSet();
}

std::string TDataGrid::SortField() const {
  // Reads the sorting in force from proxy_, not from the header's indicator; an unsorted grid
  // gives an empty name.
  const int column = proxy_.sortColumn();
  const int field = model_.FieldOfColumn(column);
  return field < 0 ? std::string() : DataSet()->FieldDisplay(field).name;
}

Qt::SortOrder TDataGrid::SortOrder() const { return proxy_.sortOrder(); }

// Writes the form that ParseLayout reads, hidden columns included, such as "Column=NAME,120,V",
// "Sort=NAME:D" and "Group=CITY,NAME". A new key or flag has to be added to both.
std::string TDataGrid::LayoutText() const {
  std::string text = std::string(kLayoutHeader) + "\n";
  const QHeaderView* h = horizontalHeader();
  for (int v = 0; v < h->count(); ++v) {
    const int logical = h->logicalIndex(v);
    // QHeaderView reports size 0 for a hidden section, so hidden columns are written with width 0.
    text += "Column=" + model_.ColumnName(logical) + "," + std::to_string(h->sectionSize(logical)) + "," +
            (h->isSectionHidden(logical) ? "H" : "V") + "\n";
  }
  const std::string sort = SortField();
  text += "Sort=" + (sort.empty() ? std::string() : sort + (SortOrder() == Qt::DescendingOrder ? ":D" : ":A")) + "\n";
  text += "Group=";
  // Writes the fields asked for, even while the dataset lacks them, so a closed query does not
  // lose the grouping.
  for (size_t i = 0; i < groupFields_.size(); ++i) text += (i > 0 ? "," : "") + groupFields_[i];
  return text + "\n";
}

void TDataGrid::RestoreLayout(const std::string& text) {
  const TLayout layout = ParseLayout(text);  // nothing changes before the whole text reads
  QHeaderView* h = horizontalHeader();
  int visual = 0;
  for (const TColumnLayout& c : layout.columns) {
    const int logical = model_.ColumnNamed(c.field);
    // Skipped without using up a position, so the columns that do exist stay next to one another.
    if (logical < 0) continue;
    // Each listed column moves to the next place from the left, and those not listed end up
    // behind: A, B, C with a layout of C, A becomes C, A, B.
    h->moveSection(h->visualIndex(logical), visual++);
    // Hidden columns arrive with width 0; they keep the size the header holds for them, so they do
    // not reappear with no width.
    if (c.width > 0) h->resizeSection(logical, c.width);
    h->setSectionHidden(logical, c.hidden);
  }
  SortBy(model_.ColumnOfField(layout.sortField) < 0 ? std::string() : layout.sortField, layout.sortOrder);
  // Comes after the columns and the sorting; a layout without groups ends any grouping now in
  // force.
  GroupBy(layout.groups);
}

}  // namespace ui
