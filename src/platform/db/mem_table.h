#pragma once
// A table held in memory: typed columns, rows in the order they were appended, one current row, and the
// events that a grid and the table's owner hook into. Rows are edited through a buffer: Append or Edit, set
// the columns, then Post or Cancel. Errors are EDatabaseError; a handler cancels a post or a delete by
// throwing EAbort, which reaches the caller of Post or Delete with the table left as it was.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace db {

enum class TUpdateRequest { arInsert, arUpdate, arDelete };

// Text columns without a size of their own.
constexpr int kDefaultStringSize = 20;

struct TMemFieldDef {
  std::string name;
  TFieldType type = TFieldType::ftString;  // ftString, ftMemo, ftInteger, ftLargeint, ftBCD, ftBoolean, dates
  int size = 0;                            // characters, for text columns
  TFieldKind kind = TFieldKind::fkData;
};

class TMemTable;

// One column; its value accessors read and write the current row (the edit buffer while editing).
class TMemField {
 public:
  const std::string& FieldName() const { return def_.name; }
  TFieldType DataType() const { return def_.type; }
  int Size() const { return def_.size; }
  TFieldKind FieldKind() const { return def_.kind; }
  int Index() const { return index_; }

  // Presentation, for the grids that show the table.
  const std::string& Name() const { return name_; }  // component name
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& DisplayLabel() const { return label_; }
  void SetDisplayLabel(std::string label) { label_ = std::move(label); }
  int DisplayWidth() const { return displayWidth_; }
  void SetDisplayWidth(int width) { displayWidth_ = width; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  const std::string& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(std::string format) { displayFormat_ = std::move(format); }
  bool IsCurrency() const { return currency_; }
  void SetCurrency(bool currency) { currency_ = currency; }

  // Null when the table has no current row.
  const Variant& Value() const;
  // Converted to the column's type: EDatabaseError when the table is not editing, EConvertError when the
  // value does not convert.
  void SetValue(const Variant& value);
  void Clear() { SetValue(Variant()); }
  bool IsNull() const { return Value().IsNull(); }
  // While a post or delete runs its update-record event: the value the row had before (null for an insert).
  // Otherwise the current value.
  const Variant& OldValue() const;

  std::string AsString() const { return Value().AsString(); }
  int32_t AsInteger() const { return Value().AsInteger(); }
  int64_t AsLargeInt() const { return Value().AsInt64(); }
  Currency AsCurrency() const { return Value().AsCurrency(); }
  bool AsBoolean() const { return Value().AsBoolean(); }
  TDateTime AsDateTime() const { return Value().AsDateTime(); }

 private:
  friend class TMemTable;
  TMemField(TMemTable& table, int index, TMemFieldDef def);

  TMemTable& table_;
  int index_;
  TMemFieldDef def_;
  std::string name_;
  std::string label_;
  int displayWidth_;
  bool visible_ = true;
  std::string displayFormat_;
  bool currency_ = false;
};

class TMemTable : public TDataSet {
 public:
  using TDataSetNotifyEvent = std::function<void(TMemTable& DataSet)>;
  using TUpdateRecordEvent = std::function<void(TMemTable& DataSet, TUpdateRequest request)>;

  explicit TMemTable(std::string name = {});
  ~TMemTable() override;
  TMemTable(const TMemTable&) = delete;
  TMemTable& operator=(const TMemTable&) = delete;

  const std::string& Name() const override { return name_; }

  // Structure: columns are added while the table is closed, and kept by Close and EmptyDataSet.
  TMemField& AddField(TMemFieldDef def);
  int FieldCount() const override { return static_cast<int>(fields_.size()); }
  TMemField& Fields(int index) const;
  TMemField* FindField(const std::string& name) const;  // names compare without letter case
  TMemField& FieldByName(const std::string& name) const;

  // Opens the table empty (an open table is emptied first).
  void CreateDataSet();
  void Close();
  bool Active() const override { return state_ != TDataSetState::dsInactive; }
  TDataSetState State() const override { return state_; }

  int RecordCount() const override { return static_cast<int>(rows_.size()); }
  // 1-based number of the current row; 0 when there is none.
  int RecNo() const override { return current_ + 1; }
  void SetRecNo(int recNo) override;
  void First();
  void Last();
  void Next();
  void Prior();
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return rows_.empty(); }
  // Makes the first row whose column equals the value current; the value is compared in the column's type.
  bool Locate(const std::string& fieldName, const Variant& value);

  // A new row at the end, in the buffer until Post.
  void Append() override;
  void Edit() override;
  // Before-post, update-record, then the row takes the buffer and the calculated fields run.
  void Post() override;
  void Cancel() override;
  // Before-delete and update-record, then the current row goes; the next one (or the new last) becomes current.
  void Delete();
  void EmptyDataSet();

  int FieldIndex(const std::string& name) const override;
  TFieldDisplay FieldDisplay(int field) const override;
  const Variant& RowValue(int recNo, int field) const override;
  const Variant& CurrentValue(int field) const override;
  void SetCurrentValue(int field, const Variant& value) override;

  TDataSetNotifyEvent BeforePost;
  TDataSetNotifyEvent BeforeDelete;
  TUpdateRecordEvent OnUpdateRecord;
  TDataSetNotifyEvent OnCalcFields;

 private:
  friend class TMemField;
  using TRow = std::vector<Variant>;

  void CheckActive() const;
  void CheckBrowse();
  void SetCurrent(int index);
  void RunCalcFields(int row);
  const TRow* ValueRow() const;
  Variant Coerce(const TMemField& field, const Variant& value) const;
  void WriteValue(TMemField& field, const Variant& value);
  const Variant& ReadOld(int index) const;

  std::string name_;
  std::vector<std::unique_ptr<TMemField>> fields_;
  std::vector<TRow> rows_;
  int current_ = -1;
  bool bof_ = true;
  bool eof_ = true;
  TDataSetState state_ = TDataSetState::dsInactive;
  TRow buffer_;          // the row being edited or inserted
  int editRow_ = -1;     // the row that Edit opened; the appended position for Append
  const TRow* oldRow_ = nullptr;  // the row as it was, while update-record runs (none for an insert)
  bool inUpdate_ = false;
  int calcRow_ = -1;     // the row whose calculated fields are being computed
};

}  // namespace db
