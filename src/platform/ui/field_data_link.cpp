/*
 * Links a control to one dataset field, passing dataset events on through two callbacks. The field
 * is kept by name and looked up on each access, so its position may change between calls. Without
 * a field, reads give null or empty results, while SetValue throws.
 */
#include "platform/ui/field_data_link.h"

#include "platform/rtl/exception.h"
#include "platform/ui/field_text.h"

namespace ui {

void TFieldDataLink::SetField(db::TDataSet* dataSet, std::string fieldName) {
  fieldName_ = std::move(fieldName);
  // The name is already set, so an event raised while attaching finds the new field.
  SetDataSet(dataSet);
  if (OnDataChange) OnDataChange();
}

int TFieldDataLink::FieldIndex() const {
  db::TDataSet* ds = DataSet();
  return ds && ds->Active() && !fieldName_.empty() ? ds->FieldIndex(fieldName_) : -1;
}

db::TFieldDisplay TFieldDataLink::Display() const {
  const int f = FieldIndex();
  return f < 0 ? db::TFieldDisplay{} : DataSet()->FieldDisplay(f);
}

// Without the HasField test, the type of a default TFieldDisplay would decide.
bool TFieldDataLink::Numeric() const { return HasField() && IsNumericField(Display().type); }

bool TFieldDataLink::Editing() const { return DataSet() && DataSet()->Editing(); }

Variant TFieldDataLink::Value() const {
  const int f = FieldIndex();
  return f < 0 ? Variant() : DataSet()->CurrentValue(f);
}

// The ui:: prefix is needed because the member of the same name hides the free function.
QString TFieldDataLink::EditText() const { return HasField() ? ui::EditText(Value(), Display().type) : QString(); }

QString TFieldDataLink::DisplayText() const { return HasField() ? ui::DisplayText(Value(), Display()) : QString(); }

void TFieldDataLink::SetValue(const Variant& value) {
  const int f = FieldIndex();
  if (f < 0) throw Exception("Campo '" + fieldName_ + "' não encontrado");
  DataSet()->SetCurrentValue(f, value);
}

bool TFieldDataLink::BeginEdit() {
  if (Editing()) return true;
  // A column the dataset does not write (a joined one) is still edited in its row: the window reads it back.
  if (!AutoEdit || !HasField()) return false;
  db::TDataSet* ds = DataSet();
  // An edit starts only from browsing and on an existing record; with RecNo below 1 there is none.
  if (ds->State() != db::TDataSetState::dsBrowse || ds->RecNo() < 1) return false;
  ds->Edit();
  return Editing();
}

void TFieldDataLink::SetText(const QString& text) { SetValue(ParseText(text, Display().type)); }

void TFieldDataLink::DataEvent(db::TDataEvent event) {
  // A state change calls both callbacks, the editing one first, so the control knows its mode
  // before it rereads the value.
  if (event == db::TDataEvent::deStateChanged && OnEditingChange) OnEditingChange();
  if (OnDataChange) OnDataChange();
}

}  // namespace ui
