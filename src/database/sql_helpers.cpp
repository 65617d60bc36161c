#include "database/sql_helpers.h"

#include <errmsg.h>

#include <cstdio>

#include "platform/rtl/exception.h"
#include "platform/rtl/utf8_text.h"

namespace {

constexpr size_t kTamanhoChave = 50;

std::string ChaveConfig(const std::string& chave) {
  std::u32string c = Utf8ToUtf32(UpperCaseUtf8(chave));
  if (c.size() > kTamanhoChave) c.resize(kTamanhoChave);
  return Utf32ToUtf8(c);
}

std::string TextoConfig(const Variant& v) {
  if (v.Kind() == TVarKind::vkBoolean) return v.AsBoolean() ? "True" : "False";
  return v.AsString();
}

}  // namespace

Variant GetConfig(const std::string& grupo, const std::string& chave, const Variant& padrao, db::TConnection& conn) {
  try {
    db::TQuery q(conn, "SELECT valor FROM configuracoes WHERE grupo = :grupo AND chave = :chave");
    q.ParamByName("grupo") = UpperCaseUtf8(grupo);
    q.ParamByName("chave") = ChaveConfig(chave);
    q.Open();
    if (q.Eof() || q.Field(0).IsNull()) return padrao;
    return Variant(q.Field(0).AsString());
  } catch (...) {
    ReraiseWithPrefix("Erro GetConfig.\r");
  }
}

void SetConfig(const std::string& grupo, const std::string& chave, const Variant& valor, db::TConnection& conn,
               bool commit) {
  try {
    const std::string g = UpperCaseUtf8(grupo), c = ChaveConfig(chave);
    db::TQuery sel(conn, "SELECT COUNT(*) FROM configuracoes WHERE grupo = :grupo AND chave = :chave");
    sel.ParamByName("grupo") = g;
    sel.ParamByName("chave") = c;
    sel.Open();
    bool existe = sel.Field(0).AsInt64() > 0;
    db::TQuery w(conn, existe ? "UPDATE configuracoes SET valor = :valor WHERE grupo = :grupo AND chave = :chave"
                              : "INSERT INTO configuracoes (grupo, chave, valor) VALUES (:grupo, :chave, :valor)");
    w.ParamByName("grupo") = g;
    w.ParamByName("chave") = c;
    w.ParamByName("valor") = valor.IsNull() ? Variant() : Variant(TextoConfig(valor));
    w.ExecSQL();
    if (commit) conn.Commit();
  } catch (...) {
    ReraiseWithPrefix("Erro SetConfig.\r");
  }
}

bool ExecSQL(db::TConnection& conn, const std::string& sql, bool commit) {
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
  return "'" + DateTimeToISO(CombineDateTime(DateOf(data), TimeOf(hora))) + "'";
}

void SQLAddWhere(db::TQueryDataSet& ds, const std::string& condicao, bool abrir) {
  std::vector<std::string> antes = ds.SQL();
  try {
    ds.Close();
    std::vector<std::string>& sql = ds.SQL();
    if (sql.size() < 6) throw EOutOfRange("linha 5 inexistente");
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
    lista.push_back(campoChave.empty() ? valor : "[" + q.FieldByName(campoChave).AsString() + "] " + valor);
  }
  return lista;
}

std::string NomeCampoAutoInc(db::TQueryDataSet& ds) {
  for (auto& f : ds.Fields())
    if (f->AutoIncrement()) return f->FieldName();
  return "";
}

std::string NomeTabela(const db::TQueryDataSet& ds) { return ds.UpdateTableName(); }

int64_t ProximoId(db::TQueryDataSet& ds) {
  db::TQuery q(ds.Connection(), "SELECT getId(:tabela) AS id");
  q.ParamByName("tabela") = NomeTabela(ds);
  q.Open();
  return q.FieldByName("id").AsInt64();
}
