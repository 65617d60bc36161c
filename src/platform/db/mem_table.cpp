/*
 * Holds rows as vectors with one variant per column and moves changes into them from an edit
 * buffer. state_ decides where values live: ValueRow and WriteValue choose between the buffer, the
 * current row and the row being calculated, so the field objects keep no data of their own.
 * Navigation first calls CheckBrowse, which posts a pending edit, so a mere move can run the
 * owner's handlers and fail with their exception. Post and Delete call those handlers before they
 * touch rows_ and notify listeners after the change.
 */
#include "platform/db/mem_table.h"

#include <strings.h>

#include "platform/rtl/exception.h"

namespace db {

namespace {

// Value and ReadOld return references, so the null they give when there is no row needs an object
// that outlives the call.
const Variant kNull;

[[noreturn]] void Fail(const std::string& table, const std::string& message) {
  throw EDatabaseError(0, "", (table.empty() ? std::string() : table + ": ") + message);
}

// Text columns take their width from the definition: a size of 50 gives 50, while 0 or less gives
// kDefaultStringSize, which is 20. For the other types size is ignored.
int DefaultWidth(const TMemFieldDef& def) {
  switch (def.type) {
    case TFieldType::ftString:
    case TFieldType::ftMemo: return def.size > 0 ? def.size : kDefaultStringSize;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger: return 10;
    case TFieldType::ftLargeint: return 15;
    case TFieldType::ftBCD:
    case TFieldType::ftFloat: return 19;
    case TFieldType::ftBoolean: return 5;
    case TFieldType::ftDate: return 10;
    case TFieldType::ftTime: return 8;
    case TFieldType::ftDateTime: return 19;
    default: return 10;
  }
}

// Restores a member when the scope ends, also when a handler throws.
template <class V>
class TRestore {
 public:
  TRestore(V& target, V value) : target_(target), saved_(target) { target_ = value; }
  ~TRestore() { target_ = saved_; }
  TRestore(const TRestore&) = delete;
  TRestore& operator=(const TRestore&) = delete;

 private:
  V& target_;
  V saved_;
};

}  // namespace

// ---- TMemField ----

TMemField::TMemField(TMemTable& table, int index, TMemFieldDef def)
    : table_(table), index_(index), def_(std::move(def)), label_(def_.name), displayWidth_(DefaultWidth(def_)) {}

const Variant& TMemField::Value() const {
  const TMemTable::TRow* row = table_.ValueRow();
  return row ? (*row)[index_] : kNull;
}

void TMemField::SetValue(const Variant& value) { table_.WriteValue(*this, value); }

const Variant& TMemField::OldValue() const { return table_.ReadOld(index_); }

// ---- TMemTable ----

TMemTable::TMemTable(std::string name) : name_(std::move(name)) {}

TMemTable::~TMemTable() = default;

// The table has to be closed because rows already stored would lack a slot for the new column. The
// index is the count before the column is added, so the third one gets 2. Fields are held by
// pointer, so the returned reference stays valid when fields_ grows.
TMemField& TMemTable::AddField(TMemFieldDef def) {
  if (Active()) Fail(name_, "as colunas só podem ser criadas com a tabela fechada");
  if (def.name.empty()) Fail(name_, "coluna sem nome");
  if (FindField(def.name)) Fail(name_, "coluna repetida: " + def.name);
  fields_.push_back(std::unique_ptr<TMemField>(new TMemField(*this, FieldCount(), std::move(def))));
  return *fields_.back();
}

TMemField& TMemTable::Fields(int index) const {
  if (index < 0 || index >= FieldCount()) throw EOutOfRange(name_ + ": coluna fora dos limites (" +
                                                            std::to_string(index) + ")");
  return *fields_[index];
}

TMemField* TMemTable::FindField(const std::string& name) const {
  for (const auto& f : fields_)
    if (strcasecmp(f->FieldName().c_str(), name.c_str()) == 0) return f.get();
  return nullptr;
}

TMemField& TMemTable::FieldByName(const std::string& name) const {
  TMemField* f = FindField(name);
  if (!f) Fail(name_, "coluna não encontrada: " + name);
  return *f;
}

void TMemTable::CreateDataSet() {
  rows_.clear();
  buffer_.clear();
  state_ = TDataSetState::dsBrowse;
  SetCurrent(-1);
  Notify(TDataEvent::deActiveChanged);
}

void TMemTable::Close() {
  const bool wasActive = Active();
  rows_.clear();
  buffer_.clear();
  state_ = TDataSetState::dsInactive;
  SetCurrent(-1);
  if (wasActive) Notify(TDataEvent::deActiveChanged);
}

void TMemTable::CheckActive() const {
  if (!Active()) Fail(name_, "a tabela não está aberta");
}

// Leaving a row posts what is being edited, as a grid does when the operator moves away.
void TMemTable::CheckBrowse() {
  CheckActive();
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) Post();
}

void TMemTable::SetCurrent(int index) {
  current_ = index;
  bof_ = index <= 0;
  eof_ = index < 0 || index >= RecordCount() - 1;
}

// The range is checked after CheckBrowse because posting can add a row: with two rows and an
// insert pending, the post makes three and record 3 can be reached.
void TMemTable::SetRecNo(int recNo) {
  CheckBrowse();
  if (recNo < 1 || recNo > RecordCount()) throw EOutOfRange(name_ + ": registro fora dos limites (" +
                                                            std::to_string(recNo) + ")");
  current_ = recNo - 1;
  bof_ = eof_ = false;
  Notify(TDataEvent::deScrolled);
}

void TMemTable::First() {
  CheckBrowse();
  SetCurrent(rows_.empty() ? -1 : 0);
  bof_ = true;
  Notify(TDataEvent::deScrolled);
}

void TMemTable::Last() {
  CheckBrowse();
  SetCurrent(RecordCount() - 1);
  eof_ = true;
  Notify(TDataEvent::deScrolled);
}

// A step past the last row leaves current_ in place and only raises eof_, without a scroll event.
// An empty table takes the same path, as current_ is -1 and 0 < 0 is false.
void TMemTable::Next() {
  CheckBrowse();
  bof_ = false;
  if (current_ + 1 < RecordCount()) {
    ++current_;
    eof_ = false;
    Notify(TDataEvent::deScrolled);
  } else {
    eof_ = true;
  }
}

void TMemTable::Prior() {
  CheckBrowse();
  eof_ = false;
  if (current_ > 0) {
    --current_;
    bof_ = false;
    Notify(TDataEvent::deScrolled);
  } else {
    bof_ = true;
  }
}

// The key goes through the same Coerce as stored values, so like is compared with like. A failed
// search keeps the current row, but CheckBrowse has by then posted any pending edit.
bool TMemTable::Locate(const std::string& fieldName, const Variant& value) {
  CheckBrowse();
  const TMemField& field = FieldByName(fieldName);
  Variant key;
  try {
    key = Coerce(field, value);
  } catch (const EConvertError&) {
    return false;  // a value of no kind the column holds matches no row
  }
  for (int i = 0; i < RecordCount(); ++i) {
    if (rows_[i][field.Index()] == key) {
      current_ = i;
      bof_ = eof_ = false;
      Notify(TDataEvent::deScrolled);
      return true;
    }
  }
  return false;
}

// current_ stays on the old row until Post, so Cancel only has to drop the buffer to return there.
// One null per column keeps access by field index within bounds.
void TMemTable::Append() {
  CheckBrowse();
  buffer_.assign(fields_.size(), Variant());
  editRow_ = RecordCount();
  state_ = TDataSetState::dsInsert;
  Notify(TDataEvent::deStateChanged);
}

// During an edit or insert this changes nothing, so values already set stay in the buffer.
// Otherwise the row is copied, and rows_ keeps the old values until Post.
void TMemTable::Edit() {
  CheckActive();
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
  if (current_ < 0) Fail(name_, "não há registro para editar");
  buffer_ = rows_[current_];
  editRow_ = current_;
  state_ = TDataSetState::dsEdit;
  Notify(TDataEvent::deStateChanged);
}

// Until the handlers return, neither rows_ nor state_ is changed here, so an exception from one of
// them leaves the edit open with its buffer. Values a handler sets go to the buffer and are stored
// with the rest.
void TMemTable::Post() {
  CheckActive();
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  const bool inserting = state_ == TDataSetState::dsInsert;
  if (BeforePost) BeforePost(*this);
  if (OnUpdateRecord) {
    // oldRow_ points into rows_, so it is set for the handler's run alone and put back before the
    // code below changes that storage.
    TRestore<const TRow*> old(oldRow_, inserting ? nullptr : &rows_[editRow_]);
    TRestore<bool> inUpdate(inUpdate_, true);
    OnUpdateRecord(*this, inserting ? TUpdateRequest::arInsert : TUpdateRequest::arUpdate);
  }
  if (inserting) {
    rows_.push_back(std::move(buffer_));
    current_ = RecordCount() - 1;
  } else {
    rows_[editRow_] = std::move(buffer_);
    current_ = editRow_;
  }
  buffer_.clear();
  // The state returns to browse before RunCalcFields, which saves it and restores it afterwards.
  // Listeners are told last, so they read the row with its calculated values.
  state_ = TDataSetState::dsBrowse;
  bof_ = eof_ = false;
  RunCalcFields(current_);
  Notify(TDataEvent::deStateChanged);
  Notify(TDataEvent::deDataSetChanged);
}

void TMemTable::Cancel() {
  CheckActive();
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  buffer_.clear();
  state_ = TDataSetState::dsBrowse;
  Notify(TDataEvent::deStateChanged);
}

// An unposted insert is not in rows_ yet, so deleting it is a cancel and no delete handler runs. A
// pending edit is posted first, with its own events, before the row goes.
void TMemTable::Delete() {
  CheckActive();
  if (state_ == TDataSetState::dsInsert) {
    Cancel();
    return;
  }
  CheckBrowse();
  if (current_ < 0) Fail(name_, "não há registro para apagar");
  if (BeforeDelete) BeforeDelete(*this);
  if (OnUpdateRecord) {
    TRestore<const TRow*> old(oldRow_, &rows_[current_]);
    TRestore<bool> inUpdate(inUpdate_, true);
    OnUpdateRecord(*this, TUpdateRequest::arDelete);
  }
  rows_.erase(rows_.begin() + current_);
  // After the erase the same index names the following row. Deleting the third of three rows
  // leaves current_ at 2 with two rows, so it drops to 1; deleting the only row gives -1.
  if (current_ >= RecordCount()) current_ = RecordCount() - 1;
  bof_ = current_ <= 0;
  eof_ = current_ < 0 || current_ >= RecordCount() - 1;
  Notify(TDataEvent::deDataSetChanged);
}

// Unlike Delete, this asks no handler and discards a pending edit instead of posting it.
void TMemTable::EmptyDataSet() {
  CheckActive();
  rows_.clear();
  buffer_.clear();
  state_ = TDataSetState::dsBrowse;
  SetCurrent(-1);
  Notify(TDataEvent::deDataSetChanged);
}

int TMemTable::FieldIndex(const std::string& name) const {
  const TMemField* f = FindField(name);
  return f ? f->Index() : -1;
}

TFieldDisplay TMemTable::FieldDisplay(int field) const {
  const TMemField& f = Fields(field);
  return {f.FieldName(), f.DisplayLabel(), f.DataType(), f.DisplayWidth(), f.Visible(),
          f.FieldKind() != TFieldKind::fkData, f.DisplayFormat()};
}

// Reads the stored rows whatever the state, so during an edit it still gives the old values, while
// CurrentValue gives those in the buffer.
const Variant& TMemTable::RowValue(int recNo, int field) const {
  if (recNo < 1 || recNo > RecordCount()) throw EOutOfRange(name_ + ": registro fora dos limites (" +
                                                            std::to_string(recNo) + ")");
  return rows_[recNo - 1][Fields(field).Index()];
}

const Variant& TMemTable::CurrentValue(int field) const { return Fields(field).Value(); }

void TMemTable::SetCurrentValue(int field, const Variant& value) { Fields(field).SetValue(value); }

// The dsCalcFields state points ValueRow and WriteValue at rows_[calcRow_] and lets the handler
// write only columns that are not fkData.
void TMemTable::RunCalcFields(int row) {
  if (!OnCalcFields || row < 0) return;
  TRestore<TDataSetState> state(state_, TDataSetState::dsCalcFields);
  TRestore<int> calc(calcRow_, row);
  OnCalcFields(*this);
}

const TMemTable::TRow* TMemTable::ValueRow() const {
  switch (state_) {
    case TDataSetState::dsCalcFields: return &rows_[calcRow_];
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert: return &buffer_;
    case TDataSetState::dsBrowse: return current_ >= 0 ? &rows_[current_] : nullptr;
    default: return nullptr;
  }
}

// A null oldRow_ alone would be ambiguous, so inUpdate_ is tested first: during an insert's event
// there is no earlier row and the answer is null, outside the event it is the value now shown.
const Variant& TMemTable::ReadOld(int index) const {
  if (!inUpdate_) {
    const TRow* row = ValueRow();
    return row ? (*row)[index] : kNull;
  }
  return oldRow_ ? (*oldRow_)[index] : kNull;
}

Variant TMemTable::Coerce(const TMemField& field, const Variant& value) const {
  if (value.IsNull()) return value;
  switch (field.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftMemo: return value.Kind() == TVarKind::vkString ? value : Variant(value.AsString());
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger: return Variant(value.AsInteger());
    case TFieldType::ftLargeint: return Variant(value.AsInt64());
    case TFieldType::ftBCD: return Variant(value.AsCurrency());
    case TFieldType::ftFloat: return Variant(value.AsFloat());
    case TFieldType::ftBoolean: return Variant(value.AsBoolean());
    case TFieldType::ftDate: return Variant::Date(value.AsDateTime());
    case TFieldType::ftTime: return Variant::Time(value.AsDateTime());
    case TFieldType::ftDateTime: return Variant::DateTime(value.AsDateTime());
    case TFieldType::ftBlob: return Variant::Blob(value.AsBytes());
    default: return value;
  }
}

// The conversion runs before the assignment, so a value that does not convert leaves the slot as
// it was. Writes to calculated columns send no event, since Post notifies once the handler is
// done.
void TMemTable::WriteValue(TMemField& field, const Variant& value) {
  switch (state_) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
      buffer_[field.Index()] = Coerce(field, value);
      Notify(TDataEvent::deRecordChanged);
      return;
    case TDataSetState::dsCalcFields:
      if (field.FieldKind() != TFieldKind::fkData) {
        rows_[calcRow_][field.Index()] = Coerce(field, value);
        return;
      }
      break;
    default: break;
  }
  Fail(name_, "a tabela não está em edição (" + field.FieldName() + ")");
}

}  // namespace db
