// The start-up check end to end on the test server: settings file, connection, schema creation, update lock.
#include <gtest/gtest.h>

#include "base/config_ini.h"
#include "base/file_routines.h"
#include "base/scrambler.h"
#include "base/scripted_dialogs.h"
#include "database/data_module.h"
#include "database/schema/def_vlmr.h"
#include "database/sql_helpers.h"
#include "platform/db/query.h"
#include "platform/rtl/app_paths.h"
#include "shell/atualizador.h"
#include "support/db_test.h"
#include "support/private_server.h"
#include "support/program_state_scope.h"
#include "support/schema_db_test.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <map>

namespace {

// Runs the real start-up against a database of its own, named after the test database with "_app"
// added, which does not exist until the program or a test creates it. The start-up hooks are
// replaced by lambdas: the company choice returns arquivo and escolher, and the counters mdis and
// terminated record whether the main window was created or the program told to end. Conn() stays a
// separate connection for preparing and dropping that database.
class ChkBanco : public testsupport::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (HasFatalFailure()) return;
    SetApplicationFolder(folder.Path().string());
    SetExecutableVersionInfo([](const std::string& k) {
      return k == "FileVersion" ? std::string("4.0.0.12") : k == "COD" ? std::string("VLMR") : std::string();
    });
    // This is the serial that start-up takes for its own station in the block table.
    SetMachineIdSource([] { return std::string("MAQUINA1"); });
    banco = DatabaseName() + "_app";
    arquivo = (folder / "VLMR_LOJA.cfgx").string();
    dm.Startup.EscolherEmpresa = [this](std::string& a) {
      a = arquivo;
      return escolher;
    };
    dm.Startup.CriarDefinicao = [](db::TConnection& c, bool s) { return CriarDefinicaoVLMR(c, s); };
    dm.Startup.CriarMDI = [this] { ++mdis; };
    dm.Startup.Atualizador = &atualizador;
    dm.OnTerminate = [this] { ++terminated; };
    DM1 = &dm;
  }
  void TearDown() override {
    // Closed before the drop, because a transaction still open on this connection could hold a
    // lock on its tables and make DROP DATABASE wait.
    dm.FDConnection.Close();
    Conn().ExecDirect("DROP DATABASE IF EXISTS `" + banco + "`");
    DbTest::TearDown();
  }

  // Not called by SetUp, so that a test can also start without a settings file.
  void EscreverConfiguracao() { testsupport::EscreverConfiguracaoEmpresa(arquivo, banco); }

  testsupport::TempDir folder;
  TScriptedDialogs dialogs;
  // Declared after dialogs because it refers to it; members are destroyed in reverse order, so the
  // scope ends first.
  TDialogProviderScope scope{dialogs};
  TDM1 dm;
  TAtualizador atualizador;
  std::string banco, arquivo;
  bool escolher = true;
  int mdis = 0, terminated = 0;
};

// Three starts in a row on one database. The first creates the schema and stores the versions, the
// second meets another station's lock, and the third meets a lock left by this station.
TEST_F(ChkBanco, CreatesTheDatabaseThenFindsItCurrentAndReleasesOnlyThisStationsLock) {
  EscreverConfiguracao();
  std::vector<std::string> status;
  // The callback writes to a local vector, so it is taken out again right after the start it
  // observes.
  SetLabelStatus([&](const std::string& s) { status.push_back(s); });
  dm.ChkBanco();
  SetLabelStatus(nullptr);
  ASSERT_TRUE(BancoPronto) << (dialogs.Calls().empty() ? "" : dialogs.Last().Texto);
  EXPECT_TRUE(dm.FDConnection.Connected());
  EXPECT_EQ(mdis, 1);
  EXPECT_EQ(status.back(), "");
  EXPECT_NE(std::find(status.begin(), status.end(), "Verificando estrutura do banco de dados"), status.end());
  EXPECT_EQ(GetConfig("VLMR", "VersaoAtual", Variant(), dm.FDConnection), Variant("4.0.0.12"));
  EXPECT_EQ(GetConfig("MYSQL", "VERSAO_BD", Variant(), dm.FDConnection).AsInteger(), VersaoBDPrograma);

  // Another station's lock stays; this station's goes.
  dm.FDConnection.ExecDirect("INSERT INTO block (serial) VALUES ('OUTRA')");
  dm.FDConnection.Commit();
  dm.ChkBanco();
  ASSERT_TRUE(BancoPronto);
  db::TQuery q(dm.FDConnection, "SELECT COUNT(*) FROM block");
  q.Open();
  // The other station's row is still there, and it did not keep this start from finishing.
  EXPECT_EQ(q.Field(0).AsInt64(), 1);
  dm.FDConnection.ExecDirect("DELETE FROM block");
  dm.FDConnection.ExecDirect("INSERT INTO block (serial) VALUES ('MAQUINA1')");
  dm.FDConnection.Commit();
  // Drops the messages of the first start, which did include the schema step, so that its absence
  // below speaks for this start only.
  status.clear();
  SetLabelStatus([&](const std::string& s) { status.push_back(s); });
  dm.ChkBanco();
  SetLabelStatus(nullptr);
  ASSERT_TRUE(BancoPronto);
  // The versions are equal now: no schema step.
  EXPECT_EQ(std::find(status.begin(), status.end(), "Verificando estrutura do banco de dados"), status.end());
  db::TQuery r(dm.FDConnection, "SELECT COUNT(*) FROM block");
  r.Open();
  EXPECT_EQ(r.Field(0).AsInt64(), 0);
  EXPECT_EQ(terminated, 0);
}

// With no settings file, ChkBanco writes one from ParametrosPadrao and then tries to connect. The
// connection fails here, which gives an error box and one termination, but the file must still
// have been written.
TEST_F(ChkBanco, WithoutASettingsFileTheDefaultsAreWrittenWithoutAPort) {
  dm.ParametrosPadrao.database = "velmora";
  dm.ParametrosPadrao.host = "127.0.0.1";
  dm.ParametrosPadrao.user = "root";
  dm.ParametrosPadrao.password = "padrao";
  dm.ChkBanco();
  EXPECT_FALSE(BancoPronto);
  ASSERT_FALSE(dialogs.Calls().empty());
  EXPECT_EQ(dialogs.Last().Titulo, "MySQL");
  EXPECT_EQ(dialogs.Last().Texto.rfind("Erro na conexão.\r", 0), 0u);
  EXPECT_EQ(terminated, 1);
  // Discards the settings held in memory, so the values checked next are read back from the file.
  TConfigIni::DeleteInstance();
  TConfigIni& c = TConfigIni::GetInstance();
  EXPECT_EQ(c.ConectorServidor().HostName(), "127.0.0.1");
  EXPECT_EQ(c.ConectorServidor().Database(), "velmora");
  // No port was written, so 3306 is the value reported when the file names none.
  EXPECT_EQ(c.ConectorServidor().Port(), 3306);
}

// Leaving the choice is not an error: unlike a failed connection, it shows no message, and the
// main window is not created.
TEST_F(ChkBanco, LeavingTheCompanyChoiceEndsQuietly) {
  escolher = false;
  dm.ChkBanco();
  EXPECT_FALSE(BancoPronto);
  EXPECT_TRUE(dialogs.Calls().empty());
  EXPECT_EQ(mdis, 0);
}

}  // namespace

namespace {

TEST_F(ChkBanco, TheMajorVersionKeysTheFileAndDecidesTheConversion) {
  struct Case {
    const char* versao;
    const char* chave;
    bool converte;
  } cases[] = {{"3.9.1.5", "VLMR", false}, {"4.0.0.12", "4VLMR", true}, {"10.0.0.1", "10VLMR", true}};
  for (const Case& c : cases) {
    std::string versao = c.versao;
    // The version is captured by value because the function stays installed after this round of
    // the loop has ended.
    SetExecutableVersionInfo([versao](const std::string& k) {
      return k == "FileVersion" ? versao : k == "COD" ? std::string("VLMR") : std::string();
    });
    arquivo = (folder / ("VLMR_" + versao + ".cfg")).string();
    // The temporary stream closes at the end of the statement, so the file is complete before
    // ChkBanco reads it. A bare section is enough, since only the key and the conversion are
    // checked.
    std::ofstream(arquivo) << "[ConectorServidor]\n";
    dm.ChkBanco();
    EXPECT_EQ(ChaveConfig, CalcularChave(c.chave)) << c.versao;
    EXPECT_EQ(std::filesystem::exists(arquivo + "x"), c.converte) << c.versao;
    EXPECT_EQ(std::filesystem::exists(folder / "Log" / ("VLMR_" + versao + ".cfg")), c.converte) << c.versao;
  }
}

TEST_F(ChkBanco, ASecondaryServerWaitsForTheMainOne) {
  EscreverConfiguracao();
  Conn().ExecDirect("CREATE DATABASE `" + banco + "`");
  Conn().ExecScript("CREATE TABLE `" + banco + "`.configuracoes (grupo VARCHAR(50), chave VARCHAR(50), valor "
                    "VARCHAR(500), PRIMARY KEY (grupo, chave)); INSERT INTO `" + banco + "`.configuracoes VALUES "
                    "('MYSQL', 'IDSERV', '2'), ('MYSQL', 'QTDESERV', '2'), ('MYSQL', 'VERSAO_BD', '1'), "
                    "('VLMR', 'VERSAOATUAL', '4.0.0.11');");
  Conn().Commit();
  dm.ChkBanco();
  EXPECT_FALSE(BancoPronto);
  EXPECT_EQ(dialogs.Last().Texto, "Versão atualizada.\rAguarde a atualização do servidor principal.");
  EXPECT_EQ(dialogs.Last().Titulo, "Banco Online");
  EXPECT_EQ(mdis, 0);
  // QTDESERV 2 switched synchronisation on in the settings file.
  TConfigIni::DeleteInstance();
  EXPECT_TRUE(TConfigIni::GetInstance().Sincronizar());
}

}  // namespace

namespace {

// A new settings file names no port: the program reaches the server the environment names (scripts/run's
// local one), not whatever listens on 3306.
TEST(ChkBancoAmbiente, ANewSettingsFileReachesTheServerTheEnvironmentNames) {
  testsupport::TProgramStateScope estado;
  testsupport::TempDir pasta;
  testsupport::TPrivateServer servidor(pasta / "db");
  servidor.Start();
  SetApplicationFolder((pasta / "programa").string());
  std::filesystem::create_directories(pasta / "programa");
  SetExecutableVersionInfo([](const std::string& k) {
    return k == "FileVersion" ? std::string("4.0.0.12") : k == "COD" ? std::string("VLMR") : std::string();
  });
  TScriptedDialogs dialogs;
  TDialogProviderScope scope{dialogs};
  TAtualizador atualizador;
  TDM1 dm;
  DM1 = &dm;
  const std::map<std::string, std::string> env = servidor.Environment();
  ASSERT_NE(env.count("VELMORA_DB_PORT"), 0u);
  // On 3306 the test could not tell the environment's port from the default one, so it stops here.
  ASSERT_NE(env.at("VELMORA_DB_PORT"), "3306");
  // The lookup reads the private server's map instead of the process environment, and a name that
  // is not in it gives an empty string.
  dm.ParametrosPadrao = ParametrosDoAmbiente([&env](const char* nome) {
    auto it = env.find(nome);
    return it == env.end() ? std::string() : it->second;
  });
  // The file is only named here, not created, so ChkBanco has to write it.
  const std::string arquivo = (pasta / "programa" / "VLMR.cfgx").string();
  dm.Startup.EscolherEmpresa = [&](std::string& a) {
    a = arquivo;
    return true;
  };
  dm.Startup.CriarDefinicao = [](db::TConnection& c, bool s) { return CriarDefinicaoVLMR(c, s); };
  dm.Startup.Atualizador = &atualizador;
  dm.ChkBanco();
  EXPECT_TRUE(BancoPronto) << (dialogs.Calls().empty() ? "" : dialogs.Last().Texto);
  // The first round checks the connection made through the socket, then clears the socket and
  // starts again, so the second round checks one made by port. A failed start ends the loop before
  // a query runs on a closed connection.
  for (int tcp = 0; tcp < 2 && BancoPronto; ++tcp) {
    // Through the socket, and through the port alone.
    db::TQuery q(dm.FDConnection, "SELECT @@port, DATABASE(), @@lc_messages");
    q.Open();
    EXPECT_EQ(q.Field(0).AsString(), env.at("VELMORA_DB_PORT"));
    EXPECT_EQ(q.Field(1).AsString(), "velmora");
    EXPECT_EQ(q.Field(2).AsString(), "pt_BR");
    dm.FDConnection.Close();
    dm.ParametrosPadrao.socket.clear();
    TConfigIni::DeleteInstance();
    dm.ChkBanco();
    EXPECT_TRUE(BancoPronto);
  }
  // After several starts the file still records no port, so each start took it from the
  // environment's parameters.
  EXPECT_FALSE(TConfigIni::GetInstance().ConectorServidor().PortGravado());
  dm.FDConnection.Close();
}

}  // namespace
