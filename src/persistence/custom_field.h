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

// A concrete field class D over T: fixes the value kind and size, and clones itself.
template <class D, class T>
class TConcreteField : public TCustomField<T> {
 public:
  // A new field of the same class with a copy of every member; the caller owns it.
  std::unique_ptr<D> Clone() const { return std::make_unique<D>(static_cast<const D&>(*this)); }

 protected:
  TConcreteField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
                 T aDefaultValueField, TFieldType aFieldType, int32_t aMaxSize, int16_t aQtdeDecimals = 0)
      : TCustomField<T>(aParent, std::move(aFieldName), std::move(aDisplayName), aKeyField,
                        std::move(aDefaultValueField)) {
    this->fieldType_ = aFieldType;
    this->maxSize_ = aMaxSize;
    this->qtdeDecimals_ = aQtdeDecimals;
  }
};

class TStringField : public TConcreteField<TStringField, std::string> {
 public:
  TStringField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
               std::string aDefaultValueField, int32_t aMaxSize);
};

class TIntegerField : public TConcreteField<TIntegerField, int32_t> {
 public:
  TIntegerField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
                int32_t aDefaultValueField);
};

class TInt64Field : public TConcreteField<TInt64Field, int64_t> {
 public:
  TInt64Field(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
              int64_t aDefaultValueField);
};

// Note the order: decimals and default come before the key kind.
class TCurrencyField : public TConcreteField<TCurrencyField, Currency> {
 public:
  TCurrencyField(TDto* aParent, std::string aFieldName, std::string aDisplayName, int16_t aQtdeDecimals,
                 Currency aDefaultValueField, TKeyField aKeyField);
};

class TBooleanField : public TConcreteField<TBooleanField, bool> {
 public:
  TBooleanField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
                bool aDefaultValueField);
};

class TDateField : public TConcreteField<TDateField, TDateTime> {
 public:
  TDateField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
             TDateTime aDefaultValueField);
};

class TTimeField : public TConcreteField<TTimeField, TDateTime> {
 public:
  TTimeField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
             TDateTime aDefaultValueField);
};

class TDateTimeField : public TConcreteField<TDateTimeField, TDateTime> {
 public:
  TDateTimeField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
                 TDateTime aDefaultValueField);
};

// The identifiers of an enumeration, in ordinal order, as the program declares them; one per enumeration, beside
// it:
//   template <> struct TEnumNames<TTipoNFCe> {
//     static constexpr std::array<std::string_view, 2> Names{"Nenhum", "Dinheiro"};
//   };
template <class E>
struct TEnumNames;

template <class E>
class TEnumField : public TConcreteField<TEnumField<E>, E> {
  static_assert(std::is_enum_v<E>);
  using Base = TConcreteField<TEnumField<E>, E>;

 public:
  TEnumField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
             E aDefaultValueField, int32_t aMaxSize)
      : Base(aParent, std::move(aFieldName), std::move(aDisplayName),
             field_text::RefusePrimaryKey(aKeyField, "TEnumField<T> não pode ser TKeyField.PrimaryKey"),
             aDefaultValueField, TFieldType::Enum, aMaxSize) {}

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

 protected:
  E FromVariant(const Variant& v) const override {
    return static_cast<E>(field_text::ToOrdinal(v, TEnumNames<E>::Names.size()));
  }
};
