#include "shell/backup.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/config_ini.h"
#include "base/scripted_dialogs.h"
#include "platform/rtl/app_paths.h"
#include "support/db_test.h"
#include "support/temp_dir.h"

namespace {

class Backup : public testsupport::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (HasFatalFailure()) return;
    SetApplicationFolder(folder.Path().string());
    TConfigIni::DeleteInstance();
    Conn().ExecScript("CREATE TABLE tabela_do_backup (id INT PRIMARY KEY, nome VARCHAR(20)); "
                      "INSERT INTO tabela_do_backup VALUES (1, 'um');");
    Conn().Commit();
  }
  void TearDown() override {
    TConfigIni::DeleteInstance();
    SetApplicationFolder("");
    DbTest::TearDown();
  }
  testsupport::TempDir folder;
};

// Every process argument line visible while the dump runs.
std::string ArgumentLines() {
  std::string all;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline");
      std::stringstream s;
      s << in.rdbuf();
      all += s.str() + "\n";
    }
    closedir(d);
  }
  return all;
}

TEST_F(Backup, DumpsWithTheRealToolAndNoPasswordInArguments) {
  ASSERT_FALSE(TBackup::ProcurarFerramenta().empty()) << "the dump tool comes with mariadb-client";
  TBackup b;
  b.DataBase = DatabaseName();
  b.Conect = Params();
  b.Local = (folder / "Backup" / "dump.sql").string();
  std::string seen;
  bool done = false;
  std::thread watcher([&] {
    while (!done) {
      seen += ArgumentLines();
      std::this_thread::yield();
    }
  });
  bool ok = b.Execute(true);
  done = true;
  watcher.join();
  EXPECT_TRUE(ok);
  std::ifstream in(b.Local);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("CREATE TABLE `tabela_do_backup`"), std::string::npos);
  EXPECT_NE(text.str().find("'um'"), std::string::npos);
  ASSERT_FALSE(Params().password.empty());
  EXPECT_EQ(seen.find(Params().password), std::string::npos);
}

TEST_F(Backup, WithoutADumpToolItSaysSoAndSwitchesTheAutomaticBackupOff) {
  TScriptedDialogs dialogs;
  TDialogProviderScope scope(dialogs);
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", folder.Path().c_str(), 1);
  TBackup b;
  b.DataBase = DatabaseName();
  b.Conect = Params();
  b.Local = (folder / "x.sql").string();
  EXPECT_TRUE(TConfigIni::GetInstance().BackupAutomatico());
  bool ok = b.Execute(true);
  setenv("PATH", path.c_str(), 1);
  EXPECT_FALSE(ok);
  EXPECT_EQ(dialogs.Last().Texto, "Neste Terminal não é possível fazer um Backup automático.\rO MySQL não está instalado.");
  EXPECT_EQ(dialogs.Last().Titulo, "Backup");
  EXPECT_FALSE(TConfigIni::GetInstance().BackupAutomatico());
  EXPECT_FALSE(std::filesystem::exists(folder / "x.sql"));
}

}  // namespace
