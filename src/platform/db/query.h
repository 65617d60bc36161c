#pragma once
// A statement with :name parameters, every value bound through the prepared-statement protocol.
// "::" stands for a literal ':'; a ':' inside a quoted literal, a quoted name or a comment is text.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"
#include "platform/rtl/variant.h"

struct st_mysql_stmt;

namespace db {

enum class TFieldType {
  ftUnknown,
  ftString,    // CHAR, VARCHAR, ENUM, SET, JSON
  ftMemo,      // TEXT kinds
  ftSmallint,  // TINYINT, SMALLINT, YEAR
  ftInteger,   // MEDIUMINT, INT
  ftLargeint,  // BIGINT, BIT, unsigned INT
  ftFloat,     // FLOAT, DOUBLE, DECIMAL with more than four decimals
  ftBCD,       // DECIMAL with up to four decimals: Currency
  ftDate,
  ftTime,
  ftDateTime,  // DATETIME, TIMESTAMP
  ftBlob,      // binary kinds
  ftBoolean,   // in-memory tables only; the server has no Boolean column
};

struct TFieldInfo {
  std::string name;       // the column's label in the result
  std::string orgName;    // the column in its table
  std::string table;      // the table in the FROM clause (alias when aliased)
  std::string orgTable;   // the real table
  TFieldType type = TFieldType::ftUnknown;
  int nativeType = 0;     // enum_field_types
  unsigned long size = 0; // characters for text, digits for numbers
  unsigned decimals = 0;
  bool notNull = false;
  bool primaryKey = false;
  bool autoIncrement = false;
  bool isUnsigned = false;
  bool noDefault = false;  // NOT NULL columns without a default must be given a value
};

// SQL text with its :name markers turned into '?', and the names in order of appearance.
struct TParsedSql {
  std::string text;
  std::vector<std::string> markers;
  std::vector<std::string> names;   // each distinct name once (as first written), in order of first appearance
  std::vector<size_t> markerNames;  // by marker: the place of its name in names
};
TParsedSql ParseParameters(std::string_view sql);

class TParam {
 public:
  explicit TParam(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }
  bool Assigned() const { return assigned_; }
  const Variant& Value() const { return value_; }
  TParam& operator=(Variant v) {
    value_ = std::move(v);
    assigned_ = true;
    return *this;
  }
  void SetNull() { *this = Variant(); }
  void Clear() {
    value_ = Variant();
    assigned_ = false;
  }

 private:
  std::string name_;
  Variant value_;
  bool assigned_ = false;
};

class TQuery {
 public:
  TQuery(TConnection& connection, std::string sql = {});
  ~TQuery();
  TQuery(const TQuery&) = delete;
  TQuery& operator=(const TQuery&) = delete;

  TConnection& Connection() { return connection_; }
  // New text: closes, forgets the parameters' values.
  void SetSQL(std::string sql);
  const std::string& SQL() const { return sql_; }

  // Each distinct name once, in order of first appearance.
  const std::vector<TParam>& Params() const { return params_; }
  TParam& ParamByName(std::string_view name);  // EDatabaseError when the SQL has no such parameter
  TParam& Param(size_t index) { return params_.at(index); }  // by its place in Params()
  TParam* FindParam(std::string_view name);
  void ClearParams();

  // A statement that returns no rows: the affected rows (rows found, for UPDATE).
  uint64_t ExecSQL();
  uint64_t RowsAffected() const { return rowsAffected_; }
  uint64_t LastInsertId() const { return lastInsertId_; }

  // A statement that returns rows: all rows are fetched to the client, then read forwards.
  void Open();
  // The same, each row read from the server as Next reaches it, so memory does not grow with the result:
  // RecordCount stays 0, and no other statement may run on the connection until Eof or Close.
  void OpenForward();
  // Open in two steps, so that the program works on other rows while the server runs this statement: Start binds
  // the parameters and sends it without waiting for its answer; until that answer is read (Ready, OpenStarted or
  // Close) the connection refuses every other statement, while the rows other queries read whole stay readable.
  void Start();
  // After Start: reads what has come of the answer, its rows included, without waiting for more; true once it is
  // read whole and the connection is free again. Calling it while other work goes on keeps the server sending.
  bool Ready();
  // After Start: waits for the answer and gives its rows, read whole, as Open does; its error as Open's.
  void OpenStarted();
  // Between Start and OpenStarted or Close.
  bool Started() const { return started_; }
  // Also reads and drops the answer of a started statement, leaving the connection free.
  void Close();
  bool Active() const { return active_; }
  bool Eof() const { return eof_; }
  void Next();
  // After Open only: the row numbered `linha` (0 the first) becomes the current one; past the last, Eof.
  // EDatabaseError after OpenForward.
  void MoveTo(uint64_t linha);
  uint64_t RecordCount() const { return recordCount_; }

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  const std::vector<TFieldInfo>& Fields() const { return fields_; }
  const TFieldInfo& FieldInfo(int index) const;
  int FieldIndex(const std::string& name) const;  // -1 when absent; names compare without letter case
  const Variant& Field(int index) const;
  const Variant& FieldByName(const std::string& name) const;  // EDatabaseError when absent
  bool IsNull(int index) const { return Field(index).IsNull(); }

 private:
  struct Buffers;
  friend struct TResultBinding;
  void Prepare();
  // Hands the statement back to the connection's cache while that session lasts, else closes it.
  void ReleaseStatement();
  void BindParams();
  // Binds the parameters and runs the statement; raises its error.
  void Execute();
  // Runs the bound statement until the server takes it; `attempt` counts the runs before.
  void Run(size_t attempt);
  // A statement whose result came with other columns than it was prepared with (its table altered since, here or
  // at another station): closed, which reads what was sent, its error kept for RebindStale.
  void DropStale();
  // After DropStale: a read is bound again on a new statement; anything else raises the kept error.
  void RebindStale(size_t attempt);
  // Moves a started statement on: reads its answer and as many of its rows as have come (waiting for them all when
  // `wait`); true once every row is read and the connection is free again. Raises nothing: OpenStarted raises what
  // went wrong.
  bool Advance(bool wait);
  void OpenResult(bool forward);
  // The columns of the executed statement and their binding; its rows read whole first unless `forward`
  // (`stored`: they were already).
  void BindColumns(bool forward, bool stored);
  // Whether the statement's result still has the binding and the column types this query bound for it.
  bool SameBoundColumns() const;
  void FetchRow();
  // Reads again, into buffers grown to fit, the columns the last fetch cut short.
  void FetchTruncated();
  [[noreturn]] void RaiseStmtError(std::string_view doing);

  TConnection& connection_;
  std::string sql_;
  std::shared_ptr<const TParsedSql> parsed_;  // shared with the other queries of the same text
  std::vector<TParam> params_;
  size_t nextParam_ = 0;  // where FindParam looks first: past the last parameter it found
  st_mysql_stmt* stmt_ = nullptr;
  uint64_t stmtSession_ = 0;  // the connection's session the statement was prepared on
  std::weak_ptr<TStatementCache> cache_;  // alive only while the connection and that session are
  std::unique_ptr<Buffers> buffers_;
  std::vector<TFieldInfo> fields_;
  std::vector<Variant> row_;
  bool active_ = false;
  bool forward_ = false;
  bool started_ = false;
  int asyncStatus_ = 0;    // what the non-blocking run waits for; 0 once it is done
  bool storing_ = false;   // the non-blocking run reads the rows, its execution done
  int execResult_ = 0, storeResult_ = 0;
  int socket_ = -1;
  st_mysql* asyncHandle_ = nullptr;
  std::string staleState_, staleMessage_;
  bool eof_ = true;
  uint64_t rowsAffected_ = 0;
  uint64_t lastInsertId_ = 0;
  uint64_t recordCount_ = 0;
  // The statement's result is bound to buffers_ (for a forward or a stored read), the columns' descriptions kept in
  // boundFields_ between reads: the next execution of the same statement binds nothing again.
  bool bound_ = false;
  bool boundForward_ = false;
  std::vector<TFieldInfo> boundFields_;
};

}  // namespace db
