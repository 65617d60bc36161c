/*
 * Mirrors row objects into an in-memory table and back. BuildColumns derives the columns from a
 * prototype's fields, and must run before WriteRow, which finds columns by field name and silently
 * skips a field without one. LoadFromColumn carries a column's value back into a field object.
 * PropertyOf and Matches serve lookups by property name and text comparison. An enum field takes
 * two columns, a hidden ordinal and a visible text.
 */
#include "persistence/obj_lst_dto.h"

#include <cxxabi.h>

#include <cstdlib>

#include "platform/rtl/utf8_text.h"

namespace dto_mirror {

std::string ClassNameOf(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns a malloc'ed buffer, so it is copied into name and then released with
  // free. On failure the raw type name is used, and free accepts the null pointer.
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : type.name();
  std::free(demangled);
  const size_t scope = name.rfind("::");
  // Keeps what follows the last scope: model::TPessoa gives TPessoa.
  return scope == std::string::npos ? name : name.substr(scope + 2);
}

namespace {

// Label, component name, width and visibility of a column made from a field object.
void Present(db::TMemTable& table, db::TMemField& column, const TBaseField& field) {
  const std::string& label = field.DisplayField();
  // Counts characters, so an accented letter doesn't widen the column by its extra bytes.
  const int labelLength = static_cast<int>(Utf8Length(label));
  column.SetDisplayLabel(label);
  column.SetName(table.Name() + column.FieldName());
  // The label sets the minimum width, and larger field sizes are capped at 50. With a six-letter
  // label, a size of 2 gives 6, 30 gives 30 and 200 gives 50.
  column.SetDisplayWidth(field.MaxSize() < labelLength ? labelLength : field.MaxSize() > 50 ? 50 : field.MaxSize());
  // A field without a label still gets its column and data, but hidden.
  column.SetVisible(!label.empty());
}

void AddColumn(db::TMemTable& table, const TBaseField& field) {
  using db::TFieldType;
  const db::TFieldKind kind =
      field.KeyField() == TKeyField::Calculated ? db::TFieldKind::fkCalculated : db::TFieldKind::fkData;
  db::TMemFieldDef def{field.FieldName(), TFieldType::ftUnknown, 0, kind};
  // Two enums named TFieldType meet here: the unqualified name is the table's, and the one with a
  // leading :: is the field object's.
  switch (field.FieldType()) {
    // The text column takes the suffix "_calc" and the ordinal keeps the plain field name.
    // WriteRow relies on both names, so change the suffix in both places.
    case ::TFieldType::Enum: {
      db::TMemField& text = table.AddField(
          {field.FieldName() + "_calc", TFieldType::ftString, db::kDefaultStringSize, db::TFieldKind::fkInternalCalc});
      Present(table, text, field);
      def.type = TFieldType::ftInteger;
      db::TMemField& ordinal = table.AddField(def);
      Present(table, ordinal, field);
      // Must follow Present, which would show the ordinal next to the text under the same label.
      ordinal.SetVisible(false);
      return;
    }
    case ::TFieldType::String:
      // Long texts become memos, with no size set. Shorter ones keep their limit, and a size of
      // zero or less falls back to the default string size.
      if (field.MaxSize() >= 1000) {
        def.type = TFieldType::ftMemo;
      } else {
        def.type = TFieldType::ftString;
        def.size = field.MaxSize() > 0 ? field.MaxSize() : db::kDefaultStringSize;
      }
      break;
    case ::TFieldType::Integer: def.type = TFieldType::ftInteger; break;
    case ::TFieldType::Int64: def.type = TFieldType::ftLargeint; break;
    case ::TFieldType::Currency: def.type = TFieldType::ftBCD; break;
    case ::TFieldType::Boolean: def.type = TFieldType::ftBoolean; break;
    case ::TFieldType::Date: def.type = TFieldType::ftDate; break;
    case ::TFieldType::Time: def.type = TFieldType::ftTime; break;
    case ::TFieldType::DateTime: def.type = TFieldType::ftDateTime; break;
    case ::TFieldType::Unknown: return;  // no column kind for it
  }
  db::TMemField& column = table.AddField(def);
  Present(table, column, field);
  if (field.FieldType() == ::TFieldType::Currency) {
    column.SetCurrency(false);
    // Two decimals give "0.00". A negative count is treated as zero, because as a string length it
    // would convert to a huge unsigned number.
    column.SetDisplayFormat("0." + std::string(field.QtdeDecimals() > 0 ? field.QtdeDecimals() : 0, '0'));
  }
}

bool IsDateKind(::TFieldType type) {
  return type == ::TFieldType::Date || type == ::TFieldType::Time || type == ::TFieldType::DateTime;
}

}  // namespace

// The hidden index column comes first, ahead of the fields in registration order. WriteRow doesn't
// fill it, so its value has to come from the caller. The prototype supplies only field
// descriptions; its values aren't copied.
void BuildColumns(db::TMemTable& table, const TDto& prototype) {
  db::TMemField& index = table.AddField({kIndexField, db::TFieldType::ftLargeint, 0, db::TFieldKind::fkData});
  index.SetDisplayLabel("");
  index.SetName(table.Name() + kIndexField);
  index.SetVisible(false);
  for (const auto& p : prototype.PublishedFields())
    if (!p.Field->FieldName().empty()) AddColumn(table, *p.Field);
}

void WriteRow(db::TMemTable& table, const TDto& dto) {
  for (const auto& p : dto.PublishedFields()) {
    const TBaseField& field = *p.Field;
    if (field.FieldName().empty()) continue;
    db::TMemField* column = table.FindField(field.FieldName());
    // Covers fields of unknown type, for which AddColumn makes no column.
    if (!column) continue;
    const Variant value = field.GetValue();
    if (field.FieldType() == ::TFieldType::Enum) {
      column->SetValue(value);
      if (db::TMemField* text = table.FindField(field.FieldName() + "_calc")) text->SetValue(Variant(field.ToString()));
    } else if (IsDateKind(field.FieldType())) {
      // A zero date skips the column instead of clearing it, so the null depends on the column
      // being null beforehand.
      if (value.AsDateTime() != 0) column->SetValue(value);  // the empty date stays null
    } else {
      column->SetValue(value);
    }
  }
}

// For an enum, pass the ordinal column, not the "_calc" text, since the value is read as an
// integer.
void LoadFromColumn(TBaseField& field, const db::TMemField& column) {
  switch (field.FieldType()) {
    case ::TFieldType::Enum:
    case ::TFieldType::Integer: field.SetValueBySQL(Variant(column.AsInteger())); break;
    case ::TFieldType::Int64: field.SetValueBySQL(Variant(column.AsLargeInt())); break;
    case ::TFieldType::Currency: field.SetValueBySQL(Variant(column.AsCurrency())); break;
    case ::TFieldType::String: field.SetValueBySQL(Variant(column.AsString())); break;
    case ::TFieldType::Boolean: field.SetValueBySQL(Variant(column.AsBoolean())); break;
    case ::TFieldType::Date:
    case ::TFieldType::Time:
    case ::TFieldType::DateTime:
      // A null date column leaves the field with the value it already had; the other kinds are
      // assigned without a null test.
      if (!column.IsNull()) field.SetValueBySQL(Variant::DateTime(column.AsDateTime()));
      break;
    case ::TFieldType::Unknown: break;
  }
}

// Turns the null result of FieldByProperty into an error naming table and property. The reference
// is to a field the DTO owns, so it is valid only while the DTO lives.
TBaseField& PropertyOf(const TDto& dto, const std::string& propertyName) {
  TBaseField* field = dto.FieldByProperty(propertyName);
  if (!field) throw EParamError(dto.GetTableName() + ": propriedade inexistente: " + propertyName);
  return *field;
}

// A partial key may sit anywhere in the text, not just at its start: with both options set,
// "silva" matches "Maria Silva". An empty partial key matches every text; without that option it
// matches only an empty one.
bool Matches(const std::string& text, const std::string& key, TLocateOptions options) {
  const bool caseInsensitive = (options & loCaseInsensitive) != 0;
  const std::string a = caseInsensitive ? UpperCaseUtf8(text) : text;
  const std::string b = caseInsensitive ? UpperCaseUtf8(key) : key;
  return (options & loPartialKey) != 0 ? a.find(b) != std::string::npos : a == b;
}

}  // namespace dto_mirror
