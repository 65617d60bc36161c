#pragma once
// The typed field objects: TCustomField<T> keeps the current, old, recorded and default values of one column,
// and its concrete classes fix the value kind (TStringField ... TDateTimeField, TEnumField<T>).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "persistence/base_field.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/utf8_text.h"
#include "platform/rtl/variant.h"

// Text forms and value conversions shared by every field class; chosen by the value kind.
namespace field_text {
// SQL text of a value held as GetValue gives it.
std::string SqlText(TFieldType type, const Variant& value);
// Display text (Brazilian settings: "," as decimal separator, dd/MM/yyyy).
std::string DisplayText(TFieldType type, const Variant& value);

// The first maxSize characters (the whole text for maxSize 0 or less).
std::string CutText(const std::string& text, int32_t maxSize);
// ABNT rounding to the field's decimals.
Currency RoundCurrency(Currency value, int decimals);

// The conversions of SetValueBySQL; EConvertError naming the field for a value of the wrong kind.
// Null gives the zero value.
std::string ToText(const Variant& value, const std::string& fieldName);
int32_t ToInt32(const Variant& value, const std::string& fieldName);
int64_t ToInt64(const Variant& value, const std::string& fieldName);
Currency ToCurrency(const Variant& value, const std::string& fieldName);
TDateTime ToDateTime(const Variant& value, const std::string& fieldName);
bool ToBoolean(const Variant& value, const std::string& fieldName);
// Boolean fields: a text is true when it reads "S" in upper case; a Boolean as it is; other kinds refused.
bool ToSN(const Variant& value);
// Enumeration fields: a number, as an ordinal below count.
int32_t ToOrdinal(const Variant& value, size_t count);

// The key kind unless it is PrimaryKey, which the class refuses with the message.
TKeyField RefusePrimaryKey(TKeyField keyField, const char* message);
}  // namespace field_text

template <class T>
class TCustomField : public TBaseField {
 public:
  TCustomField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
               T aDefaultValueField)
      : TBaseField(aParent), value_(aDefaultValueField), defaultValue_(aDefaultValueField) {
    isNull_ = aKeyField != TKeyField::AutoInc;
    fieldName_ = std::move(aFieldName);
    displayField_ = std::move(aDisplayName);
    keyField_ = aKeyField;
  }

  const T& Value() const { return value_; }
  const T& OldValue() const { return oldValue_; }
  const T& RecordedValue() const { return recordedValue_; }
  const T& DefaultValue() const { return defaultValue_; }

  // The program's way to change the value: marks the DTO and tells the mirror.
  virtual void SetValue(const T& Value) {
    if (!isNull_ && Value == value_) return;
    if (ParentExcluded()) return;
    oldValue_ = value_;
    value_ = Shape(Value);
    isNull_ = false;
    if (updateDataSetField_)
      updateDataSetField_(regId_, fieldName_, GetValue(),
                          fieldType_ == TFieldType::Enum ? ToString() : std::string());
    NotifyParentChanged();
  }

  Variant GetValue() const override { return ToVariant(value_); }
  Variant GetOldValue() const override { return ToVariant(oldValue_); }
  Variant GetRecordedValue() const override { return ToVariant(recordedValue_); }
  Variant GetDefaultValue() const override { return ToVariant(defaultValue_); }
  std::string GetValueToSQL() const override { return field_text::SqlText(fieldType_, GetValue()); }
  std::string GetRecordedValueToSQL() const override {
    return field_text::SqlText(fieldType_, GetRecordedValue());
  }
  std::string ToString() const override { return field_text::DisplayText(fieldType_, GetValue()); }

  void ClearValue() override {
    isNull_ = false;
    oldValue_ = value_;
    value_ = defaultValue_;
  }
  void SetIsNew() override {
    value_ = oldValue_ = recordedValue_ = T{};
    isNull_ = true;
  }
  void SetValueBySQL(const Variant& aValue) override {
    value_ = FromVariant(aValue);  // converts before anything changes
    isNull_ = false;
  }
  void MarkAsRecorded() override { oldValue_ = recordedValue_ = value_; }

 protected:
  TCustomField(const TCustomField&) = default;

  void MakeNull(bool changeState) override {
    const bool hadValue = !isNull_;
    oldValue_ = value_;
    value_ = defaultValue_;
    if (updateDataSetField_) updateDataSetField_(regId_, fieldName_, Variant(), std::string());
    isNull_ = true;
    if (changeState && hadValue) NotifyParentChanged();
  }

  // How GetValue and the callback carry a value of T: dates and times as plain numbers, date-times as
  // date-time values, enumerations by ordinal.
  virtual Variant ToVariant(const T& v) const {
    if constexpr (std::is_same_v<T, TDateTime>) {
      return fieldType_ == TFieldType::DateTime ? Variant::DateTime(v) : Variant(v);
    } else if constexpr (std::is_enum_v<T>) {
      return Variant(static_cast<int32_t>(v));
    } else {
      return Variant(v);
    }
  }

  virtual T FromVariant(const Variant& v) const {
    if constexpr (std::is_same_v<T, std::string>) {
      return field_text::ToText(v, fieldName_);
    } else if constexpr (std::is_same_v<T, int32_t>) {
      return field_text::ToInt32(v, fieldName_);
    } else if constexpr (std::is_same_v<T, int64_t>) {
      return field_text::ToInt64(v, fieldName_);
    } else if constexpr (std::is_same_v<T, Currency>) {
      return field_text::ToCurrency(v, fieldName_);
    } else if constexpr (std::is_same_v<T, bool>) {
      return fieldType_ == TFieldType::Boolean ? field_text::ToSN(v) : field_text::ToBoolean(v, fieldName_);
    } else if constexpr (std::is_same_v<T, TDateTime>) {
      return field_text::ToDateTime(v, fieldName_);
    } else {
      static_assert(std::is_enum_v<T>, "a field holds text, a number, a Boolean, a date or an enumeration");
      return static_cast<T>(field_text::ToInt32(v, fieldName_));
    }
  }

  // The value as stored: texts cut to MaxSize, currency rounded to the decimals.
  T Shape(const T& v) const {
    if constexpr (std::is_same_v<T, std::string>) {
      return fieldType_ == TFieldType::String ? field_text::CutText(v, maxSize_) : v;
    } else if constexpr (std::is_same_v<T, Currency>) {
      return fieldType_ == TFieldType::Currency ? field_text::RoundCurrency(v, qtdeDecimals_) : v;
    } else {
      return v;
    }
  }

  T value_;
  T oldValue_{};
  T recordedValue_{};
  T defaultValue_;
};

class TStringField : public TCustomField<std::string> {
 public:
  TStringField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
               std::string aDefaultValueField, int32_t aMaxSize);
  std::unique_ptr<TStringField> Clone() const { return std::unique_ptr<TStringField>(new TStringField(*this)); }

 private:
  TStringField(const TStringField&) = default;
};

class TIntegerField : public TCustomField<int32_t> {
 public:
  TIntegerField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
                int32_t aDefaultValueField);
  std::unique_ptr<TIntegerField> Clone() const { return std::unique_ptr<TIntegerField>(new TIntegerField(*this)); }

 private:
  TIntegerField(const TIntegerField&) = default;
};

class TInt64Field : public TCustomField<int64_t> {
 public:
  TInt64Field(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
              int64_t aDefaultValueField);
  std::unique_ptr<TInt64Field> Clone() const { return std::unique_ptr<TInt64Field>(new TInt64Field(*this)); }

 private:
  TInt64Field(const TInt64Field&) = default;
};

// Note the order: decimals and default come before the key kind.
class TCurrencyField : public TCustomField<Currency> {
 public:
  TCurrencyField(TDto* aParent, std::string aFieldName, std::string aDisplayName, int16_t aQtdeDecimals,
                 Currency aDefaultValueField, TKeyField aKeyField);
  std::unique_ptr<TCurrencyField> Clone() const {
    return std::unique_ptr<TCurrencyField>(new TCurrencyField(*this));
  }

 private:
  TCurrencyField(const TCurrencyField&) = default;
};

class TBooleanField : public TCustomField<bool> {
 public:
  TBooleanField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
                bool aDefaultValueField);
  std::unique_ptr<TBooleanField> Clone() const { return std::unique_ptr<TBooleanField>(new TBooleanField(*this)); }

 private:
  TBooleanField(const TBooleanField&) = default;
};

class TDateField : public TCustomField<TDateTime> {
 public:
  TDateField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
             TDateTime aDefaultValueField);
  std::unique_ptr<TDateField> Clone() const { return std::unique_ptr<TDateField>(new TDateField(*this)); }

 private:
  TDateField(const TDateField&) = default;
};

class TTimeField : public TCustomField<TDateTime> {
 public:
  TTimeField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
             TDateTime aDefaultValueField);
  std::unique_ptr<TTimeField> Clone() const { return std::unique_ptr<TTimeField>(new TTimeField(*this)); }

 private:
  TTimeField(const TTimeField&) = default;
};

class TDateTimeField : public TCustomField<TDateTime> {
 public:
  TDateTimeField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
                 TDateTime aDefaultValueField);
  std::unique_ptr<TDateTimeField> Clone() const {
    return std::unique_ptr<TDateTimeField>(new TDateTimeField(*this));
  }

 private:
  TDateTimeField(const TDateTimeField&) = default;
};

// The identifiers of an enumeration, in ordinal order, as the program declares them. Specialise it beside
// the enumeration:
//   template <> struct TEnumNames<TTipoNFCe> {
//     static constexpr std::array<std::string_view, 2> Names{"Nenhum", "Dinheiro"};
//   };
template <class E>
struct TEnumNames;

template <class E>
class TEnumField : public TCustomField<E> {
  static_assert(std::is_enum_v<E>);
  using Base = TCustomField<E>;

 public:
  TEnumField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
             E aDefaultValueField, int32_t aMaxSize)
      : Base(aParent, std::move(aFieldName), std::move(aDisplayName),
             field_text::RefusePrimaryKey(aKeyField, "TEnumField<T> não pode ser TKeyField.PrimaryKey"),
             aDefaultValueField) {
    this->fieldType_ = TFieldType::Enum;
    this->maxSize_ = aMaxSize;
  }

  // The identifier of the current value.
  std::string AsString() const {
    const size_t ordinal = static_cast<size_t>(AsInteger());
    const auto& names = TEnumNames<E>::Names;
    return ordinal < names.size() ? std::string(names[ordinal]) : std::to_string(ordinal);
  }
  int32_t AsInteger() const { return static_cast<int32_t>(this->value_); }
  // Assigns the value whose identifier matches without regard to letter case; an unknown identifier aborts
  // silently and changes nothing.
  void StrToEnum(std::string_view aValue) {
    const auto& names = TEnumNames<E>::Names;
    const std::string wanted = UpperCaseUtf8(aValue);
    for (size_t i = 0; i < names.size(); ++i) {
      if (UpperCaseUtf8(names[i]) == wanted) {
        this->SetValue(static_cast<E>(i));
        return;
      }
    }
    throw EAbort();
  }

  std::string ToString() const override { return AsString(); }
  std::unique_ptr<TEnumField> Clone() const { return std::unique_ptr<TEnumField>(new TEnumField(*this)); }

 protected:
  E FromVariant(const Variant& v) const override {
    return static_cast<E>(field_text::ToOrdinal(v, TEnumNames<E>::Names.size()));
  }

 private:
  TEnumField(const TEnumField&) = default;
};
