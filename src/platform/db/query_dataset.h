#pragma once
// A query whose rows are all fetched at open and can be browsed, edited, inserted and deleted; changes are
// written back to the table named after FROM, by its primary key.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/dataset.h"
#include "platform/db/query.h"

namespace db {

enum class TDataAction { daFail, daAbort, daRetry };

class TQueryDataSet;

// One column of the dataset: metadata, display properties and access to the current row's value.
class TDataField {
 public:
  TDataField(TQueryDataSet& owner, int index, TFieldInfo info, TFieldKind kind);

  const std::string& FieldName() const { return info_.name; }
  const TFieldInfo& Info() const { return info_; }
  TFieldKind Kind() const { return kind_; }
  int Index() const { return index_; }

  std::string DisplayLabel;
  int DisplayWidth = 0;
  bool Visible = true;
  bool ReadOnly = false;
  std::string DisplayFormat;
  // NOT NULL without a default, and not filled by the server.
  bool Required = false;
  bool AutoIncrement() const { return info_.autoIncrement; }
  bool InPrimaryKey() const { return info_.primaryKey; }

  const Variant& Value() const;
  bool IsNull() const { return Value().IsNull(); }
  // Conversion errors name the field.
  std::string AsString() const;
  int32_t AsInteger() const;
  int64_t AsLargeInt() const;
  Currency AsCurrency() const;
  double AsFloat() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;

  // Only in edit or insert state (calculated fields also while the calculation runs).
  void SetValue(const Variant& v);
  void Clear() { SetValue(Variant()); }
  TDataField& operator=(const Variant& v) {
    SetValue(v);
    return *this;
  }

 private:
  template <typename F>
  auto Convert(const char* kind, F f) const;
  TQueryDataSet& owner_;
  int index_;
  TFieldInfo info_;
  TFieldKind kind_;
};

class TQueryDataSet : public TDataSet {
 public:
  using TEvent = std::function<void(TQueryDataSet&)>;
  using TPostErrorEvent = std::function<void(TQueryDataSet&, const std::exception& error, TDataAction& action)>;

  explicit TQueryDataSet(TConnection& connection, std::string name = {});
  ~TQueryDataSet() override;
  TQueryDataSet(const TQueryDataSet&) = delete;
  TQueryDataSet& operator=(const TQueryDataSet&) = delete;

  const std::string& Name() const override { return name_; }
  TConnection& Connection() { return connection_; }

  // The SQL as numbered lines; changing it closes the dataset. Parameter values are kept by name.
  std::vector<std::string>& SQL() { return sql_; }
  const std::vector<std::string>& SQL() const { return sql_; }
  void SetSQLText(const std::string& text);
  std::string SQLText() const;

  TParam& ParamByName(const std::string& name);
  // The parameter names of the current SQL.
  std::vector<std::string> ParamNames() const;

  // Declared before Open: a calculated column filled by OnCalcFields.
  void AddCalcField(const std::string& name, TFieldType type, unsigned long size = 0);

  void Open();
  // Opens with no rows, for rows to be appended: the columns are those the last rows read gave while the text and
  // the connection's kept statements are the same (the same session, no change of database or schema through it
  // since); otherwise the text is run as by Open and its rows left out.
  void OpenEmpty();
  void Close();
  bool Active() const override { return state_ != TDataSetState::dsInactive; }
  TDataSetState State() const override { return state_; }
  // Re-reads the rows, staying on the row with the same key when it is still there.
  void Refresh();

  int RecordCount() const override { return static_cast<int>(rows_.size()); }
  bool IsEmpty() const { return rows_.empty(); }
  int RecNo() const override { return current_ + 1; }  // 1-based; 0 when empty
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  void First();
  void Last();
  void Next();
  void Prior();
  void SetRecNo(int recNo) override;
  // Exact values (text compared with letter case); fields separated by ";".
  bool Locate(const std::string& fieldNames, const std::vector<Variant>& values);

  int FieldCount() const override { return static_cast<int>(fields_.size()); }
  int FieldIndex(const std::string& name) const override;
  TFieldDisplay FieldDisplay(int field) const override;
  const Variant& RowValue(int recNo, int field) const override;
  const Variant& CurrentValue(int field) const override;
  void SetCurrentValue(int field, const Variant& value) override;
  TDataField& Field(int index);
  TDataField* FindField(const std::string& name);
  TDataField& FieldByName(const std::string& name);
  std::vector<std::unique_ptr<TDataField>>& Fields() { return fields_; }

  void Append() override;
  void Insert() { Append(); }
  void Edit() override;
  void Post() override;
  void Cancel() override;
  void Delete();

  // The table written to: the one named after FROM, lower-cased.
  std::string UpdateTableName() const;
  // Updates find the row by every written column, and a matched count of 0 is no error.
  bool LocateByAllColumns = false;
  // Client-side order: field names separated by ";".
  void SetIndexFieldNames(const std::string& names);
  const std::string& IndexFieldNames() const { return indexFieldNames_; }

  // The detail follows the master's current row: each master field fills the parameter of its name.
  void SetMaster(TQueryDataSet* master, const std::string& masterFields);
  TQueryDataSet* Master() const { return master_; }

  TEvent BeforePost, AfterPost, BeforeDelete, AfterScroll, OnCalcFields, AfterOpen;
  TPostErrorEvent OnPostError;

 private:
  friend class TDataField;
  using TRow = std::vector<Variant>;
  void CheckActive() const;
  void CheckBrowse(const char* operation);
  void OpenWith(bool rows);
  void Fetch();
  void Calculate(TRow& row);
  void ApplySort();
  void Scrolled();
  void MasterChanged();
  void WriteRow();
  std::vector<const TDataField*> KeyFields() const;
  bool Writable(const TDataField& f) const;
  // What the statement's text decides (the table written to, the parameter names), worked out again only when
  // the text changes: a save asks for it once per field.
  struct TParsedText {
    std::vector<std::string> sql;
    std::string updateTable;
    std::vector<std::string> paramNames;
    bool valid = false;
  };
  const TParsedText& Parsed() const;
  // What the text and the columns decide for writing rows, worked out again when either changes.
  struct TWriteLayout {
    std::vector<char> writable;  // by field index: the column is written back
    std::vector<int> keys;       // the written columns of the primary key
    uint64_t serial = 0;         // counts the times it was worked out
    bool valid = false;
  };
  const TWriteLayout& WriteLayout() const;
  // The INSERT of the columns, or the UPDATE that sets the columns before -1 and finds the row by those after it
  // (field indexes): the one of the last row again while the columns, the text and the connection's kept statements
  // are the same, so that a save of the next row builds and looks up no statement text.
  TQuery& WriteStatement(bool insert, const std::vector<int>& columns);
  // Field names without regard to letter case: a lookup by name costs one hash, not a scan of the columns.
  struct TFoldedHash {
    size_t operator()(const std::string& s) const;
  };
  struct TFoldedEqual {
    bool operator()(const std::string& a, const std::string& b) const;
  };

  TConnection& connection_;
  std::string name_;
  std::vector<std::string> sql_;
  // The text and the kept statements of the last rows read, whose columns OpenEmpty takes again.
  struct TColumnsRead {
    std::vector<std::string> sql;
    std::weak_ptr<TStatementCache> statements;
    bool valid = false;
  };
  TColumnsRead columnsRead_;
  mutable TParsedText parsed_;
  mutable TWriteLayout layout_;
  // The statement of the last row written and what it was made for.
  struct THeldWrite {
    std::unique_ptr<TQuery> query;
    std::weak_ptr<TStatementCache> statements;
    uint64_t layout = 0;
    bool insert = false;
    std::vector<int> columns;
  };
  THeldWrite write_;
  std::vector<int> writeColumns_;  // the columns of the row being written
  // The first field of each name.
  std::unordered_map<std::string, int, TFoldedHash, TFoldedEqual> fieldIndex_;
  std::vector<TParam> params_;
  std::vector<std::unique_ptr<TDataField>> fields_;
  struct CalcDecl {
    std::string name;
    TFieldType type;
    unsigned long size;
  };
  std::vector<CalcDecl> calcDecls_;
  std::vector<TRow> rows_;
  // The row being edited or inserted; while editing, rows_[current_] holds the row as read.
  TRow editBuffer_;
  int current_ = -1;
  bool eof_ = true, bof_ = true;
  bool calculating_ = false;
  TRow* calcRow_ = nullptr;
  TDataSetState state_ = TDataSetState::dsInactive;
  std::string indexFieldNames_;
  TQueryDataSet* master_ = nullptr;
  std::vector<std::string> masterFields_;
  std::vector<TQueryDataSet*> details_;
};

}  // namespace db
