#include "persistence/blo.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/text_routines.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exception.h"

namespace blo_sql {

namespace {

bool IsKey(const TBaseField& f) { return f.KeyField() == TKeyField::AutoInc || f.KeyField() == TKeyField::PrimaryKey; }

// The fields that the default SELECT names and the writes write: named AutoInc, PrimaryKey and Normal ones.
bool IsColumn(const TBaseField& f) { return !f.FieldName().empty() && (IsKey(f) || f.KeyField() == TKeyField::Normal); }

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

// A field's value as bound: Booleans as the letter they are stored as, dates and times in their own kinds
// (the fields hand dates and times out as plain numbers).
Variant BoundValue(TFieldType type, const Variant& value) {
  switch (type) {
    case TFieldType::Boolean: return Variant(value.AsBoolean() ? "S" : "N");
    case TFieldType::Date: return Variant::Date(value.AsDateTime());
    case TFieldType::Time: return Variant::Time(value.AsDateTime());
    case TFieldType::DateTime: return Variant::DateTime(value.AsDateTime());
    default: return value;
  }
}

// A column's value in the form the field's loader takes.
Variant LoadedValue(TFieldType type, const Variant& value) {
  switch (type) {
    case TFieldType::Enum:
    case TFieldType::Integer: return Variant(value.AsInteger());
    case TFieldType::Int64: return Variant(value.AsInt64());
    case TFieldType::Currency: return Variant(value.AsCurrency());
    case TFieldType::String:
    case TFieldType::Boolean: return Variant(value.AsString());
    case TFieldType::Date:
    case TFieldType::Time:
    case TFieldType::DateTime: return BoundValue(type, value);
    case TFieldType::Unknown: break;
  }
  return value;
}

// Numbered markers, since one column may stand twice in a statement (a changed key in SET and in WHERE).
class TMarkers {
 public:
  explicit TMarkers(const char* prefix) : prefix_(prefix) {}
  std::string Add(Variant value) {
    std::string name = prefix_ + std::to_string(params_.size() + 1);
    params_.push_back({name, std::move(value)});
    return ":" + name;
  }
  const TSqlParams& Params() const { return params_; }

 private:
  std::string prefix_;
  TSqlParams params_;
};

void Bind(db::TQuery& query, const TSqlParams& params) {
  for (const TSqlParam& p : params) query.ParamByName(p.Name) = p.Value;
}

void Execute(db::TConnection& conector, const std::string& statement, const TSqlParams& params) {
  db::TQuery query(conector, statement);
  Bind(query, params);
  query.ExecSQL();
}

// "WHERE", the first item, then "AND " before each further one.
void AppendWhere(std::vector<std::string>& lines, const std::vector<std::string>& keys) {
  lines.push_back("WHERE");
  for (size_t i = 0; i < keys.size(); ++i) lines.push_back(i == 0 ? keys[i] : "AND " + keys[i]);
}

bool IsIdentifier(std::string_view name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

}  // namespace

void CheckColumnName(const std::string& name) {
  const size_t dot = name.find('.');
  const bool plain = dot == std::string::npos
                         ? IsIdentifier(name)
                         : IsIdentifier(std::string_view(name).substr(0, dot)) &&
                               IsIdentifier(std::string_view(name).substr(dot + 1));
  if (!plain) throw EParamError("Nome de campo inválido: " + name);
}

namespace {

void CheckKeyTable(const std::string& tabela) {
  if (!IsIdentifier(tabela)) throw EParamError("Nome de tabela inválido: " + tabela);
}

// The first key and the step of a block of `bloco` keys drawn on the companion session in one round trip.
struct TBlocoSacado {
  int64_t primeira;
  int64_t passo;
};

TBlocoSacado Sacar(db::TConnection& conector, const std::string& tabela, int bloco) {
  db::TConnection& companheira = conector.Companion();
  const std::string nome = "\"" + tabela + "\"";
  const std::string versao = companheira.ServerVersion();
  const int principal = versao.empty() ? 0 : versao[0] - '0';
  // A single key from getId itself; a block from one routine that reads the settings once for the keys and their
  // step ("first,step"), with the table's counter read in the statement, where its name is a literal, so that a
  // session loads two routines at most. Prepared once per session: the companion's statement cache hands the
  // statement back.
  db::TQuery query(companheira, bloco == 1 ? "SELECT getId(" + nome + ") AS id"
                                           : "SELECT getIdComPasso(" + nome + ", :qtde, " +
                                                 ContadorProprio(nome, principal) + ") AS id");
  if (bloco > 1) query.ParamByName("qtde") = Variant(static_cast<int32_t>(bloco));
  query.Open();
  if (query.Eof() || query.FieldByName("id").IsNull())
    throw Exception("Não foi possível obter a chave do novo registro.");
  if (bloco == 1) return {query.FieldByName("id").AsInt64(), 1};
  const std::string chaves = query.FieldByName("id").AsString();
  const size_t virgula = chaves.find(',');
  return {std::stoll(chaves.substr(0, virgula)), std::stoll(chaves.substr(virgula + 1))};
}

// The keys a connection holds drawn and unused, per table, for the session that drew them. The first key a
// session asks of a table is drawn alone; each further draw takes kCrescimento times as many as the last, up to
// kMaiorReserva, so a station writing rows makes five round trips for its first 341 keys and one per
// kMaiorReserva keys after that (every draw waits on the others' for the table's counter row), while a session
// that writes one row wastes none and one that writes a few skips at most three times as many: the keys are the
// registries' visible codes. A caller asking for more keys at once draws at least that many. Drawn keys
// stay taken on the server whatever becomes of the transaction, so a block serves the session's later
// transactions too.
// The session is told by its statement cache, which the connection drops when the session ends (a reconnect)
// or the database or schema may change: a block then starts afresh, and the keys it still held are skipped.
constexpr int kMaiorReserva = 256;
constexpr int kCrescimento = 4;

struct TReserva {
  int64_t proxima = 0;
  int64_t passo = 1;
  int restantes = 0;
  int proximoBloco = 1;
};

struct TReservasConexao {
  std::weak_ptr<db::TStatementCache> sessao;
  std::map<std::string, TReserva> tabelas;
};

std::mutex gMutexReservas;
std::map<const db::TConnection*, TReservasConexao> gReservas;

bool Vale(const TReservasConexao& r, db::TConnection& conector) { return r.sessao.lock() == conector.Statements(); }

// Up to `quantas` keys of the table from the session's reserve, refilled first when empty.
struct TChaves {
  int64_t primeira;
  int64_t passo;
  int quantas;
};

TChaves Retirar(db::TConnection& conector, const std::string& tabela, int quantas) {
  TReserva reserva;
  {
    std::lock_guard<std::mutex> trava(gMutexReservas);
    TReservasConexao& r = gReservas[&conector];
    if (!Vale(r, conector)) r = TReservasConexao{conector.Statements(), {}};
    reserva = r.tabelas[tabela];
  }
  if (reserva.restantes == 0) {
    const int bloco = std::max(quantas, reserva.proximoBloco);
    const TBlocoSacado sacado = Sacar(conector, tabela, bloco);
    reserva.proxima = sacado.primeira;
    reserva.passo = sacado.passo;
    reserva.restantes = bloco;
    reserva.proximoBloco = std::min(bloco * kCrescimento, kMaiorReserva);
  }
  const TChaves chaves{reserva.proxima, reserva.passo, std::min(quantas, reserva.restantes)};
  reserva.proxima += chaves.quantas * reserva.passo;
  reserva.restantes -= chaves.quantas;
  std::lock_guard<std::mutex> trava(gMutexReservas);
  TReservasConexao& r = gReservas[&conector];
  // A session reopened during the draw (a lost connection) starts afresh: the block is not kept.
  if (Vale(r, conector)) r.tabelas[tabela] = reserva;
  return chaves;
}

}  // namespace

TKeyDrawer::TKeyDrawer(db::TConnection& conector, const std::string& tabela, int bloco)
    : conector_(conector), tabela_(tabela), bloco_(bloco) {
  CheckKeyTable(tabela);
  if (bloco < 1) throw EParamError("Bloco de chaves inválido: " + std::to_string(bloco));
}

int64_t TKeyDrawer::Next() {
  if (restantes_ == 0) {
    const TChaves chaves = Retirar(conector_, tabela_, bloco_);
    proxima_ = chaves.primeira;
    passo_ = chaves.passo;
    restantes_ = chaves.quantas;
  }
  const int64_t id = proxima_;
  proxima_ += passo_;
  --restantes_;
  return id;
}

std::string ContadorProprio(const std::string& tabela, int majorVersion) {
  return majorVersion > 7 ? "(SELECT `AUTOINC` FROM information_schema.`INNODB_TABLESTATS` WHERE NAME = "
                            "CONCAT(SCHEMA(), '/', " + tabela + "))"
                          : "(SELECT `AUTO_INCREMENT` FROM information_schema.`TABLES` WHERE TABLE_SCHEMA = SCHEMA() "
                            "AND TABLE_NAME = " + tabela + ")";
}

int64_t ProximaChave(db::TConnection& conector, const std::string& tabela) {
  CheckKeyTable(tabela);
  return Retirar(conector, tabela, 1).primeira;
}

void DescartarReservaChaves(db::TConnection& conector, const std::string& tabela) {
  std::lock_guard<std::mutex> trava(gMutexReservas);
  auto r = gReservas.find(&conector);
  if (r != gReservas.end()) r->second.tabelas.erase(tabela);
}

void DescartarReservasChaves(db::TConnection& conector) {
  std::lock_guard<std::mutex> trava(gMutexReservas);
  gReservas.erase(&conector);
}

std::vector<std::string> DefaultSelect(const TDto& prototype) {
  const std::string table = prototype.GetTableName();
  std::vector<std::string> lines{"SELECT"};
  for (const auto& p : prototype.PublishedFields())
    if (IsColumn(*p.Field)) lines.push_back("  " + table + "." + p.Field->FieldName() + ",");
  if (lines.size() > 1) lines.back().pop_back();
  lines.push_back("FROM " + table);
  return lines;
}

void AppendFilters(std::vector<std::string>& lines, TSqlParams& params, const std::vector<TFilterPair>& filters) {
  for (const TFilterPair& filter : filters) CheckColumnName(filter.FieldName);
  TMarkers markers("filtro");
  lines.push_back("WHERE");
  for (size_t i = 0; i < filters.size(); ++i) {
    const Variant& value = filters[i].FieldValue;
    // A Boolean compares with the letter that Boolean fields store.
    Variant bound = value.Kind() == TVarKind::vkBoolean ? Variant(value.AsBoolean() ? "S" : "N") : value;
    lines.push_back((i == 0 ? "  " : "  AND ") + filters[i].FieldName + " = " + markers.Add(std::move(bound)));
  }
  params.insert(params.end(), markers.Params().begin(), markers.Params().end());
}

TFilterPair FilterOf(const TBaseField& field) {
  const Variant value = field.GetValue();
  auto iso = [&](std::string (*format)(TDateTime)) {
    const TDateTime t = value.AsDateTime();
    return Variant(t == 0 ? std::string() : format(t));
  };
  switch (field.FieldType()) {
    case TFieldType::Date: return {field.FieldName(), iso(&DateToISO)};
    case TFieldType::Time: return {field.FieldName(), iso(&TimeToISO)};
    case TFieldType::DateTime: return {field.FieldName(), iso(&DateTimeToISO)};
    default: return {field.FieldName(), value};
  }
}

void ReadRows(db::TConnection& conector, const std::vector<std::string>& lines, const TSqlParams& params,
              const std::function<void(const db::TQuery& row)>& onRow) {
  db::TQuery query(conector, JoinLines(lines));
  Bind(query, params);
  for (query.Open(); !query.Eof(); query.Next()) onRow(query);
}

void LoadRow(TDto& dto, const db::TQuery& row, std::string& column) {
  for (const auto& p : dto.PublishedFields()) {
    TBaseField& f = *p.Field;
    if (f.FieldName().empty() || f.KeyField() == TKeyField::Calculated) continue;
    column = f.FieldName();
    const Variant& value = row.FieldByName(column);  // a missing column fails here, naming it
    if (value.IsNull() || f.FieldType() == TFieldType::Unknown) continue;
    f.SetValueBySQL(LoadedValue(f.FieldType(), value));
  }
}

void MarkAsRecorded(TDto& dto) {
  for (const auto& p : dto.PublishedFields()) p.Field->MarkAsRecorded();
  dto.SetState(TState::Ready);
}

std::string ReadFailure(const TDto* current, const std::string& column, const std::exception& error) {
  std::string text = current ? current->GetTableName() : std::string();
  if (!column.empty()) text += "." + column;
  return text + ": " + error.what();
}

namespace {

// One write of the DTO: build gives the statement with its markers, or refuses with an empty text after saying
// why in the result. A statement that runs moves the DTO on: Excluded after a delete, recorded otherwise.
using TBuildStatement = std::function<std::string(const std::string& table, TMarkers& markers, TReturnBoolean& result)>;

TReturnBoolean Write(db::TConnection& conector, TDto& dto, std::string& sql, bool deleting,
                     const TBuildStatement& build) {
  TReturnBoolean result;
  result.Clear();
  sql.clear();
  const std::string table = dto.GetTableName();
  try {
    TMarkers markers("p");
    const std::string statement = build(table, markers, result);
    if (statement.empty()) return result;
    Execute(conector, statement, markers.Params());
    if (deleting)
      dto.SetState(TState::Excluded);
    else
      MarkAsRecorded(dto);
    sql = statement;
    result.HasError = false;
    result.Value = true;
  } catch (const std::exception& e) {
    result.Mensage = table + ": " + e.what();
  }
  return result;
}

}  // namespace

TReturnBoolean Insert(db::TConnection& conector, TDto& dto, std::string& sql) {
  return Write(conector, dto, sql, false, [&](const std::string& table, TMarkers& markers, TReturnBoolean& result) {
    std::string columns, values;
    bool anyColumn = false;
    for (const auto& p : dto.PublishedFields()) {
      TBaseField& f = *p.Field;
      if (!IsColumn(f) || f.FieldType() == TFieldType::Unknown) continue;
      anyColumn = true;
      const bool integer = f.FieldType() == TFieldType::Integer || f.FieldType() == TFieldType::Int64;
      if (integer && f.KeyField() == TKeyField::AutoInc)
        f.SetValueBySQL(Variant(ProximaChave(conector, table)));
      else if (f.IsNull())
        continue;
      if (!columns.empty()) {
        columns += ", ";
        values += ", ";
      }
      columns += EntreCrases(f.FieldName());
      values += markers.Add(BoundValue(f.FieldType(), f.GetValue()));
    }
    if (!anyColumn) {
      result.Mensage = table + ": Não existem campos para inserir";
      return std::string();
    }
    if (columns.empty()) {
      result.Mensage = table + ": Não existem dados para inserir";
      return std::string();
    }
    return "INSERT INTO " + table + " (" + columns + ") VALUES (" + values + ")";
  });
}

TReturnBoolean Update(db::TConnection& conector, TDto& dto, std::string& sql) {
  return Write(conector, dto, sql, false, [&](const std::string& table, TMarkers& markers, TReturnBoolean& result) {
    std::vector<std::string> sets, keys;
    for (const auto& p : dto.PublishedFields()) {
      const TBaseField& f = *p.Field;
      if (!IsColumn(f)) continue;
      if (f.IsNull())
        sets.push_back(f.FieldName() + " = NULL");
      else if (f.GetValueToSQL() != f.GetRecordedValueToSQL())
        sets.push_back(EntreCrases(f.FieldName()) + " = " + markers.Add(BoundValue(f.FieldType(), f.GetValue())));
      // The recorded key finds the row as it was read, also when the key itself changes.
      if (IsKey(f))
        keys.push_back(EntreCrases(f.FieldName()) + " = " +
                       markers.Add(BoundValue(f.FieldType(), f.GetRecordedValue())));
    }
    if (sets.empty()) {
      result.HasError = false;  // nothing to do is no failure, though nothing was written
      result.Mensage = table + ": Não existem campos para atualizar";
      return std::string();
    }
    if (keys.empty()) {
      result.Mensage = table + ": Não existem existem campos primários";
      return std::string();
    }
    std::vector<std::string> lines{"UPDATE " + table, "SET"};
    for (size_t i = 0; i < sets.size(); ++i) lines.push_back(i == 0 ? sets[i] : "," + sets[i]);
    AppendWhere(lines, keys);
    return JoinLines(lines);
  });
}

TReturnBoolean Delete(db::TConnection& conector, TDto& dto, std::string& sql) {
  return Write(conector, dto, sql, true, [&](const std::string& table, TMarkers& markers, TReturnBoolean& result) {
    std::vector<std::string> keys;
    for (const auto& p : dto.PublishedFields()) {
      const TBaseField& f = *p.Field;
      if (!f.FieldName().empty() && IsKey(f))
        keys.push_back(EntreCrases(f.FieldName()) + " = " + markers.Add(BoundValue(f.FieldType(), f.GetValue())));
    }
    if (keys.empty()) {
      result.Mensage = table + ": Não existem campos primários";
      return std::string();
    }
    std::vector<std::string> lines{"DELETE FROM " + table};
    AppendWhere(lines, keys);
    return JoinLines(lines);
  });
}

TReturnBoolean NoRecord() {
  TReturnBoolean result;
  result.Clear();
  result.Mensage = "Nenhum registro informado.";
  return result;
}

}  // namespace blo_sql
