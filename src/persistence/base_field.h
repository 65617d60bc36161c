#pragma once
// The typed field objects' common base: one column of a DTO's row, with its name, caption, key kind, value
// kind, size, the mirror row it belongs to and the callback that tells the mirror about changes.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/variant.h"

class TDto;

// The kind of value a field object holds; the text forms, the JSON forms and the list dispatch on it.
enum class TFieldType : uint8_t { Unknown, Enum, String, Integer, Int64, Currency, Boolean, Date, Time, DateTime };

enum class TKeyField : uint8_t {
  Unknown,      // neither a key nor a written column
  AutoInc,      // the row's key, drawn on insert; the one kind that starts not null
  PrimaryKey,   // part of the key, set by the program
  Normal,
  ForeignField, // brought by a query from another table; never written
  Calculated,   // computed by the program; never read nor written
};

// Who is changing a list's memory table (the list itself, so that the table's handlers stay out).
enum class TOrigemOperacao : uint8_t { Sem, Lista, DataSet };

// Tells a mirror table that column aFieldName of row aRegId holds aValue (null when the field became null);
// enumToString is the identifier of an enumeration's new value, empty for other kinds.
using TUpdateDataSetField = std::function<void(int64_t aRegId, const std::string& aFieldName,
                                               const Variant& aValue, const std::string& enumToString)>;

class TBaseField {
 public:
  explicit TBaseField(TDto* aParent);
  virtual ~TBaseField();
  TBaseField& operator=(const TBaseField&) = delete;

  TDto* Parent() const { return parent_; }
  const std::string& FieldName() const { return fieldName_; }
  const std::string& DisplayField() const { return displayField_; }
  bool IsNull() const { return isNull_; }
  int16_t QtdeDecimals() const { return qtdeDecimals_; }
  TKeyField KeyField() const { return keyField_; }
  TFieldType FieldType() const { return fieldType_; }
  int32_t MaxSize() const { return maxSize_; }
  int64_t RegId() const { return regId_; }
  void SetRegId(int64_t regId) { regId_ = regId; }
  const TUpdateDataSetField& OnUpdateDataSetField() const { return updateDataSetField_; }
  void SetOnUpdateDataSetField(TUpdateDataSetField callback) { updateDataSetField_ = std::move(callback); }

  virtual Variant GetValue() const = 0;
  virtual Variant GetOldValue() const = 0;
  virtual Variant GetRecordedValue() const = 0;
  virtual Variant GetDefaultValue() const = 0;
  // SQL text of the current and of the recorded value: 'O''Neil', 1234.5, 'S', '2021-01-17', 42.
  virtual std::string GetValueToSQL() const = 0;
  virtual std::string GetRecordedValueToSQL() const = 0;
  // Display text: O'Neil, 1234,5, S, 17/01/2021, the identifier of an enumeration.
  virtual std::string ToString() const = 0;
  // "[" + ToString() + "] ".
  virtual std::string ToKey() const;
  // Not null, at the default; the DTO and the mirror are not told.
  virtual void ClearValue() = 0;
  // Null, at the default; the mirror is told, and a DTO whose field held a value becomes due for writing.
  void SetIsNull() { MakeNull(true); }
  // The same for readers (JSON, database rows): the DTO's state stays as it is.
  void SetIsNullAsLoaded() { MakeNull(false); }
  // Current, old and recorded values at zero, null.
  virtual void SetIsNew() = 0;
  // A value as read from the database or from JSON: not null, nothing marked, nothing told, never cut or
  // rounded. EConvertError for a value of a kind the field does not take; the field is then unchanged.
  virtual void SetValueBySQL(const Variant& aValue) = 0;
  // Old and recorded values := the current value; done by the business object after a read or a write.
  virtual void MarkAsRecorded() = 0;

 protected:
  TBaseField(const TBaseField&) = default;
  virtual void MakeNull(bool changeState) = 0;
  // An Excluded DTO refuses every assignment.
  bool ParentExcluded() const;
  // A changed value moves the DTO on (New to Insert, Ready to Update).
  void NotifyParentChanged();

  TDto* parent_;
  std::string fieldName_;
  std::string displayField_;
  bool isNull_ = true;
  int16_t qtdeDecimals_ = 0;
  TKeyField keyField_ = TKeyField::Unknown;
  TFieldType fieldType_ = TFieldType::Unknown;
  int32_t maxSize_ = 0;
  int64_t regId_ = 0;
  TUpdateDataSetField updateDataSetField_;
};
