#pragma once
// A control's tie to one field of a dataset: it tells the control when the field's value or the dataset's
// state changes, and writes what the control holds into the field.
#include <QString>
#include <functional>
#include <string>

#include "platform/db/dataset.h"

namespace ui {

class TFieldDataLink : public db::TDataLink {
 public:
  void SetField(db::TDataSet* dataSet, std::string fieldName);
  const std::string& FieldName() const { return fieldName_; }
  // -1 when there is no dataset, it is closed or it lacks the field.
  int FieldIndex() const;
  bool HasField() const { return FieldIndex() >= 0; }
  db::TFieldDisplay Display() const;
  bool Numeric() const;
  // The dataset is being edited or inserted.
  bool Editing() const;

  // Null when there is no field.
  Variant Value() const;
  // The value as it is edited, and as it is shown with the display format.
  QString EditText() const;
  QString DisplayText() const;
  // Only while editing: the value, or the typed text read in the field's kind (EConvertError when it does not read).
  void SetValue(const Variant& value);
  void SetText(const QString& text);

  // The data source's automatic edit; on unless a window turns it off.
  bool AutoEdit = true;
  // The operator is changing the control: a browsing row puts itself into edit when AutoEdit is on. True when
  // the dataset is being edited afterwards.
  bool BeginEdit();

  // The field's value may have changed (another row, the dataset opened or closed, a value set).
  std::function<void()> OnDataChange;
  // Browse, edit or insert began.
  std::function<void()> OnEditingChange;

 protected:
  void DataEvent(db::TDataEvent event) override;

 private:
  std::string fieldName_;
};

}  // namespace ui
