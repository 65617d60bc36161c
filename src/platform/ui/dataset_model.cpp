/*
 * Presents a dataset to Qt views as a table. Dataset events arrive through a private link and end
 * in Changed, which adjusts the rows, refreshes the current row or reports that it moved. columns_
 * maps a model column to a field number, the button columns are numbered after it, and rows_ is
 * the row count last announced to the views, so it can differ from the dataset's until the next
 * event. Reads take the stored row or the edit buffer, while cell edits go through the dataset's
 * edit and post. Model rows count from 0, dataset records from 1.
 */
#include "platform/ui/dataset_model.h"

#include <QBrush>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QSize>

#include "platform/rtl/exception.h"
#include "platform/ui/field_text.h"

namespace ui {

class TDataSetModel::TLink : public db::TDataLink {
 public:
  explicit TLink(TDataSetModel& model) : model_(model) {}

 protected:
  void DataEvent(db::TDataEvent event) override { model_.Changed(event); }

 private:
  TDataSetModel& model_;
};

TDataSetModel::TDataSetModel(QObject* parent) : QAbstractTableModel(parent), link_(std::make_unique<TLink>(*this)) {}

// Defaulted here rather than in the header because unique_ptr needs the complete TLink to delete
// it.
TDataSetModel::~TDataSetModel() = default;

db::TDataSet* TDataSetModel::DataSet() const { return link_->DataSet(); }

// Rebuilds the field columns from scratch inside a model reset, also for the same dataset when
// Reshape finds its fields changed. With a null dataset no field columns or rows remain, but the
// button columns stay. CurrentRowChanged comes after endResetModel so that receivers already see
// the new rows.
void TDataSetModel::SetDataSet(db::TDataSet* dataSet) {
  beginResetModel();
  link_->SetDataSet(dataSet);
  shape_ = Shape();
  columns_.clear();
  db::TDataSet* ds = DataSet();
  if (ds)
    for (int f = 0; f < ds->FieldCount(); ++f)
      if (ds->FieldDisplay(f).visible) columns_.push_back(f);
  // A closed dataset keeps its columns but shows no rows.
  rows_ = ds && ds->Active() ? ds->RecordCount() : 0;
  endResetModel();
  emit CurrentRowChanged(CurrentRow());
}

void TDataSetModel::SetRowStyle(TRowStyle style) {
  rowStyle_ = std::move(style);
  if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
}

// A fingerprint of the fields in order: a visible CODE followed by a hidden ID gives "CODE+",
// "ID-". Renaming, reordering, showing or hiding a field alters it; a new label or width does not.
std::vector<std::string> TDataSetModel::Shape() const {
  std::vector<std::string> shape;
  if (db::TDataSet* ds = DataSet())
    for (int f = 0; f < ds->FieldCount(); ++f) {
      db::TFieldDisplay d = ds->FieldDisplay(f);
      shape.push_back(d.name + (d.visible ? "+" : "-"));
    }
  return shape;
}

// Rows come and go without a reset while the fields stay, so that the view keeps its column layout.
void TDataSetModel::Reshape() {
  db::TDataSet* ds = DataSet();
  // With other fields the numbers in columns_ may be stale, so only a full reset will do.
  if (Shape() != shape_) {
    SetDataSet(ds);
    return;
  }
  const int now = ds && ds->Active() ? ds->RecordCount() : 0;
  // The difference is announced at the end of the table, whichever records really came or went:
  // from 5 rows to 8 inserts rows 5 to 7, and from 8 to 5 removes the same ones. rows_ must change
  // between the begin and end calls, as Qt requires.
  if (now > rows_) {
    beginInsertRows({}, rows_, now - 1);
    rows_ = now;
    endInsertRows();
  } else if (now < rows_) {
    beginRemoveRows({}, now, rows_ - 1);
    rows_ = now;
    endRemoveRows();
  }
  // Since rows were added or removed only at the tail, the ones that stay may now hold other
  // records and all have to be read again.
  if (rows_ > 0 && !columns_.empty()) emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
  emit CurrentRowChanged(CurrentRow());
}

void TDataSetModel::Changed(db::TDataEvent event) {
  switch (event) {
    case db::TDataEvent::deActiveChanged:
    case db::TDataEvent::deDataSetChanged: Reshape(); break;
    case db::TDataEvent::deRecordChanged:
    // Entering or leaving an edit switches the source Value reads from, so the current row is
    // refreshed even if no field was written.
    case db::TDataEvent::deStateChanged: {
      const int row = CurrentRow();
      if (row >= 0 && !columns_.empty()) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
      break;
    }
    case db::TDataEvent::deScrolled: emit CurrentRowChanged(CurrentRow()); break;
  }
}

int TDataSetModel::FieldOfColumn(int column) const {
  return column >= 0 && column < static_cast<int>(columns_.size()) ? columns_[column] : -1;
}

int TDataSetModel::ColumnOfField(const std::string& name) const {
  db::TDataSet* ds = DataSet();
  const int field = ds ? ds->FieldIndex(name) : -1;
  // An unknown name gives field -1, which columns_ never holds, so the search falls through to -1.
  for (size_t c = 0; c < columns_.size(); ++c)
    if (columns_[c] == field) return static_cast<int>(c);
  return -1;
}

void TDataSetModel::AddButtonColumn(const std::string& name, const std::string& caption) {
  const int at = columnCount();
  beginInsertColumns({}, at, at);
  buttons_.push_back({name, caption});
  endInsertColumns();
}

// With 3 fields and 2 button columns, column 4 gives b = 1, the second button, and column 2 gives
// -1, hence nullptr. The pointer goes into buttons_, so do not keep it across AddButtonColumn.
const TDataSetModel::TButtonColumn* TDataSetModel::Button(int column) const {
  const int b = column - static_cast<int>(columns_.size());
  return b >= 0 && b < static_cast<int>(buttons_.size()) ? &buttons_[b] : nullptr;
}

bool TDataSetModel::IsButtonColumn(int column) const { return Button(column) != nullptr; }

std::string TDataSetModel::ColumnName(int column) const {
  if (const TButtonColumn* b = Button(column)) return b->name;
  const int field = FieldOfColumn(column);
  return field < 0 ? std::string() : DataSet()->FieldDisplay(field).name;
}

int TDataSetModel::ColumnNamed(const std::string& name) const {
  // A field wins over a button column of the same name.
  if (const int c = ColumnOfField(name); c >= 0) return c;
  for (size_t b = 0; b < buttons_.size(); ++b)
    if (buttons_[b].name == name) return static_cast<int>(columns_.size() + b);
  return -1;
}

int TDataSetModel::CurrentRow() const {
  db::TDataSet* ds = DataSet();
  // A record number past rows_ has not been announced to the views yet, so it counts as no row.
  if (!ds || !ds->Active() || ds->RecNo() < 1 || ds->RecNo() > rows_) return -1;
  return ds->RecNo() - 1;
}

int TDataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TDataSetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size() + buttons_.size());
}

// Needs a dataset and a valid row; data checks both before calling.
const Variant& TDataSetModel::Value(int row, int field) const {
  db::TDataSet* ds = DataSet();
  // The row being edited shows what is being typed; an appended row is not among the stored ones yet.
  if (ds->State() == db::TDataSetState::dsEdit && row == CurrentRow()) return ds->CurrentValue(field);
  return ds->RowValue(row + 1, field);
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
  db::TDataSet* ds = DataSet();
  // Both limits matter: the dataset may have shrunk before rows_ catches up.
  if (!ds || !index.isValid() || index.row() >= rows_ || index.row() >= ds->RecordCount()) return {};
  if (const TButtonColumn* b = Button(index.column()))
    return role == kButtonRole ? QVariant(QString::fromStdString(b->caption)) : QVariant();
  const int field = FieldOfColumn(index.column());
  if (field < 0) return {};
  try {
    if (role == Qt::ForegroundRole || role == Qt::BackgroundRole) {
      if (!rowStyle_) return {};
      QColor text, background;
      // Both colours start out invalid, so one the style leaves alone yields no brush. The style
      // runs once for each of the two colour roles.
      rowStyle_(index.row() + 1, text, background);
      const QColor& c = role == Qt::ForegroundRole ? text : background;
      return c.isValid() ? QVariant(QBrush(c)) : QVariant();
    }
    const db::TFieldDisplay display = ds->FieldDisplay(field);
    const Variant& v = Value(index.row(), field);
    switch (role) {
      case Qt::DisplayRole:
        // A boolean shows as a check box through CheckStateRole, so it has no text.
        if (display.type == db::TFieldType::ftBoolean) return {};
        return DisplayText(v, display);
      case Qt::EditRole: return EditText(v, display.type);
      case Qt::CheckStateRole:
        if (display.type != db::TFieldType::ftBoolean) return {};
        return v.AsBoolean() ? Qt::Checked : Qt::Unchecked;
      case Qt::TextAlignmentRole:
        return IsNumericField(display.type) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                            : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
      case kSortRole:
        if (v.IsNull()) return {};
        // Numbers, dates and times sort as doubles: 9 comes before 10, whereas as text "10" would
        // come first.
        if (IsNumericField(display.type) || display.type == db::TFieldType::ftDate ||
            display.type == db::TFieldType::ftTime || display.type == db::TFieldType::ftDateTime)
          return v.AsFloat();
        return QString::fromStdString(v.AsString());
      default: return {};
    }
  } catch (const std::exception&) {
    return {};  // a value that cannot be shown leaves the cell empty
  }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  db::TDataSet* ds = DataSet();
  if (orientation != Qt::Horizontal || !ds) return QAbstractTableModel::headerData(section, orientation, role);
  std::string label;
  int width = 0;
  if (const TButtonColumn* b = Button(section)) {
    label = b->caption;
  } else {
    const int field = FieldOfColumn(section);
    if (field < 0) return {};
    const db::TFieldDisplay display = ds->FieldDisplay(field);
    label = display.label;
    width = display.width;
  }
  if (role == Qt::DisplayRole) return QString::fromStdString(label);
  if (role == Qt::SizeHintRole) {
    const QFontMetrics fm(QGuiApplication::font());
    // The wider of display width and label counts, capped at 60 characters: width 10 with a
    // 14-character label asks for 14 average characters plus 12 pixels.
    const int chars = std::max(width, static_cast<int>(label.size()));
    return QSize(fm.averageCharWidth() * std::min(chars, 60) + 12, fm.height() + 6);
  }
  return {};
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  db::TDataSet* ds = DataSet();
  const int field = FieldOfColumn(index.column());
  // Button columns have no field and so never become editable; a boolean can be ticked only where
  // it may be edited.
  if (editable_ && ds && field >= 0 && !ds->FieldDisplay(field).readOnly) {
    f |= Qt::ItemIsEditable;
    if (ds->FieldDisplay(field).type == db::TFieldType::ftBoolean) f |= Qt::ItemIsUserCheckable;
  }
  return f;
}

// A cell edit makes the row current, writes the value and posts it at once.
bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  db::TDataSet* ds = DataSet();
  const int field = FieldOfColumn(index.column());
  if (!(flags(index) & Qt::ItemIsEditable) || !ds || field < 0) return false;
  if (role != Qt::CheckStateRole && role != Qt::EditRole) return false;
  // Errors must not cross Qt's event handling: the edit is undone and the view is told.
  try {
    const db::TFieldDisplay display = ds->FieldDisplay(field);
    // Conversion comes before the move and the edit, so text that does not read fails before
    // another row becomes current.
    const Variant v = role == Qt::CheckStateRole ? Variant(value.toInt() == Qt::Checked)
                                                 : ParseText(value.toString(), display.type);
    // The move must precede Edit, which works on the current record.
    if (ds->RecNo() != index.row() + 1) ds->SetRecNo(index.row() + 1);
    if (!ds->Editing()) ds->Edit();
    ds->SetCurrentValue(field, v);
    ds->Post();
  } catch (const std::exception& e) {
    if (ds->Editing()) ds->Cancel();
    emit EditFailed(QString::fromUtf8(e.what()));
    return false;
  }
  // No dataChanged is emitted here; the refresh relies on dataset events reaching Changed.
  return true;
}

}  // namespace ui
