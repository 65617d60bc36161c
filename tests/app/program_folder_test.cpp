/*
 * Checks how a start in a program folder settles which key file protects the stored secrets. Each
 * test makes an old key under a temporary configuration folder, then calls AdotarPastaDoPrograma
 * through Adotar and looks at the files, the notice and which secrets still open. The key in use
 * is process-wide, so the order of the starts decides what Abre can read.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "app/program.h"
#include "platform/crypto/secret_protection.h"
#include "platform/rtl/app_paths.h"
#include "support/program_state_scope.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged for comparing keys; a file that cannot be opened gives an empty
// string.
std::string Ler(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Turns the refusal of a wrong key into false, so a test can ask whether the key in use opens a
// text.
bool Abre(const std::string& protegido, const std::string& esperado) {
  try {
    return crypto::RevelarSegredo(protegido) == esperado;
  } catch (const crypto::ESegredoError&) {
    return false;
  }
}

// Two program folders of one user, whose earlier version kept one key under XDG_CONFIG_HOME.
class PastaDoProgramaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The optional keeps an unset variable apart from one set to empty, and TearDown puts back
    // whichever it was.
    if (const char* v = std::getenv("XDG_CONFIG_HOME")) xdgSalvo = v;
    setenv("XDG_CONFIG_HOME", (dir / "config").string().c_str(), 1);
  }
  void TearDown() override {
    if (xdgSalvo) setenv("XDG_CONFIG_HOME", xdgSalvo->c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
  }
  // Starts in the folder as the executable does; what it wrote to the error stream.
  std::string Adotar(const fs::path& pasta, bool esperado = true) {
    std::ostringstream erros;
    EXPECT_EQ(esperado, AdotarPastaDoPrograma(pasta.string(), erros)) << erros.str();
    return erros.str();
  }

  testsupport::TProgramStateScope estado;
  testsupport::TempDir dir;
  std::optional<std::string> xdgSalvo;
};

TEST_F(PastaDoProgramaTest, TheOldKeyMovesToTheFirstFolderStartedAndEachFolderKeepsAKeyOfItsOwn) {
  const fs::path antiga = dir / "config" / "velmora" / "segredos.chave";
  crypto::SetArquivoChaveSegredos(antiga.string());
  const std::string antigo = crypto::ProtegerSegredo("guardado pela versão anterior");
  const std::string bytesAntigos = Ler(antiga);
  // The explicit path served to make the old key; it is cleared before the start under test.
  crypto::SetArquivoChaveSegredos("");

  const std::string aviso = Adotar(dir / "loja");
  EXPECT_EQ((dir / "loja").string() + "/", ApplicationFolder());
  EXPECT_NE(std::string::npos, aviso.find(antiga.string())) << aviso;
  EXPECT_NE(std::string::npos, aviso.find((dir / "loja" / "segredos.chave").string())) << aviso;
  EXPECT_EQ(bytesAntigos, Ler(dir / "loja" / "segredos.chave"));
  EXPECT_FALSE(fs::exists(antiga));
  EXPECT_TRUE(Abre(antigo, "guardado pela versão anterior"));

  // The second folder makes a key of its own at its first secret.
  EXPECT_EQ("", Adotar(dir / "treino"));
  EXPECT_FALSE(fs::exists(dir / "treino" / "segredos.chave"));
  const std::string doTreino = crypto::ProtegerSegredo("do treino");
  ASSERT_TRUE(fs::exists(dir / "treino" / "segredos.chave"));
  EXPECT_NE(bytesAntigos, Ler(dir / "treino" / "segredos.chave"));
  EXPECT_FALSE(Abre(antigo, "guardado pela versão anterior"));

  EXPECT_EQ("", Adotar(dir / "loja"));
  EXPECT_TRUE(Abre(antigo, "guardado pela versão anterior"));
  EXPECT_FALSE(Abre(doTreino, "do treino"));
  EXPECT_EQ(bytesAntigos, Ler(dir / "loja" / "segredos.chave"));
}

TEST_F(PastaDoProgramaTest, AFolderThatCannotBeMadeOrARefusedOldKeyStopsTheStart) {
  // A plain file stands where the parent folder should be, so the folder below it cannot be
  // created, whoever runs the test.
  std::ofstream(dir / "arquivo") << "x";
  EXPECT_NE(std::string::npos, Adotar(dir / "arquivo" / "loja", false).find((dir / "arquivo" / "loja").string()));

  const fs::path antiga = dir / "config" / "velmora" / "segredos.chave";
  crypto::SetArquivoChaveSegredos(antiga.string());
  crypto::ProtegerSegredo("x");
  crypto::SetArquivoChaveSegredos("");
  // Read permission for others is what gets the old key refused; it must then stay in place,
  // uncopied.
  fs::permissions(antiga, fs::perms::others_read, fs::perm_options::add);
  EXPECT_NE(std::string::npos, Adotar(dir / "loja", false).find(antiga.string()));
  EXPECT_TRUE(fs::exists(antiga));
  EXPECT_FALSE(fs::exists(dir / "loja" / "segredos.chave"));
}

}  // namespace
