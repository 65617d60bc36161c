/*
 * Keeps one client session to MariaDB or MySQL and turns client library failures into
 * EDatabaseError. Statements reach the server through Handle(), which refuses while another
 * statement's answer is unread and, after a reported loss, first lets OnConnectionLost open a new
 * session. RaiseError marks a loss and still fails the interrupted work, even when the handler has
 * reconnected. Close releases the statement cache, the companion and the handle in that order, and
 * the session and transaction numbers move on so that whatever was kept under the old ones can be
 * told stale.
 */
#include "platform/db/connection.h"

#include <mysql.h>
#include <errmsg.h>

#include <atomic>
#include <cstdio>

#include "platform/db/query.h"
#include "platform/rtl/datetime.h"

namespace db {

std::string TConnectionParams::Address() const {
  if (!socket.empty()) return "socket " + socket;
  return host + ":" + std::to_string(port);
}

TStatementCache::~TStatementCache() {
  for (TKept& k : kept_) mysql_stmt_close(k.stmt);
}

// Searches from the newest entry and takes the match out of the list, so no two queries ever hold
// the same statement. The same text may be kept more than once; each call hands out one of them.
st_mysql_stmt* TStatementCache::Take(const std::string& sql, TResultBindingPtr* binding) {
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->sql != sql) continue;
    st_mysql_stmt* stmt = it->stmt;
    if (binding) *binding = std::move(it->binding);
    kept_.erase(it);
    return stmt;
  }
  return nullptr;
}

// Newest first, so the back of the list is the one kept longest ago: with kLimite at 32, keeping a
// 33rd statement closes that one.
void TStatementCache::Keep(const std::string& sql, st_mysql_stmt* stmt, TResultBindingPtr binding) {
  kept_.push_front(TKept{sql, stmt, std::move(binding)});
  if (kept_.size() <= kLimite) return;
  // The statement goes before the buffers its result is bound to.
  mysql_stmt_close(kept_.back().stmt);
  kept_.pop_back();
}

namespace {
// Shared by all connections, which makes a number unique in the process. The first one drawn is 1,
// so 0 means that none was drawn yet.
std::atomic<uint64_t> gTransactionSerial{0};
}  // namespace

void TConnection::NextTransaction() { transaction_ = ++gTransactionSerial; }

TConnection::TConnection(const TConnectionParams& params) : params_(params) { Open(); }

TConnection::~TConnection() {
  Close();
  statements_.reset();
}

std::shared_ptr<TStatementCache> TConnection::Statements() {
  if (!statements_) statements_ = std::make_shared<TStatementCache>();
  return statements_;
}

// Close comes first because it still works on the old session; the new parameters take effect at
// the next Open.
void TConnection::SetParams(const TConnectionParams& params) {
  Close();
  params_ = params;
}

void TConnection::Open() {
  // A lost session still has its handle, so it passes this test and is cleaned up by Close before
  // the new one is made.
  if (handle_ && !lost_) return;
  Close();
  NextTransaction();
  const TConnectionParams& params = params_;
  handle_ = mysql_init(nullptr);
  if (!handle_) throw EDatabaseError(CR_OUT_OF_MEMORY, "HY000", "Sem memória para a conexão com o banco de dados");
  my_bool off = 0;
  // A reconnect inside the library would silently drop the open transaction, the session settings
  // and the prepared statements; a loss has to surface as an error instead.
  mysql_options(handle_, MYSQL_OPT_RECONNECT, &off);
  unsigned int timeout = params.connectTimeoutSeconds;
  mysql_options(handle_, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  if (params.readTimeoutSeconds > 0) {
    unsigned int rt = params.readTimeoutSeconds;
    mysql_options(handle_, MYSQL_OPT_READ_TIMEOUT, &rt);
    mysql_options(handle_, MYSQL_OPT_WRITE_TIMEOUT, &rt);
  }
  mysql_options(handle_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  // Named explicitly because the library would otherwise take the unix socket for the host
  // "localhost", ignoring the port.
  unsigned int protocol = params.socket.empty() ? MYSQL_PROTOCOL_TCP : MYSQL_PROTOCOL_SOCKET;
  mysql_options(handle_, MYSQL_OPT_PROTOCOL, &protocol);
  const char* db = params.database.empty() ? nullptr : params.database.c_str();
  // CLIENT_FOUND_ROWS makes an UPDATE report the rows it matched, not those it changed: setting a
  // value a row already holds counts 1 instead of 0.
  if (!mysql_real_connect(handle_, params.socket.empty() ? params.host.c_str() : nullptr, params.user.c_str(),
                          params.password.c_str(), db, params.socket.empty() ? params.port : 0,
                          params.socket.empty() ? nullptr : params.socket.c_str(), CLIENT_FOUND_ROWS)) {
    // Number, state and message live in the handle, so they are copied before mysql_close frees
    // it.
    int number = static_cast<int>(mysql_errno(handle_));
    std::string state = mysql_sqlstate(handle_);
    std::string message = "Não foi possível conectar ao servidor de banco de dados em " + params.Address() + ": " +
                          mysql_error(handle_);
    mysql_close(handle_);
    handle_ = nullptr;
    throw EDatabaseError(number, state, message);
  }
  // Cleared before the settings below, which go through Handle() and would be refused on a lost
  // session. A failed connect never gets here, so reconnectPending_ stays set and the next action
  // asks the handler again.
  lost_ = false;
  reconnectPending_ = false;
  explicitTransaction_ = false;
  try {
    SetAutoCommit(params.autoCommit);
    // A station's connection stays inside one transaction for long stretches; every statement must still see
    // what the other stations committed meanwhile (a product registered elsewhere is sold at once).
    ExecDirect("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED");
    TQuery mode(*this, "SET SESSION sql_mode = :mode");
    mode.ParamByName("mode") = params.sqlMode;
    mode.ExecSQL();
    // The server's NOW() and CURDATE() keep the program's clock when it runs in a zone of its own.
    if (long offset = 0; ClockZoneOffset(offset)) {
      // The sign is written apart from the size: an offset of -10800 seconds gives 180 minutes and
      // "-03:00", 19800 gives 330 and "+05:30".
      const long minutes = (offset < 0 ? -offset : offset) / 60;
      char zone[32];
      std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
      TQuery fuso(*this, "SET SESSION time_zone = :zone");
      fuso.ParamByName("zone") = std::string(zone);
      fuso.ExecSQL();
    }
    if (!params.lcMessages.empty()) {
      try {
        TQuery idioma(*this, "SET SESSION lc_messages = :idioma");
        idioma.ParamByName("idioma") = params.lcMessages;
        idioma.ExecSQL();
      } catch (const EDatabaseError& e) {
        // A server refusal below 2000, such as an unknown language, leaves the session with the
        // server's own messages. Client errors start at 2000 and concern the connection itself, so
        // they fail the Open.
        if (lost_ || e.ErrorNumber() >= 2000) throw;
      }
    }
  } catch (...) {
    // A session with only part of its settings is not kept: the caller gets the error and
    // Connected() is false.
    mysql_close(handle_);
    handle_ = nullptr;
    throw;
  }
}

void TConnection::Close() {
  // Its answer is read and dropped, so that the rollback below is the session's next command.
  if (inFlight_) inFlight_->Close();
  // Prepared statements are closed while the handle they belong to still exists.
  statements_.reset();
  companion_.reset();
  if (!handle_) return;
  if (!lost_) mysql_rollback(handle_);
  mysql_close(handle_);
  handle_ = nullptr;
  // Reached only when there was a handle, so closing an already closed connection leaves the
  // session number as it is.
  ++session_;
  NextTransaction();
  lost_ = false;
  explicitTransaction_ = false;
  nonBlocking_ = false;
}

st_mysql* TConnection::Handle() {
  CheckNotInFlight();
  return OpenHandle();
}

void TConnection::CheckNotInFlight() const {
  if (inFlight_)
    throw EDatabaseError(CR_COMMANDS_OUT_OF_SYNC, "HY000",
                         "A conexão com o banco de dados em " + params_.Address() +
                             " ainda espera a resposta de outra instrução: " + inFlight_->SQL());
}

st_mysql* TConnection::NonBlockingHandle() {
  // Handle() goes before the test of nonBlocking_: it may run the lost handler, whose Open
  // replaces the handle and clears the flag.
  st_mysql* h = Handle();
  if (!nonBlocking_) {
    if (mysql_options(h, MYSQL_OPT_NONBLOCK, 0) != 0)
      throw EDatabaseError(CR_OUT_OF_MEMORY, "HY000", "Sem memória para as chamadas sem espera da conexão com o banco");
    nonBlocking_ = true;
  }
  return h;
}

// The state is tested afresh after the handler: if it opened a session, the caller's action simply
// goes on in that one. Otherwise the error tells a closed connection (no handle, not lost) from a
// lost one.
st_mysql* TConnection::OpenHandle() {
  // A loss that no reconnect has mended yet: every new action asks the handler again.
  if ((!handle_ || lost_) && reconnectPending_) CallLostHandler();
  if (!handle_ && !lost_)
    throw EDatabaseError(CR_SERVER_GONE_ERROR, "HY000",
                         "A conexão com o banco de dados em " + params_.Address() + " está fechada");
  if (!handle_ || lost_)
    throw EDatabaseError(CR_SERVER_LOST, "HY000",
                         "A conexão com o banco de dados em " + params_.Address() +
                             " foi perdida; o trabalho não confirmado foi perdido");
  return handle_;
}

void TConnection::RaiseError(std::string_view doing) {
  RaiseError(static_cast<int>(mysql_errno(handle_)), mysql_sqlstate(handle_), mysql_error(handle_), doing);
}

// Only the two loss numbers mark the session lost and call the handler; any other error leaves it
// usable. An exception thrown by the handler replaces the one built here.
void TConnection::RaiseError(int number, const char* sqlState, const char* message, std::string_view doing) {
  // Both texts may belong to the handle, which the lost-connection handler can close: copy them first.
  const std::string state = sqlState ? sqlState : "HY000";
  std::string text;
  if (number == CR_SERVER_GONE_ERROR || number == CR_SERVER_LOST) {
    lost_ = true;
    reconnectPending_ = true;
    text = "A conexão com o banco de dados em " + params_.Address() +
           " foi perdida; o trabalho não confirmado foi perdido: " + message;
    // The handler may open a new session; the interrupted work still fails below.
    CallLostHandler();
  } else {
    text = message;
  }
  if (!doing.empty()) text = std::string(doing) + ": " + text;
  throw EDatabaseError(number, state, text);
}

// The handler usually works on this same connection, and a failure there comes back through
// RaiseError; inLostHandler_ stops that from calling it again without end. The flag is cleared on
// an exception too, or later losses would go unreported.
void TConnection::CallLostHandler() {
  if (!OnConnectionLost || inLostHandler_) return;
  inLostHandler_ = true;
  try {
    OnConnectionLost(*this);
  } catch (...) {
    inLostHandler_ = false;
    throw;
  }
  inLostHandler_ = false;
}

void TConnection::SetAutoCommit(bool on) {
  if (mysql_autocommit(Handle(), on ? 1 : 0) != 0) RaiseError("autocommit");
}

void TConnection::StartTransaction() {
  ExecDirect("START TRANSACTION");
  // Set only once the server has accepted the statement; ExecDirect has already drawn the new
  // transaction number.
  explicitTransaction_ = true;
}

void TConnection::Commit() {
  // Drawn before the commit is sent, so that what was kept for the transaction is stale even when
  // the commit fails and its outcome is unknown.
  NextTransaction();
  if (mysql_commit(Handle()) != 0) RaiseError("Commit");
  explicitTransaction_ = false;
}

void TConnection::Rollback() {
  // The lost session's work is gone already; undoing it must not ask for a reconnect.
  NextTransaction();
  if ((!handle_ || lost_) && reconnectPending_) {
    explicitTransaction_ = false;
    return;
  }
  if (mysql_rollback(Handle()) != 0) RaiseError("Rollback");
  explicitTransaction_ = false;
}

namespace {

// Only names drawn by Savepoint reach the statement text.
bool NomeSavepointValido(const std::string& nome) {
  // The shortest valid name is "sp_1"; "sp_" alone or "sp_1x" is refused. An identifier cannot be
  // bound as a parameter, so this check guards the concatenation.
  if (nome.size() < 4 || nome.compare(0, 3, "sp_") != 0) return false;
  for (size_t i = 3; i < nome.size(); ++i)
    if (nome[i] < '0' || nome[i] > '9') return false;
  return true;
}

}  // namespace

// The counter is never reset, so a name is not drawn twice on one connection. The statement is
// sent directly because ExecDirect would drop the statement cache and draw a new transaction
// number, although the transaction goes on.
std::string TConnection::Savepoint() {
  const std::string nome = "sp_" + std::to_string(++savepoints_);
  const std::string sql = "SAVEPOINT " + nome;
  st_mysql* h = Handle();
  if (mysql_real_query(h, sql.data(), sql.size()) != 0) RaiseError("Savepoint");
  return nome;
}

void TConnection::RollbackToSavepoint(const std::string& nome) {
  if (!NomeSavepointValido(nome)) throw EDatabaseError(0, "HY000", "Savepoint inválido: " + nome);
  // Keys reserved after the savepoint are given back with the rows that used them.
  NextTransaction();
  const std::string sql = "ROLLBACK TO SAVEPOINT " + nome;
  st_mysql* h = Handle();
  if (mysql_real_query(h, sql.data(), sql.size()) != 0) RaiseError("RollbackToSavepoint");
}

void TConnection::ReleaseSavepoint(const std::string& nome) {
  if (!NomeSavepointValido(nome)) throw EDatabaseError(0, "HY000", "Savepoint inválido: " + nome);
  const std::string sql = "RELEASE SAVEPOINT " + nome;
  st_mysql* h = Handle();
  if (mysql_real_query(h, sql.data(), sql.size()) != 0) RaiseError("ReleaseSavepoint");
}

bool TConnection::InTransaction() const {
  if (!handle_ || lost_) return false;
  if (explicitTransaction_) return true;
  // With auto-commit off a transaction also begins without START TRANSACTION; the status the
  // server sent with its last answer shows it, without a round trip.
  unsigned int status = 0;
  mariadb_get_infov(handle_, MARIADB_CONNECTION_SERVER_STATUS, &status);
  return (status & SERVER_STATUS_IN_TRANS) != 0;
}

std::string TConnection::ServerVersion() const { return handle_ ? mysql_get_server_info(handle_) : ""; }

unsigned long TConnection::ServerVersionNumber() const { return handle_ ? mysql_get_server_version(handle_) : 0; }

bool TConnection::Ping() {
  if (!handle_ || lost_) return false;
  CheckNotInFlight();
  if (mysql_ping(handle_) == 0) return true;
  // Only marks the loss: neither the handler nor an exception follows, and the caller decides
  // whether to Open again.
  lost_ = true;
  return false;
}

// The cache and the transaction number are dropped before the statement runs, since DDL commits
// implicitly and may change tables that kept statements were prepared on. Results are read to the
// end, or the next command would be out of sync.
void TConnection::ExecDirect(std::string_view fixedSql) {
  statements_.reset();
  NextTransaction();
  st_mysql* h = Handle();
  if (mysql_real_query(h, fixedSql.data(), fixedSql.size()) != 0) RaiseError("");
  // A statement that returned rows: drop them.
  do {
    if (MYSQL_RES* res = mysql_store_result(h)) mysql_free_result(res);
  } while (mysql_more_results(h) && mysql_next_result(h) == 0);
}

void TConnection::ExecScript(std::string_view fixedScript) {
  statements_.reset();
  NextTransaction();
  st_mysql* h = Handle();
  if (mysql_set_server_option(h, MYSQL_OPTION_MULTI_STATEMENTS_ON) != 0) RaiseError("multi-statements");
  int rc = mysql_real_query(h, fixedScript.data(), fixedScript.size());
  int failed = rc != 0 ? 1 : 0;
  int number = 0;
  // Copies of the error, because switching multi-statements off below is a command of its own and
  // overwrites the handle's error.
  std::string state, message;
  if (failed) {
    number = static_cast<int>(mysql_errno(h));
    state = mysql_sqlstate(h);
    message = mysql_error(h);
  } else {
    while (true) {
      if (MYSQL_RES* res = mysql_store_result(h)) mysql_free_result(res);
      if (!mysql_more_results(h)) break;
      int next = mysql_next_result(h);
      // A later statement's failure shows up only here, after the ones before it have run; -1
      // means there are no more results.
      if (next > 0) {
        failed = 1;
        number = static_cast<int>(mysql_errno(h));
        state = mysql_sqlstate(h);
        message = mysql_error(h);
        break;
      }
      if (next < 0) break;
    }
  }
  // The option is left on only for the script itself. After a loss there is no session to switch
  // it off in.
  if (!lost_ && number != CR_SERVER_GONE_ERROR && number != CR_SERVER_LOST)
    mysql_set_server_option(h, MYSQL_OPTION_MULTI_STATEMENTS_OFF);
  if (failed) RaiseError(number, state.c_str(), message.c_str(), "");
}

void TConnection::SelectDatabase(const std::string& name) {
  statements_.reset();
  companion_.reset();
  NextTransaction();
  if (mysql_select_db(Handle(), name.c_str()) != 0) RaiseError("USE " + name);
  // Updated only after the server agreed, so that a later Open and a new companion start in the
  // database really selected.
  params_.database = name;
}

TConnection& TConnection::Companion() {
  OpenHandle();  // a closed or lost session has no companion; its own statements do not wait for this one's
  if (!companion_) {
    TConnectionParams p = params_;
    p.autoCommit = true;
    companion_ = std::make_unique<TConnection>(p);
  } else if (!companion_->Connected()) {
    // Reopened in place, so a reference handed out earlier stays valid. The companion has no lost
    // handler of its own: its loss fails the work under way and is mended here at the next call.
    companion_->Open();
  }
  return *companion_;
}

std::string TConnection::CurrentDatabase() {
  TQuery q(*this, "SELECT DATABASE()");
  q.Open();
  return q.Eof() ? "" : q.Field(0).AsString();
}

int TConnection::LowerCaseTableNames() {
  TQuery q(*this, "SELECT @@lower_case_table_names");
  q.Open();
  return q.Eof() ? 0 : q.Field(0).AsInteger();
}

uint64_t TConnection::LastInsertId() const { return handle_ ? mysql_insert_id(handle_) : 0; }

}  // namespace db
