/*
 * Reads and writes settings, runs single statements, edits shared queries by line slot, saves and
 * deletes dataset rows, stores pictures, checks versions at start-up and builds look-up searches.
 * Settings are found by a group and key normalised alike on both sides, and the secret ones are
 * protected on writing and opened on reading. For a search, CondicaoBusca writes quoted markers,
 * TrocarMarcadoresBusca turns them into a parameter and PadraoBuscaLike prepares text for it. The
 * work runs on the caller's connection, except in VerificarVersaoMySQL, and the explicit commits
 * are those SetConfig and ExecSQL make when asked.
 */
#include "database/sql_helpers.h"

#include <errmsg.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "base/dialogs.h"
#include "base/file_routines.h"
#include "base/jpeg_image.h"
#include "base/text_routines.h"
#include "persistence/blo.h"
#include "platform/crypto/secret_protection.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8_text.h"

namespace {

constexpr size_t kTamanhoChave = 50;

// Reads and writes both pass through here, so a key of 60 characters is cut to the same 50 each
// time and meets the same row. The cut counts code points, not bytes, so an accented letter at the
// limit is never split.
std::string ChaveDaConfiguracao(const std::string& chave) {
  std::u32string c = Utf8ToUtf32(UpperCaseUtf8(chave));
  if (c.size() > kTamanhoChave) c.resize(kTamanhoChave);
  return Utf32ToUtf8(c);
}

std::string TextoConfig(const Variant& v) {
  if (v.Kind() == TVarKind::vkBoolean) return v.AsBoolean() ? "True" : "False";
  return v.AsString();
}

// The settings that hold passwords or credentials (group and key as stored): kept protected at rest, read in
// plain. Other secrets (SAT, PIX) protect their own values before they get here.
const struct {
  const char* grupo;
  const char* chave;
} kSegredos[] = {{"NFE", "SENHACERTIFICADO"}, {"EMAIL", "SENHAEMAIL"},      {"DELIVERYWEB", "CHAVE2ME"},
                 {"DELIVERYWEB", "CREDENCIALIFOOD"}, {"DELIVERYWEB", "SENHASHIFOOD"}, {"DELIVERYWEB", "SENHAIFOOD"}};

// The comparison is exact, so group and key must arrive already upper-cased, as GetConfig,
// GetConfigs and SetConfig pass them. A new entry in the table must be in capitals too.
bool EhSegredo(const std::string& grupo, const std::string& chave) {
  for (const auto& s : kSegredos)
    if (grupo == s.grupo && chave == s.chave) return true;
  return false;
}

// The plain value of a stored one; a value that cannot be opened names the setting, never the value.
std::string Revelar(const std::string& grupo, const std::string& chave, const std::string& valor) {
  if (!EhSegredo(grupo, chave)) return valor;
  try {
    return crypto::RevelarSegredo(valor);
  } catch (const crypto::ESegredoError& e) {
    throw Exception(std::string(e.what()) + " (" + grupo + "/" + chave + ")");
  }
}

// What the row keeps: a secret protected once, whatever came in already protected as it is.
std::string Armazenado(const std::string& grupo, const std::string& chave, const std::string& valor) {
  // The second test keeps a value that is already protected from being protected twice, which a
  // single opening in Revelar would not undo.
  if (!EhSegredo(grupo, chave) || crypto::EhSegredoProtegido(valor)) return valor;
  return crypto::ProtegerSegredo(valor);
}

}  // namespace

Variant GetConfig(const std::string& grupo, const std::string& chave, const Variant& padrao, db::TConnection& conn) {
  try {
    db::TQuery q(conn, "SELECT valor FROM configuracoes WHERE grupo = :grupo AND chave = :chave");
    const std::string g = UpperCaseUtf8(grupo), c = ChaveDaConfiguracao(chave);
    q.ParamByName("grupo") = g;
    q.ParamByName("chave") = c;
    q.Open();
    // The default goes back with its own type, while a stored value comes back as text; callers
    // convert it with AsInteger or the like.
    if (q.Eof() || q.Field(0).IsNull()) return padrao;
    return Variant(Revelar(g, c, q.Field(0).AsString()));
  } catch (...) {
    ReraiseWithPrefix("Erro GetConfig.\r");
  }
}

std::vector<Variant> GetConfigs(const std::string& grupo, const std::vector<TChaveConfig>& chaves,
                                db::TConnection& conn) {
  std::vector<TGrupoChaveConfig> pedidas;
  for (const TChaveConfig& c : chaves) pedidas.push_back({grupo, c.chave, c.padrao});
  return GetConfigs(pedidas, conn);
}

std::vector<Variant> GetConfigs(const std::vector<TGrupoChaveConfig>& chaves, db::TConnection& conn) {
  std::vector<Variant> valores;
  // Each answer starts as its default and is overwritten only by a row with a value, so missing
  // and null settings need no further step.
  for (const TGrupoChaveConfig& c : chaves) valores.push_back(c.padrao);
  // An empty request must stop here, since "IN ()" is not valid SQL.
  if (chaves.empty()) return valores;
  try {
    std::vector<std::pair<std::string, std::string>> nomes;
    for (const TGrupoChaveConfig& c : chaves) nomes.emplace_back(UpperCaseUtf8(c.grupo), ChaveDaConfiguracao(c.chave));
    // Each distinct group and key once: the pairs asked are picked out of the rows below.
    std::vector<std::string> grupos, chavesDistintas;
    for (const auto& [g, c] : nomes) {
      if (std::find(grupos.begin(), grupos.end(), g) == grupos.end()) grupos.push_back(g);
      if (std::find(chavesDistintas.begin(), chavesDistintas.end(), c) == chavesDistintas.end())
        chavesDistintas.push_back(c);
    }
    std::string listaGrupos, listaChaves;
    for (size_t i = 0; i < grupos.size(); ++i) listaGrupos += (i ? ", :g" : ":g") + std::to_string(i);
    for (size_t i = 0; i < chavesDistintas.size(); ++i) listaChaves += (i ? ", :c" : ":c") + std::to_string(i);
    // The two lists select every combination: asking for A/X and B/Y can also bring back A/Y and
    // B/X. The loop over the names below drops the pairs nobody asked for.
    db::TQuery q(conn, "SELECT grupo, chave, valor FROM configuracoes WHERE grupo IN (" + listaGrupos +
                           ") AND chave IN (" + listaChaves + ")");
    for (size_t i = 0; i < grupos.size(); ++i) q.ParamByName(Concat("g", std::to_string(i))) = grupos[i];
    for (size_t i = 0; i < chavesDistintas.size(); ++i)
      q.ParamByName(Concat("c", std::to_string(i))) = chavesDistintas[i];
    for (q.Open(); !q.Eof(); q.Next()) {
      if (q.Field(2).IsNull()) continue;
      const std::string grupo = UpperCaseUtf8(q.Field(0).AsString());
      const std::string chave = UpperCaseUtf8(q.Field(1).AsString());
      // There is no early exit, so a pair asked twice gets its value in both places. Revelar runs
      // only on a match, so a secret that was not asked for cannot make the call fail.
      for (size_t i = 0; i < nomes.size(); ++i)
        if (nomes[i].first == grupo && nomes[i].second == chave)
          valores[i] = Variant(Revelar(grupo, chave, q.Field(2).AsString()));
    }
    return valores;
  } catch (...) {
    ReraiseWithPrefix("Erro GetConfig.\r");
  }
}

namespace {
std::atomic<uint64_t> gGeracaoConfig{0};
}  // namespace

uint64_t GeracaoConfig() { return gGeracaoConfig.load(); }

// The generation moves even when the write then fails, which costs readers no more than one
// needless reload. The row is looked up first to choose between UPDATE and INSERT.
void SetConfig(const std::string& grupo, const std::string& chave, const Variant& valor, db::TConnection& conn,
               bool commit) {
  // Counted before the write: a reader that took its copy meanwhile reads again.
  ++gGeracaoConfig;
  try {
    const std::string g = UpperCaseUtf8(grupo), c = ChaveDaConfiguracao(chave);
    db::TQuery sel(conn, "SELECT COUNT(*) FROM configuracoes WHERE grupo = :grupo AND chave = :chave");
    sel.ParamByName("grupo") = g;
    sel.ParamByName("chave") = c;
    sel.Open();
    bool existe = sel.Field(0).AsInt64() > 0;
    db::TQuery w(conn, existe ? "UPDATE configuracoes SET valor = :valor WHERE grupo = :grupo AND chave = :chave"
                              : "INSERT INTO configuracoes (grupo, chave, valor) VALUES (:grupo, :chave, :valor)");
    w.ParamByName("grupo") = g;
    w.ParamByName("chave") = c;
    // A null is stored as null, which makes GetConfig fall back to the caller's default. Other
    // values become text first, because protection works on text.
    w.ParamByName("valor") = valor.IsNull() ? Variant() : Variant(Armazenado(g, c, TextoConfig(valor)));
    w.ExecSQL();
    if (commit) conn.Commit();
  } catch (...) {
    ReraiseWithPrefix("Erro SetConfig.\r");
  }
}

bool ExecSQL(db::TConnection& conn, const std::string& sql, bool commit) {
  // The state on entry decides the exit: a connection opened here is closed on success and on
  // failure, one that was already open stays open.
  const bool estavaAberta = conn.Connected();
  if (!estavaAberta) conn.Open();
  try {
    try {
      db::TQuery q(conn, sql);
      q.ExecSQL();
    } catch (const db::EDatabaseError& e) {
      // Statements the prepared protocol refuses run as plain text.
      if (e.ErrorNumber() != 1295) throw;
      conn.ExecDirect(sql);
    }
    // The commit has to come before the close below, as MySQL rolls back an open transaction when
    // its session ends.
    if (commit) conn.Commit();
  } catch (...) {
    if (!estavaAberta) conn.Close();
    throw;
  }
  if (!estavaAberta) conn.Close();
  return true;
}

std::string GetUUID(db::TConnection& conn) {
  db::TQuery q(conn, "SELECT UUID() AS uuid");
  q.Open();
  return q.FieldByName("uuid").AsString();
}

std::string DataToSQL(TDateTime data, TDateTime hora) {
  if (hora == 0) return "'" + DateToISO(data) + "'";
  // Only the day of the first argument and the time of the second are used: 2021-03-05 08:00 with
  // an hour of 10:20:30 gives '2021-03-05 10:20:30'.
  return "'" + DateTimeToISO(CombineDateTime(DateOf(data), TimeOf(hora))) + "'";
}

void SQLAddWhere(db::TQueryDataSet& ds, const std::string& condicao, bool abrir) {
  // A copy of the whole statement, put back if the change or the reopening fails. The dataset then
  // returns to its former filter and the error goes no further than this function.
  std::vector<std::string> antes = ds.SQL();
  try {
    ds.Close();
    std::vector<std::string>& sql = ds.SQL();
    if (sql.size() < 6) throw EOutOfRange("linha 5 inexistente");
    // The condition replaces the previous dynamic filter instead of adding to it. With slot 4
    // empty it opens the clause as "WHERE x = 1"; with a fixed filter there it continues it as
    // "AND x = 1".
    sql[5] = (sql[4].empty() ? "WHERE " : "AND ") + condicao;
    if (abrir) ds.Open();
  } catch (...) {
    ds.Close();
    ds.SQL() = antes;
    if (abrir) {
      try {
        ds.Open();
      } catch (...) {
      }
    }
  }
}

void SQLRemoveWhere(db::TQueryDataSet& ds, bool abrir) {
  try {
    ds.Close();
    std::vector<std::string>& sql = ds.SQL();
    if (sql.size() < 6) throw EOutOfRange("A instrução tem " + std::to_string(sql.size()) + " linhas; a linha 5 não existe");
    // The line is emptied, not erased, because erasing it would shift ORDER BY into slot 5 and
    // break the fixed numbering.
    sql[5].clear();
    if (abrir) ds.Open();
  } catch (...) {
    ReraiseWithPrefix("SQLRemoveWhere\r");
  }
}

void SQLRemoveOrder(db::TQueryDataSet& ds) {
  try {
    ds.Close();
    std::vector<std::string>& sql = ds.SQL();
    if (sql.size() < 7) throw EOutOfRange("A instrução tem " + std::to_string(sql.size()) + " linhas; a linha 6 não existe");
    // Whether the statement has seven lines or more, slot 7 exists and is empty after these two
    // steps; lines beyond it keep their places.
    if (sql.size() > 7) sql.erase(sql.begin() + 7);
    sql.insert(sql.begin() + 7, std::string());
    std::string& ordem = sql[6];
    if (!ordem.empty() && ordem[0] == '/') {
      ordem.erase(0, 2);
      size_t star = ordem.find('*');
      if (star != std::string::npos) ordem.erase(star);
    }
  } catch (...) {
    ReraiseWithPrefix("SQLRemoveOrder\r");
  }
}

// Neither step reopens the dataset, so it is left closed and the caller must open it.
void SQLRemoveWhereOrder(db::TQueryDataSet& ds) {
  SQLRemoveWhere(ds, false);
  SQLRemoveOrder(ds);
}

std::vector<std::string> ListaChaveValor(db::TConnection& conn, const std::string& sql, const std::string& campoValor,
                                         const std::string& campoChave, const std::string& primeiroItem) {
  std::vector<std::string> lista;
  if (!primeiroItem.empty()) lista.push_back(primeiroItem);
  db::TQuery q(conn, sql);
  for (q.Open(); !q.Eof(); q.Next()) {
    std::string valor = q.FieldByName(campoValor).AsString();
    lista.push_back(campoChave.empty() ? valor : Concat("[", q.FieldByName(campoChave).AsString(), "] ", valor));
  }
  return lista;
}

std::string NomeCampoAutoInc(db::TQueryDataSet& ds) {
  for (auto& f : ds.Fields())
    if (f->AutoIncrement()) return f->FieldName();
  return "";
}

std::string NomeTabela(const db::TQueryDataSet& ds) { return ds.UpdateTableName(); }

int64_t ProximoId(db::TQueryDataSet& ds) { return blo_sql::ProximaChave(ds.Connection(), NomeTabela(ds)); }

// ---------------------------------------------------------------------------------------------------------------
// Saving and deleting rows of a form's dataset.

void TratarErroSalvar(const std::exception& erro) {
  const std::string texto = erro.what();
  auto* dbe = dynamic_cast<const db::EDatabaseError*>(&erro);
  // The text is searched as well as the error number, so a duplicate key is still recognised when
  // the exception is of another class and carries only the message.
  if ((dbe && dbe->ErrorNumber() == db::erDupEntry) || texto.find("Duplicate entry") != std::string::npos ||
      texto.find("duplicate entry") != std::string::npos) {
    Mensagem("Já existe um registro com esse código.", "Registro", MB_ICONERROR);
    return;
  }
  const std::string alvo = "is not a valid date";
  std::string baixo = LowerCaseUtf8(texto);
  if (size_t pos = baixo.find(alvo); pos != std::string::npos) {
    std::string mensagem = texto;
    // The replacement has another length than the English phrase, so the lower-cased copy is
    // rebuilt for each search. For example, "'31/02' is not a valid date" becomes "'31/02' não é
    // uma data válida.".
    for (size_t p = pos; p != std::string::npos; p = LowerCaseUtf8(mensagem).find(alvo, p + 1))
      mensagem.replace(p, alvo.size(), "não é uma data válida.");
    Mensagem(mensagem, "Registro", MB_ICONERROR);
    return;
  }
  throw Exception("Erro em sttSalvar.\r" + texto);
}

bool sttSalvar(db::TQueryDataSet& ds) {
  // Outside edit and insert there is nothing pending, which counts as success.
  if (ds.State() != db::TDataSetState::dsEdit && ds.State() != db::TDataSetState::dsInsert) return true;
  for (auto& f : ds.Fields()) {
    // An empty auto-increment key is let through, since its number may be given by the server. The
    // first other required field found empty stops the save before Post.
    if (f->Required && !f->AutoIncrement() && f->IsNull()) {
      Mensagem("O campo " + f->DisplayLabel + " está vazio!", "Ação cancelada", MB_ICONERROR);
      return false;
    }
  }
  try {
    ds.Post();
    return true;
  } catch (const EAbort&) {
    // An abort is a silent cancellation and must reach the caller without a message, so it is
    // caught ahead of the general handler.
    throw;
  } catch (const std::exception& e) {
    TratarErroSalvar(e);
    return false;
  }
}

bool sttApagar(db::TQueryDataSet& ds) {
  bool apagado = false;
  return sttApagar(ds, apagado);
}

bool sttApagar(db::TQueryDataSet& ds, bool& apagado) {
  apagado = false;
  try {
    if (ds.IsEmpty()) {
      Mensagem("A tabela não possui registros.", "Aviso", MB_ICONERROR);
      return false;
    }
    if (Mensagem("Deseja apagar o registro atual?", "Apagar registro", MB_YESNO + MB_ICONQUESTION) == IDYES) {
      ds.Delete();
      // Set before the refresh: if only the refresh fails, the result is false but the caller
      // still learns that the row is gone.
      apagado = true;
      ds.Refresh();
    }
    // Answering No also ends here, so true does not mean that a row was deleted.
    return true;
  } catch (...) {
    return false;
  }
}

void AtribuirId(db::TQueryDataSet& ds) {
  try {
    if (ds.State() != db::TDataSetState::dsInsert) return;
    std::string campo = NomeCampoAutoInc(ds);
    if (campo.empty()) return;
    db::TDataField& f = ds.FieldByName(campo);
    // A key of zero or more that is already filled in is kept; only a null or negative one takes a
    // number from the sequence.
    if (f.IsNull() || f.AsLargeInt() < 0) f = Variant(ProximoId(ds));
  } catch (const std::exception& e) {
    Mensagem(std::string("Provavelmene falta um campo autoInc\r") + e.what(), ds.Name(), MB_ICONERROR);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Pictures.

namespace {

struct TTabelaImagem {
  const char* tabela;
  const char* chave;
};

// Table and column names cannot be bound as parameters, so they come from these two fixed pairs
// and are joined into the SQL; the id itself is always bound.
TTabelaImagem TabelaImagem(bool grupo) {
  return grupo ? TTabelaImagem{"grupo_produtos_imagem", "idGrupoProduto"} : TTabelaImagem{"produtos_imagem", "idProduto"};
}

void InserirImagem(const Variant& codigo, const std::string& nome, const std::string& jpeg,
                   bool grupo, db::TConnection& conn) {
  TTabelaImagem t = TabelaImagem(grupo);
  db::TQuery q(conn, std::string("INSERT INTO ") + t.tabela + "(     " + t.chave +
                         ",     nome,     base64   ) VALUES (     :Codigo,     :nome,     :base64   )");
  q.ParamByName("Codigo") = codigo;
  q.ParamByName("nome") = nome;
  q.ParamByName("base64") = StreamParaBase64(jpeg);
  q.ExecSQL();
}

}  // namespace

TJPEGImage CarregarImagem(const std::string& id, bool grupo, db::TConnection& conn) {
  TJPEGImage imagem;
  if (id.empty()) throw Exception("Informe a ID.");
  TTabelaImagem t = TabelaImagem(grupo);
  db::TQuery q(conn, std::string("SELECT base64 FROM ") + t.tabela + " WHERE " + t.chave + " = :id");
  q.ParamByName("id") = id;
  q.Open();
  // No picture is not an error: the caller gets an empty image. Text that is not base64 does
  // raise.
  if (q.Eof() || q.Field(0).IsNull()) return imagem;
  std::optional<std::string> bytes = Base64ParaStream(q.Field(0).AsString());
  if (!bytes) throw EConvertError("A imagem gravada não está em base64");
  imagem.LoadFromBytes(std::move(*bytes));
  return imagem;
}

void SalvarImagemArquivo(const std::string& id, const std::string& caminho, bool grupo, db::TConnection& conn) {
  if (caminho.empty()) throw Exception("Informe o Caminho da Imagem.");
  std::string nome = RemoverCaracteresEspeciais(std::filesystem::path(caminho).filename().string());
  std::u32string n32 = Utf8ToUtf32(nome);
  // Cut by code points, so that a long name with accents remains valid UTF-8.
  if (n32.size() > 50) nome = Utf32ToUtf8(n32.substr(0, 50));
  TJPEGImage imagem;
  imagem.LoadFromFile(caminho);
  if (imagem.Bytes().size() > 102400) throw Exception("Tamanho da imagem excedeu 100 Kb.");
  // The old picture goes only after the new file has been read and its size accepted (102400 bytes
  // is 100 × 1024), so a rejected file leaves the stored one in place.
  ApagarImagem(id, grupo, conn);
  InserirImagem(Variant(Variant(id).AsInt64()), nome, imagem.Bytes(), grupo, conn);
}

void SalvarImagem(const std::string& id, const TJPEGImage& imagem, bool grupo, bool manterAnterior,
                  db::TConnection& conn) {
  if (imagem.Bytes().size() > 307200) {
    Mensagem("Tamanho da imagem excedeu 100 Kb.", "Aviso", MB_ICONINFORMATION);
    return;
  }
  // With manterAnterior the new picture is added as a further row beside those already stored for
  // the id.
  if (!manterAnterior) ApagarImagem(id, grupo, conn);
  InserirImagem(Variant(id), "webcam", imagem.Bytes(), grupo, conn);
}

void ApagarImagem(const std::string& id, bool grupo, db::TConnection& conn) {
  // An empty id is quietly ignored here, whereas CarregarImagem raises on it.
  if (id.empty()) return;
  const bool estavaAberta = conn.Connected();
  if (!estavaAberta) conn.Open();
  TTabelaImagem t = TabelaImagem(grupo);
  db::TQuery q(conn, std::string("DELETE FROM ") + t.tabela + " WHERE " + t.chave + " = :id");
  q.ParamByName("id") = id;
  q.ExecSQL();
  if (!estavaAberta) conn.Close();
}

// ---------------------------------------------------------------------------------------------------------------
// Version checks of the start-up.

bool VersaoMySQLAceita(const std::string& versao) {
  // A result of 2 means that the first version is the lower one, so 5.5 itself is accepted along
  // with anything above it.
  if (CompararVersao(SomenteNumeros(versao, {"."}), "5.5.0.0") != 2) return true;
  Mensagem("A versão atual do mysql é inferior a 5.5, por favor instale a versão 5.5 ou superior.", "Versão", MB_ICONERROR);
  return false;
}

bool VerificarVersaoMySQL(db::TConnection& conn) {
  db::TConnectionParams p = conn.Params();
  // This schema exists on every MySQL server, so the version can be asked even before the
  // program's own database has been created. The parameters are a copy and conn keeps its own.
  p.database = "information_schema";
  db::TConnection temporaria(p);
  db::TQuery q(temporaria, "SELECT VERSION() AS VersaoMySQL");
  q.Open();
  if (q.Eof()) {
    Mensagem("Não foi possível recuperar a versão do MySQL.", "MySQL", MB_ICONERROR);
    return false;
  }
  return VersaoMySQLAceita(q.FieldByName("VersaoMySQL").AsString());
}

bool ServidorSecundario(db::TConnection& conn) {
  // Both settings default to 1, so an installation without these rows counts as the main server.
  // With QTDESERV 3, the station with IDSERV 2 is secondary and the one with IDSERV 1 is not.
  return GetConfig("MYSQL", "QTDESERV", Variant(int32_t{1}), conn).AsInteger() > 1 &&
         GetConfig("MYSQL", "IDSERV", Variant(int32_t{1}), conn).AsInteger() != 1;
}

int VerificarVersaoBanco(const std::string& produto, db::TConnection& conn, int32_t versaoDeclarada) {
  bool secundario = false;
  int32_t versaoBD = 0;
  // Reads the two variables by reference at the moment of the call. A secondary server with
  // version 118 stored and 120 declared gives 3 and waits; the main server gives 1 and upgrades.
  auto regra = [&] { return secundario && versaoDeclarada > versaoBD ? 3 : 1; };
  int resposta;
  try {
    conn.Close();
    conn.Open();
    secundario = ServidorSecundario(conn);
    versaoBD = GetConfig("MYSQL", "VERSAO_BD", Variant(int32_t{0}), conn).AsInteger();
    std::string gravada = GetConfig(produto, "VersaoAtual", Variant(""), conn).AsString();
    std::string executavel = GetFileVersion(ApplicationFile());
    if (gravada.empty()) {
      resposta = regra();
    } else {
      switch (CompararVersao(executavel, gravada)) {
        case 0: resposta = 0; break;
        case 1: resposta = regra(); break;
        default:
          Mensagem("A Versão atual do Sistema(" + executavel + ")" + "\r" + "é diferente da Versão do Banco de Dados(" +
                       gravada + ")." + "\r" + "O Uso poderá provocar instabilidade em algumas partes do sistema.",
                   "Versão", MB_ICONERROR);
          resposta = 2;
      }
    }
  } catch (...) {
    // A database that cannot be opened or read ends here. If the failure came before secundario
    // was set, the answer is 1, which is how a database that does not exist yet gets created.
    resposta = regra();
  }
  conn.Close();
  return resposta;
}

namespace {

// The end of the quoted literal or name that opens at i (one past its closing quote).
size_t FimDoLiteral(const std::string& sql, size_t i) {
  const char aspa = sql[i];
  size_t j = i + 1;
  while (j < sql.size()) {
    // A backslash takes the next character with it, so \' does not close a string; inside
    // backticks it is an ordinary character. The jump may pass the end of the text, which ends the
    // loop.
    if (sql[j] == '\\' && aspa != '`') {
      j += 2;
    } else if (sql[j] == aspa) {
      if (j + 1 < sql.size() && sql[j + 1] == aspa) {
        j += 2;  // a doubled quote stays inside
      } else {
        return j + 1;
      }
    } else {
      ++j;
    }
  }
  // A literal that is never closed runs to the end of the text.
  return sql.size();
}

}  // namespace

std::string TrocarMarcadoresBusca(const std::string& sql, const std::string& parametro, int& trocados) {
  static const std::string marcador = "\"%%\"";
  std::string out;
  trocados = 0;
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    size_t fim = i + 1;
    if (c == '\'' || c == '"' || c == '`') {
      fim = FimDoLiteral(sql, i);
      // The whole literal must be the marker: nome LIKE "%%" becomes nome LIKE :busca when
      // parametro is "busca", while '%%' in single quotes and "%%a" are copied unchanged.
      if (sql.compare(i, fim - i, marcador) == 0) {
        out += ":" + parametro;
        ++trocados;
        i = fim;
        continue;
      }
    } else if ((c == '-' && sql.compare(i, 2, "--") == 0) || c == '#') {
      fim = std::min(sql.find('\n', i), sql.size());
    } else if (c == '/' && sql.compare(i, 2, "/*") == 0) {
      const size_t fecha = sql.find("*/", i + 2);
      fim = fecha == std::string::npos ? sql.size() : fecha + 2;
    } else {
      // Plain text up to the next character that may open a literal or a comment, in one piece.
      fim = std::min(FindFirstOfAny(sql, "'\"`-#/", i + 1), sql.size());
    }
    out.append(sql, i, fim - i);
    i = fim;
  }
  return out;
}

std::string EscaparLike(const std::string& texto) {
  std::string out;
  for (char c : texto) {
    // Working byte by byte suits UTF-8, where these three characters never occur inside a longer
    // one. "50%_a" becomes "50\%\_a".
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

// The "%%" written here is the marker TrocarMarcadoresBusca looks for, so the two spellings must
// stay equal. The brackets keep the ORs together when the condition follows an AND. At least one
// column is needed, as an empty list yields only "()".
std::string CondicaoBusca(const std::vector<std::string>& colunas) {
  std::string s = "(";
  for (size_t i = 0; i < colunas.size(); ++i) s += (i ? "\n    OR " : "") + colunas[i] + " LIKE \"%%\"";
  return s + ")\n";
}

std::string CondicaoBuscaColunas(const std::vector<std::pair<const char*, const char*>>& colunas) {
  std::vector<std::string> nomes;
  // The condition uses the column expression and not its title, because a WHERE clause cannot
  // refer to a SELECT alias.
  for (const auto& [coluna, titulo] : colunas) nomes.emplace_back(coluna);
  return CondicaoBusca(nomes);
}

std::string ColunasBusca(const std::vector<std::pair<const char*, const char*>>& colunas) {
  std::string s;
  for (const auto& [coluna, titulo] : colunas)
    s += std::string(s.empty() ? "  " : ",\n  ") + coluna + " AS `" + titulo + "`";
  return s;
}

std::string PadraoBuscaLike(const std::string& busca) {
  std::string out;
  // Escaping comes first; otherwise the "%" put in for a blank would be escaped as well. "ana 5%"
  // becomes "ana%5\%", which finds the two parts in that order with anything between them. No "%"
  // is added at either end.
  for (char c : EscaparLike(busca)) out += c == ' ' ? '%' : c;
  return out;
}
