/*
 * Checks the private temporary folder from a forked child, because its removal comes with the end
 * of the process. The child inspects the folder, sends a verdict digit followed by the path
 * through a pipe and exits; the parent then looks for that path on disk.
 */
#include "platform/rtl/app_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(PrivateTempFolder, OwnFolderOnlyForThisUserAndRemovedAtExit) {
  SetPrivateTempFolder("");
  // In a child process, so that its exit removes the folder.
  int canal[2];
  ASSERT_EQ(pipe(canal), 0);
  const pid_t filho = fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    close(canal[0]);
    const std::string pasta = PrivateTempFolder();
    struct stat st {};
    const bool privada = stat(pasta.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 0777) == 0700 &&
                         PrivateTempFolder() == pasta && pasta.back() == '/';
    // Leaves a file inside, so the removal has to cope with a folder that is not empty.
    std::FILE* f = std::fopen((pasta + "trabalho.xml").c_str(), "w");
    if (f != nullptr) std::fclose(f);
    const std::string resposta = (privada ? "1" : "0") + pasta;
    if (write(canal[1], resposta.data(), resposta.size()) < 0) _exit(2);
    close(canal[1]);
    // Unlike _exit, this runs the exit handlers and static destructors.
    std::exit(0);
  }
  // While the parent held this end open, its read loop would never see the end of the data.
  close(canal[1]);
  std::string resposta;
  char buffer[512];
  for (ssize_t n; (n = read(canal[0], buffer, sizeof buffer)) > 0;) resposta.append(buffer, static_cast<size_t>(n));
  close(canal[0]);
  int status = 0;
  waitpid(filho, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_FALSE(resposta.empty());
  EXPECT_EQ(resposta[0], '1') << resposta;
  const std::string pasta = resposta.substr(1);
  EXPECT_NE(pasta.find("velmora-"), std::string::npos);
  EXPECT_FALSE(fs::exists(pasta));
}

TEST(PrivateTempFolder, TestsRedirectIt) {
  SetPrivateTempFolder("/tmp/outra");
  EXPECT_EQ(PrivateTempFolder(), "/tmp/outra/");
  SetPrivateTempFolder("");
}

}  // namespace
