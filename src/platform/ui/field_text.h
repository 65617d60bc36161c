#pragma once
// A field's value as the operator sees and types it: Brazilian numbers (decimal comma), dates "dd/mm/yyyy",
// and the display formats of the fields ("#,##0.00", "dd/mm/yyyy hh:nn").
#include <QString>

#include "platform/db/dataset.h"

namespace ui {

bool IsNumericField(db::TFieldType type);

// The value with the field's display format; null gives the empty text.
QString DisplayText(const Variant& value, const db::TFieldDisplay& field);
// The value as it is edited: no grouping, only the decimals it has.
QString EditText(const Variant& value, db::TFieldType type);
// The typed text in the field's kind; empty text gives null. EConvertError when it is no value of that kind.
Variant ParseText(const QString& text, db::TFieldType type);

}  // namespace ui
