/*
 * Brings a MySQL schema up to its model: each step compares the model with name lists read from
 * the server's catalogue and issues DDL for what is absent. CriarDB selects the schema and loads
 * the lists; the table, index and foreign key steps then test against them and run their text
 * through Executar. Those steps do not update the lists, so a Refresh call is needed before new
 * objects are seen. Statements carry the marker :schema, which is replaced just before execution,
 * while the marked text can be stored in sql_sync for replay.
 */
#include "database/maintainer.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "persistence/result_failure.h"
#include "platform/db/query.h"
#include "platform/db/sql_name.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace {

// Works byte by byte, so the result has the same length as the input, which ReplaceAllNoCase
// depends on. The unsigned char cast is needed because tolower is undefined for negative values.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Searches in lowered copies but copies from the original text, so the case of everything outside
// the hits survives. Inserted text is not searched again, so a replacement that contains the
// searched word cannot loop.
std::string ReplaceAllNoCase(const std::string& text, const std::string& what, const std::string& with) {
  // An empty search text would be found at the same position each time and the loop would not end.
  if (what.empty()) return text;
  std::string out;
  std::string lowerText = Lower(text), lowerWhat = Lower(what);
  size_t pos = 0;
  while (true) {
    size_t hit = lowerText.find(lowerWhat, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out += with;
    pos = hit + what.size();
  }
  out.append(text, pos, std::string::npos);
  return out;
}

// Two names a and b become a bracketed list with ", " between them, each name quoted by QuoteName.
std::string Backquoted(const std::vector<std::string>& names) {
  std::string s = "(";
  for (size_t i = 0; i < names.size(); ++i) s += (i ? ", " : "") + db::QuoteName(names[i]);
  return s + ")";
}

}  // namespace

// CriarDB puts the returned name into its CREATE DATABASE text, where a parameter cannot stand, so
// this check decides what may reach that statement. "Loja_1" comes back as "loja_1"; "2024", an
// empty name and a name with a hyphen or an accented letter raise EParamError.
std::string ValidarNomeBanco(const std::string& nome) {
  std::string lower = Lower(nome);
  bool ok = !lower.empty() && lower.size() <= 64;
  bool digitsOnly = true;
  for (char c : lower) {
    if (!(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'z') || c == '_' || c == '$')) ok = false;
    if (!std::isdigit(static_cast<unsigned char>(c))) digitsOnly = false;
  }
  if (!ok || digitsOnly)
    throw EParamError("O nome do banco de dados \"" + nome +
                      "\" da configuração Connection/Database é inválido: use de 1 a 64 letras minúsculas, "
                      "dígitos, \"_\" ou \"$\", não somente dígitos.");
  return lower;
}

TMysql::TMysql(const std::string& hostName, const std::string& user, const std::string& password, unsigned port,
               TSchemaEnvironment environment)
    : fEnv(std::move(environment)) {
  try {
    fParams.host = hostName;
    fParams.port = port;
    fParams.user = user;
    fParams.password = password;
    // The catalogue queries name COLUMNS, STATISTICS and the like without a schema, so they
    // resolve only while this is the connection's default database. For the same reason the DDL
    // names its target schema explicitly.
    fParams.database = "information_schema";
    FConnector = std::make_unique<db::TConnection>(fParams);
    FSchema = "information_schema";
    RefreshTabelasCampos();
    RefreshFK();
    RefreshIndices();
  } catch (...) {
    ReraiseWithPrefix("TMysql.Create:\r");
  }
}

TMysql::~TMysql() {
  // An exception leaving a destructor would end the program, so a failed final commit is dropped
  // here. Call Finish directly to learn of such a failure.
  try {
    Finish();
  } catch (...) {
  }
}

// The statement must have a :schema parameter and return the table name first and the object name
// second. Both are lowered because Contem compares them with lowered names.
TMysql::TPares TMysql::LerCatalogo(const char* sql) {
  TPares pares;
  db::TQuery q(*FConnector, sql);
  q.ParamByName("schema") = FSchema;
  for (q.Open(); !q.Eof(); q.Next()) pares.emplace_back(Lower(q.Field(0).AsString()), Lower(q.Field(1).AsString()));
  return pares;
}

void TMysql::RefreshTabelasCampos() {
  FTabelasCampos = LerCatalogo(
      "SELECT TABLE_NAME, COLUMN_NAME FROM `COLUMNS` WHERE TABLE_SCHEMA = :schema ORDER BY TABLE_NAME, COLUMN_NAME");
}

void TMysql::RefreshFK() {
  FFK = LerCatalogo(
      "SELECT TABLE_NAME, CONSTRAINT_NAME FROM REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = :schema "
      "ORDER BY TABLE_NAME, CONSTRAINT_NAME");
}

void TMysql::RefreshIndices() {
  FIndices = LerCatalogo(
      "SELECT DISTINCT TABLE_NAME, INDEX_NAME FROM STATISTICS WHERE TABLE_SCHEMA = :schema "
      "ORDER BY TABLE_NAME, INDEX_NAME");
}

// Names alone are compared, so an index or constraint that exists with other columns still counts
// as present.
bool TMysql::Contem(const TPares& pares, const std::string& tabela, const std::string& nome) {
  std::string t = Lower(tabela), n = Lower(nome);
  return std::any_of(pares.begin(), pares.end(), [&](const auto& p) { return p.first == t && p.second == n; });
}

// Replaces text instead of binding a parameter, because MySQL accepts no parameters for
// identifiers. The marker is also replaced inside string literals.
std::string TMysql::TrocarSchema(const std::string& sql) const { return ReplaceAllNoCase(sql, ":schema", FSchema); }

void TMysql::Executar(const std::string& sqlComMarcador, const char* prefixo, const char* arquivoLog,
                      bool sincronizar) {
  std::string sql = TrocarSchema(sqlComMarcador);
  try {
    FConnector->ExecDirect(sql);
  } catch (...) {
    // The log gets the text as it was sent, with the schema filled in. An error while logging is
    // swallowed so that the database error is the one re-raised below.
    if (arquivoLog && fEnv.saveLog) {
      try {
        fEnv.saveLog(arquivoLog, sql);
      } catch (...) {
      }
    }
    ReraiseWithPrefix(std::string(prefixo) + "\r");
  }
  // Reached only after the statement succeeded, and passes the text with its marker, since
  // GravarSqlSync removes the schema name itself.
  if (sincronizar && fSincronizar) GravarSqlSync(FSchema, sqlComMarcador);
}

void TMysql::CriarDB(const std::string& Nome) {
  try {
    std::string nome = ValidarNomeBanco(Nome);
    // Must come before the refreshes, which bind FSchema. For a database that does not exist yet
    // they return empty lists, and so CriarTabela takes its CREATE path for the tables that
    // follow.
    FSchema = nome;
    RefreshTabelasCampos();
    RefreshFK();
    RefreshIndices();
    db::TQuery q(*FConnector, "SELECT\n  COUNT(*) AS qtde\nFROM SCHEMATA\nWHERE SCHEMA_NAME= :nome");
    q.ParamByName("nome") = nome;
    q.Open();
    if (q.FieldByName("qtde").AsInt64() <= 0) {
      fEnv.Status("Criando Banco de dados: " + nome);
      // MySQL runs the text inside the versioned comment from 4.1.0 on. The latin1 default does
      // not reach the tables made by CriarTabela, which state utf8 themselves.
      FConnector->ExecDirect("CREATE DATABASE `" + nome + "` /*!40100 DEFAULT CHARACTER SET latin1 */");
    } else {
      // An existing database is backed up at this point, before the caller goes on to change its
      // tables.
      CriaBackup();
    }
  } catch (...) {
    ReraiseWithPrefix("TMysql.CriarDB\r");
  }
}

void TMysql::CriaBackup() {
  try {
    std::string build = fEnv.fileVersion ? fEnv.fileVersion() : "";
    for (int i = 0; i < 3; ++i) {
      size_t dot = build.find('.');
      if (dot == std::string::npos) break;
      build.erase(0, dot + 1);
    }
    std::string folder = fEnv.executableFolder ? fEnv.executableFolder() : "";
    std::string file = folder + "Backup/" + FSchema + "_v" + build + ".sql";
    // The build number is in the file name, so a schema gets one backup per build and later starts
    // with the same build stop here. The folder text is joined as it is and must end in a
    // separator.
    if (std::filesystem::exists(file)) return;
    if (!fEnv.backupAutomatico || !fEnv.backupAutomatico() || !fEnv.backup) return;
    std::filesystem::create_directories(folder + "Backup");
    // The stored parameters point at information_schema, so a copy is redirected to the schema
    // being saved.
    db::TConnectionParams p = fParams;
    p.database = FSchema;
    fEnv.backup->Execute(FSchema, p, file, true);
  } catch (...) {
    ReraiseWithPrefix("TMysql.CriaBackup:\r");
  }
}

std::string TMysql::GetSqlCampo(const TCampo& Campo) {
  try {
    return Campo.Definicao();
  } catch (...) {
    ReraiseWithPrefix("TMysql.GetSqlCampo:\r");
  }
}

std::string TMysql::GetSqlCampos(const TTabela& Tabela) {
  try {
    std::string s;
    // No separator is added between columns, so the text from Definicao has to bring its own
    // trailing comma; in CREATE TABLE the primary key clause follows the last column directly.
    for (const auto& c : Tabela.Campos) s += "  " + GetSqlCampo(*c) + "\n";
    return s;
  } catch (...) {
    ReraiseWithPrefix("TMysql.GetSqlCampos:\r");
  }
}

std::string TMysql::GetSqlChavePrimaria(const TTabela& Tabela) {
  try {
    return Tabela.ChavePrimariaSQL();
  } catch (...) {
    ReraiseWithPrefix("TMysql.GetSqlChavePrimaria:\r");
  }
}

// Creates the table when the list has no column of it, otherwise adds the columns that are missing
// by name. Existing columns are left as they are, even when their definition in the model differs.
void TMysql::CriarTabela(const TTabela& Tabela) {
  bool existe = std::any_of(FTabelasCampos.begin(), FTabelasCampos.end(),
                            [&](const auto& p) { return p.first == Lower(Tabela.Nome); });
  std::string sql;
  if (!existe) {
    sql = "CREATE TABLE `:schema`.`" + Tabela.Nome + "` (\n" + GetSqlCampos(Tabela) + "  " +
          GetSqlChavePrimaria(Tabela) + "\n) ENGINE=InnoDB DEFAULT CHARSET=utf8;";
    fEnv.Status("Criando tabela: " + Tabela.Nome);
  } else {
    std::vector<std::string> linhas;
    bool chave = false;
    for (const auto& c : Tabela.Campos) {
      if (Contem(FTabelasCampos, Tabela.Nome, c->Nome)) continue;
      linhas.push_back("  ADD " + GetSqlCampo(*c));
      // One added key column is enough to append the key clause, which is built from the whole
      // table and not just from the new columns.
      chave = chave || c->ChavePrimaria;
    }
    if (linhas.empty()) return;
    if (chave) linhas.push_back(" ADD " + GetSqlChavePrimaria(Tabela) + " ");
    // Overwrites the last character of the last line to end the statement. The key line is built
    // with a trailing space for this purpose; a column line gives up the last character of its
    // definition.
    linhas.back().back() = ';';
    sql = "ALTER TABLE `:schema`." + db::QuoteName(Tabela.Nome);
    for (const std::string& l : linhas) sql += "\n" + l;
    fEnv.Status("Criando campos da tabela: " + Tabela.Nome);
  }
  Executar(sql, "TMysql.CriarTabela", "SQL_CriarTabela.txt", true);
}

void TMysql::CriarIndice(const TIndice& Indice) {
  if (Contem(FIndices, Indice.Tabela, Indice.Nome)) return;
  std::string sql = "ALTER TABLE `:schema`." + Indice.Tabela + "\n" +
                    (Indice.IndexKind == ikUnique ? "  ADD UNIQUE " : "  ADD INDEX ") + db::QuoteName(Indice.Nome) + " " +
                    Backquoted(Indice.Campos);
  fEnv.Status("Criando Índices: " + Indice.Nome);
  Executar(sql, "TMySQL.CriarIndice", "SQL_CriarIndice.txt", true);
}

void TMysql::CriarChaveEstrangeira(const TChaveEstrangeira& ChaveEstrangeira) {
  const TChaveEstrangeira& fk = ChaveEstrangeira;
  if (Contem(FFK, fk.TabelaDetalhe, fk.Nome)) return;
  std::vector<std::string> detalhe, mestre;
  // The two lists are filled in step because MySQL pairs foreign key columns by position: the
  // first detail column refers to the first master column.
  for (const auto& par : fk.Pares()) {
    detalhe.push_back(par->CampoDetalhe);
    mestre.push_back(par->CampoMestre);
  }
  std::string sql = "ALTER TABLE `:schema`." + fk.TabelaDetalhe + "\n  ADD CONSTRAINT " + db::QuoteName(fk.Nome) +
                    "\n    FOREIGN KEY " + db::QuoteName(fk.Nome) + " " + Backquoted(detalhe) + "\n    REFERENCES " +
                    db::QuoteName(fk.TabelaMestre) + " " + Backquoted(mestre) + "\n    ON DELETE " + OptionParaSQL(fk.OnDelete) +
                    "\n    ON UPDATE " + OptionParaSQL(fk.OnUpdate);
  fEnv.Status("Criando chave extrangeira: " + fk.Nome);
  Executar(sql, "TMySQL.CriarChaveEstrangeira", "SQL_CriarChaveEstrangeira.txt", true);
}

// Runs the extra's statements only when its query returns the expected value in the first row. A
// query without rows counts as an empty text, so it matches an extra whose Igualdade is empty. The
// variable atual holds the statement in progress, so the log written on failure shows the one that
// failed.
void TMysql::ExecutaExtras(const TExtras& Extra) {
  std::string atual;
  try {
    atual = TrocarSchema(JuntarLinhas(Extra.SQLConsulta));
    std::string valor;
    {
      // The inner block destroys the query before the statements below use the same connection.
      db::TQuery probe(*FConnector, atual);
      probe.Open();
      if (!probe.Eof()) valor = probe.FieldByName(Extra.CampoRetConsulta).AsString();
    }
    if (valor != Extra.Igualdade) return;
    const size_t total = Extra.SQLsExecucao().size();
    const std::string totalTexto = std::to_string(total);
    for (size_t i = 0; i < total; ++i) {
      std::string numero = std::to_string(i + 1);
      // Pads with zeros to the width of the total, so the first of 12 shows as "01 de 12".
      if (numero.size() < totalTexto.size()) numero.insert(0, totalTexto.size() - numero.size(), '0');
      fEnv.Status("Manutenção extra " + numero + " de " + totalTexto + "(" + Extra.Nome + ")");
      std::string comMarcador = JuntarLinhas(*Extra.SQLsExecucao()[i]);
      atual = TrocarSchema(comMarcador);
      try {
        FConnector->ExecDirect(atual);
      } catch (const db::EDatabaseError& e) {
        int n = e.ErrorNumber();
        // 1060 is a duplicate column and 1091 a drop of something that does not exist, so a
        // repeated run can pass over statements already applied. A skipped statement is not
        // recorded for synchronisation either; other errors end the extra.
        if (n == 1060 || n == 1091 || (n == 1025 && std::string(e.what()).find("errno: 152") != std::string::npos))
          continue;
        throw;
      }
      if (fSincronizar && Extra.Sincronizar) GravarSqlSync(FSchema, comMarcador);
    }
  } catch (...) {
    if (fEnv.saveLog && !atual.empty()) {
      try {
        fEnv.saveLog("SQL_ExecutaExtras.txt", atual);
      } catch (...) {
      }
    }
    ReraiseWithPrefix("TMysql.ExecutaExtras:\r");
  }
}

// Both callers pass the schema name as tabela. The schema qualifier is cut out, so "ALTER TABLE
// `:schema`.x" is stored as "ALTER TABLE x" and applies to whichever database is current at
// replay.
void TMysql::GravarSqlSync(const std::string& tabela, const std::string& sql) {
  if (fTabelaError || sql.find("SET @exec_trigger") != std::string::npos) return;
  std::string texto = ReplaceAllNoCase(ReplaceAllNoCase(sql, "`:schema`.", ""), ":schema.", "");
  try {
    db::TQuery q(*FConnector, "INSERT INTO `" + FSchema +
                                  "`.`sql_sync`(`ordem`, `tabela`, `transacao`, `versao`, `sql`) VALUES "
                                  "(0, :tabela, 4, :versao, :sql)");
    q.ParamByName("tabela") = tabela;
    q.ParamByName("versao") = fVersaoBD;
    q.ParamByName("sql") = texto;
    q.ExecSQL();
  } catch (const std::exception&) {
    // The first failed insert turns recording off for the rest of this object's life, and the
    // maintenance itself carries on.
    fTabelaError = true;
  }
}

void TMysql::Commit() {
  if (FConnector) FConnector->Commit();
}

void TMysql::Finish() {
  if (!FConnector) return;
  // Work still open on the maintenance connection is committed when it closes.
  if (FConnector->Connected()) FConnector->Commit();
  // Makes a second Finish, such as the one from the destructor, a no-op. Methods that run SQL must
  // not be called afterwards, because they use the connector without a null check.
  FConnector.reset();
}

TReturnList<std::string> TMysql::ChecaTriggers(const std::vector<TTabelaGatilho>& aLista) {
  TReturnList<std::string> result;
  result.Clear();
  result.Value = new std::vector<std::string>();
  std::vector<std::string> existentes;
  db::TQuery q(*FConnector, "SELECT `TRIGGER_NAME`\nFROM `information_schema`.`TRIGGERS`\nWHERE `TRIGGER_SCHEMA` = :schema");
  q.ParamByName("schema") = FSchema;
  for (q.Open(); !q.Eof(); q.Next()) existentes.push_back(q.Field(0).AsString());
  // Trigger names are compared with their case, unlike the lowered catalogue lists. A table
  // lacking two triggers is reported once, at the place of its first missing one.
  for (const TTabelaGatilho& par : aLista) {
    if (std::find(existentes.begin(), existentes.end(), par.Gatilho) != existentes.end()) continue;
    if (std::find(result.Value->begin(), result.Value->end(), par.Tabela) == result.Value->end())
      result.Value->push_back(par.Tabela);
  }
  result.HasError = !result.Value->empty();
  return result;
}

TReturnBoolean TMysql::ZeraVersaoTabela(const std::vector<std::string>& aLista) {
  TReturnBoolean result;
  result.Clear();
  if (aLista.empty()) return result;
  try {
    std::string schema = db::QuoteName(FSchema);
    FConnector->ExecDirect("UPDATE " + schema + ".configuracoes SET valor = \"0.0.0.0\" WHERE chave = \"VERSAOATUAL\"");
    FConnector->ExecDirect("UPDATE " + schema + ".configuracoes SET valor = 0 WHERE chave = \"VERSAO_BD\"");
    std::string in;
    // Only the placeholders are built as text: two tables give ":t0, :t1", and the loop below
    // binds the matching keys by the same numbers.
    for (size_t i = 0; i < aLista.size(); ++i) in += (i ? ", :t" : ":t") + std::to_string(i);
    db::TQuery q(*FConnector, "UPDATE " + schema + ".configuracoes SET valor = 0 WHERE chave IN (" + in + ")");
    for (size_t i = 0; i < aLista.size(); ++i) q.ParamByName(Concat("t", std::to_string(i))) = "VERSAO_BD_" + aLista[i];
    q.ExecSQL();
    result.HasError = false;
    result.Value = true;
  } catch (const std::exception& e) {
    // The error is handed back in the result, not raised, unlike in the methods that create
    // objects.
    SetFailure(result, e);
  }
  return result;
}
