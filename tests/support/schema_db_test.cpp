#include "support/schema_db_test.h"

#include <mysql.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/config_ini.h"
#include "base/file_routines.h"
#include "base/scrambler.h"
#include "database/schema/def_vlmr.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/text.h"

namespace testsupport {

namespace {

using TLinha = std::vector<std::string>;

std::vector<TLinha> Linhas(db::TConnection& c, const std::string& sql) {
  st_mysql* h = c.Handle();
  if (mysql_real_query(h, sql.data(), sql.size()) != 0) throw std::runtime_error(sql + ": " + mysql_error(h));
  std::vector<TLinha> linhas;
  MYSQL_RES* res = mysql_store_result(h);
  if (!res) return linhas;
  const unsigned n = mysql_num_fields(res);
  while (MYSQL_ROW r = mysql_fetch_row(res)) {
    const unsigned long* tamanhos = mysql_fetch_lengths(res);
    TLinha l;
    for (unsigned i = 0; i < n; ++i) l.emplace_back(r[i] ? std::string(r[i], tamanhos[i]) : std::string());
    linhas.push_back(std::move(l));
  }
  mysql_free_result(res);
  return linhas;
}

std::string Literal(db::TConnection& c, const std::string& texto) {
  std::string saida(texto.size() * 2 + 1, '\0');
  saida.resize(mysql_real_escape_string(c.Handle(), saida.data(), texto.data(), texto.size()));
  return "'" + saida + "'";
}

std::string Trocar(std::string texto, const std::string& de, const std::string& para) {
  for (size_t i = texto.find(de); i != std::string::npos; i = texto.find(de, i + para.size()))
    texto.replace(i, de.size(), para);
  return texto;
}

// One model database per test program build: the program's own definition creates it once, and every test
// copies it, which costs the server a fraction of the definition's checks and upgrade steps.
std::string NomeModelo() {
  char caminho[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", caminho, sizeof caminho - 1);
  std::string chave = n > 0 ? std::string(caminho, static_cast<size_t>(n)) : "velmora";
  struct stat st {};
  if (stat(chave.c_str(), &st) == 0) chave += Concat("|", std::to_string(st.st_mtime), "|", std::to_string(st.st_size));
  return "vt_modelo_" + std::to_string(std::hash<std::string>{}(chave) % 1000000007ull);
}

// The model's marker, written last: the first-run settings' folder and the statements that copy the model.
const char* const kPronto = "zz_modelo_pronto";

// The script that makes a copy of the model in the current database: tables with their keys, the rows of those
// that hold any, then routines and triggers in the order the definition made them, each under its own sql_mode.
// Read from the model once, when it is made: every test then sends it whole.
std::string ScriptDeCopia(db::TConnection& c, const std::string& modelo) {
  auto local = [&](const std::string& texto) {
    return Trocar(Trocar(texto, "`" + modelo + "`.", ""), modelo + ".", "");
  };
  auto modo = [&c](const std::string& sqlMode) { return "SET SESSION sql_mode = " + Literal(c, sqlMode) + ";\n"; };
  const std::string modoOriginal = Linhas(c, "SELECT @@SESSION.sql_mode")[0][0];
  // Rows keep their keys, the seeded ones numbered 0 included.
  std::string script = "SET SESSION foreign_key_checks = 0;\n" + modo(modoOriginal + ",NO_AUTO_VALUE_ON_ZERO");
  std::string linhas;
  for (const TLinha& t : Linhas(c, "SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" +
                                       modelo + "' ORDER BY CREATE_TIME, TABLE_NAME")) {
    if (t[1] != "BASE TABLE") throw std::runtime_error("the schema's model holds a " + t[1] + ": " + t[0]);
    script += local(Linhas(c, "SHOW CREATE TABLE `" + modelo + "`.`" + t[0] + "`")[0][1]) + ";\n";
    if (!Linhas(c, "SELECT 1 FROM `" + modelo + "`.`" + t[0] + "` LIMIT 1").empty())
      linhas += "INSERT INTO `" + t[0] + "` SELECT * FROM `" + modelo + "`.`" + t[0] + "`;\n";
  }
  script += linhas;
  for (const TLinha& r : Linhas(c, "SELECT ROUTINE_NAME, ROUTINE_TYPE FROM information_schema.ROUTINES WHERE "
                                   "ROUTINE_SCHEMA = '" + modelo + "' ORDER BY CREATED, ROUTINE_NAME")) {
    const TLinha d = Linhas(c, "SHOW CREATE " + r[1] + " `" + modelo + "`.`" + r[0] + "`")[0];
    script += modo(d[1]) + local(d[2]) + ";\n";
  }
  for (const TLinha& g :
       Linhas(c, "SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = '" + modelo +
                     "' ORDER BY EVENT_OBJECT_TABLE, EVENT_MANIPULATION, ACTION_TIMING, ACTION_ORDER")) {
    const TLinha d = Linhas(c, "SHOW CREATE TRIGGER `" + modelo + "`.`" + g[0] + "`")[0];
    script += modo(d[1]) + local(d[2]) + ";\n";
  }
  return script + modo(modoOriginal) + "SET SESSION foreign_key_checks = 1";
}

struct TModelo {
  std::string pasta;   // the program folder the model's settings name
  std::string script;  // ScriptDeCopia's
};

// The ready model's marker row; nothing while the model is missing or still being made.
std::optional<TModelo> LerModelo(db::TConnection& c, const std::string& modelo) {
  try {
    const std::vector<TLinha> l = Linhas(c, "SELECT pasta, script FROM `" + modelo + "`.`" + kPronto + "`");
    if (l.size() == 1) return TModelo{l[0][0], l[0][1]};
  } catch (const std::runtime_error&) {
  }
  return std::nullopt;
}

TModelo GarantirModelo(db::TConnection& c, const std::string& modelo) {
  if (std::optional<TModelo> pronto = LerModelo(c, modelo)) return *pronto;
  db::TConnectionParams p = ServerParams();
  db::TConnection admin(p);
  // Test programs run side by side: one of them builds the model, the others wait for it.
  Linhas(admin, "SELECT GET_LOCK('velmora_modelo_esquema', 900)");
  try {
    std::optional<TModelo> pronto = LerModelo(admin, modelo);
    if (!pronto) {
      admin.ExecDirect("DROP DATABASE IF EXISTS `" + modelo + "`");
      admin.ExecDirect("CREATE DATABASE `" + modelo + "` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci");
      p.database = modelo;
      db::TConnection conexao(p);
      TDefVLMR definicao(conexao, false);
      definicao.CriarBD();
      conexao.Commit();
      pronto = TModelo{ApplicationFolder(), ScriptDeCopia(admin, modelo)};
      // The marker appears whole, with its row, in one step.
      admin.ExecDirect("CREATE TABLE `" + modelo + "`.`zz_modelo_montagem` (pasta VARCHAR(4096), script LONGTEXT)");
      admin.ExecDirect("INSERT INTO `" + modelo + "`.`zz_modelo_montagem` VALUES (" + Literal(admin, pronto->pasta) +
                       ", " + Literal(admin, pronto->script) + ")");
      admin.Commit();
      admin.ExecDirect("RENAME TABLE `" + modelo + "`.`zz_modelo_montagem` TO `" + modelo + "`.`" + kPronto + "`");
    }
    Linhas(admin, "SELECT RELEASE_LOCK('velmora_modelo_esquema')");
    return *pronto;
  } catch (...) {
    Linhas(admin, "SELECT RELEASE_LOCK('velmora_modelo_esquema')");
    throw;
  }
}

// Tables with their rows, routines and triggers of the model, in one script sent whole.
void CopiarModelo(const std::string& modelo, db::TConnectionParams p, const std::string& destino) {
  p.database = destino;
  db::TConnection c(p);
  const TModelo m = GarantirModelo(c, modelo);
  c.ExecScript(m.script);
  if (const std::string pasta = ApplicationFolder(); pasta != m.pasta && !m.pasta.empty())
    c.ExecDirect("UPDATE configuracoes SET valor = REPLACE(valor, " + Literal(c, m.pasta) + ", " +
                 Literal(c, pasta) + ")");
  c.Commit();
}

}  // namespace

void SchemaDbTest::SetUp() {
  DbTest::SetUp();
  if (HasFatalFailure()) return;
  CopiarModelo(NomeModelo(), Params(), DatabaseName());
}

std::string SchemaModelName() { return NomeModelo(); }

void EscreverConfiguracaoEmpresa(const std::string& arquivo, const std::string& banco, bool alcancavel) {
  ArquivoConfig = arquivo;
  ChaveConfig = CalcularChave("4VLMR");
  TConfigIni::DeleteInstance();
  db::TConnectionParams p = ServerParams(false);
  TConfigIni& c = TConfigIni::GetInstance();
  c.ConectorServidor().SetHostName(p.host);
  c.ConectorServidor().SetPort(alcancavel ? static_cast<int>(p.port) : 1);
  c.ConectorServidor().SetUser(p.user);
  c.ConectorServidor().SetPassword(p.password);
  c.ConectorServidor().SetDatabase(banco);
  TConfigIni::DeleteInstance();
}

}  // namespace testsupport
