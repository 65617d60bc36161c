#pragma once
// The program's way to talk to MariaDB/MySQL (Connector/C): one connection, auto-commit off,
// errors as EDatabaseError with the server's or client's number.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/exception.h"

struct st_mysql;
struct st_mysql_stmt;

namespace db {

class TQuery;

// The error numbers callers test most.
enum TDbErrorNumber : int {
  erDupEntry = 1062,        // duplicate key
  erNoSuchTable = 1146,
  erBadDb = 1049,
  erAccessDenied = 1045,
  erLockWaitTimeout = 1205,
  erDeadlock = 1213,
  crConnectionError = 2002,  // socket (or TCP with Connector/C) unreachable
  crConnHostError = 2003,    // TCP host unreachable
  crUnknownHost = 2005,      // the host name does not resolve
  crServerGone = 2006,
  crServerLost = 2013,
  crCommandsOutOfSync = 2014,  // a statement while another one's answer is still to be read
};

class EDatabaseError : public Exception {
 public:
  EDatabaseError(int errorNumber, std::string sqlState, std::string message)
      : Exception(std::move(message)), errorNumber_(errorNumber), sqlState_(std::move(sqlState)) {}
  int ErrorNumber() const noexcept { return errorNumber_; }
  const std::string& SqlState() const noexcept { return sqlState_; }

 private:
  int errorNumber_;
  std::string sqlState_;
};

struct TConnectionParams {
  std::string host = "127.0.0.1";
  unsigned port = 3306;
  std::string socket;  // when set, the unix socket is used instead of host and port
  std::string user;
  std::string password;
  std::string database;  // may be empty: no default database
  unsigned connectTimeoutSeconds = 10;
  unsigned readTimeoutSeconds = 0;  // 0: none
  // Without ANSI_QUOTES: the schema's triggers and probes use double-quoted literals.
  std::string sqlMode = "STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION";
  // The language of the server's messages ("pt_BR"); empty keeps the server's. A server without it keeps its own.
  std::string lcMessages;
  // Auto-commit on: every statement settles itself (the companion session below).
  bool autoCommit = false;

  // "host:port" or "socket /path": for messages; never holds the password.
  std::string Address() const;
};

// Prepared statements of one session that no query holds, by their text: a query of the same text takes one
// back instead of preparing it again (a round trip and a parse on the server). The oldest beyond kLimite close.
// The result binding a query made for a kept statement (its column buffers and descriptions), handed on with the
// statement so the next query of the same text reads its rows without binding them again.
struct TResultBinding;
struct TResultBindingDelete {
  void operator()(TResultBinding* binding) const;
};
using TResultBindingPtr = std::unique_ptr<TResultBinding, TResultBindingDelete>;

class TStatementCache {
 public:
  static constexpr size_t kLimite = 32;
  TStatementCache() = default;
  // Closes the statements kept.
  ~TStatementCache();
  TStatementCache(const TStatementCache&) = delete;
  TStatementCache& operator=(const TStatementCache&) = delete;
  // A kept statement of that text, now the caller's, with the binding kept with it (empty when none); nullptr
  // when none.
  st_mysql_stmt* Take(const std::string& sql, TResultBindingPtr* binding = nullptr);
  // Keeps a statement with no result pending, prepared from that text, with its result bound to `binding`'s
  // buffers (or to none).
  void Keep(const std::string& sql, st_mysql_stmt* stmt, TResultBindingPtr binding = {});

 private:
  struct TKept {
    std::string sql;
    st_mysql_stmt* stmt;
    TResultBindingPtr binding;
  };
  std::list<TKept> kept_;
};

class TConnection {
 public:
  // Not connected yet: set the parameters, then Open.
  TConnection() = default;
  // Connects at once.
  explicit TConnection(const TConnectionParams& params);
  // Rolls back what was not committed and closes.
  ~TConnection();
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  const TConnectionParams& Params() const { return params_; }
  // Closes first when connected.
  void SetParams(const TConnectionParams& params);
  // A new session with the session settings; nothing when already connected. A lost connection is closed first.
  void Open();
  // Rolls back what was not committed and closes; nothing when closed.
  void Close();
  bool Connected() const { return handle_ != nullptr && !lost_; }
  // Grows whenever a session ends (Close, or Open after a loss): statements of an earlier one are prepared again.
  uint64_t Session() const { return session_; }
  // Called when a statement finds the connection lost, before the statement's error is raised; until an Open
  // succeeds, again at the start of every further action.
  std::function<void(TConnection&)> OnConnectionLost;

  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const;
  // A savepoint in the open transaction under a name this connection draws ("sp_1", "sp_2", …), returned for
  // the two calls below. Rolling back to it undoes what came after it and keeps it; releasing it keeps the work.
  // Both raise EDatabaseError for a name the server does not hold (the transaction ended meanwhile).
  std::string Savepoint();
  void RollbackToSavepoint(const std::string& nome);
  void ReleaseSavepoint(const std::string& nome);
  // Names the current transaction, unique in the process: it changes at every StartTransaction, Commit,
  // Rollback, session start or end, ExecDirect, ExecScript and SelectDatabase (any of which may end it), so what
  // is kept for one transaction is known stale afterwards.
  uint64_t Transaction() const { return transaction_; }

  std::string ServerVersion() const;           // "10.11.19-MariaDB-..."
  unsigned long ServerVersionNumber() const;   // 101119
  // true when the server answers; a lost connection stays lost (no silent reconnect). EDatabaseError while a
  // statement is in flight.
  bool Ping();

  // Plain-text paths for fixed, program-written SQL only (DDL that prepared statements refuse,
  // CREATE TRIGGER / CREATE FUNCTION, scripts). Values never travel here: use TQuery.
  void ExecDirect(std::string_view fixedSql);
  void ExecScript(std::string_view fixedScript);

  void SelectDatabase(const std::string& name);
  std::string CurrentDatabase();
  int LowerCaseTableNames();

  uint64_t LastInsertId() const;

  // A second session to the same server and database in auto-commit, opened on first use (again after a loss),
  // for work settled at once whatever this connection's transaction holds: the key draws, whose counter rows
  // stay locked only for the drawing statement. Closed with this connection's session and on SelectDatabase.
  TConnection& Companion();

  // The query whose statement was sent and whose answer is not read yet (TQuery::Start); nullptr when none.
  // Until that answer is read every other statement on this connection raises EDatabaseError, and Close reads
  // and drops it first.
  const TQuery* InFlight() const { return inFlight_; }

  // For this layer's own statements; EDatabaseError while a statement is in flight.
  st_mysql* Handle();
  // The handle set for the non-blocking calls (once per session), for the query about to send its statement;
  // the blocking calls work on it as before.
  st_mysql* NonBlockingHandle();
  // Marks `q`'s statement as the one in flight, or none with nullptr.
  void SetInFlight(TQuery* q) { inFlight_ = q; }
  // Raises EDatabaseError when a statement is in flight.
  void CheckNotInFlight() const;
  // The statements kept for this session; the connection holds the only lasting reference and drops it when
  // the session ends or the database or schema may change (ExecDirect, ExecScript, SelectDatabase).
  std::shared_ptr<TStatementCache> Statements();
  // Raises the connection's current error, prefixed by what was being done.
  [[noreturn]] void RaiseError(std::string_view doing);
  [[noreturn]] void RaiseError(int number, const char* sqlState, const char* message, std::string_view doing);

 private:
  void SetAutoCommit(bool on);
  void CallLostHandler();
  void NextTransaction();
  // Handle without the in-flight check: a closed or lost session raises.
  st_mysql* OpenHandle();
  TConnectionParams params_;
  st_mysql* handle_ = nullptr;
  bool explicitTransaction_ = false;
  bool lost_ = false;
  bool reconnectPending_ = false;
  bool inLostHandler_ = false;
  uint64_t session_ = 0;
  uint64_t transaction_ = 0;
  uint64_t savepoints_ = 0;
  bool nonBlocking_ = false;  // MYSQL_OPT_NONBLOCK set on this session's handle
  TQuery* inFlight_ = nullptr;
  std::shared_ptr<TStatementCache> statements_;
  std::unique_ptr<TConnection> companion_;
};

}  // namespace db
