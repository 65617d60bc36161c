/*
 * Checks the protection of stored secrets: a text is encrypted under a key file and becomes
 * printable text behind a fixed mark, and opening it needs the same key file. ProtegerSegredo()
 * creates the key when there is none, while RevelarSegredo() only reads it. Further tests cover
 * the key file's permissions and size, its move from the older per-user location into the program
 * folder, and several processes creating it at once. The key path is process-wide state, so the
 * fixtures hold a TProgramStateScope and keep their files in a temporary folder.
 */
#include "platform/crypto/secret_protection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/rtl/app_paths.h"
#include "platform/rtl/file_error.h"
#include "support/program_state_scope.h"
#include "support/temp_dir.h"

namespace {

using crypto::EhSegredoProtegido;
using crypto::ProtegerSegredo;
using crypto::RevelarSegredo;

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, not an error.
std::string Ler(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps only the nine permission bits, so results compare directly with values such as 0600. st
// starts zeroed, so a failed stat() returns 0 besides recording the failure.
mode_t Modo(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(0, ::stat(p.c_str(), &st)) << p;
  return st.st_mode & 0777;
}

// The message of the ESegredoError the call raises; empty when it raises none.
template <typename F>
std::string ErroDeSegredo(F&& f) {
  // Only ESegredoError is caught; an exception of another type escapes and fails the test.
  try {
    f();
  } catch (const crypto::ESegredoError& e) {
    return e.what();
  }
  return "";
}

class SecretProtection : public ::testing::Test {
 protected:
  // Only sets the path. Neither the file nor its folders exist until a test protects something,
  // and the creation tests depend on that.
  void SetUp() override { crypto::SetArquivoChaveSegredos(Chave().string()); }
  std::filesystem::path Chave() const { return dir / "config" / "velmora" / "segredos.chave"; }
  // First: it resets the program's state before the other members and after them.
  testsupport::TProgramStateScope estado;
  testsupport::TempDir dir;
};

TEST_F(SecretProtection, RoundTripOfEveryKindOfText) {
  // Covers accents, a four-byte UTF-8 character, a single byte, and texts of 54 and 303 bytes.
  const std::string casos[] = {"1234567890", "senha com acentuação ção", "\xF0\x9F\x94\x91", "x",
                               std::string(54, 'T'), std::string(300, 'q') + "fim"};
  for (const std::string& texto : casos) {
    std::string protegido = ProtegerSegredo(texto);
    EXPECT_TRUE(EhSegredoProtegido(protegido));
    EXPECT_EQ(texto, RevelarSegredo(protegido));
  }
  EXPECT_EQ("", ProtegerSegredo(""));
  EXPECT_EQ("", RevelarSegredo(""));
}

TEST_F(SecretProtection, ProtectedFormIsFreshPlainAsciiAndHidesTheText) {
  const std::string texto = "chave de acesso do validador 0123456789";
  std::string a = ProtegerSegredo(texto);
  std::string b = ProtegerSegredo(texto);
  // The same text gives a different result each time, so equal secrets cannot be recognised by
  // comparing their stored forms. Both must still open.
  EXPECT_NE(a, b);
  EXPECT_EQ(texto, RevelarSegredo(a));
  EXPECT_EQ(texto, RevelarSegredo(b));
  ASSERT_EQ(0u, a.find("{VLMR-AES1}"));
  // 11 is the length of the mark "{VLMR-AES1}"; what follows may contain only Base64 characters.
  for (char c : a.substr(11))
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=') << c;
  // Slides a window of four characters over the text, so even a short readable fragment in the
  // result is noticed.
  for (size_t i = 0; i + 4 <= texto.size(); ++i) EXPECT_EQ(std::string::npos, a.find(texto.substr(i, 4)));
  EXPECT_FALSE(EhSegredoProtegido(texto));
  // A text without the mark is returned unchanged instead of raising an error.
  EXPECT_EQ(texto, RevelarSegredo(texto));
}

TEST_F(SecretProtection, DamagedValuesNeverOpen) {
  const std::string texto = "senha do proxy";
  std::string protegido = ProtegerSegredo(texto);
  const std::string alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::string> danificados;
  // Makes one damaged copy for each position after the mark, so a change anywhere in the encrypted
  // part has to be detected.
  for (size_t i = 11; i < protegido.size(); ++i) {
    std::string d = protegido;
    // Takes the next letter of the alphabet, wrapping at the end: "A" becomes "B" and "/" becomes
    // "A". The padding sign is not in the alphabet and is handled by the next line.
    d[i] = alfabeto[(alfabeto.find(d[i]) + 1) % alfabeto.size()];
    if (protegido[i] == '=') d[i] = 'A';
    danificados.push_back(d);
  }
  // One character less breaks the last group of four. Four less is still whole groups but loses
  // the end of the data, so it has to be caught by more than the Base64 decoder.
  danificados.push_back(protegido.substr(0, protegido.size() - 1));
  danificados.push_back(protegido.substr(0, protegido.size() - 4));
  // Keeps the mark and 16 characters, which decode to just 12 bytes.
  danificados.push_back(protegido.substr(0, 11 + 16));
  danificados.push_back("{VLMR-AES1}");
  danificados.push_back("{VLMR-AES1}não é base64!");
  danificados.push_back(protegido + "AAAA");
  for (const std::string& d : danificados) {
    std::string erro = ErroDeSegredo([&] { RevelarSegredo(d); });
    EXPECT_NE(std::string::npos, erro.find("Segredo protegido ilegível")) << d;
    // The message names the key file in use but must never contain the secret.
    EXPECT_NE(std::string::npos, erro.find(Chave().string()));
    EXPECT_EQ(std::string::npos, erro.find(texto));
  }

  // Another installation's key.
  crypto::SetArquivoChaveSegredos((dir / "outra.chave").string());
  // Creates the second key. Without it, opening would fail because the file is missing, not
  // because the key is the wrong one.
  ProtegerSegredo("cria a outra chave");
  std::string erro = ErroDeSegredo([&] { RevelarSegredo(protegido); });
  EXPECT_NE(std::string::npos, erro.find("Segredo protegido ilegível"));
  EXPECT_NE(std::string::npos, erro.find((dir / "outra.chave").string()));
}

TEST_F(SecretProtection, KeyFileIsCreatedPrivateAndReadAgainByAnotherProcess) {
  ASSERT_FALSE(std::filesystem::exists(Chave()));
  std::string protegido = ProtegerSegredo("código de ativação");
  // The file is for its owner alone, and so is the folder created for it.
  EXPECT_EQ(0600u, Modo(Chave()));
  EXPECT_EQ(0700u, Modo(Chave().parent_path()));
  EXPECT_EQ(32u, std::filesystem::file_size(Chave()));
  std::string chave = Ler(Chave());

  pid_t filho = fork();
  ASSERT_GE(filho, 0);
  // The child leaves through _exit(), which runs no destructors; a normal exit path could delete
  // the temporary folder while the parent still uses it. Its result travels in the exit code, as a
  // failure recorded in the child would not reach the parent.
  if (filho == 0) _exit(RevelarSegredo(protegido) == "código de ativação" ? 0 : 1);
  int status = 0;
  ASSERT_EQ(filho, waitpid(filho, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ProtegerSegredo("outro");
  // Protecting again must reuse the key; a new one would make earlier values unreadable.
  EXPECT_EQ(chave, Ler(Chave()));
}

TEST_F(SecretProtection, OpenOrWrongSizedKeyFilesAreRefusedAndKept) {
  std::filesystem::create_directories(Chave().parent_path());
  // The first two cases have the right size and too wide a mode, the last two the right mode and a
  // wrong size, so each refusal has a single cause.
  struct {
    const char* caso;
    std::string conteudo;
    mode_t modo;
    const char* texto;
  } casos[] = {
      {"legível por outros", std::string(32, 'k'), 0644, "grupo ou outros"},
      {"gravável pelo grupo", std::string(32, 'k'), 0620, "grupo ou outros"},
      {"31 bytes", std::string(31, 'k'), 0600, "32 bytes"},
      {"33 bytes", std::string(33, 'k'), 0600, "32 bytes"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    std::filesystem::remove(Chave());
    // The unnamed stream is closed at the end of this statement, so the content is on disk before
    // the mode is set. The mode is set separately because the one given at creation depends on the
    // umask.
    std::ofstream(Chave(), std::ios::binary) << caso.conteudo;
    ::chmod(Chave().c_str(), caso.modo);
    std::string erro = ErroDeSegredo([] { ProtegerSegredo("segredo"); });
    EXPECT_NE(std::string::npos, erro.find(caso.texto)) << erro;
    EXPECT_NE(std::string::npos, erro.find(Chave().string()));
    // The mark forces a look at the key file, so the complaint has to be about that file and not
    // about the value.
    erro = ErroDeSegredo([] { RevelarSegredo("{VLMR-AES1}AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"); });
    EXPECT_NE(std::string::npos, erro.find(caso.texto)) << erro;
    // A refused file is neither repaired nor replaced: content and mode stay as they were.
    EXPECT_EQ(caso.conteudo, Ler(Chave()));
    EXPECT_EQ(caso.modo, Modo(Chave()));
  }
}

TEST_F(SecretProtection, MissingKeyFileIsNamedAndNotCreatedWhenOpening) {
  std::string protegido = ProtegerSegredo("valor");
  // Opening must report the missing file. A freshly made key could not open the value and would
  // hide the real cause.
  std::filesystem::remove(Chave());
  std::string erro = ErroDeSegredo([&] { RevelarSegredo(protegido); });
  EXPECT_NE(std::string::npos, erro.find("não encontrado"));
  EXPECT_NE(std::string::npos, erro.find(Chave().string()));
  EXPECT_FALSE(std::filesystem::exists(Chave()));
}

// XDG_CONFIG_HOME for the test's span, restored after.
class ConfigHome {
 public:
  explicit ConfigHome(const std::string& pasta) {
    // Copied before the variable changes. The optional keeps "not set" apart from "set but empty",
    // so the destructor can restore either.
    if (const char* v = std::getenv("XDG_CONFIG_HOME")) salvo_ = v;
    if (pasta.empty()) unsetenv("XDG_CONFIG_HOME");
    else setenv("XDG_CONFIG_HOME", pasta.c_str(), 1);
  }
  ~ConfigHome() {
    if (salvo_) setenv("XDG_CONFIG_HOME", salvo_->c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
  }

 private:
  std::optional<std::string> salvo_;
};

TEST(SecretProtectionPath, DefaultIsInTheProgramFolderAndTheOldOneInTheConfigHome) {
  // Restores the application folder and the key path, both changed below, for the tests that
  // follow.
  testsupport::TProgramStateScope estado;
  SetApplicationFolder("/srv/loja");
  EXPECT_EQ("/srv/loja/segredos.chave", crypto::ArquivoChaveSegredos());
  crypto::SetArquivoChaveSegredos("/outro/lugar.chave");
  EXPECT_EQ("/outro/lugar.chave", crypto::ArquivoChaveSegredos());
  crypto::SetArquivoChaveSegredos("");
  EXPECT_EQ("/srv/loja/segredos.chave", crypto::ArquivoChaveSegredos());
  {
    // Its own block, so the variable is back to its earlier value before the next ConfigHome saves
    // it.
    ConfigHome xdg("/etc-do-usuario");
    EXPECT_EQ("/etc-do-usuario/velmora/segredos.chave", crypto::ArquivoChaveSegredosAntigo());
  }
  ConfigHome semXdg("");
  EXPECT_EQ(std::string(std::getenv("HOME")) + "/.config/velmora/segredos.chave", crypto::ArquivoChaveSegredosAntigo());
}

// The key file an earlier version kept per user, taken into the program folder.
class OldKeyFile : public ::testing::Test {
 protected:
  // The key path is left at its default here, which makes Nova() the file that the functions use.
  void SetUp() override { SetApplicationFolder((dir / "programa").string()); }
  std::filesystem::path Antiga() const { return dir / "config" / "velmora" / "segredos.chave"; }
  std::filesystem::path Nova() const { return dir / "programa" / "segredos.chave"; }
  // A value protected under a key file at `arquivo`, the key made there.
  static std::string ProtegidoEm(const std::filesystem::path& arquivo, const std::string& texto) {
    // Protecting creates the key at the given path. The override is then dropped, so what follows
    // works with the program folder's default again.
    crypto::SetArquivoChaveSegredos(arquivo.string());
    std::string protegido = ProtegerSegredo(texto);
    crypto::SetArquivoChaveSegredos("");
    return protegido;
  }
  testsupport::TProgramStateScope estado;
  testsupport::TempDir dir;
  // Declared after dir because it is built from it. It is also destroyed first, so the environment
  // no longer names the folder when that is deleted.
  ConfigHome xdg{(dir / "config").string()};
};

TEST_F(OldKeyFile, IsMovedToTheProgramFolderAndItsValuesStillOpen) {
  const std::string protegido = ProtegidoEm(Antiga(), "senha do banco");
  const std::string bytes = Ler(Antiga());
  EXPECT_TRUE(crypto::TrazerChaveSegredosAntiga());
  // The move has to keep the key's exact bytes; that is why the value protected under the old file
  // still opens below.
  EXPECT_EQ(bytes, Ler(Nova()));
  EXPECT_EQ(0600u, Modo(Nova()));
  EXPECT_FALSE(std::filesystem::exists(Antiga()));
  // The old folder goes too, once the move has left it empty.
  EXPECT_FALSE(std::filesystem::exists(Antiga().parent_path()));
  EXPECT_EQ("senha do banco", RevelarSegredo(protegido));
  // Once moved, there is nothing left to move.
  EXPECT_FALSE(crypto::TrazerChaveSegredosAntiga());
  EXPECT_EQ(bytes, Ler(Nova()));
}

TEST_F(OldKeyFile, NeverReplacesTheProgramFoldersOwnKeyNorMakesOne) {
  // The folder's key stays, and so does the old one, which may be another installation's.
  const std::string daPasta = ProtegidoEm(Nova(), "da pasta");
  // Each call makes its own key, so the byte comparisons below would notice if one file were
  // copied over the other.
  const std::string antigo = ProtegidoEm(Antiga(), "antigo");
  const std::string bytesNova = Ler(Nova()), bytesAntiga = Ler(Antiga());
  EXPECT_FALSE(crypto::TrazerChaveSegredosAntiga());
  EXPECT_EQ(bytesNova, Ler(Nova()));
  EXPECT_EQ(bytesAntiga, Ler(Antiga()));
  EXPECT_EQ("da pasta", RevelarSegredo(daPasta));
  // Without an old file nothing is made.
  std::filesystem::remove(Nova());
  std::filesystem::remove(Antiga());
  EXPECT_FALSE(crypto::TrazerChaveSegredosAntiga());
  EXPECT_FALSE(std::filesystem::exists(Nova()));
}

TEST_F(OldKeyFile, ARefusedOldFileRaisesAndStaysWhereItIs) {
  ProtegidoEm(Antiga(), "antigo");
  // Turns the mode from 0600 into 0640, which breaks the rule against access by the group.
  std::filesystem::permissions(Antiga(), std::filesystem::perms::group_read, std::filesystem::perm_options::add);
  EXPECT_NE("", ErroDeSegredo([] { crypto::TrazerChaveSegredosAntiga(); }));
  EXPECT_TRUE(std::filesystem::exists(Antiga()));
  EXPECT_FALSE(std::filesystem::exists(Nova()));
}

TEST_F(SecretProtection, KeyFolderThatCannotBeMadeIsAFileError) {
  // A plain file stands where a folder is needed, so creating the path fails for whichever user
  // runs the test.
  std::ofstream(dir / "arquivo") << "x";
  crypto::SetArquivoChaveSegredos((dir / "arquivo" / "velmora" / "segredos.chave").string());
  try {
    ProtegerSegredo("segredo");
    FAIL() << "no error";
  } catch (const EFileError& e) {
    // The failure arrives as EFileError, not ESegredoError, and names a path at or below the
    // blocking file.
    EXPECT_NE(std::string::npos, e.FileName().find((dir / "arquivo").string()));
  }
}

TEST_F(SecretProtection, TwoProcessesCreatingAtOnceShareOneKey) {
  constexpr int kProcessos = 4;
  std::vector<pid_t> filhos;
  // Nothing may be protected before this loop: the key must not exist yet, so that the children
  // compete to create it.
  for (int i = 0; i < kProcessos; ++i) {
    pid_t filho = fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
      try {
        // The unnamed stream is closed within this statement. That matters because _exit() does
        // not flush C++ streams.
        std::ofstream(dir / ("valor" + std::to_string(i))) << ProtegerSegredo("processo " + std::to_string(i));
        _exit(0);
      } catch (...) {
        _exit(1);
      }
    }
    filhos.push_back(filho);
  }
  // All the children have to finish before the folder is counted and their values are read.
  for (pid_t filho : filhos) {
    int status = 0;
    ASSERT_EQ(filho, waitpid(filho, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  int arquivos = 0;
  for (const auto& item : std::filesystem::directory_iterator(Chave().parent_path())) {
    (void)item;
    ++arquivos;
  }
  // Only the key may remain; a leftover temporary file from a process that lost the race would
  // raise the count.
  EXPECT_EQ(1, arquivos);
  // The parent opens the values of all four children with the one surviving key, which proves that
  // none of them encrypted under a key that was then overwritten.
  for (int i = 0; i < kProcessos; ++i)
    EXPECT_EQ("processo " + std::to_string(i), RevelarSegredo(Ler(dir / ("valor" + std::to_string(i)))));
}

}  // namespace
