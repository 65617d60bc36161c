/*
 * Runs the real client tools against a test database to check that a backup is complete and
 * private, and that a restore replaces the data or leaves them as they were. The fixture makes a
 * small committed table and turns a temporary folder into the program folder; the tests then call
 * TBackup and TRestore and compare files, rows and scripted dialogs. A background observer watches
 * process arguments and option files while the tools run. The last test forks whole backups and
 * kills them at a known point, using a table lock to hold the dump still, and then checks what
 * remains and what the next start removes.
 */
#include "shell/backup.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "base/config_ini.h"
#include "base/file_routines.h"
#include "base/scripted_dialogs.h"
#include "platform/db/query.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/temp_files.h"
#include "support/db_test.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string. The readers of /proc below count on this, as
// processes can end between the listing and the reading.
std::string LerArquivo(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every process argument line and every file of the temporary folder seen while a tool runs.
class Observador {
 public:
  Observador() {
    // The tools run only briefly, so the thread looks again and again without sleeping and merely
    // yields between rounds.
    thread_ = std::thread([this] {
      while (!fim_) {
        if (DIR* d = opendir("/proc")) {
          while (dirent* e = readdir(d)) visto_ += LerArquivo(std::string("/proc/") + e->d_name + "/cmdline") + "\n";
          closedir(d);
        }
        // With the error code, a temporary folder that cannot be opened gives an empty listing
        // instead of an exception, which would end the process from inside this thread.
        std::error_code ec;
        for (const auto& f : fs::directory_iterator(fs::temp_directory_path(), ec))
          // Only this process's files: other tests dump at the same time.
          if (f.path().filename().string().rfind("velmora-client-" + std::to_string(getpid()) + "-", 0) == 0) {
            // The file may be gone between the listing and stat. Its mode is then left out, but
            // its path is kept for the later check that it no longer exists.
            struct stat st {};
            if (stat(f.path().c_str(), &st) == 0) modos_.push_back(st.st_mode & 0777);
            opcoes_.push_back(f.path());
          }
        std::this_thread::yield();
      }
    });
  }
  // The thread fills the lists without a lock, so they may be read only after this join. It must
  // also run before the object is destroyed, and before an ASSERT that may leave the test:
  // destroying a std::thread that was not joined ends the whole process.
  void Parar() {
    fim_ = true;
    thread_.join();
  }
  const std::string& Visto() const { return visto_; }
  const std::vector<unsigned>& Modos() const { return modos_; }
  const std::vector<fs::path>& Opcoes() const { return opcoes_; }

 private:
  // Atomic because the test's thread sets it while the observer's loop reads it.
  std::atomic<bool> fim_{false};
  std::string visto_;
  std::vector<unsigned> modos_;
  std::vector<fs::path> opcoes_;
  std::thread thread_;
};

class Backup : public testsupport::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (HasFatalFailure()) return;
    SetApplicationFolder(folder.Path().string() + "/");
    Conn().ExecScript("CREATE TABLE tabela_do_backup (id INT PRIMARY KEY, nome VARCHAR(20)); "
                      "INSERT INTO tabela_do_backup VALUES (1, 'um'), (2, 'dois');");
    // The dump tool connects in a session of its own and sees committed rows only.
    Conn().Commit();
  }
  std::string Nome(int id) {
    db::TQuery q(Conn(), "SELECT nome FROM tabela_do_backup WHERE id = :id");
    q.ParamByName("id") = Variant(id);
    q.Open();
    return q.Eof() ? "<none>" : q.Field(0).AsString();
  }
  // The tools' folder points somewhere without them.
  void SemFerramentas() { TConfigIni::GetInstance().GravarValor("InfoGeral", "CaminhoMySQL", folder.Path().string()); }

  testsupport::TempDir folder;
  TScriptedDialogs dialogs;
  TDialogProviderScope scope{dialogs};
};

TEST_F(Backup, FindsTheToolsInTheConfiguredFolderOnly) {
  TReturnString r = TMySQL::Find();
  ASSERT_FALSE(r.HasError) << "the client tools come with mariadb-client in /usr/bin";
  EXPECT_EQ(r.Value, "/usr/bin");
  // A dump tool planted beside the program is never taken.
  fs::create_directories(folder / "Dados");
  std::ofstream(folder / "Dados" / "mysqldump") << "#!/bin/sh\n";
  fs::permissions(folder / "Dados" / "mysqldump", fs::perms::owner_all);
  // A folder without the tools, a relative path and a folder that does not exist all have to give
  // the same message. The first one has the planted tool just below it, in Dados.
  for (std::string pasta : {folder.Path().string(), std::string("relativa/bin"), std::string("/nao/existe")}) {
    TConfigIni::GetInstance().GravarValor("InfoGeral", "CaminhoMySQL", pasta);
    r = TMySQL::Find();
    EXPECT_TRUE(r.HasError) << pasta;
    EXPECT_EQ(r.Mensage,
              "Não foi possível fazer um Backup a partir desse terminal.\rO MySQL não está instalado nessa máquina.");
  }
}

TEST_F(Backup, DumpAndRestoreRoundTripWithoutThePasswordInArgumentsOrLeftoverFiles) {
  TBackup b;
  b.Conector = &Conn();
  // Nothing in the test creates the Backup folder, so the backup has to do it.
  b.Local = (folder / "Backup" / "dump.sql").string();
  EXPECT_EQ(b.GetQuantidadeTabelas(), 1);
  Observador obs;
  bool ok = b.Execute(true);
  obs.Parar();
  ASSERT_TRUE(ok);
  std::string texto = LerArquivo(b.Local);
  EXPECT_NE(texto.find("CREATE TABLE `tabela_do_backup`"), std::string::npos);
  EXPECT_NE(texto.find("'dois'"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(b.Local.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The searches below need a real text: an empty password would be found at position 0 of
  // anything.
  ASSERT_FALSE(Params().password.empty());
  EXPECT_EQ(obs.Visto().find(Params().password), std::string::npos);
  // The option files hold what the arguments must not show, so each mode seen has to be 0600, and
  // the files must be gone once the tool has ended.
  for (unsigned modo : obs.Modos()) EXPECT_EQ(modo, 0600u);
  for (const fs::path& p : obs.Opcoes()) EXPECT_FALSE(fs::exists(p)) << p;
  EXPECT_TRUE(dialogs.Calls().empty()) << "a given file never opens the chooser";

  // Left uncommitted, so this connection holds a lock on the very table that the load, in another
  // session, has to replace.
  Conn().ExecDirect("UPDATE tabela_do_backup SET nome = 'mudado' WHERE id = 2");
  TRestore r;
  r.Conector = &Conn();
  r.Arquivo = b.Local;
  Observador obs2;
  // The restore rolls the open change back itself instead of waiting on its lock.
  ok = r.Execute();
  obs2.Parar();
  ASSERT_TRUE(ok);
  EXPECT_EQ(Nome(2), "dois");
  EXPECT_EQ(obs2.Visto().find(Params().password), std::string::npos);
  for (const fs::path& p : obs2.Opcoes()) EXPECT_FALSE(fs::exists(p)) << p;
}

TEST_F(Backup, DumpCompletesWhileTheProgramHoldsUncommittedWrites) {
  Conn().ExecDirect("INSERT INTO tabela_do_backup VALUES (3, 'pendente')");
  ASSERT_TRUE(Conn().InTransaction());
  TBackup b;
  b.Conector = &Conn();
  // The automatic name is built from the program folder, the database and the day, so 18 January
  // 2021 gives 20210118. It has no time part, which makes a second backup of the same day take the
  // same name.
  b.Local = TBackup::NomeBackupAutomatico(DatabaseName(), EncodeDate(2021, 1, 18));
  EXPECT_EQ(b.Local, folder.Path().string() + "/Backup/" + DatabaseName() + "_autoBkp_20210118.sql");
  ASSERT_TRUE(b.Execute(true)) << b.Erro;
  EXPECT_EQ(LerArquivo(b.Local).find("'pendente'"), std::string::npos);
  // Unlike a restore, a backup leaves the caller's transaction open: the pending row is missing
  // from the dump but still there to commit or roll back.
  EXPECT_TRUE(Conn().InTransaction());
  Conn().Rollback();
}

TEST_F(Backup, AFailingDumpOrRestoreIsNoSuccessAndLeavesNoFile) {
  // Wrong password: the tool starts but fails.
  TBackup b;
  db::TConnectionParams p = Params();
  p.password = "errada";
  // This overload takes its own connection parameters, so the password can be wrong for the tool
  // while the program's connection keeps working.
  bool ok = b.Execute(DatabaseName(), p, (folder / "falhou.sql").string(), true);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(fs::exists(folder / "falhou.sql"));

  std::ofstream(folder / "quebrado.sql") << "ISTO NAO E SQL;\n";
  TRestore r;
  r.Conector = &Conn();
  r.Arquivo = (folder / "quebrado.sql").string();
  EXPECT_FALSE(r.Execute());
}

TEST_F(Backup, MissingToolsOrFileAreReported) {
  TRestore r;
  r.Conector = &Conn();
  r.Arquivo = (folder / "nao_existe.sql").string();
  EXPECT_FALSE(r.Execute());
  EXPECT_EQ(dialogs.Last().Texto, "Selecione um backup para restaurar.");
  EXPECT_EQ(dialogs.Last().Titulo, "Retore");

  SemFerramentas();
  // The file is still missing, yet the message is now about the tools: they are looked for first.
  EXPECT_FALSE(r.Execute());
  EXPECT_EQ(dialogs.Last().Titulo, "Backup");
  EXPECT_EQ(dialogs.Last().Texto,
            "Não foi possível fazer um Backup a partir desse terminal.\rO MySQL não está instalado nessa máquina.");

  TBackup b;
  b.Conector = &Conn();
  b.Local = (folder / "x.sql").string();
  EXPECT_TRUE(TConfigIni::GetInstance().BackupAutomatico());
  // The setting is on before this call and off after it. A backup that finds no tools also turns
  // the automatic backup of this terminal off.
  EXPECT_FALSE(b.Execute(true));
  EXPECT_EQ(dialogs.Last().Texto, "Neste Terminal não é possível fazer um Backup automático.\rO MySQL não está instalado.");
  EXPECT_EQ(dialogs.Last().Titulo, "Backup");
  EXPECT_FALSE(TConfigIni::GetInstance().BackupAutomatico());
  EXPECT_FALSE(fs::exists(folder / "x.sql"));
}

TEST_F(Backup, AskedForAFileItProposesTheNameOfTheSecondAndACancelWritesNothing) {
  EXPECT_EQ(TBackup::NomeProposto("loja", EncodeDateTime(2021, 1, 18, 15, 30, 12)), "LOJA 20210118 153012.sql");
  // Fractions of a second are cut, not rounded: 12.999 and 12.001 both give 153012.
  EXPECT_EQ(TBackup::NomeProposto("loja", EncodeDateTime(2021, 1, 18, 15, 30, 12, 999)),
            TBackup::NomeProposto("loja", EncodeDateTime(2021, 1, 18, 15, 30, 12, 1)));
  TBackup b;
  b.Conector = &Conn();
  // An empty answer in the queue is a cancelled chooser.
  dialogs.QueueArquivo(std::nullopt);
  EXPECT_FALSE(b.Execute(true));
  ASSERT_EQ(dialogs.CallsOf(TDialogCallKind::EscolherArquivo).size(), 1u);
  const TDialogCall& c = dialogs.Last();
  EXPECT_EQ(c.Titulo, "Backup do Banco de dados");
  EXPECT_EQ(c.Filtro, "Backup|*.sql");
  EXPECT_EQ(c.Extensao, "sql");
  EXPECT_EQ(c.TipoArquivo, TTipoDialogoArquivo::Salvar);
  std::string maiusculo;
  // The cast matters: toupper is undefined for a negative char, which a letter outside ASCII can
  // be. Only the folder and this name are compared below, because the rest of the proposal depends
  // on the moment of the run.
  for (char ch : DatabaseName()) maiusculo += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // In the program folder's Backup/, whatever the working folder.
  EXPECT_EQ(c.Detalhe.rfind((folder / "Backup" / (maiusculo + " ")).string(), 0), 0u) << c.Detalhe;
}

TEST_F(Backup, ApagarAntigosDeletesOnlySqlFilesOlderThanAMonth) {
  fs::create_directories(folder / "Backup");
  auto criar = [&](const std::string& nome, int diasAtras) {
    fs::path p = folder / "Backup" / nome;
    // The stream is closed at the end of this statement, so no later write can undo the time that
    // utime sets below.
    std::ofstream(p) << "x";
    // Age is counted in days of 86400 seconds back from now. At 40 days a file is past the month
    // and at 3 it is well inside, so the exact limit is not tested.
    time_t t = time(nullptr) - static_cast<time_t>(diasAtras) * 86400;
    utimbuf u{t, t};
    utime(p.c_str(), &u);
  };
  criar("velho.sql", 40);
  criar("velho.txt", 40);
  criar("novo.sql", 3);
  TBackup b;
  b.ApagarAntigos();
  EXPECT_FALSE(fs::exists(folder / "Backup" / "velho.sql"));
  EXPECT_TRUE(fs::exists(folder / "Backup" / "velho.txt"));
  EXPECT_TRUE(fs::exists(folder / "Backup" / "novo.sql"));
}

TEST_F(Backup, SelecionaArquivoKeepsThePreviousFileOnCancel) {
  TRestore r;
  std::string escolhido;
  dialogs.QueueArquivo(std::string("/tmp/LOJA 20210118 153012.sql"));
  EXPECT_TRUE(r.SelecionaArquivo(escolhido));
  EXPECT_EQ(escolhido, "/tmp/LOJA 20210118 153012.sql");
  EXPECT_EQ(dialogs.Last().Titulo, "Restore do Banco de dados");
  EXPECT_EQ(dialogs.Last().Filtro, "Restore|*.sql");
  std::string outro;
  // Nothing is queued this time, which counts as a cancel: the caller's text stays empty while
  // Arquivo keeps the earlier choice.
  EXPECT_FALSE(r.SelecionaArquivo(outro));
  EXPECT_EQ(outro, "");
  EXPECT_EQ(r.Arquivo, "/tmp/LOJA 20210118 153012.sql");
}

}  // namespace

namespace {

// A folder the dump cannot reach is named in a Portuguese message; nothing is written half.
TEST_F(Backup, AFolderThatCannotBeWrittenIsNamedInTheMessage) {
  // A regular file where a folder is needed makes creating the folder fail, for root as well.
  std::ofstream(folder / "um_arquivo") << "x";
  fs::create_directories(folder / "trancada");
  fs::permissions(folder / "trancada", fs::perms::owner_read | fs::perms::owner_exec);
  // Root writes through permission bits: a folder of /proc refuses new files to anyone.
  const bool root = geteuid() == 0;
  const fs::path trancada = root ? fs::path("/proc/self") : folder / "trancada";
  // pasta is the folder the message must name. In the second case that is um_arquivo/sub, the
  // folder that could not be created, and not the file standing in its way.
  struct TCaso {
    fs::path destino, pasta;
    const char* texto;
  } casos[] = {
      {trancada / "copia.sql", trancada, "Não foi possível gravar o backup na pasta "},
      {folder / "um_arquivo" / "sub" / "copia.sql", folder / "um_arquivo" / "sub",
       "Não foi possível criar a pasta do backup "},
  };
  for (const TCaso& c : casos) {
    dialogs.Clear();
    TBackup b;
    b.Conector = &Conn();
    b.Local = c.destino.string();
    EXPECT_FALSE(b.Execute(true)) << c.destino;
    ASSERT_EQ(dialogs.Calls().size(), 1u) << c.destino;
    EXPECT_EQ(dialogs.Last().Flags, 16);
    EXPECT_EQ(dialogs.Last().Titulo, "Backup");
    // Only the start is compared, up to the colon; the reason given by the system follows and may
    // differ.
    EXPECT_EQ(dialogs.Last().Texto.rfind(std::string(c.texto) + c.pasta.string() + ": ", 0), 0u) << dialogs.Last().Texto;
    EXPECT_EQ(b.Erro, dialogs.Last().Texto);
    EXPECT_FALSE(fs::exists(c.destino));
  }
  fs::permissions(folder / "trancada", fs::perms::owner_all);
}

TEST_F(Backup, ADumpThatFailsIsReportedWithTheToolsMessage) {
  TBackup b;
  db::TConnectionParams p = Params();
  p.password = "errada";
  EXPECT_FALSE(b.Execute(DatabaseName(), p, (folder / "falhou.sql").string(), true));
  ASSERT_EQ(dialogs.Calls().size(), 1u);
  EXPECT_EQ(dialogs.Last().Texto.rfind("O backup do banco de dados " + DatabaseName() + " falhou:\r", 0), 0u)
      << dialogs.Last().Texto;
  // 1045 is the server's code for a refused login, so finding it shows that the tool's own error
  // text reached the box.
  EXPECT_NE(dialogs.Last().Texto.find("1045"), std::string::npos) << dialogs.Last().Texto;
}

// What is not a complete dump is refused before anything is loaded: the database stays as it was.
TEST_F(Backup, RestoringWhatIsNotACompleteDumpSaysSoAndTouchesNothing) {
  TBackup b;
  b.Conector = &Conn();
  b.Local = (folder / "inteiro.sql").string();
  ASSERT_TRUE(b.Execute(true)) << b.Erro;
  const std::string dump = LerArquivo(b.Local);
  const size_t insercao = dump.find("INSERT INTO `tabela_do_backup`");
  ASSERT_NE(insercao, std::string::npos);
  // Changed and committed after the dump was taken. If any of the file were loaded, row 2 would go
  // back to 'dois' or the table would be missing.
  Conn().ExecDirect("UPDATE tabela_do_backup SET nome = 'mudado' WHERE id = 2");
  Conn().Commit();
  // The first cut is 40 characters past the start of the INSERT, whose opening with the table name
  // takes 30, so it falls inside the statement. The second ends right after the newline that
  // closes the INSERT, so what is left is valid SQL. The third keeps only the 8 characters "--
  // Dump " of the last line: the data are all there, and still the file is refused.
  struct TCaso {
    const char* nome;
    std::string conteudo;
    const char* motivo;  // part of the message
  } casos[] = {
      {"cut inside a statement", dump.substr(0, insercao + 40), "ele termina antes do fim do dump"},
      {"cut between statements", dump.substr(0, dump.find('\n', dump.find(";\n", insercao)) + 1),
       "ele termina antes do fim do dump"},
      {"cut in the closing comment", dump.substr(0, dump.rfind("-- Dump completed") + 8), "termina antes do fim"},
      {"no SQL at all", "Lista de compras:\nleite, pão e café\n", "ele termina antes do fim do dump"},
      {"empty", "", "ele termina antes do fim do dump"},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The cases share one file name; truncating keeps the tail of a longer case out of the next
    // one.
    std::ofstream(folder / "restaurar.sql", std::ios::trunc) << c.conteudo;
    dialogs.Clear();
    TRestore r;
    r.Conector = &Conn();
    r.Arquivo = (folder / "restaurar.sql").string();
    EXPECT_FALSE(r.Execute());
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Last().Flags, 16);
    EXPECT_EQ(dialogs.Last().Titulo, "Restore");
    EXPECT_EQ(dialogs.Last().Texto.rfind("O arquivo " + r.Arquivo + " não é um backup completo: ", 0), 0u)
        << dialogs.Last().Texto;
    EXPECT_NE(dialogs.Last().Texto.find(c.motivo), std::string::npos) << dialogs.Last().Texto;
    EXPECT_NE(dialogs.Last().Texto.find("\rO banco de dados não foi alterado."), std::string::npos);
    EXPECT_EQ(Nome(1), "um");
    EXPECT_EQ(Nome(2), "mudado");
  }
}

// A whole dump whose load fails midway (after it replaced one table and added two) is undone from the copy
// taken before it: the database ends as it was, and the message says so.
TEST_F(Backup, ARestoreThatFailsMidwayLeavesTheDatabaseAsItWas) {
  // The two so_no_arquivo tables will exist only in the file, so undoing the load has to remove
  // them again, and the foreign key between them makes the order of dropping matter. zz_depois
  // sorts last, which puts its data at the end of the dump.
  Conn().ExecScript("CREATE TABLE so_no_arquivo (id INT PRIMARY KEY); INSERT INTO so_no_arquivo VALUES (5); "
                    "CREATE TABLE so_no_arquivo_filha (id INT PRIMARY KEY, pai INT, "
                    "FOREIGN KEY (pai) REFERENCES so_no_arquivo (id)) ENGINE=InnoDB; "
                    "INSERT INTO so_no_arquivo_filha VALUES (1, 5); "
                    "CREATE TABLE zz_depois (id INT PRIMARY KEY, nome VARCHAR(20)); "
                    "INSERT INTO zz_depois VALUES (1, 'antes');");
  Conn().Commit();
  TBackup b;
  b.Conector = &Conn();
  b.Local = (folder / "outro.sql").string();
  ASSERT_TRUE(b.Execute(true)) << b.Erro;
  std::string dump = LerArquivo(b.Local);
  // The load breaks at the last table, after the others were replaced.
  const size_t quebra = dump.find("INSERT INTO `zz_depois`");
  ASSERT_NE(quebra, std::string::npos);
  // The closing line of the dump stays in place, so the file passes the check for completeness and
  // fails only while loading. By then zz_depois has been created anew but not filled, so it too
  // has to be brought back.
  dump.insert(quebra, "ISTO NAO E SQL;\n");
  std::ofstream(folder / "quebrado.sql", std::ios::trunc) << dump;
  // The database as it is now: the file's own table gone, rows changed.
  Conn().ExecScript("DROP TABLE so_no_arquivo_filha, so_no_arquivo; UPDATE tabela_do_backup SET nome = 'atual' WHERE id = 1; "
                    "UPDATE zz_depois SET nome = 'atual';");
  Conn().Commit();

  TRestore r;
  r.Conector = &Conn();
  r.Arquivo = (folder / "quebrado.sql").string();
  EXPECT_FALSE(r.Execute());
  ASSERT_EQ(dialogs.Calls().size(), 1u);
  EXPECT_EQ(dialogs.Last().Titulo, "Restore");
  // 1064 is the server's code for a syntax error: the load stopped at the inserted line and not at
  // something else.
  EXPECT_NE(dialogs.Last().Texto.find("ERROR 1064"), std::string::npos) << dialogs.Last().Texto;
  EXPECT_NE(dialogs.Last().Texto.find("\rO banco de dados foi devolvido ao estado de antes do restore."),
            std::string::npos)
      << dialogs.Last().Texto;
  // The file would give 'um' here; 'atual' can come only from the copy taken before the load.
  EXPECT_EQ(Nome(1), "atual");
  EXPECT_EQ(Nome(2), "dois");
  EXPECT_EQ(Comitado("SELECT nome FROM zz_depois"), "atual");
  // An underscore in LIKE matches any one character, so it is escaped to stand for itself. The
  // count of 0 means that both tables added by the load are gone.
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM information_schema.TABLES WHERE table_schema = '" + DatabaseName() +
                     "' AND table_name LIKE 'so\\_no\\_arquivo%'"),
            "0");
  // Joins id and name of each row into one text, so a missing, extra or changed row shows up in a
  // single comparison.
  EXPECT_EQ(Comitado("SELECT GROUP_CONCAT(id, nome ORDER BY id) FROM tabela_do_backup"), "1atual,2dois");
  // The copy stays for the operator, whole.
  std::vector<fs::path> copias;
  // The copy is named after the database with _antesRestore_ behind it; one restore must leave
  // exactly one.
  for (const auto& e : fs::directory_iterator(folder / "Backup"))
    if (e.path().filename().string().rfind(DatabaseName() + "_antesRestore_", 0) == 0) copias.push_back(e.path());
  ASSERT_EQ(copias.size(), 1u);
  EXPECT_NE(LerArquivo(copias[0]).find("'atual'"), std::string::npos);
  EXPECT_NO_THROW(Nome(1)) << "the program's connection goes on";
}

}  // namespace

namespace {

// The process whose parent is `pai`, 0 when there is none.
pid_t FilhoDe(pid_t pai) {
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string nome = e.path().filename().string();
    // Only the folders of /proc whose names are all digits are processes.
    if (nome.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = LerArquivo(e.path() / "stat");
    // The second field is the program name in parentheses and may itself hold spaces or a
    // parenthesis, so the fields are counted from the last one. In "123 (sh) S 100" the text after
    // it starts with the state S and the parent 100.
    const size_t fim = stat.rfind(')');
    if (fim == std::string::npos) continue;
    std::istringstream campos(stat.substr(fim + 2));
    std::string estado;
    pid_t ppid = 0;
    campos >> estado >> ppid;
    // Returns the first child found, which is enough for a parent that runs one tool at a time.
    if (ppid == pai) return static_cast<pid_t>(std::stoi(nome));
  }
  return 0;
}

// Every regular file under the folder that holds the text.
std::vector<fs::path> ArquivosCom(const fs::path& pasta, const std::string& texto) {
  std::vector<fs::path> achados;
  std::error_code ec;
  // The error code forms keep the walk from throwing when a folder cannot be read or disappears on
  // the way.
  for (auto it = fs::recursive_directory_iterator(pasta, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec) && LerArquivo(it->path()).find(texto) != std::string::npos) achados.push_back(it->path());
  return achados;
}

// A dump under way is written beside its target in a hidden file, named with a dot, the final
// name, another dot and an ending that is not checked here.
std::vector<fs::path> Temporarios(const fs::path& pasta, const std::string& nome) {
  std::vector<fs::path> achados;
  for (const auto& e : fs::directory_iterator(pasta))
    if (e.path().filename().string().rfind("." + nome + ".", 0) == 0) achados.push_back(e.path());
  return achados;
}

// TMPDIR pointed at a folder of the test, for this process and the children it forks.
class TmpdirDoTeste {
 public:
  explicit TmpdirDoTeste(const fs::path& pasta) {
    // An unset variable is kept apart from an empty one, so the destructor can either restore the
    // old value or remove the variable again.
    if (const char* v = std::getenv("TMPDIR")) antes_ = v;
    fs::create_directories(pasta);
    setenv("TMPDIR", pasta.c_str(), 1);
  }
  ~TmpdirDoTeste() {
    if (antes_)
      setenv("TMPDIR", antes_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  std::optional<std::string> antes_;
};

// A backup run as the program runs it, in a process of its own, is killed (SIGKILL) while its dump tool waits on a
// table another session locked: after the first table or before any data. Whatever is killed, the good backup
// of that name stays whole, no file holds the password, and what the kill left goes at the next start.
TEST_F(Backup, AKilledBackupKeepsTheGoodOneAndItsLeftoversGoAtTheNextStart) {
  // The names place one table at the start of the dump and the other at its end. A lock on
  // a_primeira stops the tool before any data, one on z_ultima after other tables are already in
  // the temporary file.
  Conn().ExecScript("CREATE TABLE a_primeira (id INT PRIMARY KEY); INSERT INTO a_primeira VALUES (1), (2); "
                    "CREATE TABLE z_ultima (id INT PRIMARY KEY); INSERT INTO z_ultima VALUES (7);");
  Conn().Commit();
  // This process's own private folder stays where it is.
  PrivateTempFolder();
  TmpdirDoTeste tmpdir(folder / "tmp");
  const fs::path pasta = folder / "Backup";
  const std::string local = (pasta / "diario.sql").string();
  {
    TBackup bom;
    ASSERT_TRUE(bom.Execute(DatabaseName(), Params(), local, false)) << bom.Erro;
  }
  // These bytes are the reference: after each kill and each cleaning the file must still equal
  // them.
  const std::string bom = LerArquivo(local);
  ASSERT_FALSE(Params().password.empty());

  // Killing the program alone leaves its tool running without a parent, killing both leaves
  // nothing running, and killing the tool alone leaves the program to deal with the failure.
  enum TMorte { kPrograma, kProgramaEFerramenta, kFerramenta };
  const struct {
    const char* tabela;
    TMorte morte;
  } casos[] = {{"a_primeira", kPrograma}, {"a_primeira", kProgramaEFerramenta}, {"z_ultima", kPrograma},
               {"z_ultima", kProgramaEFerramenta}, {"z_ultima", kFerramenta}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.tabela) + " " + std::to_string(c.morte));
    // A lock taken with LOCK TABLES belongs to the session that took it, so each round uses a
    // connection of its own and leaves the fixture's connection free for queries.
    std::unique_ptr<db::TConnection> trava = Connect();
    trava->ExecDirect(std::string("LOCK TABLES ") + c.tabela + " WRITE");
    const pid_t filho = fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
      // Puts the child in a process group of its own, which its tool inherits, so that one signal
      // can reach both without hitting the test. The parent makes the same call after the fork,
      // because either of the two may run first.
      setpgid(0, 0);
      // The name of the parent's private folder came along with the fork. It is reset so that the
      // child makes a folder of its own under the test's TMPDIR, where leftovers can be counted.
      SetPrivateTempFolder("");
      TBackup b;
      // Leaves without running the exit handlers or destructors inherited from the parent, whose
      // connection and temporary folder are still in use there.
      _exit(b.Execute(DatabaseName(), Params(), local, false) ? 0 : 1);
    }
    setpgid(filho, filho);
    // The dump tool's session, once it waits on the locked table.
    std::string sessao;
    int status = 0;
    while (sessao.empty()) {
      // With WNOHANG the result is 0 while the child runs. This ends the test if the backup
      // finishes early, where the loop would otherwise wait forever for a session that never
      // comes.
      ASSERT_EQ(waitpid(filho, &status, WNOHANG), 0) << "the backup ended before it reached the locked table";
      // This query carries the same table name in its own text, but it is not waiting for a lock,
      // so the condition on the state keeps it from finding itself.
      sessao = Comitado(std::string("SELECT ID FROM information_schema.PROCESSLIST WHERE STATE LIKE "
                                    "'Waiting for table metadata lock' AND INFO LIKE '%`") +
                        c.tabela + "`%'");
      if (sessao == "<none>") sessao.clear();
      std::this_thread::yield();
    }
    // Shows that the kill comes in the middle of a dump: the temporary file is there and has not
    // yet taken the final name.
    ASSERT_EQ(Temporarios(pasta, "diario.sql").size(), 1u);
    const pid_t ferramenta = FilhoDe(filho);
    ASSERT_GT(ferramenta, 0);
    if (c.morte == kPrograma) kill(filho, SIGKILL);
    // A negative number signals the whole group, here the program and its tool.
    if (c.morte == kProgramaEFerramenta) kill(-filho, SIGKILL);
    if (c.morte == kFerramenta) kill(ferramenta, SIGKILL);
    // Collects the child, so that no dead process is left behind and the status tells how it
    // ended.
    ASSERT_EQ(waitpid(filho, &status, 0), filho);
    if (c.morte == kFerramenta) {
      // The program goes on, sees the tool die and says the backup failed.
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 1);
    } else {
      EXPECT_TRUE(WIFSIGNALED(status));
    }
    EXPECT_EQ(LerArquivo(local), bom);
    EXPECT_TRUE(ArquivosCom(folder.Path(), Params().password).empty());
    // An orphaned tool finishes its dump once the table is free, into the temporary file only.
    trava->ExecDirect("UNLOCK TABLES");
    // Waits for the tool's session to disappear from the server. Only then has an orphan stopped
    // reading, and the files can be compared.
    while (Comitado("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + sessao) != "0")
      std::this_thread::yield();
    EXPECT_EQ(LerArquivo(local), bom);
    // When only the tool dies, the program is still there to remove its temporary file, so none is
    // left. When the program dies, nobody removes it and exactly one stays for the next start.
    EXPECT_EQ(Temporarios(pasta, "diario.sql").size(), c.morte == kFerramenta ? 0u : 1u);

    // The next start.
    RemoverTemporariosAbandonados();
    // Both kinds of leftover have to go, the unfinished dump beside the backup and the private
    // folder under TMPDIR, while the finished backup stays.
    EXPECT_TRUE(Temporarios(pasta, "diario.sql").empty());
    EXPECT_TRUE(fs::is_empty(folder / "tmp")) << "the killed run's private folder";
    EXPECT_EQ(LerArquivo(local), bom);
  }
  // And the next backup takes the name.
  Conn().ExecDirect("INSERT INTO z_ultima VALUES (8)");
  Conn().Commit();
  TBackup b;
  ASSERT_TRUE(b.Execute(DatabaseName(), Params(), local, false)) << b.Erro;
  const std::string novo = LerArquivo(local);
  // Row 8 was added after the first backup, so finding it behind the INSERT of z_ultima proves
  // that the name now holds the new dump.
  EXPECT_NE(novo.find("(8)", novo.find("INSERT INTO `z_ultima`")), std::string::npos);
  EXPECT_TRUE(Temporarios(pasta, "diario.sql").empty());
}

}  // namespace
