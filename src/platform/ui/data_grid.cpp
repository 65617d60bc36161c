#include "platform/ui/data_grid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QStyledItemDelegate>
#include <map>

#include "platform/rtl/exception.h"

namespace ui {

namespace {

constexpr const char* kLayoutHeader = "[VelmoraGrid]";

struct TColumnLayout {
  std::string field;
  int width = 0;
  bool hidden = false;
};

struct TLayout {
  std::vector<TColumnLayout> columns;  // in visual order
  std::string sortField;
  Qt::SortOrder sortOrder = Qt::AscendingOrder;
};

[[noreturn]] void Bad(const std::string& why) { throw EConvertError("Layout da grade inválido: " + why); }

TLayout ParseLayout(const std::string& text) {
  const QStringList lines = QString::fromStdString(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  if (lines.isEmpty() || lines.front().trimmed() != QLatin1String(kLayoutHeader)) Bad("cabeçalho ausente");
  TLayout layout;
  for (int i = 1; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0) Bad("linha '" + line.toStdString() + "'");
    const QString key = line.left(eq), value = line.mid(eq + 1);
    if (key == QLatin1String("Column")) {
      // name,width,V|H
      const QStringList parts = value.split(QLatin1Char(','));
      bool ok = false;
      if (parts.size() != 3 || parts[0].isEmpty()) Bad("coluna '" + value.toStdString() + "'");
      const int width = parts[1].toInt(&ok);
      if (!ok || width < 0 || (parts[2] != QLatin1String("V") && parts[2] != QLatin1String("H")))
        Bad("coluna '" + value.toStdString() + "'");
      layout.columns.push_back({parts[0].toStdString(), width, parts[2] == QLatin1String("H")});
    } else if (key == QLatin1String("Sort")) {
      if (value.isEmpty()) continue;
      const int colon = value.lastIndexOf(QLatin1Char(':'));
      if (colon <= 0 || (value.mid(colon + 1) != QLatin1String("A") && value.mid(colon + 1) != QLatin1String("D")))
        Bad("ordem '" + value.toStdString() + "'");
      layout.sortField = value.left(colon).toStdString();
      layout.sortOrder = value.mid(colon + 1) == QLatin1String("D") ? Qt::DescendingOrder : Qt::AscendingOrder;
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
    const bool pressed =
        (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) ||
        (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space);
    if (pressed) grid_.PressButton(index);
    return pressed;
  }

 private:
  TDataGrid& grid_;
};

TDataGrid::TDataGrid(QWidget* parent) : QTableView(parent), buttons_(std::make_unique<TButtonDelegate>(*this)) {
  proxy_.setSourceModel(&model_);
  proxy_.setSortRole(kSortRole);
  proxy_.setDynamicSortFilter(true);
  setModel(&proxy_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(true);
  sortByColumn(-1, Qt::AscendingOrder);  // the dataset's own order until a header is clicked
  horizontalHeader()->setSectionsMovable(true);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  connect(&model_, &TDataSetModel::CurrentRowChanged, this, [this](int) { FollowDataSet(); });
  connect(&model_, &TDataSetModel::EditFailed, this, &TDataGrid::EditFailed);
  connect(&proxy_, &QAbstractItemModel::layoutChanged, this, [this] { FollowDataSet(); });
  connect(&model_, &QAbstractItemModel::modelReset, this, [this] { PlaceButtons(); });
}

TDataGrid::~TDataGrid() = default;

void TDataGrid::AddButtonColumn(const std::string& name, const std::string& caption) {
  model_.AddButtonColumn(name, caption);
  PlaceButtons();
}

// The button columns follow the fields, so they move when the fields change.
void TDataGrid::PlaceButtons() {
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
  if (!DataSet() || !model_.IsButtonColumn(at.column()) || RecNoAt(at.row()) != DataSet()->RecNo()) return;
  emit ButtonClicked(QString::fromStdString(model_.ColumnName(at.column())));
}

void TDataGrid::SetDataSet(db::TDataSet* dataSet) {
  model_.SetDataSet(dataSet);
  FollowDataSet();
}

void TDataGrid::SetEditable(bool editable) {
  model_.SetEditable(editable);
  setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed
                           : QAbstractItemView::NoEditTriggers);
}

int TDataGrid::RecNoAt(int viewRow) const {
  const QModelIndex source = proxy_.mapToSource(proxy_.index(viewRow, 0));
  return source.isValid() ? source.row() + 1 : 0;
}

int TDataGrid::ViewRowOf(int recNo) const {
  if (recNo < 1 || recNo > model_.rowCount() || model_.columnCount() == 0) return -1;
  return proxy_.mapFromSource(model_.index(recNo - 1, 0)).row();
}

void TDataGrid::FollowDataSet() {
  if (following_) return;
  following_ = true;
  const int row = model_.CurrentRow();
  const int viewRow = row < 0 ? -1 : ViewRowOf(row + 1);
  if (viewRow < 0) {
    selectionModel()->clearSelection();
    selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
  } else {
    QModelIndex at = proxy_.index(viewRow, std::max(currentIndex().column(), 0));
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(at);
  }
  following_ = false;
}

// The operator's choice of row moves the dataset; a dataset that cannot move (editing) keeps its row.
void TDataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (following_ || !current.isValid() || !DataSet() || (previous.isValid() && current.row() == previous.row()))
    return;
  const int recNo = RecNoAt(current.row());
  if (recNo == DataSet()->RecNo()) return;
  try {
    DataSet()->SetRecNo(recNo);
  } catch (const std::exception&) {
    FollowDataSet();
  }
}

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
  const int column = fieldName.empty() ? -1 : model_.ColumnOfField(fieldName);
  sortByColumn(column, order);
  if (column < 0) {
    horizontalHeader()->setSortIndicator(-1, order);
    proxy_.sort(-1);
  }
  FollowDataSet();
}

std::string TDataGrid::SortField() const {
  const int column = proxy_.sortColumn();
  const int field = model_.FieldOfColumn(column);
  return field < 0 ? std::string() : DataSet()->FieldDisplay(field).name;
}

Qt::SortOrder TDataGrid::SortOrder() const { return proxy_.sortOrder(); }

std::string TDataGrid::LayoutText() const {
  std::string text = std::string(kLayoutHeader) + "\n";
  const QHeaderView* h = horizontalHeader();
  for (int v = 0; v < h->count(); ++v) {
    const int logical = h->logicalIndex(v);
    text += "Column=" + model_.ColumnName(logical) + "," + std::to_string(h->sectionSize(logical)) + "," +
            (h->isSectionHidden(logical) ? "H" : "V") + "\n";
  }
  const std::string sort = SortField();
  text += "Sort=" + (sort.empty() ? std::string() : sort + (SortOrder() == Qt::DescendingOrder ? ":D" : ":A")) + "\n";
  return text;
}

void TDataGrid::RestoreLayout(const std::string& text) {
  const TLayout layout = ParseLayout(text);  // nothing changes before the whole text reads
  QHeaderView* h = horizontalHeader();
  int visual = 0;
  for (const TColumnLayout& c : layout.columns) {
    const int logical = model_.ColumnNamed(c.field);
    if (logical < 0) continue;
    h->moveSection(h->visualIndex(logical), visual++);
    if (c.width > 0) h->resizeSection(logical, c.width);
    h->setSectionHidden(logical, c.hidden);
  }
  SortBy(model_.ColumnOfField(layout.sortField) < 0 ? std::string() : layout.sortField, layout.sortOrder);
}

}  // namespace ui
