#pragma once
// TDto: one row of one table in memory. A concrete DTO creates its field objects in its constructor with
// AddField, in the order of its columns; that registration is the order every walker uses (Clear, ToString,
// JSON, the business object's statements, the list's memory table).
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "persistence/base_field.h"

namespace db {
class TMemTable;
}

enum class TState : uint8_t { New, Insert, Ready, Update, Delete, Excluded };

// The calculated-fields handler of a list's memory table. Bound to the DTO class, not to an instance: the
// list copies it from a DTO that it frees right away.
using TCalcFieldEvent = std::function<void(db::TMemTable& DataSet)>;

// One published property: its name and its field object.
struct TPublishedField {
  std::string Name;
  TBaseField* Field;
};

class TDto {
 public:
  TDto();
  virtual ~TDto();
  TDto(const TDto&) = delete;
  TDto& operator=(const TDto&) = delete;

  // The class's own calculated-fields handler; empty.
  static void CalcFields(db::TMemTable& DataSet);
  virtual std::string GetTableName() const = 0;
  // Display text of the first field; empty when it is null.
  virtual std::string ToString() const;
  // Every field not null, at its default; the state and the recorded values stay.
  virtual void Clear();

  // The fields that are not null, as one JSON object without blanks.
  std::string ToJSON() const;
  // Each field from the member of its name (null when missing or null). The state, the old and the
  // recorded values stay. Exception naming the table for a text that is not a JSON object; EConvertError for
  // a member of the wrong kind (the fields before it keep what they got).
  void FromJSON(const std::string& aJson);

  // New to Insert, Ready to Update; any other state stays.
  void ChangeState();
  // Delete, unless the row was never stored (New) or is gone (Excluded).
  void SetForDeleting();

  TState State() const { return state_; }
  // For the business object, which moves the state after reads and writes.
  void SetState(TState state) { state_ = state; }
  const TCalcFieldEvent& OnCalcFields() const { return onCalcFields_; }
  void SetOnCalcFields(TCalcFieldEvent handler) { onCalcFields_ = std::move(handler); }

  // The field objects in declaration order.
  const std::vector<TPublishedField>& PublishedFields() const { return published_; }
  // The field of the property of that name (exact letter case); none when the class has no such property.
  TBaseField* FieldByProperty(const std::string& propertyName) const;

 protected:
  // Creates a field object with this DTO as parent, publishes it under the property name and keeps it until
  // the DTO goes: AddField<TIntegerField>("IdPessoa", "idPessoa", "", TKeyField::AutoInc, 0).
  template <class F, class... A>
  F* AddField(std::string propertyName, A&&... args) {
    auto field = std::make_unique<F>(this, std::forward<A>(args)...);
    F* raw = field.get();
    published_.push_back({std::move(propertyName), raw});
    owned_.push_back(std::move(field));
    return raw;
  }

 private:
  TState state_ = TState::New;
  TCalcFieldEvent onCalcFields_;
  std::vector<TPublishedField> published_;
  std::vector<std::unique_ptr<TBaseField>> owned_;
};
