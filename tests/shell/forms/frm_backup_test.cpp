/*
 * Clicks through the backup and restore windows on a test database and checks their labels, the
 * messages shown and the backup date kept in the configuration table. Answers to the file dialog
 * are queued before the click that asks for them, and the messages are read back from the same
 * scripted dialogs. The program folder is a temporary one, so dumps, proposed folders and scripts
 * stay inside it. The date is what ties the windows to the rest: it may change only after a backup
 * that worked.
 */
#include "shell/forms/frm_backup.h"
#include "shell/backup.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "base/config_ini.h"
#include "base/file_routines.h"
#include "base/scripted_dialogs.h"
#include "database/sql_helpers.h"
#include "dfe/date_encoding.h"
#include "platform/rtl/app_paths.h"
#include "platform/db/query.h"
#include "support/schema_db_test.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class JanelasBackup : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    // A fatal failure in the base SetUp only leaves that function, so it must be looked for here
    // before the connection is used.
    if (HasFatalFailure()) return;
    SetApplicationFolder(folder.Path().string() + "/");
    Conn().ExecScript("CREATE TABLE t1 (id INT PRIMARY KEY); INSERT INTO t1 VALUES (1), (2), (3);");
    Conn().Commit();
  }
  // The default tells a date that was never recorded from one recorded as empty text.
  std::string DataBackup() { return GetConfig("Backup", "data", std::string("<nada>"), Conn()).AsString(); }

  testsupport::TempDir folder;
  TScriptedDialogs dialogs;
  // Declared after dialogs so that it is destroyed first, while the provider it refers to still
  // exists.
  TDialogProviderScope scope{dialogs};
};

TEST_F(JanelasBackup, BackupWindowShowsTheDatabaseAndRecordsASuccessfulBackup) {
  SetConfig("Backup", "data", std::string("01/01/2021"), Conn(), true);
  Conn().Commit();
  TfrmBackup janela(Conn());
  janela.show();
  EXPECT_EQ(janela.Lbd->text().toStdString(), DatabaseName());
  db::TQuery q(Conn(), "SELECT COUNT(*) FROM information_schema.`TABLES` WHERE table_schema = DATABASE()");
  q.Open();
  EXPECT_EQ(janela.LqtdeTabs->text().toStdString(), q.Field(0).AsString());
  // The lower bound keeps the comparison above from passing on a nearly empty schema.
  EXPECT_GT(janela.LqtdeTabs->text().toInt(), 50);
  EXPECT_EQ(janela.LdtBkp->text(), "01/01/2021");
  EXPECT_EQ(janela.lStatus->text(), "Aguardando");

  // No value means the dialog was cancelled. The status then gains a full stop, which shows that
  // the click was handled, and the stored date stays.
  dialogs.QueueArquivo(std::nullopt);
  QTest::mouseClick(janela.btnBackup, Qt::LeftButton);
  EXPECT_EQ(janela.lStatus->text(), "Aguardando.");
  EXPECT_EQ(DataBackup(), "01/01/2021");

  // The folder novo does not exist yet, so the backup has to create it.
  std::string arquivo = (folder / "novo" / "copia.sql").string();
  dialogs.QueueArquivo(arquivo);
  QTest::mouseClick(janela.btnBackup, Qt::LeftButton);
  EXPECT_EQ(janela.lStatus->text(), "Concluído!");
  EXPECT_TRUE(fs::exists(arquivo));
  // Committed: another station sees it.
  auto outra = Connect();
  EXPECT_EQ(GetConfig("Backup", "data", std::string(), *outra).AsString(), FormatarDataBR(Date()));
}

TEST_F(JanelasBackup, TheSaveDialogProposesTheNameInTheProgramFoldersBackup) {
  const fs::path backup = folder.Path() / "Backup";
  // Must be absent beforehand, or the later check would not prove that the window made it.
  ASSERT_FALSE(fs::exists(backup));
  auto proposto = [this] { return dialogs.CallsOf(TDialogCallKind::EscolherArquivo).back().Detalhe; };
  auto esperado = [&] {
    // Keeps the folder, a separator, the database name and ten more characters. In LOJA 20210118
    // 153012.sql those ten are a space, eight date digits and a space, so the time is cut off and
    // a passing second cannot fail the test.
    return (backup / TBackup::NomeProposto(DatabaseName(), Now())).string().substr(0, backup.string().size() + 1 +
                                                                                    DatabaseName().size() + 10);
  };
  TfrmBackup janela(Conn());
  janela.show();
  dialogs.QueueArquivo(std::nullopt);
  QTest::mouseClick(janela.btnBackup, Qt::LeftButton);
  // Name and date as before, the time may have moved on.
  EXPECT_EQ(proposto().rfind(esperado(), 0), 0u) << proposto();
  EXPECT_EQ(fs::path(proposto()).extension(), ".sql");
  EXPECT_TRUE(fs::is_directory(backup)) << "made, so the dialog can open there";

  // The backup without a chosen file proposes the same place.
  TBackup semLocal;
  semLocal.Conector = &Conn();
  dialogs.QueueArquivo(std::nullopt);
  EXPECT_FALSE(semLocal.Execute(false));
  EXPECT_EQ(proposto().rfind(esperado(), 0), 0u) << proposto();
}

TEST_F(JanelasBackup, AFailedBackupRecordsNoDate) {
  // The MySQL path leads to a folder without its programs, so the dump cannot run.
  TConfigIni::GetInstance().GravarValor("InfoGeral", "CaminhoMySQL", folder.Path().string());
  TfrmBackup janela(Conn());
  janela.show();
  dialogs.QueueArquivo((folder / "copia.sql").string());
  QTest::mouseClick(janela.btnBackup, Qt::LeftButton);
  EXPECT_EQ(janela.lStatus->text(), "Aguardando.");
  EXPECT_EQ(DataBackup(), "<nada>");
  EXPECT_EQ(dialogs.CallsOf(TDialogCallKind::Mensagem).back().Titulo, "Backup");
}

TEST_F(JanelasBackup, AFolderThatCannotBeMadeIsNamedAndTheWindowStaysOpen) {
  // A plain file stands where a parent folder is needed, so creating sub beneath it has to fail.
  std::ofstream(folder / "um_arquivo") << "x";
  TfrmBackup janela(Conn());
  janela.show();
  dialogs.QueueArquivo((folder / "um_arquivo" / "sub" / "copia.sql").string());
  QTest::mouseClick(janela.btnBackup, Qt::LeftButton);
  EXPECT_TRUE(janela.isVisible());
  EXPECT_EQ(janela.lStatus->text(), "Aguardando.");
  EXPECT_EQ(DataBackup(), "<nada>");
  const TDialogCall aviso = dialogs.CallsOf(TDialogCallKind::Mensagem).back();
  EXPECT_EQ(aviso.Flags, 16);
  EXPECT_NE(aviso.Texto.find((folder / "um_arquivo" / "sub").string()), std::string::npos) << aviso.Texto;
}

TEST_F(JanelasBackup, EscClosesTheBackupWindow) {
  TfrmBackup janela(Conn());
  janela.show();
  QTest::keyClick(&janela, Qt::Key_Escape);
  EXPECT_FALSE(janela.isVisible());
  EXPECT_EQ(janela.result(), QDialog::Rejected);
}

TEST_F(JanelasBackup, RestoreWindowReadsTheNameTheBackupWindowWrites) {
  TfrmRestore janela(Conn());
  // Only the name is examined, so the files need not exist. Date and time are taken from the end,
  // which lets MINHA LOJA keep its space. The refused names include one with seven digits in each
  // group, one with a letter among the digits and one with month 13.
  struct Caso {
    std::string arquivo, banco, data;
  } casos[] = {
      {"/bk/LOJA 20210118 153012.sql", "LOJA", "18/01/2021 15:30:12"},
      {"/bk/MINHA LOJA 20210118 153012.sql", "MINHA LOJA", "18/01/2021 15:30:12"},
      // Any other name shows no date read out of it.
      {"/bk/semespaco.sql", "", ""},
      {"/bk/LOJA_autoBkp_ 20210118.sql", "", ""},
      {"/bk/LOJA 2021011 1530121.sql", "", ""},
      {"/bk/LOJA 2021x118 153012.sql", "", ""},
      {"/bk/LOJA 20211318 153012.sql", "", ""},
      {"/bk/LOJA 20210118 153012.sql.txt", "", ""},
  };
  for (const Caso& c : casos) {
    dialogs.QueueArquivo(c.arquivo);
    QTest::mouseClick(janela.BitBtn1, Qt::LeftButton);
    // The chosen path is shown even when nothing can be read from its name.
    EXPECT_EQ(janela.labelArquivo->text().toStdString(), c.arquivo);
    EXPECT_EQ(janela.Lbd->text().toStdString(), c.banco);
    EXPECT_EQ(janela.LdtBkp->text().toStdString(), c.data) << c.arquivo;
  }
  dialogs.QueueArquivo(std::nullopt);
  QTest::mouseClick(janela.BitBtn1, Qt::LeftButton);
  EXPECT_EQ(janela.labelArquivo->text(), "");
  EXPECT_EQ(janela.Lbd->text(), "");
  EXPECT_EQ(janela.LdtBkp->text(), "");
  // Cancelling empties the labels but leaves the last chosen path in the restore object.
  EXPECT_EQ(janela.restore->Arquivo, "/bk/LOJA 20210118 153012.sql.txt");
}

TEST_F(JanelasBackup, RestoreSaysDoneOnlyAfterALoadThatWorked) {
  TfrmRestore janela(Conn());
  // A path to a missing file gets the same answer as no choice at all.
  janela.restore->Arquivo = (folder / "nao_existe.sql").string();
  QTest::mouseClick(janela.btnRestore, Qt::LeftButton);
  EXPECT_EQ(dialogs.Last().Texto, "Selecione um backup para restaurar.");

  // The stream is a temporary, closed at the end of the statement, so the script is complete on
  // disk before the click. Its last line is the one mysqldump writes when it finishes, and id 9
  // does not clash with rows 1 to 3.
  std::ofstream((folder / "ok.sql").string()) << "INSERT INTO t1 VALUES (9);\n-- Dump completed on 2021-01-18 15:30:12\n";
  janela.restore->Arquivo = (folder / "ok.sql").string();
  QTest::mouseClick(janela.btnRestore, Qt::LeftButton);
  EXPECT_EQ(dialogs.Last().Texto, "Restore concluído");
  EXPECT_EQ(dialogs.Last().Titulo, "Restore");

  // Starts the count afresh, so the check below proves that a failed load shows one message and
  // not a success after it.
  dialogs.Clear();
  std::ofstream((folder / "ruim.sql").string()) << "INSERT INTO nao_existe VALUES (9);\n";
  janela.restore->Arquivo = (folder / "ruim.sql").string();
  QTest::mouseClick(janela.btnRestore, Qt::LeftButton);
  ASSERT_EQ(dialogs.Calls().size(), 1u);
  EXPECT_NE(dialogs.Last().Texto, "Restore concluído");
  EXPECT_EQ(dialogs.Last().Flags, 16);
}

}  // namespace
