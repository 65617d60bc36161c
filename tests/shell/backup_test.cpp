#include "shell/backup.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/config_ini.h"
#include "base/file_routines.h"
#include "base/scripted_dialogs.h"
#include "platform/db/query.h"
#include "platform/rtl/app_paths.h"
#include "support/db_test.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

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
    thread_ = std::thread([this] {
      while (!fim_) {
        if (DIR* d = opendir("/proc")) {
          while (dirent* e = readdir(d)) visto_ += LerArquivo(std::string("/proc/") + e->d_name + "/cmdline") + "\n";
          closedir(d);
        }
        std::error_code ec;
        for (const auto& f : fs::directory_iterator(fs::temp_directory_path(), ec))
          // Only this process's files: other tests dump at the same time.
          if (f.path().filename().string().rfind("velmora-client-" + std::to_string(getpid()) + "-", 0) == 0) {
            struct stat st {};
            if (stat(f.path().c_str(), &st) == 0) modos_.push_back(st.st_mode & 0777);
            opcoes_.push_back(f.path());
          }
        std::this_thread::yield();
      }
    });
  }
  void Parar() {
    fim_ = true;
    thread_.join();
  }
  const std::string& Visto() const { return visto_; }
  const std::vector<unsigned>& Modos() const { return modos_; }
  const std::vector<fs::path>& Opcoes() const { return opcoes_; }

 private:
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
  ASSERT_FALSE(Params().password.empty());
  EXPECT_EQ(obs.Visto().find(Params().password), std::string::npos);
  for (unsigned modo : obs.Modos()) EXPECT_EQ(modo, 0600u);
  for (const fs::path& p : obs.Opcoes()) EXPECT_FALSE(fs::exists(p)) << p;
  EXPECT_TRUE(dialogs.Calls().empty()) << "a given file never opens the chooser";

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
  b.Local = TBackup::NomeBackupAutomatico(DatabaseName(), EncodeDate(2021, 1, 18));
  EXPECT_EQ(b.Local, folder.Path().string() + "/Backup/" + DatabaseName() + "_autoBkp_20210118.sql");
  ASSERT_TRUE(b.Execute(true));
  EXPECT_EQ(LerArquivo(b.Local).find("'pendente'"), std::string::npos);
  EXPECT_TRUE(Conn().InTransaction());
  Conn().Rollback();
}

TEST_F(Backup, AFailingDumpOrRestoreIsNoSuccessAndLeavesNoFile) {
  // Wrong password: the tool starts but fails.
  TBackup b;
  db::TConnectionParams p = Params();
  p.password = "errada";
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
  EXPECT_FALSE(r.Execute());
  EXPECT_EQ(dialogs.Last().Titulo, "Backup");
  EXPECT_EQ(dialogs.Last().Texto,
            "Não foi possível fazer um Backup a partir desse terminal.\rO MySQL não está instalado nessa máquina.");

  TBackup b;
  b.Conector = &Conn();
  b.Local = (folder / "x.sql").string();
  EXPECT_TRUE(TConfigIni::GetInstance().BackupAutomatico());
  EXPECT_FALSE(b.Execute(true));
  EXPECT_EQ(dialogs.Last().Texto, "Neste Terminal não é possível fazer um Backup automático.\rO MySQL não está instalado.");
  EXPECT_EQ(dialogs.Last().Titulo, "Backup");
  EXPECT_FALSE(TConfigIni::GetInstance().BackupAutomatico());
  EXPECT_FALSE(fs::exists(folder / "x.sql"));
}

TEST_F(Backup, AskedForAFileItProposesTheNameOfTheSecondAndACancelWritesNothing) {
  EXPECT_EQ(TBackup::NomeProposto("loja", EncodeDateTime(2021, 1, 18, 15, 30, 12)), "LOJA 20210118 153012.sql");
  EXPECT_EQ(TBackup::NomeProposto("loja", EncodeDateTime(2021, 1, 18, 15, 30, 12, 999)),
            TBackup::NomeProposto("loja", EncodeDateTime(2021, 1, 18, 15, 30, 12, 1)));
  TBackup b;
  b.Conector = &Conn();
  dialogs.QueueArquivo(std::nullopt);
  EXPECT_FALSE(b.Execute(true));
  ASSERT_EQ(dialogs.CallsOf(TDialogCallKind::EscolherArquivo).size(), 1u);
  const TDialogCall& c = dialogs.Last();
  EXPECT_EQ(c.Titulo, "Backup do Banco de dados");
  EXPECT_EQ(c.Filtro, "Backup|*.sql");
  EXPECT_EQ(c.Extensao, "sql");
  EXPECT_EQ(c.TipoArquivo, TTipoDialogoArquivo::Salvar);
  std::string maiusculo;
  for (char ch : DatabaseName()) maiusculo += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // In the program folder's Backup/, whatever the working folder.
  EXPECT_EQ(c.Detalhe.rfind((folder / "Backup" / (maiusculo + " ")).string(), 0), 0u) << c.Detalhe;
}

TEST_F(Backup, ApagarAntigosDeletesOnlySqlFilesOlderThanAMonth) {
  fs::create_directories(folder / "Backup");
  auto criar = [&](const std::string& nome, int diasAtras) {
    fs::path p = folder / "Backup" / nome;
    std::ofstream(p) << "x";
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
  EXPECT_FALSE(r.SelecionaArquivo(outro));
  EXPECT_EQ(outro, "");
  EXPECT_EQ(r.Arquivo, "/tmp/LOJA 20210118 153012.sql");
}

}  // namespace

namespace {

// A folder the dump cannot reach is named in a Portuguese message; nothing is written half.
TEST_F(Backup, AFolderThatCannotBeWrittenIsNamedInTheMessage) {
  std::ofstream(folder / "um_arquivo") << "x";
  fs::create_directories(folder / "trancada");
  fs::permissions(folder / "trancada", fs::perms::owner_read | fs::perms::owner_exec);
  // Root writes through permission bits: a folder of /proc refuses new files to anyone.
  const bool root = geteuid() == 0;
  const fs::path trancada = root ? fs::path("/proc/self") : folder / "trancada";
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
  EXPECT_NE(dialogs.Last().Texto.find("1045"), std::string::npos) << dialogs.Last().Texto;
}

// What is not a complete dump never passes for a restore: the client's message, and that the data may be partial.
TEST_F(Backup, RestoringWhatIsNotACompleteDumpSaysSo) {
  TBackup b;
  b.Conector = &Conn();
  b.Local = (folder / "inteiro.sql").string();
  ASSERT_TRUE(b.Execute(true));
  const std::string dump = LerArquivo(b.Local);
  const size_t insercao = dump.find("INSERT INTO `tabela_do_backup`");
  ASSERT_NE(insercao, std::string::npos);
  struct TCaso {
    const char* nome;
    std::string conteudo;
    const char* motivo;  // part of the message
  } casos[] = {
      {"cut inside a statement", dump.substr(0, insercao + 40), "ERROR"},
      {"cut between statements", dump.substr(0, dump.find('\n', dump.find(";\n", insercao)) + 1),
       "não é um backup completo"},
      {"no SQL at all", "Lista de compras:\nleite, pão e café\n", "ERROR 1064"},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::ofstream(folder / "restaurar.sql", std::ios::trunc) << c.conteudo;
    dialogs.Clear();
    TRestore r;
    r.Conector = &Conn();
    r.Arquivo = (folder / "restaurar.sql").string();
    EXPECT_FALSE(r.Execute());
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Last().Flags, 16);
    EXPECT_EQ(dialogs.Last().Titulo, "Restore");
    EXPECT_NE(dialogs.Last().Texto.find(c.motivo), std::string::npos) << dialogs.Last().Texto;
    EXPECT_NE(dialogs.Last().Texto.find("O banco de dados pode ter ficado incompleto."), std::string::npos);
    // The shared connection goes on working.
    EXPECT_NO_THROW(Nome(1));
  }
}

}  // namespace
