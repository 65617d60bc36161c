#pragma once
// TBLO<T>: the business object of one table. Every statement comes from the field objects of the DTO class T:
// the default SELECT, the reading of rows into new DTOs, the equality filters, and the INSERT, UPDATE and
// DELETE of the current DTO. Values always travel as bound parameters. It never begins, commits or rolls
// back: the writes stay in the connection's open transaction for the caller to settle. No error escapes;
// every operation answers with a result record.
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "persistence/base_field.h"
#include "persistence/dto.h"
#include "persistence/obj_lst_dto.h"
#include "persistence/result_records.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant.h"

// One filter: a column (qualified when the SELECT joins tables) and the value it must equal.
struct TFilterPair {
  std::string FieldName;
  Variant FieldValue;
};

// A named parameter of a caller's SELECT: the marker without its ':' and the value bound to it.
struct TSqlParam {
  std::string Name;
  Variant Value;
};
using TSqlParams = std::vector<TSqlParam>;

// What TBLO<T> does on a DTO of any class.
namespace blo_sql {
// The default SELECT of the DTO's table: the named AutoInc, PrimaryKey and Normal fields, one line each.
std::vector<std::string> DefaultSelect(const TDto& prototype);
// The next key of a table from the database function getId. A null answer (a table without a counter) raises
// "Não foi possível obter a chave do novo registro." rather than giving key 0, which the server would replace by
// its own counter behind the caller's back. Keys are drawn on the connection's companion session (auto-commit),
// so the table's counter row is locked only while it moves, never for the caller's open transaction, and a key
// stays taken from the draw on. Within one session of the connection, the first key of a table is drawn alone by
// getId and further ones come from blocks (each four times the last, up to 256 keys unless a TKeyDrawer asks for
// more at once), across its transactions, so many stations writing rows make a round trip per block instead of
// per row; the unused rest of a block is skipped when the session ends or the database may have changed
// (ExecDirect, ExecScript, SelectDatabase).
int64_t ProximaChave(db::TConnection& conector, const std::string& tabela);
// The table's own auto-increment counter as an SQL subquery, the table named by the SQL expression `tabela`, for
// a server of that major version: MySQL 8 keeps the live counter in INNODB_TABLESTATS; older servers and MariaDB
// report it in TABLES, looked up at once for a literal name.
std::string ContadorProprio(const std::string& tabela, int majorVersion);
// Gives up the keys the connection holds reserved for the table, so that the next ProximaChave asks getId afresh
// (after a key collided: the reserve would continue from the stale counter).
void DescartarReservaChaves(db::TConnection& conector, const std::string& tabela);
// Gives up every key the connection holds reserved (the database was replaced behind it, as by a restore).
void DescartarReservasChaves(db::TConnection& conector);
// Keys of one table taken as ProximaChave takes them, from the same reserve of the session (writers of many
// rows): `bloco` keys at a time, an empty reserve refilled by one draw of at least that many; keys it took and
// left unused are skipped, as any drawn key.
class TKeyDrawer {
 public:
  // EParamError when the table name is no plain identifier or the block is below 1.
  TKeyDrawer(db::TConnection& conector, const std::string& tabela, int bloco = 1);
  int64_t Next();
  // The distance between the keys taken last, as the server gave it with them; 1 for a single key.
  int64_t Passo() const { return passo_; }

 private:
  db::TConnection& conector_;
  std::string tabela_;
  int bloco_;
  int restantes_ = 0;
  int64_t proxima_ = 0;
  int64_t passo_ = 1;
};
// A filter's column name: a plain identifier, or two joined by a dot ("pessoas.idPessoa"). Anything else (an
// expression, a sub-query) raises EParamError "Nome de campo inválido: " and the name.
void CheckColumnName(const std::string& name);
// "WHERE" and one equality line per filter, each value bound; the first line after "WHERE" begins with two
// blanks, the later ones with "  AND ". Every column name is checked before a line is written.
void AppendFilters(std::vector<std::string>& lines, TSqlParams& params, const std::vector<TFilterPair>& filters);
// The column and value a field object filters by: dates, times and date-times as their ISO text ("" when zero).
TFilterPair FilterOf(const TBaseField& field);
// Runs the SELECT with its parameters and hands each row to onRow.
void ReadRows(db::TConnection& conector, const std::vector<std::string>& lines, const TSqlParams& params,
              const std::function<void(const db::TQuery& row)>& onRow);
// The row's columns into the DTO's fields (not Calculated ones); a null column leaves its field as constructed.
// column follows the field being read.
void LoadRow(TDto& dto, const db::TQuery& row, std::string& column);
// Old and recorded values := current values, state Ready.
void MarkAsRecorded(TDto& dto);
// The failure text of a read: table, "." and column when one was being read, ": " and the error.
std::string ReadFailure(const TDto* current, const std::string& column, const std::exception& error);

TReturnBoolean Insert(db::TConnection& conector, TDto& dto, std::string& sql);
TReturnBoolean Update(db::TConnection& conector, TDto& dto, std::string& sql);
TReturnBoolean Delete(db::TConnection& conector, TDto& dto, std::string& sql);
// The result of a write asked for without a current DTO.
TReturnBoolean NoRecord();
}  // namespace blo_sql

template <class T>
class TBLO {
  static_assert(std::is_base_of_v<TDto, T>, "the business object works on a DTO class");

 public:
  // Bound to the connection it works on; the caller keeps it alive while the business object lives.
  explicit TBLO(db::TConnection& aConector) : fConector(aConector) {}
  virtual ~TBLO() = default;
  TBLO(const TBLO&) = delete;
  TBLO& operator=(const TBLO&) = delete;

  db::TConnection& Conector() const { return fConector; }
  // Lists of reads built with their in-memory mirror table.
  bool CreateDataSet() const { return fCreateDataset; }
  void SetCreateDataSet(bool value) { fCreateDataset = value; }
  // Lists of reads that free their DTOs.
  bool ObjectsOwnInList() const { return fObjectsOwnInList; }
  void SetObjectsOwnInList(bool value) { fObjectsOwnInList = value; }
  // The DTO that the writes work on; not owned (only FreeAndNilRegister frees it).
  T* Registro() const { return fObj; }
  void SetDto(T* Obj) { fObj = Obj; }
  // The statement text of the last write that succeeded, lines joined by line breaks.
  const std::string& SQL() const { return fSql; }

  virtual std::vector<std::string> GetDefaultSelect() {
    T prototype;
    return blo_sql::DefaultSelect(prototype);
  }

  virtual TReturnObjLstDto<T> SelectAll() { return GetList(GetDefaultSelect()); }

  // The caller's SELECT with its parameters; one new Ready DTO per row. The list is the caller's, also
  // after a failure, when it holds the rows read before it.
  virtual TReturnObjLstDto<T> GetList(const std::vector<std::string>& aSQL, const TSqlParams& aParams = {}) {
    TReturnObjLstDto<T> result;
    result.Clear();
    std::string column;
    try {
      result.Value = new TObjLstDto<T>(fCreateDataset, fObjectsOwnInList);
      blo_sql::ReadRows(fConector, aSQL, aParams, [&](const db::TQuery& row) {
        column.clear();
        auto dto = std::make_unique<T>();
        blo_sql::LoadRow(*dto, row, column);
        blo_sql::MarkAsRecorded(*dto);
        result.Value->Add(dto.get());
        dto.release();  // the list has it now
      });
      result.HasError = false;
    } catch (const std::exception& e) {
      result.Mensage = blo_sql::ReadFailure(fObj, column, e);
    }
    return result;
  }

  virtual TReturnObjLstDto<T> SelectBy(const TBaseField& aFilter) {
    TFilterPair pair = blo_sql::FilterOf(aFilter);
    return SelectBy(pair.FieldName, pair.FieldValue);
  }

  virtual TReturnObjLstDto<T> SelectBy(const std::string& aFieldName, const Variant& aFieldValue) {
    TReturnObjLstDto<T> result;
    result.Clear();
    if (Trim(aFieldName).empty()) {
      result.Mensage = "Informe o nome do campo.";
      return result;
    }
    if (aFieldValue.IsNull()) {
      result.Mensage = "Informe o valor do filtro.";
      return result;
    }
    return SelectBy(std::vector<TFilterPair>{{aFieldName, aFieldValue}});
  }

  virtual TReturnObjLstDto<T> SelectBy(const std::vector<const TBaseField*>& aFilters) {
    std::vector<TFilterPair> pairs;
    for (const TBaseField* field : aFilters) pairs.push_back(blo_sql::FilterOf(*field));
    return SelectBy(pairs);
  }

  virtual TReturnObjLstDto<T> SelectBy(const std::vector<TFilterPair>& aFilters) {
    TReturnObjLstDto<T> result;
    result.Clear();
    if (aFilters.empty()) {
      result.Mensage = "Informe no mínimo um filtro.";
      return result;
    }
    std::vector<std::string> lines = GetDefaultSelect();
    TSqlParams params;
    try {
      blo_sql::AppendFilters(lines, params, aFilters);
    } catch (const EParamError& e) {
      result.Mensage = T().GetTableName() + ": " + e.what();  // refused before any SQL runs
      return result;
    }
    return GetList(lines, params);
  }

  // Writes the current DTO by its state: New and Insert insert, Update updates, Delete deletes; a Ready or
  // Excluded DTO needs nothing.
  virtual TReturnBoolean Post() {
    TReturnBoolean result;
    result.Clear();
    if (!fObj) return blo_sql::NoRecord();
    switch (fObj->State()) {
      case TState::New:
      case TState::Insert: return Insert();
      case TState::Update: return Update();
      case TState::Delete: return Delete();
      case TState::Ready:
      case TState::Excluded: break;
    }
    result.HasError = false;
    result.Value = true;
    return result;
  }

  virtual TReturnBoolean Insert() { return fObj ? blo_sql::Insert(fConector, *fObj, fSql) : blo_sql::NoRecord(); }
  virtual TReturnBoolean Update() { return fObj ? blo_sql::Update(fConector, *fObj, fSql) : blo_sql::NoRecord(); }
  virtual TReturnBoolean Delete() { return fObj ? blo_sql::Delete(fConector, *fObj, fSql) : blo_sql::NoRecord(); }

  virtual void FreeAndNilRegister() {
    delete fObj;
    fObj = nullptr;
  }

 private:
  db::TConnection& fConector;
  bool fCreateDataset = false;
  bool fObjectsOwnInList = true;
  T* fObj = nullptr;
  std::string fSql;
};
