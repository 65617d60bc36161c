/*
 * Runs MySQL statements through the client library's prepared-statement calls and turns each
 * fetched row into variants. SetSQL rewrites named markers as question marks, BindParams prepares
 * the statement and points it at the parameter values, and BindColumns ties the result to buffers
 * that FetchRow decodes. Open and OpenForward do this while blocking; Start sends the statement,
 * Ready polls it and OpenStarted collects the answer. Statement and result binding survive Close,
 * and ReleaseStatement hands them to the connection's cache, so the buffers have to stay with the
 * statement that points into them.
 */
#include "platform/db/query.h"

#include <mysql.h>
#include <errmsg.h>

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/rtl/recent_texts.h"
#include "platform/rtl/text.h"

namespace db {

namespace {

bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Names are mostly given as the statement spells them.
  if (a == b) return true;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Charset number 63 is MySQL's binary set and tells BLOB from TEXT, since both arrive with the
// same type codes. An unsigned INT reaches 4294967295, more than 32 signed bits hold, so it
// becomes ftLargeint. Decimals with up to four places become ftBCD, while a DECIMAL(10,6) becomes
// ftFloat.
TFieldType MapType(const MYSQL_FIELD& f) {
  const bool binary = f.charsetnr == 63;
  switch (f.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_YEAR: return TFieldType::ftSmallint;
    case MYSQL_TYPE_INT24: return TFieldType::ftInteger;
    case MYSQL_TYPE_LONG: return (f.flags & UNSIGNED_FLAG) ? TFieldType::ftLargeint : TFieldType::ftInteger;
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_BIT: return TFieldType::ftLargeint;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE: return TFieldType::ftFloat;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL: return f.decimals <= 4 ? TFieldType::ftBCD : TFieldType::ftFloat;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE: return TFieldType::ftDate;
    case MYSQL_TYPE_TIME: return TFieldType::ftTime;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP: return TFieldType::ftDateTime;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB: return binary ? TFieldType::ftBlob : TFieldType::ftMemo;
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR: return binary ? TFieldType::ftBlob : TFieldType::ftString;
    default: return binary ? TFieldType::ftBlob : TFieldType::ftString;
  }
}

// Drops the rows read and the results a procedure sends after them: until the last one is read the session
// refuses every other command, and a statement kept for reuse is never closed, which would read them.
void FreeResults(MYSQL_STMT* stmt) {
  mysql_stmt_free_result(stmt);
  while (mysql_stmt_more_results(stmt) && mysql_stmt_next_result(stmt) == 0) mysql_stmt_free_result(stmt);
}

// A statement that only reads: its first word, past blanks, brackets and comments, is SELECT, WITH or SHOW.
bool SoLeitura(std::string_view sql) {
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (std::isspace(static_cast<unsigned char>(c)) || c == '(') {
      ++i;
    } else if (c == '#' || (c == '-' && sql.substr(i, 2) == "--")) {
      i = sql.find('\n', i);
    } else if (c == '/' && sql.substr(i, 2) == "/*") {
      i = sql.find("*/", i);
      if (i != std::string_view::npos) i += 2;
    } else {
      break;
    }
    // A comment that never ends leaves no first word, so the statement is not taken for a read and
    // will not be run a second time.
    if (i == std::string_view::npos) return false;
  }
  size_t j = i;
  while (j < sql.size() && IdentChar(sql[j])) ++j;
  const std::string_view word = sql.substr(i, j - i);
  return SameName(word, "SELECT") || SameName(word, "WITH") || SameName(word, "SHOW");
}

MYSQL_TIME ToMysqlTime(TDateTime value, enum_mysql_timestamp_type kind) {
  MYSQL_TIME t;
  std::memset(&t, 0, sizeof t);
  t.time_type = kind;
  if (kind == MYSQL_TIMESTAMP_TIME) {
    // A time may exceed a day or be negative in MySQL; keep whole milliseconds.
    long long ms = std::llround(std::fabs(value) * 86400000.0);
    t.neg = value < 0;
    t.second_part = static_cast<unsigned long>(ms % 1000) * 1000;
    long long s = ms / 1000;
    t.second = static_cast<unsigned>(s % 60);
    t.minute = static_cast<unsigned>((s / 60) % 60);
    // Hours are not cut at 24: -1.5 days gives 129600000 ms, so neg is set, s is 129600 and the
    // time is 36:00:00. The fraction is in microseconds, which is why the milliseconds are
    // multiplied by 1000.
    t.hour = static_cast<unsigned>(s / 3600);
    return t;
  }
  TDateParts d;
  TTimeParts tm;
  DecodeDateTime(value, d, tm);
  t.year = static_cast<unsigned>(d.year);
  t.month = static_cast<unsigned>(d.month);
  t.day = static_cast<unsigned>(d.day);
  if (kind == MYSQL_TIMESTAMP_DATETIME) {
    t.hour = static_cast<unsigned>(tm.hour);
    t.minute = static_cast<unsigned>(tm.minute);
    t.second = static_cast<unsigned>(tm.second);
    t.second_part = static_cast<unsigned long>(tm.millisecond) * 1000;
  }
  return t;
}

}  // namespace

// Copies the text while replacing each named marker outside literals and comments with a question
// mark. markers holds the names in order of appearance, names holds each distinct one once, and
// markerNames links the first to the second: a = :x and b = :X and c = :y gives markers x, X, y,
// names x, y and markerNames 0, 0, 1. Each pass of the loop moves i forward, so the scan ends on
// unfinished input too.
TParsedSql ParseParameters(std::string_view sql) {
  TParsedSql out;
  out.text.reserve(sql.size());
  const size_t n = sql.size();
  size_t i = 0;
  auto copyUntil = [&](size_t end) {
    out.text.append(sql.substr(i, end - i));
    i = end;
  };
  while (i < n) {
    char c = sql[i];
    if (c == '\'' || c == '"' || c == '`') {
      size_t j = i + 1;
      while (j < n) {
        // A backslash escapes the next character in quoted text but not in backticks. The step of
        // two may pass the end, so the copy below is cut at n; a literal without its closing quote
        // takes the rest of the text.
        if (sql[j] == '\\' && c != '`') {
          j += 2;
          continue;
        }
        if (sql[j] == c) {
          if (j + 1 < n && sql[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      copyUntil(std::min(n, j + 1));
    } else if (c == '#' || (c == '-' && i + 1 < n && sql[i + 1] == '-' &&
                            (i + 2 == n || std::isspace(static_cast<unsigned char>(sql[i + 2]))))) {
      // As in MySQL, two dashes open a comment only before a blank or at the end, so 5--3 remains
      // an expression. The line break is left for the next pass.
      size_t j = sql.find('\n', i);
      copyUntil(j == std::string_view::npos ? n : j);
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      size_t j = sql.find("*/", i + 2);
      copyUntil(j == std::string_view::npos ? n : j + 2);
    } else if (c == ':' && i + 1 < n && sql[i + 1] == ':') {
      // A doubled colon is how a statement writes a plain colon in front of a name.
      out.text += ':';
      i += 2;
    } else if (c == ':' && i + 1 < n && IdentStart(sql[i + 1])) {
      size_t j = i + 1;
      while (j < n && IdentChar(sql[j])) ++j;
      const std::string_view name = sql.substr(i + 1, j - i - 1);
      out.markers.emplace_back(name);
      const auto same = std::find_if(out.names.begin(), out.names.end(),
                                     [&](const std::string& n) { return SameName(n, name); });
      // The index is taken before the name is added: a new name gets the current length of names,
      // which is the place it is about to fill.
      out.markerNames.push_back(static_cast<size_t>(same - out.names.begin()));
      if (same == out.names.end()) out.names.emplace_back(name);
      out.text += '?';
      i = j;
    } else {
      // Plain text up to the next character that may open a literal, a comment or a marker, in one piece.
      copyUntil(std::min(n, FindFirstOfAny(sql, "'\"`#-/:", i + 1)));
    }
  }
  return out;
}

// Memory that the library reads parameters from and writes columns into. The MYSQL_BIND entries
// hold addresses inside paramStore and columns, so those vectors must keep their size while a
// binding is in use; moving the unique_ptr to another owner leaves the addresses as they are.
struct TQuery::Buffers {
  struct ParamStore {
    std::string bytes;
    long long integer = 0;
    double real = 0;
    signed char tiny = 0;
    MYSQL_TIME time{};
    unsigned long length = 0;
  };
  std::vector<MYSQL_BIND> params;
  std::vector<ParamStore> paramStore;
  struct Column {
    std::vector<char> data;
    unsigned long length = 0;
    my_bool isNull = 0;
    my_bool error = 0;
  };
  std::vector<MYSQL_BIND> result;
  std::vector<Column> columns;
};

// What a statement takes along into the cache: the buffers its result is bound to, the matching
// column descriptions, and whether the binding was made for a forward read, which sizes buffers
// differently.
struct TResultBinding {
  std::unique_ptr<TQuery::Buffers> buffers;
  std::vector<TFieldInfo> fields;
  bool forward = false;
};

void TResultBindingDelete::operator()(TResultBinding* binding) const { delete binding; }

TQuery::TQuery(TConnection& connection, std::string sql) : connection_(connection) {
  if (!sql.empty()) {
    SetSQL(std::move(sql));
  } else {
    // parsed_ is dereferenced elsewhere without a test, so queries without text share one empty
    // parse instead of holding null.
    static const auto vazio = std::make_shared<const TParsedSql>();
    parsed_ = vazio;
  }
}

TQuery::~TQuery() {
  if (started_) Close();
  ReleaseStatement();
}

// Passes the statement to the cache under its rewritten text, or closes it when the cache is gone
// or the statement holds an error. stmt_ is cleared first, so the query no longer refers to a
// statement it has given away.
void TQuery::ReleaseStatement() {
  if (!stmt_) return;
  st_mysql_stmt* stmt = stmt_;
  stmt_ = nullptr;
  const bool bound = std::exchange(bound_, false);
  std::vector<TFieldInfo> fields = fields_.empty() ? std::move(boundFields_) : std::move(fields_);
  boundFields_.clear();
  // A live cache means the connection and the statement's session still exist.
  if (std::shared_ptr<TStatementCache> cache = cache_.lock()) {
    if (active_) FreeResults(stmt);
    active_ = false;
    // The result stays bound to this query's buffers, which go with the statement to its next holder.
    if (bound && buffers_ && mysql_stmt_errno(stmt) == 0) {
      TResultBindingPtr binding(new TResultBinding{std::move(buffers_), std::move(fields), boundForward_});
      cache->Keep(parsed_->text, stmt, std::move(binding));
      return;
    }
    // Without buffers to send along, each column is bound as NULL so the kept statement holds no
    // address in memory this query may free. A statement without columns needs no binding.
    std::vector<MYSQL_BIND> sinBuffer(mysql_stmt_field_count(stmt), MYSQL_BIND{});
    for (MYSQL_BIND& b : sinBuffer) b.buffer_type = MYSQL_TYPE_NULL;
    if (mysql_stmt_errno(stmt) == 0 && (sinBuffer.empty() || mysql_stmt_bind_result(stmt, sinBuffer.data()) == 0)) {
      cache->Keep(parsed_->text, stmt);
      return;
    }
  }
  mysql_stmt_close(stmt);
}

void TQuery::SetSQL(std::string sql) {
  // The old statement is released while parsed_ still has its text, because that text is its key
  // in the cache. Parameters are built anew below, so values set for the former text are lost.
  Close();
  ReleaseStatement();
  sql_ = std::move(sql);
  // Forms run the same few texts again and again; each thread keeps its own.
  thread_local TTextosRecentes<std::shared_ptr<const TParsedSql>, 16> recentes;
  if (const std::shared_ptr<const TParsedSql>* lido = recentes.Find(sql_))
    parsed_ = *lido;
  else
    parsed_ = recentes.Put(sql_, std::make_shared<const TParsedSql>(ParseParameters(sql_)));
  params_.clear();
  for (const std::string& name : parsed_->names) params_.emplace_back(name);
  nextParam_ = 0;
}

TParam* TQuery::FindParam(std::string_view name) {
  // Values are mostly given in the statement's order, so the search starts past the last name found and goes
  // round; the names are distinct, so where it starts changes only how soon it finds one.
  const size_t n = params_.size();
  for (size_t i = 0; i < n; ++i) {
    // After the last of three names nextParam_ is 3, and 3 % 3 starts again at 0. With no
    // parameters the loop body does not run, so there is no division by zero.
    const size_t k = (nextParam_ + i) % n;
    if (SameName(params_[k].Name(), name)) {
      nextParam_ = k + 1;
      return &params_[k];
    }
  }
  return nullptr;
}

TParam& TQuery::ParamByName(std::string_view name) {
  if (TParam* p = FindParam(name)) return *p;
  throw EDatabaseError(CR_PARAMS_NOT_BOUND, "07001", Concat("Parâmetro '", name, "' não existe na instrução"));
}

void TQuery::ClearParams() {
  for (TParam& p : params_) p.Clear();
}

// Number, state and text are copied first because they belong to the statement, which is closed
// when the server connection is lost. Callers have no path for a return, so they depend on
// RaiseError throwing.
void TQuery::RaiseStmtError(std::string_view doing) {
  int number = static_cast<int>(mysql_stmt_errno(stmt_));
  std::string state = mysql_stmt_sqlstate(stmt_);
  std::string message = mysql_stmt_error(stmt_);
  if (number == CR_SERVER_GONE_ERROR || number == CR_SERVER_LOST) {
    mysql_stmt_close(stmt_);
    stmt_ = nullptr;
  }
  connection_.RaiseError(number, state.c_str(), message.c_str(), doing);
}

void TQuery::Prepare() {
  // A statement of an earlier session died with it; its errors would mark the new session as lost.
  if (stmt_ && stmtSession_ != connection_.Session()) {
    mysql_stmt_close(stmt_);
    stmt_ = nullptr;
  }
  if (stmt_) return;
  // A new statement: whatever this query bound before was another one's.
  bound_ = false;
  boundFields_.clear();
  MYSQL* h = connection_.Handle();
  std::shared_ptr<TStatementCache> cache = connection_.Statements();
  TResultBindingPtr binding;
  // A cached statement may bring the buffers its result is bound to. They replace this query's own
  // here, before BindParams looks at buffers_ and fills in the parameters.
  if ((stmt_ = cache->Take(parsed_->text, &binding)) != nullptr) {
    cache_ = cache;
    stmtSession_ = connection_.Session();
    if (binding && binding->buffers) {
      buffers_ = std::move(binding->buffers);
      boundFields_ = std::move(binding->fields);
      boundForward_ = binding->forward;
      bound_ = true;
    }
    return;
  }
  stmt_ = mysql_stmt_init(h);
  if (!stmt_) connection_.RaiseError("mysql_stmt_init");
  if (mysql_stmt_prepare(stmt_, parsed_->text.data(), parsed_->text.size()) != 0) {
    int number = static_cast<int>(mysql_stmt_errno(stmt_));
    std::string state = mysql_stmt_sqlstate(stmt_);
    std::string message = mysql_stmt_error(stmt_);
    mysql_stmt_close(stmt_);
    stmt_ = nullptr;
    connection_.RaiseError(number, state.c_str(), message.c_str(), "");
  }
  // Makes mysql_stmt_store_result work out the longest value of each column, which BindColumns
  // uses as the buffer size.
  my_bool updateMax = 1;
  mysql_stmt_attr_set(stmt_, STMT_ATTR_UPDATE_MAX_LENGTH, &updateMax);
  cache_ = cache;
  stmtSession_ = connection_.Session();
}

void TQuery::BindParams() {
  const TParsedSql& parsed = *parsed_;
  const size_t count = parsed.markers.size();
  // Missing values are found before Prepare, so such a call prepares nothing on the server.
  for (size_t k = 0; k < count; ++k) {
    if (!params_[parsed.markerNames[k]].Assigned())
      throw EDatabaseError(CR_PARAMS_NOT_BOUND, "07001", "Parâmetro '" + parsed.markers[k] + "' sem valor");
  }
  Prepare();
  if (!buffers_) buffers_ = std::make_unique<Buffers>();
  Buffers& b = *buffers_;
  // Both vectors get their full size before addresses are taken. A name used twice has two entries
  // here, one per question mark, each with its own copy of the value.
  b.params.assign(count, MYSQL_BIND{});
  b.paramStore.assign(count, Buffers::ParamStore{});
  for (size_t k = 0; k < count; ++k) {
    const Variant& v = params_[parsed.markerNames[k]].Value();
    MYSQL_BIND& bind = b.params[k];
    Buffers::ParamStore& s = b.paramStore[k];
    switch (v.Kind()) {
      case TVarKind::vkNull: bind.buffer_type = MYSQL_TYPE_NULL; break;
      case TVarKind::vkString:
      case TVarKind::vkBlob:
        s.bytes = v.AsBytes();
        s.length = static_cast<unsigned long>(s.bytes.size());
        bind.buffer_type = v.Kind() == TVarKind::vkBlob ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
        bind.buffer = s.bytes.data();
        bind.buffer_length = s.length;
        bind.length = &s.length;
        break;
      case TVarKind::vkCurrency:
        // Amounts travel as decimal text, 12.5 as 12.5000, so they do not pass through a binary
        // fraction.
        s.bytes = v.AsCurrency().ToFixed(4);
        s.length = static_cast<unsigned long>(s.bytes.size());
        bind.buffer_type = MYSQL_TYPE_NEWDECIMAL;
        bind.buffer = s.bytes.data();
        bind.buffer_length = s.length;
        bind.length = &s.length;
        break;
      case TVarKind::vkInteger:
      case TVarKind::vkInt64:
        s.integer = v.AsInt64();
        bind.buffer_type = MYSQL_TYPE_LONGLONG;
        bind.buffer = &s.integer;
        break;
      case TVarKind::vkBoolean:
        s.tiny = v.AsBoolean() ? 1 : 0;
        bind.buffer_type = MYSQL_TYPE_TINY;
        bind.buffer = &s.tiny;
        break;
      case TVarKind::vkDouble:
        s.real = v.AsFloat();
        bind.buffer_type = MYSQL_TYPE_DOUBLE;
        bind.buffer = &s.real;
        break;
      case TVarKind::vkDate:
        s.time = ToMysqlTime(v.AsDateTime(), MYSQL_TIMESTAMP_DATE);
        bind.buffer_type = MYSQL_TYPE_DATE;
        bind.buffer = &s.time;
        break;
      case TVarKind::vkTime:
        s.time = ToMysqlTime(v.AsDateTime(), MYSQL_TIMESTAMP_TIME);
        bind.buffer_type = MYSQL_TYPE_TIME;
        bind.buffer = &s.time;
        break;
      case TVarKind::vkDateTime:
        s.time = ToMysqlTime(v.AsDateTime(), MYSQL_TIMESTAMP_DATETIME);
        bind.buffer_type = MYSQL_TYPE_DATETIME;
        bind.buffer = &s.time;
        break;
    }
  }
  // The library copies the MYSQL_BIND entries but not the data, so paramStore has to stay
  // unchanged until the execute.
  if (count > 0 && mysql_stmt_bind_param(stmt_, b.params.data()) != 0) RaiseStmtError("bind");
}

void TQuery::Execute() {
  connection_.CheckNotInFlight();
  BindParams();
  Run(0);
}

// Repeats the execute for as long as the library reports that the result's columns changed since
// the prepare. RaiseStmtError and RebindStale end the loop by throwing; on return stmt_ may be a
// different statement from the one at the start.
void TQuery::Run(size_t attempt) {
  for (; mysql_stmt_execute(stmt_) != 0; ++attempt) {
    if (mysql_stmt_errno(stmt_) != CR_NEW_STMT_METADATA) RaiseStmtError("");
    DropStale();
    RebindStale(attempt);
  }
}

// The texts are saved because closing the statement destroys them. A null stmt_ is also how
// OpenStarted learns that this happened.
void TQuery::DropStale() {
  // The server ran it, but Connector/C refuses that result on this statement for good.
  staleState_ = mysql_stmt_sqlstate(stmt_);
  staleMessage_ = mysql_stmt_error(stmt_);
  mysql_stmt_close(stmt_);
  stmt_ = nullptr;
}

// attempt counts from 0, so Run(0) allows kLimite + 1 rebinds. Each one may take another outdated
// statement from the cache, and the bound stops the search. BindParams runs in full because the
// replacement needs its own parameter binding.
void TQuery::RebindStale(size_t attempt) {
  // A read runs again on another statement; anything else may have changed data and reports the error.
  if (!SoLeitura(parsed_->text) || attempt > TStatementCache::kLimite)
    connection_.RaiseError(CR_NEW_STMT_METADATA, staleState_.c_str(), staleMessage_.c_str(), "");
  BindParams();
}

// started_ and the in-flight mark are set before the send, so Close and the destructor know there
// is an answer to read. The start call returns the events it waits for, or 0 when finished, and
// Advance(false) takes it as far as it goes without blocking.
void TQuery::Start() {
  Close();
  connection_.CheckNotInFlight();
  BindParams();
  asyncHandle_ = connection_.NonBlockingHandle();
  socket_ = static_cast<int>(mysql_get_socket(asyncHandle_));
  execResult_ = storeResult_ = 0;
  started_ = true;
  connection_.SetInFlight(this);
  asyncStatus_ = mysql_stmt_execute_start(&execResult_, stmt_);
  Advance(false);
}

// Drives two library operations in turn, the execute and then the storing of its rows, each
// continued when the socket is ready for the events in asyncStatus_. Returns false only when wait
// is false and the socket has nothing yet; errors stay in execResult_ and storeResult_ for
// OpenStarted to raise.
bool TQuery::Advance(bool wait) {
  // The connection names the one query whose answer it still waits for.
  if (connection_.InFlight() != this) return true;
  for (;;) {
    while (asyncStatus_ != 0) {
      pollfd p{socket_, 0, 0};
      if (asyncStatus_ & MYSQL_WAIT_READ) p.events |= POLLIN;
      if (asyncStatus_ & MYSQL_WAIT_WRITE) p.events |= POLLOUT;
      if (asyncStatus_ & MYSQL_WAIT_EXCEPT) p.events |= POLLPRI;
      // The connection's read timeout, when it has one, bounds the wait as it bounds a blocking read.
      int timeout = -1;
      if (!wait)
        timeout = 0;
      else if (asyncStatus_ & MYSQL_WAIT_TIMEOUT)
        timeout = static_cast<int>(mysql_get_timeout_value_ms(asyncHandle_));
      const int n = poll(&p, 1, timeout);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 && !wait) return false;
      int ready = 0;
      // Reached only with wait set, since the other case has returned; the library is told of the
      // timeout and decides what the operation returns.
      if (n == 0) ready = MYSQL_WAIT_TIMEOUT;
      // POLLERR and POLLHUP arrive without being asked for. Reporting them as readable makes the
      // library read and meet the error.
      if (p.revents & (POLLIN | POLLERR | POLLHUP)) ready |= MYSQL_WAIT_READ;
      if (p.revents & POLLOUT) ready |= MYSQL_WAIT_WRITE;
      if (p.revents & POLLPRI) ready |= MYSQL_WAIT_EXCEPT;
      // A failed poll lets the call find the socket's error itself.
      if (n < 0) ready = asyncStatus_ & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE);
      asyncStatus_ = storing_ ? mysql_stmt_store_result_cont(&storeResult_, stmt_, ready)
                              : mysql_stmt_execute_cont(&execResult_, stmt_, ready);
    }
    if (storing_) break;
    // The rows are read as they come, without waiting for the rest: the server goes on sending them while the
    // program works, and the connection is free once they are all read.
    if (execResult_ == 0 && mysql_stmt_field_count(stmt_) > 0) {
      storing_ = true;
      asyncStatus_ = mysql_stmt_store_result_start(&storeResult_, stmt_);
      continue;
    }
    if (execResult_ != 0 && mysql_stmt_errno(stmt_) == CR_NEW_STMT_METADATA) DropStale();
    break;
  }
  storing_ = false;
  connection_.SetInFlight(nullptr);
  return true;
}

bool TQuery::Ready() { return !started_ || Advance(false); }

void TQuery::OpenStarted() {
  if (!started_) throw EDatabaseError(0, "HY000", "A instrução não foi enviada: " + sql_);
  Advance(true);
  // Cleared before the checks, since the answer has been read: a later Close must not wait for it
  // again, even if one of them throws.
  started_ = false;
  // An answer read before its session ended went with it.
  if (stmtSession_ != connection_.Session()) {
    connection_.Handle();
    throw EDatabaseError(CR_SERVER_GONE_ERROR, "HY000",
                         "A sessão da instrução terminou antes de ela ser lida: " + sql_);
  }
  if (!stmt_) {
    // DropStale has closed the statement. The read is repeated with blocking calls, and Run starts
    // at 1 because this rebind used attempt 0. Its rows are not stored yet, hence the second
    // false.
    RebindStale(0);
    Run(1);
    BindColumns(false, false);
    return;
  }
  if (execResult_ != 0) RaiseStmtError("");
  if (storeResult_ != 0) RaiseStmtError("");
  BindColumns(false, true);
}

uint64_t TQuery::ExecSQL() {
  Close();
  Execute();
  // Rows returned by the statement are read and dropped, otherwise the session could not take its
  // next command.
  if (mysql_stmt_field_count(stmt_) > 0) {
    mysql_stmt_store_result(stmt_);
    mysql_stmt_free_result(stmt_);
  }
  // The library gives -1, the largest unsigned value, when it has no count; that becomes 0. Count
  // and insert id are read before the loop moves on to a procedure's later results, which can
  // replace them.
  uint64_t affected = mysql_stmt_affected_rows(stmt_);
  rowsAffected_ = affected == static_cast<uint64_t>(-1) ? 0 : affected;
  lastInsertId_ = mysql_stmt_insert_id(stmt_);
  while (mysql_stmt_more_results(stmt_) && mysql_stmt_next_result(stmt_) == 0) mysql_stmt_free_result(stmt_);
  return rowsAffected_;
}

void TQuery::Open() { OpenResult(false); }

// Rows are read from the server one by one, so the connection stays occupied until the end or
// Close, and MoveTo is refused.
void TQuery::OpenForward() { OpenResult(true); }

void TQuery::OpenResult(bool forward) {
  Close();
  Execute();
  BindColumns(forward, false);
}

// Reads members of the library's own statement structure to learn whether the binding is still in
// force. Types are compared column by column, because the old buffers fit only the types they were
// made for.
bool TQuery::SameBoundColumns() const {
  if (boundFields_.empty() || !stmt_->bind_result_done || !stmt_->fields ||
      boundFields_.size() != mysql_stmt_field_count(stmt_))
    return false;
  for (size_t k = 0; k < boundFields_.size(); ++k)
    if (stmt_->fields[k].type != boundFields_[k].nativeType) return false;
  return true;
}

void TQuery::BindColumns(bool forward, bool stored) {
  // Bound before for this statement and the same kind of read, and the client still holds that binding for the
  // same column types (a result whose columns it was sent again, a procedure's, drops it): the buffers and
  // descriptions serve again, a longer value than they hold growing its buffer as it is fetched.
  if (bound_ && boundForward_ == forward && SameBoundColumns()) {
    if (!forward && !stored && mysql_stmt_store_result(stmt_) != 0) RaiseStmtError("");
    fields_ = std::move(boundFields_);
    boundFields_.clear();
    recordCount_ = mysql_stmt_num_rows(stmt_);
    active_ = true;
    forward_ = forward;
    row_.assign(fields_.size(), Variant());
    FetchRow();
    return;
  }
  bound_ = false;
  boundFields_.clear();
  MYSQL_RES* meta = mysql_stmt_result_metadata(stmt_);
  if (!meta) throw EDatabaseError(0, "HY000", "A instrução não retorna registros: " + sql_);
  // Rows are stored before the buffers are sized, because that step fills in max_length. The
  // metadata is freed by hand on failure, since RaiseStmtError leaves by an exception.
  if (!forward && !stored && mysql_stmt_store_result(stmt_) != 0) {
    mysql_free_result(meta);
    RaiseStmtError("");
  }
  const unsigned count = mysql_num_fields(meta);
  MYSQL_FIELD* f = mysql_fetch_fields(meta);
  Buffers& b = *buffers_;
  fields_.assign(count, TFieldInfo{});
  b.result.assign(count, MYSQL_BIND{});
  b.columns.assign(count, Buffers::Column{});
  for (unsigned k = 0; k < count; ++k) {
    TFieldInfo& info = fields_[k];
    info.name = f[k].name ? f[k].name : "";
    info.orgName = f[k].org_name ? f[k].org_name : "";
    info.table = f[k].table ? f[k].table : "";
    info.orgTable = f[k].org_table ? f[k].org_table : "";
    info.type = MapType(f[k]);
    info.nativeType = f[k].type;
    info.decimals = f[k].decimals;
    info.notNull = (f[k].flags & NOT_NULL_FLAG) != 0;
    info.primaryKey = (f[k].flags & PRI_KEY_FLAG) != 0;
    info.autoIncrement = (f[k].flags & AUTO_INCREMENT_FLAG) != 0;
    info.isUnsigned = (f[k].flags & UNSIGNED_FLAG) != 0;
    info.noDefault = (f[k].flags & NO_DEFAULT_VALUE_FLAG) != 0;
    unsigned long bytesPerChar = 1;
    if (info.type == TFieldType::ftString || info.type == TFieldType::ftMemo) {
      unsigned int mb = 1;
      MARIADB_CHARSET_INFO* cs = mariadb_get_charset_by_nr(f[k].charsetnr);
      if (cs && cs->char_maxlen > 0) mb = cs->char_maxlen;
      bytesPerChar = mb;
    }
    // length counts bytes: VARCHAR(50) in utf8mb4 reports 200, and 200 / 4 gives 50 characters.
    info.size = f[k].length / bytesPerChar;

    MYSQL_BIND& bind = b.result[k];
    Buffers::Column& col = b.columns[k];
    switch (info.type) {
      case TFieldType::ftSmallint:
      case TFieldType::ftInteger:
      case TFieldType::ftLargeint:
        if (f[k].type == MYSQL_TYPE_BIT) goto bytes;
        col.data.resize(sizeof(long long));
        bind.buffer_type = MYSQL_TYPE_LONGLONG;
        bind.is_unsigned = info.isUnsigned;
        break;
      case TFieldType::ftFloat:
        if (f[k].type == MYSQL_TYPE_DECIMAL || f[k].type == MYSQL_TYPE_NEWDECIMAL) goto bytes;
        col.data.resize(sizeof(double));
        bind.buffer_type = MYSQL_TYPE_DOUBLE;
        break;
      case TFieldType::ftDate:
      case TFieldType::ftTime:
      case TFieldType::ftDateTime:
        col.data.resize(sizeof(MYSQL_TIME));
        bind.buffer_type = info.type == TFieldType::ftDate   ? MYSQL_TYPE_DATE
                           : info.type == TFieldType::ftTime ? MYSQL_TYPE_TIME
                                                             : MYSQL_TYPE_DATETIME;
        break;
      // Text, blobs and amounts land here; BIT and decimals with more than four places jump in,
      // because they too arrive as bytes that FetchRow has to parse. The added byte keeps the
      // buffer from being empty when the longest value is 0. Type BLOB marks these columns for
      // FetchTruncated.
      default:
      bytes:
        // Unread rows have no known longest value: a column's declared size, up to a page; longer values grow it.
        col.data.resize((forward ? std::min<unsigned long>(f[k].length, 4096) : f[k].max_length) + 1);
        bind.buffer_type = MYSQL_TYPE_BLOB;
        break;
    }
    bind.buffer = col.data.data();
    bind.buffer_length = static_cast<unsigned long>(col.data.size());
    bind.length = &col.length;
    bind.is_null = &col.isNull;
    bind.error = &col.error;
  }
  mysql_free_result(meta);
  if (count > 0 && mysql_stmt_bind_result(stmt_, b.result.data()) != 0) RaiseStmtError("bind_result");
  bound_ = count > 0;
  boundForward_ = forward;
  recordCount_ = mysql_stmt_num_rows(stmt_);
  active_ = true;
  forward_ = forward;
  row_.assign(count, Variant());
  // The first row is loaded at once, so eof_ tells right after opening whether there are rows.
  FetchRow();
}

// Loads the next row into row_. At the end row_ is refilled with nulls at full width, so Field
// still answers with null instead of raising an error.
void TQuery::FetchRow() {
  int rc = mysql_stmt_fetch(stmt_);
  if (rc == MYSQL_NO_DATA) {
    eof_ = true;
    row_.assign(fields_.size(), Variant());
    return;
  }
  if (rc == 1) RaiseStmtError("fetch");
  if (rc == MYSQL_DATA_TRUNCATED) FetchTruncated();
  eof_ = false;
  Buffers& b = *buffers_;
  for (size_t k = 0; k < fields_.size(); ++k) {
    const Buffers::Column& col = b.columns[k];
    const TFieldInfo& info = fields_[k];
    // Tested first, because the buffer of a null column may still hold the value of an earlier
    // row.
    if (col.isNull) {
      row_[k] = Variant();
      continue;
    }
    const MYSQL_BIND& bind = b.result[k];
    if (bind.buffer_type == MYSQL_TYPE_LONGLONG) {
      long long v;
      std::memcpy(&v, col.data.data(), sizeof v);
      if (info.type == TFieldType::ftLargeint) {
        // The 64-bit variant is signed: 9223372036854775808 would turn negative, so it raises an
        // error.
        if (info.isUnsigned && static_cast<unsigned long long>(v) > std::numeric_limits<int64_t>::max())
          throw EDatabaseError(0, "22003", "Valor fora da faixa na coluna " + info.name);
        row_[k] = Variant(static_cast<int64_t>(v));
      } else {
        // The value fits in 32 bits, since MapType sends unsigned INT and BIGINT to ftLargeint.
        row_[k] = Variant(static_cast<int32_t>(v));
      }
    } else if (bind.buffer_type == MYSQL_TYPE_DOUBLE) {
      double v;
      std::memcpy(&v, col.data.data(), sizeof v);
      row_[k] = Variant(v);
    } else if (bind.buffer_type == MYSQL_TYPE_DATE || bind.buffer_type == MYSQL_TYPE_TIME ||
               bind.buffer_type == MYSQL_TYPE_DATETIME) {
      MYSQL_TIME t;
      std::memcpy(&t, col.data.data(), sizeof t);
      if (info.type == TFieldType::ftTime) {
        // A time is counted in days and may pass one: 36:00:00 is 129600 / 86400, or 1.5.
        // Microseconds are rounded to whole milliseconds.
        double days = (t.hour * 3600.0 + t.minute * 60.0 + t.second + std::round(t.second_part / 1000.0) / 1000.0) /
                      86400.0;
        row_[k] = Variant::Time(t.neg ? -days : days);
        continue;
      }
      TDateTime date;
      // Zero and partial dates ("0000-00-00") read as null.
      if (!TryEncodeDate(static_cast<int>(t.year), static_cast<int>(t.month), static_cast<int>(t.day), date)) {
        row_[k] = Variant();
        continue;
      }
      if (info.type == TFieldType::ftDate) {
        row_[k] = Variant::Date(date);
      } else {
        int ms = static_cast<int>(std::lround(t.second_part / 1000.0));
        // 999600 microseconds round to 1000 ms, which is no valid millisecond; it is cut to 999
        // rather than carried into the seconds.
        if (ms > 999) ms = 999;
        TDateTime time = EncodeTime(static_cast<int>(t.hour), static_cast<int>(t.minute), static_cast<int>(t.second), ms);
        row_[k] = Variant::DateTime(CombineDateTime(date, time));
      }
    } else {
      // Most values of a wide row are amounts: read from the buffer itself, without a text of their own.
      Currency valor;
      if (info.type == TFieldType::ftBCD && Currency::TryParse(std::string_view(col.data.data(), col.length), valor)) {
        row_[k] = Variant(valor);
        continue;
      }
      std::string bytes(col.data.data(), col.length);
      if (info.nativeType == MYSQL_TYPE_BIT) {
        int64_t v = 0;
        // The bytes come highest first: 01 01 gives (1 << 8) | 1, which is 257.
        for (unsigned char c : bytes) v = (v << 8) | c;
        row_[k] = Variant(v);
      } else if (info.type == TFieldType::ftBCD) {
        // Reached when Currency could not parse the text; the value is kept as a double, which may
        // lose digits.
        row_[k] = Variant(std::strtod(bytes.c_str(), nullptr));
      } else if (info.type == TFieldType::ftFloat) {
        row_[k] = Variant(std::strtod(bytes.c_str(), nullptr));
      } else if (info.type == TFieldType::ftBlob) {
        row_[k] = Variant::Blob(std::move(bytes));
      } else {
        row_[k] = Variant(std::move(bytes));
      }
    }
  }
}

// Grows the buffers that were too short and reads those values again from the current row. length
// holds the full size even when the value was cut, so 10000 bytes in a 4097-byte buffer lead to
// one of 10001. Numbers and dates keep what the fetch gave them.
void TQuery::FetchTruncated() {
  Buffers& b = *buffers_;
  bool grown = false;
  for (size_t k = 0; k < b.columns.size(); ++k) {
    Buffers::Column& col = b.columns[k];
    MYSQL_BIND& bind = b.result[k];
    if (bind.buffer_type != MYSQL_TYPE_BLOB || col.isNull || !col.error) continue;
    col.data.resize(col.length + 1);
    bind.buffer = col.data.data();
    bind.buffer_length = static_cast<unsigned long>(col.data.size());
    if (mysql_stmt_fetch_column(stmt_, &bind, static_cast<unsigned>(k), 0) != 0) RaiseStmtError("fetch_column");
    grown = true;
  }
  // The statement keeps its own copy of the binding: the grown buffers take the next rows.
  if (grown && mysql_stmt_bind_result(stmt_, b.result.data()) != 0) RaiseStmtError("bind_result");
}

void TQuery::Next() {
  if (!active_ || eof_) return;
  FetchRow();
}

// Takes a row number counted from 0. FetchRow loads that row and sets eof_ afresh, so a result
// already read to its end can be read again.
void TQuery::MoveTo(uint64_t linha) {
  if (!active_ || forward_) throw EDatabaseError(0, "HY000", "Só um resultado lido inteiro volta a uma linha: " + sql_);
  mysql_stmt_data_seek(stmt_, linha);
  FetchRow();
}

// Ends the result but keeps the statement prepared and bound for the next run. With nothing open
// it only resets the members. Results are freed only if the session is still the one the statement
// belongs to.
void TQuery::Close() {
  if (started_) {
    // Whatever the answer, the session must have read it before its next command.
    Advance(true);
    started_ = false;
    if (stmt_ && stmtSession_ == connection_.Session()) FreeResults(stmt_);
  }
  if (active_ && stmt_ && stmtSession_ == connection_.Session()) FreeResults(stmt_);
  active_ = false;
  eof_ = true;
  recordCount_ = 0;
  // Kept for the next BindColumns, and for ReleaseStatement to send along with the buffers.
  if (bound_ && !fields_.empty()) boundFields_ = std::move(fields_);
  fields_.clear();
  row_.clear();
}

const TFieldInfo& TQuery::FieldInfo(int index) const {
  if (index < 0 || index >= FieldCount()) throw EOutOfRange("Campo " + std::to_string(index) + " fora da faixa");
  return fields_[static_cast<size_t>(index)];
}

// With two columns of one name, as when a.id and b.id are both selected, the first is returned.
int TQuery::FieldIndex(const std::string& name) const {
  for (size_t k = 0; k < fields_.size(); ++k)
    if (SameName(fields_[k].name, name)) return static_cast<int>(k);
  return -1;
}

// The range is that of row_, which is empty while no result is open, so reading then raises an
// error.
const Variant& TQuery::Field(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= row_.size())
    throw EOutOfRange("Campo " + std::to_string(index) + " fora da faixa");
  return row_[static_cast<size_t>(index)];
}

const Variant& TQuery::FieldByName(const std::string& name) const {
  int index = FieldIndex(name);
  if (index < 0) throw EDatabaseError(0, "42S22", "Campo '" + name + "' não encontrado");
  return row_[static_cast<size_t>(index)];
}

}  // namespace db
