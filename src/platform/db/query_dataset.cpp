/*
 * Keeps the whole result of a SELECT in memory as rows with a cursor, lets one row be edited in a
 * separate buffer, and writes that row back with SQL built from the table after FROM. Fields hold
 * no data: they read and write the buffer, the row being calculated or the current row, depending
 * on the set's state. Opening runs Fetch, moves end in Scrolled, and Scrolled makes the detail
 * sets reopen with the values of their master's current row. Edit or Append must come before
 * values are set, and Post or Cancel ends them. Parsed text, column layout and write statement are
 * cached, each with its own test of validity.
 */
#include "platform/db/query_dataset.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/db/sql_name.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "platform/rtl/text_fold.h"

namespace db {

namespace {

// Works byte by byte, so positions in the result match those in the input. The cast to unsigned
// char is needed because std::tolower is undefined for negative values.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Blanks are dropped wherever they stand and empty pieces are skipped: "Cidade; Nome;;" gives
// "Cidade" and "Nome".
std::vector<std::string> SplitNames(const std::string& names) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : names) {
    if (c == ';') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else if (c != ' ') {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Dates, times and Booleans count as numbers here, so they are compared by value with the other
// kinds and not as text.
bool Numeric(TVarKind k) {
  return k == TVarKind::vkInteger || k == TVarKind::vkInt64 || k == TVarKind::vkCurrency ||
         k == TVarKind::vkDouble || k == TVarKind::vkBoolean || k == TVarKind::vkDate || k == TVarKind::vkTime ||
         k == TVarKind::vkDateTime;
}

// Order of two values for sorting: nulls first, numbers by value, text without regard to case and accents.
int CompareValues(const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() ? 0 : (a.IsNull() ? -1 : 1);
  if (Numeric(a.Kind()) && Numeric(b.Kind())) {
    // Two Currency values are compared in their own type; a mixed pair goes through double.
    if (a.Kind() == TVarKind::vkCurrency && b.Kind() == TVarKind::vkCurrency)
      return a.AsCurrency() < b.AsCurrency() ? -1 : (b.AsCurrency() < a.AsCurrency() ? 1 : 0);
    double x = a.AsFloat(), y = b.AsFloat();
    return x < y ? -1 : (y < x ? 1 : 0);
  }
  // Texts that differ only in case or accents are put in a fixed order by their exact bytes, so
  // the result is 0 only for identical text.
  int c = FoldForCompare(a.AsString()).compare(FoldForCompare(b.AsString()));
  return c != 0 ? c : a.AsString().compare(b.AsString());
}

// Equality as Refresh and Locate use it. Null matches only null, an Integer 5 matches an Int64 5,
// and text must agree exactly, letter case included.
bool SameValue(const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  if (Numeric(a.Kind()) && Numeric(b.Kind())) return CompareValues(a, b) == 0;
  // Text against text, or a number given as text.
  return a.AsString() == b.AsString();
}

// The search runs on a lower-case copy, so the name comes back in lower case: "SELECT (SELECT 1
// FROM x) a FROM Loja.`Itens` i" gives "itens". An empty result means no table was found.
std::string FindUpdateTable(const std::string& sql) {
  // The first FROM outside brackets and quotes; the table name after it, without database or backquotes.
  std::string text = Lower(sql);
  int depth = 0;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      // A backslash hides the next character inside '...' and "..." but is plain text between
      // backquotes. A doubled quote closes the literal and opens it again at once, so it needs no
      // case of its own.
      if (c == '\\' && quote != '`') ++i;
      else if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"' || c == '`') quote = c;
    else if (c == '(') ++depth;
    else if (c == ')') --depth;
    else if (depth == 0 && text.compare(i, 4, "from") == 0 && (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1]))) &&
             i + 4 < text.size() && std::isspace(static_cast<unsigned char>(text[i + 4]))) {
      // The test above takes FROM only as a word: no letter or digit before it and white space
      // after it, so "valid_from," does not end the search.
      size_t s = text.find_first_not_of(" \t\r\n", i + 4);
      if (s == std::string::npos) return "";
      // A comma or semicolon also ends the name, so "FROM a, b" gives "a".
      size_t e = text.find_first_of(" \t\r\n,;", s);
      std::string name = text.substr(s, e == std::string::npos ? std::string::npos : e - s);
      name.erase(std::remove(name.begin(), name.end(), '`'), name.end());
      size_t dot = name.rfind('.');
      return dot == std::string::npos ? name : name.substr(dot + 1);
    }
  }
  return "";
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
TDataField::TDataField(TQueryDataSet& owner, int index, TFieldInfo info, TFieldKind kind)
    : owner_(owner), index_(index), info_(std::move(info)), kind_(kind) {
  DisplayLabel = info_.name;
  // Text takes its length up to 255 and numbers their digits up to 20; a size of 0 falls back to
  // 10.
  switch (info_.type) {
    case TFieldType::ftString: DisplayWidth = static_cast<int>(std::min<unsigned long>(info_.size, 255)); break;
    case TFieldType::ftMemo:
    case TFieldType::ftBlob: DisplayWidth = 10; break;
    case TFieldType::ftDate: DisplayWidth = 10; break;
    case TFieldType::ftTime: DisplayWidth = 8; break;
    case TFieldType::ftDateTime: DisplayWidth = 18; break;
    default: DisplayWidth = info_.size > 0 ? static_cast<int>(std::min<unsigned long>(info_.size, 20)) : 10; break;
  }
  // A value must be supplied only where the server would not fill one in: a NOT NULL data column
  // with neither a default nor auto-increment.
  Required = kind_ == TFieldKind::fkData && info_.notNull && info_.noDefault && !info_.autoIncrement;
}

// Picks the storage by the set's state: the buffer during Edit or Append, the row under
// calculation during OnCalcFields, else the current row, or a shared null when there is none. The
// reference points into that storage, so copy the value before anything that moves or replaces
// rows.
const Variant& TDataField::Value() const {
  static const Variant kNull;
  const TQueryDataSet& ds = owner_;
  if (ds.state_ == TDataSetState::dsEdit || ds.state_ == TDataSetState::dsInsert) return ds.editBuffer_[index_];
  if (ds.calculating_ && ds.calcRow_) return (*ds.calcRow_)[index_];
  if (ds.current_ < 0 || ds.current_ >= static_cast<int>(ds.rows_.size())) return kNull;
  return ds.rows_[ds.current_][index_];
}

// Adds the field's name to a conversion error and lets other exceptions pass. The return type is
// deduced from the body, so this definition must stand before the methods that call it.
template <typename F>
auto TDataField::Convert(const char* kind, F f) const {
  try {
    return f(Value());
  } catch (const EConvertError& e) {
    throw EConvertError("Campo '" + FieldName() + "' não pode ser lido como " + kind + ": " + e.Message());
  }
}

std::string TDataField::AsString() const { return Value().AsString(); }
int32_t TDataField::AsInteger() const {
  return Convert("inteiro", [](const Variant& v) { return v.AsInteger(); });
}
int64_t TDataField::AsLargeInt() const {
  return Convert("inteiro", [](const Variant& v) { return v.AsInt64(); });
}
Currency TDataField::AsCurrency() const {
  return Convert("valor", [](const Variant& v) { return v.AsCurrency(); });
}
double TDataField::AsFloat() const {
  return Convert("número", [](const Variant& v) { return v.AsFloat(); });
}
bool TDataField::AsBoolean() const {
  return Convert("booleano", [](const Variant& v) { return v.AsBoolean(); });
}
// Text that is not a date is reported with the text itself; other kinds go through Convert and are
// reported with the field's name.
TDateTime TDataField::AsDateTime() const {
  const Variant& v = Value();
  if (v.Kind() == TVarKind::vkString) {
    try {
      return v.AsDateTime();
    } catch (const EConvertError&) {
      throw EConvertError("'" + v.AsString() + "' is not a valid date");
    }
  }
  return Convert("data", [](const Variant& x) { return x.AsDateTime(); });
}

// Has two targets. During OnCalcFields a calculated field writes into the row being calculated and
// notifies nobody; everything else goes to the edit buffer. Calculate sets the state to dsBrowse,
// so a handler that assigns a data field ends in the exception below.
void TDataField::SetValue(const Variant& v) {
  TQueryDataSet& ds = owner_;
  if (ds.calculating_ && kind_ == TFieldKind::fkCalculated && ds.calcRow_) {
    (*ds.calcRow_)[index_] = v;
    return;
  }
  if (ds.state_ != TDataSetState::dsEdit && ds.state_ != TDataSetState::dsInsert)
    throw Exception("O conjunto de dados " + ds.name_ + " não está em edição ou inserção (campo '" + FieldName() + "')");
  ds.editBuffer_[index_] = v;
  ds.Notify(TDataEvent::deRecordChanged);
}

// ---------------------------------------------------------------------------------------------------------------
TQueryDataSet::TQueryDataSet(TConnection& connection, std::string name)
    : connection_(connection), name_(std::move(name)) {}

// Cuts the link on both sides, so that neither the master's list nor a detail's master_ is left
// pointing at a destroyed set.
TQueryDataSet::~TQueryDataSet() {
  if (master_) {
    auto& d = master_->details_;
    d.erase(std::remove(d.begin(), d.end(), this), d.end());
  }
  for (TQueryDataSet* d : details_) d->master_ = nullptr;
}

// Splits at line feeds and drops a carriage return before them: "a\r\nb" gives two lines, and
// empty text gives one empty line. Values in params_ stay, and Fetch uses those whose names the
// new text still has.
void TQueryDataSet::SetSQLText(const std::string& text) {
  Close();
  sql_.clear();
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    sql_.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
}

std::string TQueryDataSet::SQLText() const {
  std::string s;
  for (size_t i = 0; i < sql_.size(); ++i) s += (i ? "\n" : "") + sql_[i];
  return s;
}

std::vector<std::string> TQueryDataSet::ParamNames() const { return Parsed().paramNames; }

// The name must occur in the present text; its entry in params_ is created at the first request,
// so values can be set before the set is opened.
TParam& TQueryDataSet::ParamByName(const std::string& name) {
  const std::vector<std::string>& names = Parsed().paramNames;
  if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return SameText(n, name); }))
    throw EDatabaseError(2031, "07001", "Parâmetro '" + name + "' não existe em " + name_);
  for (TParam& p : params_)
    if (SameText(p.Name(), name)) return p;
  params_.emplace_back(name);
  return params_.back();
}

void TQueryDataSet::AddCalcField(const std::string& name, TFieldType type, unsigned long size) {
  if (Active()) throw Exception("Campos calculados são declarados com " + name_ + " fechado");
  calcDecls_.push_back({name, type, size});
  // Fields are built in Fetch alone, so even an OpenEmpty must run the statement again for the new
  // field to appear.
  columnsRead_.valid = false;
}

void TQueryDataSet::CheckActive() const {
  if (!Active()) throw Exception("O conjunto de dados " + name_ + " está fechado");
}

void TQueryDataSet::CheckBrowse(const char* operation) {
  CheckActive();
  if (state_ != TDataSetState::dsBrowse)
    throw Exception(std::string(operation) + ": o conjunto de dados " + name_ + " está em edição");
}

void TQueryDataSet::Open() { OpenWith(true); }

void TQueryDataSet::OpenEmpty() { OpenWith(false); }

// With `rows` false the set opens with its columns and no rows. A set that is already open is left
// as it is, so new parameter values take effect only after a Close.
void TQueryDataSet::OpenWith(bool rows) {
  if (Active()) return;
  if (master_) {
    // A master field feeds the parameter of the same name, which the text must have or ParamByName
    // raises. A closed master or a field it lacks binds null.
    for (const std::string& mf : masterFields_) {
      TDataField* f = master_->Active() ? master_->FindField(mf) : nullptr;
      ParamByName(mf) = f ? f->Value() : Variant();
    }
  }
  // The columns of the last fetch still hold if the text is unchanged, the connection is up and
  // its statement cache is the same object as then. That lets OpenEmpty skip the server; otherwise
  // it fetches and throws the rows away.
  const bool known = columnsRead_.valid && columnsRead_.sql == sql_ && connection_.Connected() &&
                     columnsRead_.statements.lock() == connection_.Statements();
  if (rows || !known) Fetch();
  if (!rows) rows_.clear();
  state_ = TDataSetState::dsBrowse;
  current_ = rows_.empty() ? -1 : 0;
  bof_ = true;
  eof_ = rows_.empty();
  if (AfterOpen) AfterOpen(*this);
  Notify(TDataEvent::deActiveChanged);
  Scrolled();
}

// Runs the text in a query of its own and replaces rows_. The field objects are kept when the
// column names and their order are unchanged, so display settings and pointers to them survive a
// reopening.
void TQueryDataSet::Fetch() {
  TQuery q(connection_, SQLText());
  for (const TParam& p : q.Params()) {
    for (const TParam& mine : params_)
      if (SameText(mine.Name(), p.Name()) && mine.Assigned()) q.ParamByName(p.Name()) = mine.Value();
  }
  q.Open();
  // Calculated fields follow the data columns: 3 columns and 1 calculated field need 4 entries in
  // fields_. This size test also keeps the index in the loop below within range.
  bool sameShape = fields_.size() == q.Fields().size() + calcDecls_.size();
  for (size_t k = 0; sameShape && k < q.Fields().size(); ++k) sameShape = fields_[k]->FieldName() == q.Fields()[k].name;
  if (!sameShape) {
    fields_.clear();
    int index = 0;
    for (const TFieldInfo& info : q.Fields())
      fields_.push_back(std::make_unique<TDataField>(*this, index++, info, TFieldKind::fkData));
    for (const CalcDecl& c : calcDecls_) {
      TFieldInfo info;
      info.name = c.name;
      info.type = c.type;
      info.size = c.size;
      fields_.push_back(std::make_unique<TDataField>(*this, index++, info, TFieldKind::fkCalculated));
    }
    fieldIndex_.clear();
    for (const auto& f : fields_) fieldIndex_.emplace(f->FieldName(), f->Index());
    // The layout is held by field index, so it must be dropped before Writable, on the next line,
    // asks for it.
    layout_.valid = false;
    for (auto& f : fields_) f->ReadOnly = !Writable(*f);
  }
  rows_.clear();
  rows_.reserve(q.RecordCount());
  for (; !q.Eof(); q.Next()) {
    // The row has room for the calculated fields too; their cells stay null until Calculate fills
    // them.
    TRow row(fields_.size());
    for (int k = 0; k < q.FieldCount(); ++k) row[k] = q.Field(k);
    Calculate(row);
    rows_.push_back(std::move(row));
  }
  // Sorting follows Calculate, so a calculated field can be a sort key.
  ApplySort();
  columnsRead_.sql = sql_;
  columnsRead_.statements = connection_.Statements();
  columnsRead_.valid = true;
}

// Points the fields at `row` while OnCalcFields runs. Fetch passes a row not yet in rows_, Post
// the edit buffer.
void TQueryDataSet::Calculate(TRow& row) {
  if (!OnCalcFields || calcDecls_.empty()) return;
  // Post calls this while still in dsEdit or dsInsert. The state is switched so that Value and
  // SetValue treat the handler as browsing, and it is restored even when the handler throws.
  TDataSetState saved = state_;
  state_ = TDataSetState::dsBrowse;
  calculating_ = true;
  calcRow_ = &row;
  try {
    OnCalcFields(*this);
  } catch (...) {
    calculating_ = false;
    calcRow_ = nullptr;
    state_ = saved;
    throw;
  }
  calculating_ = false;
  calcRow_ = nullptr;
  state_ = saved;
}

// Drops rows and any unposted edit but keeps fields_, so that FindField still answers and
// OpenEmpty can reuse the columns.
void TQueryDataSet::Close() {
  if (!Active()) return;
  rows_.clear();
  editBuffer_.clear();
  current_ = -1;
  eof_ = bof_ = true;
  state_ = TDataSetState::dsInactive;
  Notify(TDataEvent::deActiveChanged);
  // This set is inactive by now, so open details in browse state run again with null links.
  for (TQueryDataSet* d : details_) d->MasterChanged();
}

// Reads the rows again and returns to the same record by its primary key.
void TQueryDataSet::Refresh() {
  CheckBrowse("Refresh");
  std::vector<const TDataField*> keys = KeyFields();
  std::vector<Variant> keyValues;
  // The values are copied because Fetch empties the rows they are read from.
  for (const TDataField* k : keys) keyValues.push_back(k->Value());
  int old = current_;
  Fetch();
  // Used when there is no key or its row is gone: the old position, held within the new rows.
  // Position 7 with 5 rows left becomes 4.
  current_ = rows_.empty() ? -1 : std::min(std::max(old, 0), static_cast<int>(rows_.size()) - 1);
  if (!keys.empty() && !rows_.empty()) {
    for (size_t r = 0; r < rows_.size(); ++r) {
      bool all = true;
      for (size_t k = 0; all && k < keys.size(); ++k) all = SameValue(rows_[r][keys[k]->Index()], keyValues[k]);
      if (all) {
        current_ = static_cast<int>(r);
        break;
      }
    }
  }
  eof_ = rows_.empty();
  bof_ = current_ <= 0;
  Notify(TDataEvent::deDataSetChanged);
  Scrolled();
}

void TQueryDataSet::First() {
  CheckBrowse("First");
  current_ = rows_.empty() ? -1 : 0;
  bof_ = true;
  eof_ = rows_.empty();
  Scrolled();
}

void TQueryDataSet::Last() {
  CheckBrowse("Last");
  // Without rows this gives -1, the mark for no current row.
  current_ = static_cast<int>(rows_.size()) - 1;
  eof_ = true;
  bof_ = rows_.empty();
  Scrolled();
}

// Eof comes only with the step past the last row, and the cursor stays on that row. With 3 rows
// the third Next after First sets it, so a loop on Eof handles each row once. That last step
// raises no scroll event.
void TQueryDataSet::Next() {
  CheckBrowse("Next");
  bof_ = false;
  if (current_ + 1 < static_cast<int>(rows_.size())) {
    ++current_;
    Scrolled();
  } else {
    eof_ = true;
  }
}

// The mirror of Next: Bof is set by a step back from the first row, not by arriving there.
void TQueryDataSet::Prior() {
  CheckBrowse("Prior");
  eof_ = false;
  if (current_ > 0) {
    --current_;
    Scrolled();
  } else {
    bof_ = true;
  }
}

// Record numbers start at 1, positions in rows_ at 0.
void TQueryDataSet::SetRecNo(int recNo) {
  CheckBrowse("RecNo");
  if (recNo < 1 || recNo > RecordCount()) throw EOutOfRange("Registro " + std::to_string(recNo) + " fora da faixa");
  current_ = recNo - 1;
  eof_ = bof_ = false;
  Scrolled();
}

// Searches from the first row, not from the current one, and stops at the first match. Without a
// match the cursor and both end flags stay as they were. An unknown field name raises before
// anything moves; with no names and no values the first row matches.
bool TQueryDataSet::Locate(const std::string& fieldNames, const std::vector<Variant>& values) {
  CheckBrowse("Locate");
  std::vector<std::string> names = SplitNames(fieldNames);
  if (names.size() != values.size()) throw EParamError("Locate: número de campos e de valores diferentes");
  std::vector<int> idx;
  for (const std::string& n : names) idx.push_back(FieldByName(n).Index());
  for (size_t r = 0; r < rows_.size(); ++r) {
    bool all = true;
    for (size_t k = 0; all && k < idx.size(); ++k) all = SameValue(rows_[r][idx[k]], values[k]);
    if (all) {
      current_ = static_cast<int>(r);
      eof_ = bof_ = false;
      Scrolled();
      return true;
    }
  }
  return false;
}

TDataField& TQueryDataSet::Field(int index) {
  if (index < 0 || index >= FieldCount()) throw EOutOfRange("Campo " + std::to_string(index) + " fora da faixa");
  return *fields_[index];
}

TDataField* TQueryDataSet::FindField(const std::string& name) {
  const auto it = fieldIndex_.find(name);
  return it == fieldIndex_.end() ? nullptr : fields_[static_cast<size_t>(it->second)].get();
}

int TQueryDataSet::FieldIndex(const std::string& name) const {
  const auto it = fieldIndex_.find(name);
  return it == fieldIndex_.end() ? -1 : it->second;
}

// FNV-1a over the lower-case bytes. It must fold case as TFoldedEqual does: names that compare
// equal, such as "Nome" and "NOME", need the same hash or the lookup would miss them.
size_t TQueryDataSet::TFoldedHash::operator()(const std::string& s) const {
  size_t h = 14695981039346656037ull;
  for (unsigned char c : s) h = (h ^ static_cast<unsigned char>(std::tolower(c))) * 1099511628211ull;
  return h;
}

bool TQueryDataSet::TFoldedEqual::operator()(const std::string& a, const std::string& b) const {
  return SameText(a, b);
}

TFieldDisplay TQueryDataSet::FieldDisplay(int field) const {
  const TDataField& f = *fields_.at(field);
  return {f.FieldName(), f.DisplayLabel, f.Info().type, f.DisplayWidth, f.Visible, f.ReadOnly, f.DisplayFormat};
}

// Reads the stored rows, so a row being edited still shows its old values here until Post, while
// CurrentValue shows the buffer.
const Variant& TQueryDataSet::RowValue(int recNo, int field) const {
  if (recNo < 1 || recNo > RecordCount() || field < 0 || field >= FieldCount())
    throw EOutOfRange(name_ + ": registro " + std::to_string(recNo) + ", campo " + std::to_string(field) + " fora da faixa");
  return rows_[recNo - 1][field];
}

const Variant& TQueryDataSet::CurrentValue(int field) const { return fields_.at(field)->Value(); }

void TQueryDataSet::SetCurrentValue(int field, const Variant& value) { fields_.at(field)->SetValue(value); }

TDataField& TQueryDataSet::FieldByName(const std::string& name) {
  if (TDataField* f = FindField(name)) return *f;
  throw EDatabaseError(0, "42S22", name_ + ": campo '" + name + "' não encontrado");
}

std::string TQueryDataSet::UpdateTableName() const { return Parsed().updateTable; }

// Gives the update table and the parameter names, parsing again only when the lines differ from
// those parsed last.
const TQueryDataSet::TParsedText& TQueryDataSet::Parsed() const {
  // sql_ is handed out for editing, so the text is compared rather than trusted to announce a change.
  if (parsed_.valid && parsed_.sql == sql_) return parsed_;
  const std::string text = SQLText();
  std::string table = FindUpdateTable(text);
  // What is written depends on the text through its table alone: a filter set and taken away keeps it.
  if (!parsed_.valid || table != parsed_.updateTable) layout_.valid = false;
  parsed_.sql = sql_;
  parsed_.updateTable = std::move(table);
  parsed_.paramNames = ParseParameters(text).names;
  parsed_.valid = true;
  return parsed_;
}

const TQueryDataSet::TWriteLayout& TQueryDataSet::WriteLayout() const {
  // Must come before the test of layout_.valid, because Parsed clears that flag when the table has
  // changed.
  const std::string& table = Parsed().updateTable;
  if (layout_.valid) return layout_;
  layout_.writable.assign(fields_.size(), 0);
  layout_.keys.clear();
  for (const auto& f : fields_) {
    const bool writable =
        f->Kind() == TFieldKind::fkData && !f->Info().orgName.empty() && SameText(f->Info().orgTable, table);
    layout_.writable[static_cast<size_t>(f->Index())] = writable;
    if (writable && f->InPrimaryKey()) layout_.keys.push_back(f->Index());
  }
  // WriteStatement compares this number, so a statement built for an earlier layout is not used
  // again.
  ++layout_.serial;
  layout_.valid = true;
  return layout_;
}

// `columns` holds field indexes; for an update, those to set, then -1, then those that find the
// row. {2, 5, -1, 0} gives SET c2 = :s0, c5 = :s1 WHERE c0 <=> :w2. Names are distinct and
// numbered in text order, so WriteRow can bind by place.
TQuery& TQueryDataSet::WriteStatement(bool insert, const std::vector<int>& columns) {
  // Kept statements are dropped with the session and whenever the database or the schema may change: one held
  // past that would write to what its text meant before.
  const std::shared_ptr<TStatementCache> statements = connection_.Statements();
  THeldWrite& w = write_;
  // Rows posted one after another with the same columns share one statement; another session,
  // layout, kind or column list builds a new one.
  if (w.query && w.statements.lock() == statements && w.layout == layout_.serial && w.insert == insert &&
      w.columns == columns)
    return *w.query;
  const std::string table = QuoteName(Parsed().updateTable);
  std::string sql;
  if (insert) {
    std::string cols, vals;
    for (size_t k = 0; k < columns.size(); ++k) {
      cols += Concat(k ? ", " : "", QuoteName(fields_[static_cast<size_t>(columns[k])]->Info().orgName));
      vals += Concat(k ? ", :v" : ":v", std::to_string(k));
    }
    sql = Concat("INSERT INTO ", table, " (", cols, ") VALUES (", vals, ")");
  } else {
    // The operator <=> also matches null with null, where "=" would find no row for a null value.
    std::string set, where;
    bool locating = false;
    for (size_t k = 0; k < columns.size(); ++k) {
      if (columns[k] < 0) {
        locating = true;
        continue;
      }
      const std::string name = QuoteName(fields_[static_cast<size_t>(columns[k])]->Info().orgName);
      // The parameters are numbered by their place among the values bound, as the row's values follow them.
      const std::string number = std::to_string(k - (locating ? 1 : 0));
      if (locating)
        where += Concat(where.empty() ? "" : " AND ", name, " <=> :w", number);
      else
        set += Concat(set.empty() ? "" : ", ", name, " = :s", number);
    }
    sql = Concat("UPDATE ", table, " SET ", set, " WHERE ", where);
  }
  // Releases the old query before the new one is built. Should building throw, the empty pointer
  // makes the next call start afresh.
  w.query.reset();
  w.query = std::make_unique<TQuery>(connection_, std::move(sql));
  w.statements = statements;
  w.layout = layout_.serial;
  w.insert = insert;
  w.columns = columns;
  return *w.query;
}

bool TQueryDataSet::Writable(const TDataField& f) const {
  return WriteLayout().writable[static_cast<size_t>(f.Index())] != 0;
}

std::vector<const TDataField*> TQueryDataSet::KeyFields() const {
  std::vector<const TDataField*> keys;
  for (int k : WriteLayout().keys) keys.push_back(fields_[static_cast<size_t>(k)].get());
  return keys;
}

// Sorts an open set at once and goes to the first row. During an edit the names are only stored,
// since sorting would move the row being edited; the next Fetch applies them. Empty names leave
// the present order until then.
void TQueryDataSet::SetIndexFieldNames(const std::string& names) {
  indexFieldNames_ = names;
  if (Active() && state_ == TDataSetState::dsBrowse) {
    ApplySort();
    current_ = rows_.empty() ? -1 : 0;
    Notify(TDataEvent::deDataSetChanged);
    Scrolled();
  }
}

// The first field that differs decides. The sort is stable, so rows equal in every key keep the
// order they had. An unknown field name raises before any row is moved.
void TQueryDataSet::ApplySort() {
  if (indexFieldNames_.empty()) return;
  std::vector<int> idx;
  for (const std::string& n : SplitNames(indexFieldNames_)) idx.push_back(FieldByName(n).Index());
  std::stable_sort(rows_.begin(), rows_.end(), [&](const TRow& a, const TRow& b) {
    for (int i : idx) {
      int c = CompareValues(a[i], b[i]);
      if (c != 0) return c < 0;
    }
    return false;
  });
}

// A null master unlinks the set. The link itself reopens nothing: it works from the next Open or
// the master's next move.
void TQueryDataSet::SetMaster(TQueryDataSet* master, const std::string& masterFields) {
  if (master_) {
    auto& d = master_->details_;
    d.erase(std::remove(d.begin(), d.end(), this), d.end());
  }
  master_ = master;
  masterFields_ = SplitNames(masterFields);
  if (master_) master_->details_.push_back(this);
}

// Details follow last, after the observers and AfterScroll. Reopening a detail ends in its own
// Scrolled, which carries the change down to the details below it.
void TQueryDataSet::Scrolled() {
  Notify(TDataEvent::deScrolled);
  if (AfterScroll) AfterScroll(*this);
  for (TQueryDataSet* d : details_) d->MasterChanged();
}

// A closed detail stays closed, and one being edited keeps its row and its edit. Closing first is
// necessary because Open does nothing on an open set, and the master's values are taken there.
void TQueryDataSet::MasterChanged() {
  if (!Active() || state_ != TDataSetState::dsBrowse) return;
  Close();
  Open();
}

void TQueryDataSet::Append() {
  CheckBrowse("Append");
  // The new row lives in the buffer alone; rows_ and current_ stay untouched until Post, so Cancel
  // lands on the record that was current.
  editBuffer_.assign(fields_.size(), Variant());
  // From here Value reads the buffer, so the details reopened below bind the new row's links, null
  // unless filled from a master.
  state_ = TDataSetState::dsInsert;
  // A detail row takes its link from the master.
  if (master_ && master_->Active()) {
    // A link is copied only when both sets have a field of that name.
    for (const std::string& mf : masterFields_)
      if (TDataField* mine = FindField(mf); mine && master_->FindField(mf)) editBuffer_[mine->Index()] = master_->FieldByName(mf).Value();
  }
  Notify(TDataEvent::deStateChanged);
  // A new master row has no details yet: the details must not go on showing (and letting one change) the rows of
  // the record that was current.
  for (TQueryDataSet* d : details_) d->MasterChanged();
}

void TQueryDataSet::Edit() {
  CheckBrowse("Edit");
  if (current_ < 0) throw Exception(name_ + ": não há registro para editar");
  // A copy: the row in rows_ keeps the values read, which WriteRow needs to tell what changed and
  // to find the record.
  editBuffer_ = rows_[current_];
  state_ = TDataSetState::dsEdit;
  Notify(TDataEvent::deStateChanged);
}

// Does nothing outside an edit or insert, so it can be called at any time.
void TQueryDataSet::Cancel() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  const bool inserindo = state_ == TDataSetState::dsInsert;
  editBuffer_.clear();
  // The state must change before the details reopen, or they would read their links from the
  // buffer just emptied.
  state_ = TDataSetState::dsBrowse;
  Notify(TDataEvent::deStateChanged);
  // Back on the current record, its details come back too.
  if (inserindo)
    for (TQueryDataSet* d : details_) d->MasterChanged();
}

// Sends the buffer to the server as one INSERT or UPDATE and leaves rows_ alone; Post takes the
// row over once this returns.
void TQueryDataSet::WriteRow() {
  const TWriteLayout& layout = WriteLayout();
  // Current because WriteLayout has just gone through Parsed.
  const std::string& table = parsed_.updateTable;
  if (table.empty()) throw Exception(name_ + ": a instrução não tem tabela após FROM");
  auto escrita = [&](const TDataField& f) { return layout.writable[static_cast<size_t>(f.Index())] != 0; };
  std::vector<int>& columns = writeColumns_;
  columns.clear();
  const bool insert = state_ == TDataSetState::dsInsert;
  if (insert) {
    // Null columns are left out of an INSERT, so the server applies their defaults and draws an
    // auto-increment key.
    for (const auto& f : fields_)
      if (escrita(*f) && !editBuffer_[f->Index()].IsNull()) columns.push_back(f->Index());
  } else {
    // Edit: only the changed columns, the row found by its key (or by every written column).
    const TRow& original = rows_[current_];
    for (const auto& f : fields_)
      if (escrita(*f) && editBuffer_[f->Index()] != original[f->Index()]) columns.push_back(f->Index());
    // Nothing changed, so nothing is sent and Post goes on as after a successful write.
    if (columns.empty()) return;
    columns.push_back(-1);
    // Counts the -1 too; if the size has not grown past this, no column was found to locate the
    // row by.
    const size_t set = columns.size();
    // Locates by the values originally read, leaving out blob and memo columns.
    if (LocateByAllColumns) {
      for (const auto& f : fields_)
        if (escrita(*f) && f->Info().type != TFieldType::ftBlob && f->Info().type != TFieldType::ftMemo)
          columns.push_back(f->Index());
    } else {
      columns.insert(columns.end(), layout.keys.begin(), layout.keys.end());
    }
    if (columns.size() == set)
      throw Exception(name_ + ": a tabela " + table + " não tem chave primária para atualizar");
  }
  TQuery& q = WriteStatement(insert, columns);
  size_t param = 0;
  const TRow* values = &editBuffer_;
  // At the -1 the source changes from the new values to those read. {2, 5, -1, 0} binds buffer[2],
  // buffer[5] and row[0], so a changed key is still sought by its old value.
  for (int c : columns) {
    if (c < 0)
      values = &rows_[current_];
    else
      q.Param(param++) = (*values)[static_cast<size_t>(c)];
  }
  uint64_t matched = 0;
  try {
    matched = q.ExecSQL();
  } catch (...) {
    // A statement that failed is not kept: the next attempt prepares afresh, as a query of its own would.
    write_.query.reset();
    throw;
  }
  if (insert) {
    // The server draws the key for a null or 0 auto-increment value.
    for (const auto& f : fields_) {
      // The drawn key goes into the buffer, and with it into rows_, so that a later Edit or Delete
      // can find the row. A value given explicitly is kept.
      const Variant& v = editBuffer_[f->Index()];
      if (f->AutoIncrement() && escrita(*f) && q.LastInsertId() != 0 && (v.IsNull() || v.AsInt64() == 0))
        editBuffer_[f->Index()] = Variant(static_cast<int64_t>(q.LastInsertId()));
    }
    return;
  }
  // ExecSQL counts rows found, not rows altered, so 0 from a search by key means that the record
  // is no longer there.
  if (!LocateByAllColumns && matched == 0)
    throw EDatabaseError(0, "HY000",
                         name_ + ": o registro da tabela " + table +
                             " não foi encontrado para atualização (alterado ou apagado por outra estação)");
}

void TQueryDataSet::Post() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
    throw Exception(name_ + ": Post sem edição ou inserção");
  // The set is still in edit here, so the handler can change fields before they are written.
  if (BeforePost) BeforePost(*this);
  while (true) {
    try {
      WriteRow();
      break;
    } catch (const std::exception& e) {
      if (!OnPostError) throw;
      // Stays at daFail unless the handler changes it, and then the error goes on to the caller.
      // daRetry writes the buffer again with whatever the handler put in it. When an error leaves
      // this loop the edit is still open, to be corrected or cancelled.
      TDataAction action = TDataAction::daFail;
      OnPostError(*this, e, action);
      if (action == TDataAction::daRetry) continue;
      if (action == TDataAction::daAbort) throw EAbort();
      throw;
    }
  }
  // Runs after the write, so calculated fields can use a key the server has just drawn.
  Calculate(editBuffer_);
  if (state_ == TDataSetState::dsInsert) {
    // The new row goes to the end whatever the sort order; the next Fetch or SetIndexFieldNames
    // puts it in place.
    rows_.push_back(std::move(editBuffer_));
    current_ = static_cast<int>(rows_.size()) - 1;
  } else {
    // The buffer keeps its room for the next row's edit.
    rows_[current_].swap(editBuffer_);
  }
  editBuffer_.clear();
  state_ = TDataSetState::dsBrowse;
  eof_ = bof_ = false;
  Notify(TDataEvent::deStateChanged);
  Notify(TDataEvent::deDataSetChanged);
  if (AfterPost) AfterPost(*this);
  Scrolled();
}

// Finds the row by primary key, whatever LocateByAllColumns says, and takes it out of rows_ only
// after the server has run the DELETE.
void TQueryDataSet::Delete() {
  CheckBrowse("Delete");
  if (current_ < 0) throw Exception(name_ + ": não há registro para apagar");
  if (BeforeDelete) BeforeDelete(*this);
  std::vector<const TDataField*> keys = KeyFields();
  const std::string table = UpdateTableName();
  if (keys.empty()) throw Exception(name_ + ": a tabela " + table + " não tem chave primária para apagar");
  std::string where;
  TQuery q(connection_);
  // Collected aside because the query has no parameters until SetSQL gives it the finished text. A
  // key of two columns binds :k0 and :k1.
  std::vector<std::pair<std::string, Variant>> binds;
  for (const TDataField* f : keys) {
    std::string p = Concat("k", std::to_string(binds.size()));
    where += (where.empty() ? "" : " AND ") + QuoteName(f->Info().orgName) + " <=> :" + p;
    binds.emplace_back(p, rows_[current_][f->Index()]);
  }
  q.SetSQL("DELETE FROM " + QuoteName(table) + " WHERE " + where);
  for (auto& [p, v] : binds) q.ParamByName(p) = v;
  q.ExecSQL();
  rows_.erase(rows_.begin() + current_);
  // The following row moves up into the gap. Deleting the last of 3 rows moves the cursor from 2
  // to 1, and deleting the sole row gives -1.
  if (current_ >= static_cast<int>(rows_.size())) current_ = static_cast<int>(rows_.size()) - 1;
  eof_ = rows_.empty();
  Notify(TDataEvent::deDataSetChanged);
  Scrolled();
}

}  // namespace db
