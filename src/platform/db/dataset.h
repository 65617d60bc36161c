#pragma once
// What grids and bound controls see of a dataset, whichever kind holds its rows: the rows by number, how each
// field is shown, the current row and its edit buffer, and a notice to every link on each change.
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/rtl/variant.h"

namespace db {

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };

enum class TFieldKind {
  fkData,          // a value of the row
  fkCalculated,    // computed by the calculated-fields handler
  fkInternalCalc,  // computed by the owner, kept with the row
};

// How a grid column or a bound control shows a field.
struct TFieldDisplay {
  std::string name;
  std::string label;
  TFieldType type = TFieldType::ftUnknown;
  int width = 10;  // characters
  bool visible = true;
  bool readOnly = false;
  std::string format;  // "#,##0.00", "dd/mm/yyyy"; empty: the kind's default form
};

enum class TDataEvent {
  deActiveChanged,   // opened or closed
  deDataSetChanged,  // rows added, removed, re-read or re-ordered
  deRecordChanged,   // a value of the current row changed
  deScrolled,        // another row became current
  deStateChanged,    // browse, edit or insert began
};

class TDataSet;

// A grid's or a control's tie to one dataset; it leaves the dataset when either goes.
class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);

 protected:
  virtual void DataEvent(TDataEvent event) = 0;

 private:
  friend class TDataSet;
  TDataSet* dataSet_ = nullptr;
};

class TDataSet {
 public:
  TDataSet() = default;
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  virtual const std::string& Name() const = 0;
  virtual bool Active() const = 0;
  virtual TDataSetState State() const = 0;
  bool Editing() const { return State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert; }

  virtual int RecordCount() const = 0;
  // 1-based; 0 when there is no current row.
  virtual int RecNo() const = 0;
  virtual void SetRecNo(int recNo) = 0;

  virtual int FieldCount() const = 0;
  // -1 when absent; names compare without letter case.
  virtual int FieldIndex(const std::string& name) const = 0;
  virtual TFieldDisplay FieldDisplay(int field) const = 0;
  // A stored row, without moving the current one (rows 1-based).
  virtual const Variant& RowValue(int recNo, int field) const = 0;
  // What the field shows now: the edit buffer while editing, else the current row.
  virtual const Variant& CurrentValue(int field) const = 0;
  // Only while editing.
  virtual void SetCurrentValue(int field, const Variant& value) = 0;

  virtual void Append() = 0;
  virtual void Edit() = 0;
  virtual void Post() = 0;
  virtual void Cancel() = 0;

  // Views hear nothing until the matching EnableControls, which then tells them the rows changed.
  void DisableControls() { ++disabled_; }
  void EnableControls();

 protected:
  void Notify(TDataEvent event);

 private:
  friend class TDataLink;
  std::vector<TDataLink*> links_;
  int disabled_ = 0;
};

// A named holder of the dataset that a grid shows.
class TDataSource {
 public:
  explicit TDataSource(std::string name = {}, TDataSet* dataSet = nullptr)
      : name_(std::move(name)), dataSet_(dataSet) {}
  const std::string& Name() const { return name_; }
  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet) { dataSet_ = dataSet; }

 private:
  std::string name_;
  TDataSet* dataSet_;
};

}  // namespace db
