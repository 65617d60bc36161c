#include "support/schema_db_test.h"

#include <mysql.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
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

const char* const kPronto = "zz_modelo_pronto";

void GarantirModelo(const std::string& modelo) {
  db::TConnectionParams p = ServerParams();
  db::TConnection admin(p);
  // Test programs run side by side: one of them builds the model, the others wait for it.
  Linhas(admin, "SELECT GET_LOCK('velmora_modelo_esquema', 900)");
  try {
    const bool pronto = !Linhas(admin, "SELECT 1 FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + modelo +
                                           "' AND TABLE_NAME = '" + kPronto + "'")
                             .empty();
    if (!pronto) {
      admin.ExecDirect("DROP DATABASE IF EXISTS `" + modelo + "`");
      admin.ExecDirect("CREATE DATABASE `" + modelo + "` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci");
      p.database = modelo;
      db::TConnection conexao(p);
      TDefVLMR definicao(conexao, false);
      definicao.CriarBD();
      conexao.Commit();
      // The first-run settings name the program folder of the process that made them.
      admin.ExecDirect("CREATE TABLE `" + modelo + "`.`" + kPronto + "` (pasta VARCHAR(4096))");
      admin.ExecDirect("INSERT INTO `" + modelo + "`.`" + kPronto + "` VALUES (" +
                       Literal(admin, ApplicationFolder()) + ")");
      admin.Commit();
    }
  } catch (...) {
    Linhas(admin, "SELECT RELEASE_LOCK('velmora_modelo_esquema')");
    throw;
  }
  Linhas(admin, "SELECT RELEASE_LOCK('velmora_modelo_esquema')");
}

// Tables with their rows, routines and triggers of the model, in the order the definition made them.
void CopiarModelo(const std::string& modelo, db::TConnectionParams p, const std::string& destino) {
  p.database = destino;
  db::TConnection c(p);
  auto exec = [&c](const std::string& sql, const std::string& sqlMode) {
    c.ExecDirect("SET SESSION sql_mode = '" + sqlMode + "'");
    c.ExecDirect(sql);
  };
  const std::string modoOriginal = Linhas(c, "SELECT @@SESSION.sql_mode")[0][0];
  c.ExecDirect("SET SESSION foreign_key_checks = 0");
  // Rows keep their keys, the seeded ones numbered 0 included.
  c.ExecDirect("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_AUTO_VALUE_ON_ZERO')");
  auto local = [&](const std::string& texto) {
    return Trocar(Trocar(texto, "`" + modelo + "`.", ""), modelo + ".", "");
  };
  for (const TLinha& t : Linhas(c, "SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" +
                                       modelo + "' ORDER BY CREATE_TIME, TABLE_NAME")) {
    if (t[0] == kPronto) continue;
    if (t[1] != "BASE TABLE") throw std::runtime_error("the schema's model holds a " + t[1] + ": " + t[0]);
    c.ExecDirect(local(Linhas(c, "SHOW CREATE TABLE `" + modelo + "`.`" + t[0] + "`")[0][1]));
    c.ExecDirect("INSERT INTO `" + t[0] + "` SELECT * FROM `" + modelo + "`.`" + t[0] + "`");
  }
  for (const TLinha& r : Linhas(c, "SELECT ROUTINE_NAME, ROUTINE_TYPE FROM information_schema.ROUTINES WHERE "
                                   "ROUTINE_SCHEMA = '" + modelo + "' ORDER BY CREATED, ROUTINE_NAME")) {
    const TLinha d = Linhas(c, "SHOW CREATE " + r[1] + " `" + modelo + "`.`" + r[0] + "`")[0];
    exec(local(d[2]), d[1]);
  }
  for (const TLinha& g :
       Linhas(c, "SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = '" + modelo +
                     "' ORDER BY EVENT_OBJECT_TABLE, EVENT_MANIPULATION, ACTION_TIMING, ACTION_ORDER")) {
    const TLinha d = Linhas(c, "SHOW CREATE TRIGGER `" + modelo + "`.`" + g[0] + "`")[0];
    exec(local(d[2]), d[1]);
  }
  const std::string pastaModelo = Linhas(c, "SELECT pasta FROM `" + modelo + "`.`" + kPronto + "`")[0][0];
  if (const std::string pasta = ApplicationFolder(); pasta != pastaModelo && !pastaModelo.empty())
    c.ExecDirect("UPDATE configuracoes SET valor = REPLACE(valor, " + Literal(c, pastaModelo) + ", " +
                 Literal(c, pasta) + ")");
  c.ExecDirect("SET SESSION sql_mode = '" + modoOriginal + "'");
  c.ExecDirect("SET SESSION foreign_key_checks = 1");
  c.Commit();
}

}  // namespace

void SchemaDbTest::SetUp() {
  DbTest::SetUp();
  if (HasFatalFailure()) return;
  const std::string modelo = NomeModelo();
  GarantirModelo(modelo);
  CopiarModelo(modelo, Params(), DatabaseName());
}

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
