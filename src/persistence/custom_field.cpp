#include "persistence/custom_field.h"

using field_text::RefusePrimaryKey;

TStringField::TStringField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
                           std::string aDefaultValueField, int32_t aMaxSize)
    : TCustomField(aParent, std::move(aFieldName), std::move(aDisplayName), aKeyField,
                   std::move(aDefaultValueField)) {
  fieldType_ = TFieldType::String;
  maxSize_ = aMaxSize;
}

TIntegerField::TIntegerField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
                             int32_t aDefaultValueField)
    : TCustomField(aParent, std::move(aFieldName), std::move(aDisplayName), aKeyField, aDefaultValueField) {
  fieldType_ = TFieldType::Integer;
  maxSize_ = 9;
}

TInt64Field::TInt64Field(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
                         int64_t aDefaultValueField)
    : TCustomField(aParent, std::move(aFieldName), std::move(aDisplayName), aKeyField, aDefaultValueField) {
  fieldType_ = TFieldType::Int64;
  maxSize_ = 18;
}

TCurrencyField::TCurrencyField(TDto* aParent, std::string aFieldName, std::string aDisplayName,
                               int16_t aQtdeDecimals, Currency aDefaultValueField, TKeyField aKeyField)
    : TCustomField(aParent, std::move(aFieldName), std::move(aDisplayName),
                   RefusePrimaryKey(aKeyField, "TCurrencyField não pode ser TKeyField.PrimaryKey"),
                   aDefaultValueField) {
  fieldType_ = TFieldType::Currency;
  maxSize_ = 19;
  qtdeDecimals_ = aQtdeDecimals;
}

TBooleanField::TBooleanField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
                             bool aDefaultValueField)
    : TCustomField(aParent, std::move(aFieldName), std::move(aDisplayName),
                   RefusePrimaryKey(aKeyField, "TBooleanField não pode ser TKeyField.PrimaryKey"),
                   aDefaultValueField) {
  fieldType_ = TFieldType::Boolean;
  maxSize_ = 5;
}

TDateField::TDateField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
                       TDateTime aDefaultValueField)
    : TCustomField(aParent, std::move(aFieldName), std::move(aDisplayName), aKeyField, aDefaultValueField) {
  fieldType_ = TFieldType::Date;
  maxSize_ = 10;
}

TTimeField::TTimeField(TDto* aParent, std::string aFieldName, std::string aDisplayName, TKeyField aKeyField,
                       TDateTime aDefaultValueField)
    : TCustomField(aParent, std::move(aFieldName), std::move(aDisplayName), aKeyField, aDefaultValueField) {
  fieldType_ = TFieldType::Time;
  maxSize_ = 8;
}

TDateTimeField::TDateTimeField(TDto* aParent, std::string aFieldName, std::string aDisplayName,
                               TKeyField aKeyField, TDateTime aDefaultValueField)
    : TCustomField(aParent, std::move(aFieldName), std::move(aDisplayName), aKeyField, aDefaultValueField) {
  fieldType_ = TFieldType::DateTime;
  maxSize_ = 19;
}
