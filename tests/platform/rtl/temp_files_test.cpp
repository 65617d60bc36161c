#include "platform/rtl/temp_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/rtl/app_paths.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string Ler(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Nomes(const fs::path& pasta) {
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pasta)) nomes.push_back(e.path().filename().string());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

// TMPDIR pointed at a folder of the test, for this process and the children it forks.
class Tmpdir {
 public:
  explicit Tmpdir(const fs::path& pasta) {
    // This process's own private folder stays where it was.
    PrivateTempFolder();
    if (const char* v = std::getenv("TMPDIR")) antes_ = v;
    fs::create_directories(pasta);
    setenv("TMPDIR", pasta.c_str(), 1);
  }
  ~Tmpdir() {
    if (antes_)
      setenv("TMPDIR", antes_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  std::optional<std::string> antes_;
};

// A child that makes its private folder with a note's XML and starts a file beside `destino`, then either
// reports on the pipe and waits to be killed (alive) or kills itself (SIGKILL) halfway.
pid_t Filho(const fs::path& destino, bool morrer, int& leitura) {
  int canal[2];
  if (pipe(canal) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(canal[0]);
    SetPrivateTempFolder("");
    std::ofstream(PrivateTempFolder() + "35200112345678000199650010000001231000001234-nfe.xml") << "<NFe/>";
    auto* arquivo = new TArquivoTemporario(destino.string());
    if (write(arquivo->Fd(), "metade", 6) != 6) _exit(2);
    if (morrer) raise(SIGKILL);
    if (write(canal[1], "1", 1) != 1) _exit(2);
    for (;;) pause();
  }
  close(canal[1]);
  leitura = canal[0];
  return pid;
}

TEST(ArquivoTemporario, TakesTheNameOnlyWhenConcludedAndOtherwiseLeavesTheOldFile) {
  testsupport::TempDir pasta;
  const fs::path destino = pasta / "SPED.txt";
  std::ofstream(destino) << "antigo";
  {
    TArquivoTemporario a(destino.string());
    ASSERT_GE(a.Fd(), 0);
    EXPECT_EQ(fs::path(a.Caminho()).filename().string().rfind(".SPED.txt.", 0), 0u) << a.Caminho();
    EXPECT_EQ(fs::status(a.Caminho()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(write(a.Fd(), "novo", 4), 4);
    EXPECT_EQ(Ler(destino), "antigo");
  }
  EXPECT_EQ(Nomes(pasta.Path()), std::vector<std::string>{"SPED.txt"}) << "dropped without Concluir";
  EXPECT_EQ(Ler(destino), "antigo");
  {
    TArquivoTemporario a(destino.string());
    ASSERT_EQ(write(a.Fd(), "novo", 4), 4);
    EXPECT_EQ(a.Concluir(), 0);
  }
  EXPECT_EQ(Ler(destino), "novo");
  EXPECT_EQ(Nomes(pasta.Path()), std::vector<std::string>{"SPED.txt"});
  // A rename that cannot be done: the error, the temporary file gone, the target untouched.
  fs::create_directories(pasta / "pasta.txt" / "cheia");
  {
    TArquivoTemporario a((pasta / "pasta.txt").string());
    ASSERT_EQ(write(a.Fd(), "x", 1), 1);
    EXPECT_NE(a.Concluir(), 0);
  }
  EXPECT_EQ(Nomes(pasta.Path()), (std::vector<std::string>{"SPED.txt", "pasta.txt"}));
  // A folder that does not exist.
  TArquivoTemporario falho((pasta / "nao" / "existe.txt").string());
  EXPECT_EQ(falho.Fd(), -1);
  EXPECT_EQ(falho.Erro(), ENOENT);
}

// What a killed run left goes at the next start; what a running one holds stays.
TEST(ArquivoTemporario, TheNextStartRemovesWhatAKilledRunLeftAndNothingOfALiveOne) {
  testsupport::TempDir pasta;
  Tmpdir tmpdir(pasta / "tmp");
  fs::create_directories(pasta / "contador");
  std::ofstream(pasta / "contador" / "morto.txt") << "bom";
  int canalMorto = -1, canalVivo = -1;
  const pid_t morto = Filho(pasta / "contador" / "morto.txt", true, canalMorto);
  ASSERT_GT(morto, 0);
  int status = 0;
  ASSERT_EQ(waitpid(morto, &status, 0), morto);
  ASSERT_TRUE(WIFSIGNALED(status));
  const pid_t vivo = Filho(pasta / "contador" / "vivo.txt", false, canalVivo);
  ASSERT_GT(vivo, 0);
  char c = 0;
  ASSERT_EQ(read(canalVivo, &c, 1), 1);
  // Option files of an earlier version: one of a process that is gone, one of this one.
  const std::string opcaoMorta = "velmora-client-" + std::to_string(morto) + "-AbC123";
  const std::string opcaoViva = "velmora-client-" + std::to_string(getpid()) + "-AbC123";
  std::ofstream(pasta / "tmp" / opcaoMorta) << "password=x";
  std::ofstream(pasta / "tmp" / opcaoViva) << "password=x";
  // A hidden file no run lists, and a folder of another program.
  std::ofstream(pasta / "contador" / ".outro.txt.XyZ123") << "x";
  fs::create_directories(pasta / "tmp" / "velmora-atualizacao-AbC123");

  std::vector<std::string> antes = Nomes(pasta / "contador");
  ASSERT_EQ(antes.size(), 4u) << "both runs' temporary files and the two files";
  ASSERT_EQ(Nomes(pasta / "tmp").size(), 5u);

  EXPECT_EQ(RemoverTemporariosAbandonados(), 3);
  std::vector<std::string> contador = Nomes(pasta / "contador");
  ASSERT_EQ(contador.size(), 3u);
  EXPECT_EQ(contador[0], ".outro.txt.XyZ123");
  EXPECT_EQ(contador[1].rfind(".vivo.txt.", 0), 0u);
  EXPECT_EQ(contador[2], "morto.txt");
  EXPECT_EQ(Ler(pasta / "contador" / "morto.txt"), "bom");
  std::vector<std::string> tmp = Nomes(pasta / "tmp");
  ASSERT_EQ(tmp.size(), 3u);
  EXPECT_EQ(tmp[0], "velmora-" + ProcessRunTag(vivo) + tmp[0].substr(tmp[0].size() - 7)) << "the live run's";
  EXPECT_EQ(tmp[1], "velmora-atualizacao-AbC123");
  EXPECT_EQ(tmp[2], opcaoViva);

  close(canalVivo);
  kill(vivo, SIGKILL);
  waitpid(vivo, &status, 0);
  close(canalMorto);
}

TEST(ProcessRunTag, NamesARunningProcessOnly) {
  const std::string eu = ProcessRunTag(getpid());
  EXPECT_EQ(eu.rfind(std::to_string(getpid()) + "-", 0), 0u) << eu;
  EXPECT_EQ(ProcessRunTag(getpid()), eu);
  const pid_t filho = fork();
  if (filho == 0) _exit(0);
  int status = 0;
  waitpid(filho, &status, 0);
  EXPECT_EQ(ProcessRunTag(filho), "");
}

}  // namespace
