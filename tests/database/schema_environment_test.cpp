/*
 * Checks that the schema environment is assembled from process-wide settings: the application
 * folder, the version lookup and the backup runner are set first, then read back through the
 * environment, and one log text is followed to its file in the Log subfolder.
 */
#include "database/schema_environment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/file_routines.h"
#include "platform/rtl/app_paths.h"
#include "support/temp_dir.h"

TEST(AmbienteDoPrograma, UsesTheProgramsFolderLogsVersionAndRunner) {
  testsupport::TempDir folder;
  SetApplicationFolder(folder.Path().string());
  SetExecutableVersionInfo([](const std::string& k) { return k == "FileVersion" ? std::string("4.0.0.12") : ""; });
  struct Runner : IBackupRunner {
    bool Execute(const std::string&, const db::TConnectionParams&, const std::string&, bool) override { return true; }
  } runner;
  SetBackupRunner(&runner);
  TSchemaEnvironment env = AmbienteDoPrograma();
  EXPECT_EQ(env.executableFolder(), folder.Path().string() + "/");
  EXPECT_EQ(env.fileVersion(), "4.0.0.12");
  EXPECT_EQ(env.backup, &runner);
  env.saveLog("SQL_CriarTabela.txt", "CREATE TABLE x");
  std::ifstream in(folder / "Log" / "SQL_CriarTabela.txt");
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_NE(s.str().find("CREATE TABLE x"), std::string::npos);
  // The settings outlive the test and runner is a local, so its address has to be withdrawn before
  // it goes out of scope.
  SetBackupRunner(nullptr);
  SetExecutableVersionInfo(nullptr);
  SetApplicationFolder("");
}
