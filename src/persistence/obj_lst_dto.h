#pragma once
// TObjLstDto<T>: the list of DTOs that reads return. It finds, locates and sorts DTOs by their properties and,
// when asked, mirrors itself into an in-memory table for grids: one row per DTO (its "_index" equal to the
// RegId of the DTO's fields), one column per field. Changes made to the DTOs in code reach the table through
// the fields' callback; rows appended, edited or deleted through the table reach the DTOs through the
// table's events. fOrigemOperacao keeps the list's own table changes from echoing back.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "persistence/dto.h"
#include "persistence/obj_lst.h"
#include "platform/db/mem_table.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/variant.h"

enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;

// The parts of the mirror that do not depend on the DTO class.
namespace dto_mirror {
inline constexpr const char* kIndexField = "_index";
// "TPessoasDto" for a class declared so.
std::string ClassNameOf(const std::type_info& type);
// "_index", then the columns of the DTO's fields in property order.
void BuildColumns(db::TMemTable& table, const TDto& prototype);
// The current row's columns from the DTO's current values (the table appending or editing).
void WriteRow(db::TMemTable& table, const TDto& dto);
// A field from its column, by the field's kind; a null date, time or date-time column is skipped.
void LoadFromColumn(TBaseField& field, const db::TMemField& column);
// The field of the property; EParamError naming the property and the table when the DTO has none.
TBaseField& PropertyOf(const TDto& dto, const std::string& propertyName);
// Text comparison for Locate, with the options.
bool Matches(const std::string& text, const std::string& key, TLocateOptions options);

// Sets the marker for the rest of a scope, and back to Sem also when the step fails.
class TOrigemScope {
 public:
  explicit TOrigemScope(TOrigemOperacao& origem) : fOrigem(origem) { fOrigem = TOrigemOperacao::Lista; }
  ~TOrigemScope() { fOrigem = TOrigemOperacao::Sem; }
  TOrigemScope(const TOrigemScope&) = delete;
  TOrigemScope& operator=(const TOrigemScope&) = delete;

 private:
  TOrigemOperacao& fOrigem;
};
}  // namespace dto_mirror

template <class T>
class TObjLstDto : public TObjLst<T> {
  using Base = TObjLst<T>;

 public:
  explicit TObjLstDto(bool AOwnsObjects = true) : Base(AOwnsObjects) {}

  TObjLstDto(bool CreateDataSet, bool AOwnsObjects) : Base(AOwnsObjects) {
    if (!CreateDataSet) return;
    const std::string className = dto_mirror::ClassNameOf(typeid(T));
    fIndexFieldName = dto_mirror::kIndexField;
    fFDM = std::make_unique<db::TMemTable>("fdm" + className);
    fDS = std::make_unique<db::TDataSource>("ds" + className, fFDM.get());
    {
      T prototype;
      dto_mirror::BuildColumns(*fFDM, prototype);
      fOnCalFields = prototype.OnCalcFields();
    }
    fFDM->BeforePost = [this](db::TMemTable& table) { FDMBeforePost(table); };
    fFDM->BeforeDelete = [this](db::TMemTable& table) { FDMBeforeDelete(table); };
    fFDM->OnUpdateRecord = [this](db::TMemTable& table, db::TUpdateRequest request) {
      FDMUpdateRecord(table, request);
    };
    fFDM->OnCalcFields = [this](db::TMemTable& table) { FDMCalcFields(table); };
    fFDM->CreateDataSet();
  }

  ~TObjLstDto() {
    if (!Base::OwnsObjects())
      for (T* dto : *this) Detach(*dto);
  }

  db::TMemTable* FDMenTable() const { return fFDM.get(); }
  db::TDataSource* DataSource() const { return fDS.get(); }
  T* Registro() const { return fRegistro; }
  const std::string& IndexFieldName() const { return fIndexFieldName; }

  T* First() const { return Base::IsEmpty() ? nullptr : Base::Items(0); }

  // Appends the DTO and its row. When the row cannot be made, the DTO leaves the list again (not freed).
  int Add(T* Value) {
    const int position = Base::Add(Value);
    try {
      IncluirLinha(*Value);
    } catch (...) {
      Base::Extract(position);
      throw;
    }
    return position;
  }
  // The same for a DTO the list takes (TObjLst::Add); when its row cannot be made it is freed.
  template <class U>
    requires std::is_convertible_v<U*, T*>
  int Add(std::unique_ptr<U> Value) {
    T* dto = Value.get();
    const int position = Base::Add(std::move(Value));
    try {
      IncluirLinha(*dto);
    } catch (...) {
      Base::Delete(position);
      throw;
    }
    return position;
  }
  void AddRange(const std::vector<T*>& Values) {
    for (T* value : Values) Add(value);
  }
  void AddRange(std::initializer_list<T*> Values) {
    for (T* value : Values) Add(value);
  }

 private:
  // The DTO's row; when it cannot be made the row is cancelled and the DTO detached, and the error goes on.
  void IncluirLinha(T& Value) {
    if (!fFDM) return;
    dto_mirror::TOrigemScope lista(fOrigemOperacao);
    try {
      fFDM->Append();
      const int64_t index = GetNextIndex();
      fFDM->FieldByName(fIndexFieldName).SetValue(Variant(index));
      for (const auto& p : Value.PublishedFields()) {
        p.Field->SetRegId(index);
        if (!p.Field->FieldName().empty()) p.Field->SetOnUpdateDataSetField(ChangeHandler());
      }
      dto_mirror::WriteRow(*fFDM, Value);
      fFDM->Post();
    } catch (...) {
      fFDM->Cancel();
      Detach(Value);
      throw;
    }
  }

 public:
  [[noreturn]] void AddRange(const TObjLst<T>& Collection) {
    (void)Collection;
    throw Exception("Função inacessível");
  }
  // The list only appends, so that rows and DTOs keep one order; the index is not used.
  void Insert(int Index, T* Value) {
    (void)Index;
    Add(Value);
  }
  void InsertRange(int Index, const std::vector<T*>& Values) {
    (void)Index;
    AddRange(Values);
  }
  void InsertRange(int Index, std::initializer_list<T*> Values) {
    (void)Index;
    AddRange(Values);
  }
  [[noreturn]] void InsertRange(int Index, const TObjLst<T>& Collection) {
    (void)Index;
    (void)Collection;
    throw Exception("Função indisponível");
  }
  [[noreturn]] T* ExtractItem(T* Value, TDirection Direction) {
    (void)Value;
    (void)Direction;
    throw Exception("Função indisponível");
  }
  [[noreturn]] int RemoveItem(T* Value, TDirection Direction) {
    (void)Value;
    (void)Direction;
    throw Exception("Função indisponível");
  }
  [[noreturn]] void DeleteRange(int AIndex, int ACount) {
    (void)AIndex;
    (void)ACount;
    throw Exception("Função indisponível");
  }

  // The row goes first, then the DTO (freed when the list owns it). EOutOfRange outside the list.
  void Delete(int Index) {
    T* dto = Base::Items(Index);
    RemoveRow(*dto);
    if (!Base::OwnsObjects()) Detach(*dto);
    Base::Delete(Index);
  }
  // EOutOfRange when the DTO is not in the list.
  int Remove(T* Value) {
    const int position = Base::IndexOf(Value);
    Delete(position);
    return position;
  }
  // The DTO leaves the list and the table, alive; none when it is not in the list.
  T* Extract(T* Value) {
    const int position = Base::IndexOf(Value);
    if (position < 0) return nullptr;
    RemoveRow(*Value);
    Detach(*Value);
    return Base::Extract(position);
  }
  // The same by position (EOutOfRange outside the list); without it Extract(0) would take the pointer form.
  T* Extract(int index) { return Extract(Base::Items(index)); }
  // Empties the list and the table; the row counter goes on.
  void Clear() {
    if (fFDM) {
      dto_mirror::TOrigemScope lista(fOrigemOperacao);
      fFDM->EmptyDataSet();
    }
    if (!Base::OwnsObjects())
      for (T* dto : *this) Detach(*dto);
    Base::Clear();
  }

  // The first DTO whose property holds a value with the same text as value.
  T* Find(const std::string& PropertyName, const Variant& value) const {
    const std::string wanted = value.AsString();
    for (T* dto : *this)
      if (dto_mirror::PropertyOf(*dto, PropertyName).GetValue().AsString() == wanted) return dto;
    return nullptr;
  }
  // The same, for the property whose field has campo's column name; none when there is no such property.
  T* Find(const TBaseField& campo, const Variant& value) const {
    const std::string* property = PropertyNamed(campo);
    return property ? Find(*property, value) : nullptr;
  }
  // The first match becomes Registro; none and false when nothing matches.
  bool Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options = 0) {
    fRegistro = nullptr;
    const std::string key = KeyValues.AsString();
    for (T* dto : *this) {
      if (dto_mirror::Matches(dto_mirror::PropertyOf(*dto, KeyFields).GetValue().AsString(), key, Options)) {
        fRegistro = dto;
        return true;
      }
    }
    return false;
  }

  // The DTO of the table's current row; none without a table or rows.
  T* GetObject() const {
    if (!fFDM || fFDM->RecordCount() == 0) return nullptr;
    const int position = fFDM->RecNo() - 1;
    return position >= 0 && position < Base::Count() ? Base::Items(position) : nullptr;
  }

  // By the SQL texts of the property, compared as texts (10 before 9). Only the list is reordered.
  void Sort(const std::string& aPropertyName, TOrdem aOrdem) {
    if (Base::IsEmpty()) return;
    dto_mirror::PropertyOf(*First(), aPropertyName);  // refuses an unknown property before anything moves
    const bool descending = aOrdem == TOrdem::Decrecente;
    Base::Sort([&aPropertyName, descending](const T* a, const T* b) {
      const std::string x = dto_mirror::PropertyOf(*a, aPropertyName).GetValueToSQL();
      const std::string y = dto_mirror::PropertyOf(*b, aPropertyName).GetValueToSQL();
      return descending ? y < x : x < y;
    });
  }
  void Sort(const TBaseField& aField, TOrdem aOrdem) {
    const std::string* property = PropertyNamed(aField);
    if (property) Sort(std::string(*property), aOrdem);
  }

 private:
  int64_t GetNextIndex() { return ++fRegId; }

  T* FindByRegId(int64_t regId) const {
    for (T* dto : *this) {
      const auto& fields = dto->PublishedFields();
      if (!fields.empty() && fields.front().Field->RegId() == regId) return dto;
    }
    return nullptr;
  }

  // The name of the property of the first DTO whose field has that column name.
  const std::string* PropertyNamed(const TBaseField& field) const {
    if (Base::IsEmpty()) return nullptr;
    for (const auto& p : First()->PublishedFields())
      if (p.Field->FieldName() == field.FieldName()) return &p.Name;
    return nullptr;
  }

  TUpdateDataSetField ChangeHandler() {
    return [this](int64_t aRegId, const std::string& aFieldName, const Variant& aValue,
                  const std::string& enumToString) { UpdateDataSetField(aRegId, aFieldName, aValue, enumToString); };
  }

  // A DTO that leaves the list alive must not call back into it.
  void Detach(T& dto) {
    if (!fFDM) return;
    for (const auto& p : dto.PublishedFields()) {
      p.Field->SetOnUpdateDataSetField(nullptr);
      p.Field->SetRegId(0);
    }
  }

  void RemoveRow(const T& dto) {
    if (!fFDM || dto.PublishedFields().empty()) return;
    dto_mirror::TOrigemScope lista(fOrigemOperacao);
    if (fFDM->Locate(fIndexFieldName, Variant(dto.PublishedFields().front().Field->RegId()))) fFDM->Delete();
  }

  void UpdateDataSetField(int64_t aRegId, const std::string& aFieldName, const Variant& aValue,
                          const std::string& enumToString) {
    if (!fFDM) return;
    dto_mirror::TOrigemScope lista(fOrigemOperacao);
    if (!fFDM->Locate(fIndexFieldName, Variant(aRegId))) return;
    db::TMemField* column = fFDM->FindField(aFieldName);
    if (!column) return;
    fFDM->Edit();
    column->SetValue(aValue);  // null clears it
    if (!enumToString.empty())
      if (db::TMemField* text = fFDM->FindField(aFieldName + "_calc")) text->SetValue(Variant(enumToString));
    fFDM->Post();
  }

  // A row that a grid appends becomes a new DTO at the end of the list.
  void FDMBeforePost(db::TMemTable& table) {
    if (fOrigemOperacao == TOrigemOperacao::Lista || table.State() != db::TDataSetState::dsInsert) return;
    const int64_t index = GetNextIndex();
    table.FieldByName(fIndexFieldName).SetValue(Variant(index));
    T* dto = new T();
    Base::Add(dto);
    try {
      for (const auto& p : dto->PublishedFields()) {
        p.Field->SetRegId(index);
        if (p.Field->FieldName().empty()) continue;
        p.Field->SetOnUpdateDataSetField(ChangeHandler());
        if (db::TMemField* column = table.FindField(p.Field->FieldName()))
          dto_mirror::LoadFromColumn(*p.Field, *column);
      }
    } catch (const std::exception&) {
      // The list made this DTO and nobody else holds it.
      Base::Extract(Base::IndexOf(dto));
      delete dto;
      throw EAbort();
    }
  }

  void FDMBeforeDelete(db::TMemTable& table) {
    if (fOrigemOperacao == TOrigemOperacao::Lista) return;
    try {
      T* dto = FindByRegId(table.FieldByName(fIndexFieldName).AsLargeInt());
      if (!dto) return;
      const int position = Base::IndexOf(dto);
      if (!Base::OwnsObjects()) Detach(*dto);
      Base::Delete(position);
    } catch (const std::exception&) {
      throw EAbort();
    }
  }

  void FDMUpdateRecord(db::TMemTable& table, db::TUpdateRequest request) {
    if (fOrigemOperacao == TOrigemOperacao::Lista || request != db::TUpdateRequest::arUpdate) return;
    T* dto = FindByRegId(table.FieldByName(fIndexFieldName).AsLargeInt());
    if (!dto) return;
    for (const auto& p : dto->PublishedFields()) {
      if (p.Field->FieldName().empty()) continue;
      db::TMemField* column = table.FindField(p.Field->FieldName());
      if (!column || column->OldValue() == column->Value()) continue;
      dto_mirror::LoadFromColumn(*p.Field, *column);
      dto->ChangeState();
    }
  }

  void FDMCalcFields(db::TMemTable& table) {
    if (fOnCalFields) fOnCalFields(table);
  }

  std::string fIndexFieldName;
  int64_t fRegId = 0;
  std::unique_ptr<db::TMemTable> fFDM;
  std::unique_ptr<db::TDataSource> fDS;
  TOrigemOperacao fOrigemOperacao = TOrigemOperacao::Sem;
  T* fRegistro = nullptr;
  TCalcFieldEvent fOnCalFields;
};
