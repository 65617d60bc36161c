/*
 * Each constructor hands names, key kind and default up to TCustomField through TConcreteField,
 * adding the value kind and size of its class. The kind later selects the SQL and display texts
 * and steers some conversions. It is set only after the default is stored, so a default stays as
 * given, neither cut nor rounded.
 */
#include "persistence/custom_field.h"

using field_text::RefusePrimaryKey;

// SetValue cuts to aMaxSize characters, or not at all for 0 or less; SetValueBySQL stores a loaded
// text whole.
TStringField::TStringField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
                           std::string aDefaultValueField, int32_t aMaxSize)
    : TConcreteField(aParent, std::move(aFieldName), std::move(aDisplayName), aKeyField,
                     std::move(aDefaultValueField), TFieldType::String, aMaxSize) {}

// The size limits nothing in SetValue, which cuts only texts.
TIntegerField::TIntegerField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
                             int32_t aDefaultValueField)
    : TConcreteField(aParent, std::move(aFieldName), std::move(aDisplayName), aKeyField, aDefaultValueField,
                     TFieldType::Integer, 9) {}

TInt64Field::TInt64Field(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
                         int64_t aDefaultValueField)
    : TConcreteField(aParent, std::move(aFieldName), std::move(aDisplayName), aKeyField, aDefaultValueField,
                     TFieldType::Int64, 18) {}

// The key kind is checked while the base's arguments are evaluated, so a refused field is never
// built. SetValue rounds to aQtdeDecimals: with 2, 1.239 becomes 1.24.
TCurrencyField::TCurrencyField(TDto* aParent, std::string aFieldName, std::string aDisplayName,
                               int16_t aQtdeDecimals, Currency aDefaultValueField, TKeyField aKeyField)
    : TConcreteField(aParent, std::move(aFieldName), std::move(aDisplayName),
                     RefusePrimaryKey(aKeyField, "TCurrencyField não pode ser TKeyField.PrimaryKey"),
                     aDefaultValueField, TFieldType::Currency, 19, aQtdeDecimals) {}

// The Boolean kind makes SetValueBySQL read texts through ToSN: "S" gives true, "s" false.
TBooleanField::TBooleanField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
                             bool aDefaultValueField)
    : TConcreteField(aParent, std::move(aFieldName), std::move(aDisplayName),
                     RefusePrimaryKey(aKeyField, "TBooleanField não pode ser TKeyField.PrimaryKey"),
                     aDefaultValueField, TFieldType::Boolean, 5) {}

// Shares TDateTime with the time and date-time fields; only the kind tells them apart.
TDateField::TDateField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
                       TDateTime aDefaultValueField)
    : TConcreteField(aParent, std::move(aFieldName), std::move(aDisplayName), aKeyField, aDefaultValueField,
                     TFieldType::Date, 10) {}

TTimeField::TTimeField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
                       TDateTime aDefaultValueField)
    : TConcreteField(aParent, std::move(aFieldName), std::move(aDisplayName), aKeyField, aDefaultValueField,
                     TFieldType::Time, 8) {}

// Of the three TDateTime classes, only this kind makes GetValue return a date-time Variant instead
// of a plain number.
TDateTimeField::TDateTimeField(TDto* aParent, std::string aFieldName, std::string aDisplayName,
                               TKeyField aKeyField, TDateTime aDefaultValueField)
    : TConcreteField(aParent, std::move(aFieldName), std::move(aDisplayName), aKeyField, aDefaultValueField,
                     TFieldType::DateTime, 19) {}
