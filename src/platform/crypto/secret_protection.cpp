/*
 * Encrypts short texts with AES-256-GCM under a key kept in a file, and opens them again.
 * ProtegerSegredo creates the key file on first need; RevelarSegredo never does, because a new key
 * could not open an old value. Both ask ArquivoChaveSegredos for the path on every call, and that
 * path is the only shared state, guarded by a mutex. TrazerChaveSegredosAntiga must run before the
 * first ProtegerSegredo, since it does nothing once a key file exists at the current path.
 */
#include "platform/crypto/secret_protection.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/crypto/openssl_util.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/file_error.h"

namespace crypto {

namespace {

// Marks a protected text and is also authenticated with it. Changing it would make existing values
// unreadable.
constexpr const char* kMarcador = "{VLMR-AES1}";
constexpr size_t kTamanhoChave = 32;
constexpr size_t kTamanhoNonce = 12;
constexpr size_t kTamanhoTag = 16;

// A static inside a function is built at its first use, so the path can be set even while other
// static objects are being initialised.
std::mutex& CaminhoMutex() {
  static std::mutex m;
  return m;
}
std::string& CaminhoDefinido() {
  static std::string caminho;
  return caminho;
}

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// The key, wiped when it goes.
struct TChave {
  std::string bytes;
  ~TChave() { Cleanse(bytes); }
};

// Bad Base64, a package that is too short and a failed tag all end here with one message, which
// names the key file but not the value.
[[noreturn]] void Ilegivel(const std::string& arquivo) {
  throw ESegredoError("Segredo protegido ilegível: chave diferente ou valor danificado. Arquivo de chave: " +
                      arquivo);
}

// Only the folders created here get mode 0700; existing ones keep theirs.
void CriarPastas(const std::filesystem::path& pasta) {
  std::filesystem::path feito;
  for (const std::filesystem::path& parte : pasta) {
    feito /= parte;
    std::error_code ec;
    if (std::filesystem::is_directory(feito, ec)) continue;
    if (::mkdir(feito.c_str(), 0700) != 0 && errno != EEXIST) throw EFileError(feito.string(), errno);
  }
}

// Reads the key; false when the file does not exist. A file of another size, or one that group or others
// may read or write, is refused and never used.
bool LerChave(const std::string& arquivo, TChave& chave) {
  // With O_NOFOLLOW a symbolic link in place of the key file is an error. The checks below use the
  // open descriptor, so they apply to the very file that is read.
  int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    // Only a missing file returns false. Other errors throw, so that a key that exists but cannot
    // be opened is not taken for an absent one.
    if (errno == ENOENT) return false;
    throw EFileError(arquivo, errno);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int erro = errno;
    ::close(fd);
    throw EFileError(arquivo, erro);
  }
  // The mask 077 covers the group and other bits: 0600 leaves 0 and passes, 0640 leaves 040 and is
  // refused.
  if (!S_ISREG(st.st_mode) || (st.st_mode & 077) != 0) {
    ::close(fd);
    throw ESegredoError("Arquivo de chave dos segredos recusado: grupo ou outros podem lê-lo ou alterá-lo "
                        "(permita só ao dono, modo 0600): " + arquivo);
  }
  if (static_cast<size_t>(st.st_size) != kTamanhoChave) {
    ::close(fd);
    throw ESegredoError("Arquivo de chave dos segredos recusado: deve ter 32 bytes: " + arquivo);
  }
  chave.bytes.assign(kTamanhoChave, '\0');
  size_t lido = 0;
  while (lido < kTamanhoChave) {
    ssize_t n = ::read(fd, chave.bytes.data() + lido, kTamanhoChave - lido);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A read of 0 means the file ended before 32 bytes, after its size was checked. That sets no
      // errno, so EIO stands in for it.
      int erro = n < 0 ? errno : EIO;
      ::close(fd);
      throw EFileError(arquivo, erro);
    }
    lido += static_cast<size_t>(n);
  }
  ::close(fd);
  return true;
}

// The key is written whole into a private file of its own, then linked to the key file's name: link never
// replaces, so of two processes writing at once one wins and the other reads the winner's key.
void GravarChave(const std::string& arquivo, const TChave& nova) {
  std::filesystem::path caminho(arquivo);
  if (caminho.has_parent_path()) CriarPastas(caminho.parent_path());
  // It lies in the key file's own folder, because a hard link cannot cross file systems.
  std::string temporario = arquivo + "." + std::to_string(::getpid()) + ".novo";
  int fd = ::open(temporario.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw EFileError(temporario, errno);
  // A short write counts as failure. The data is flushed to disk before the link, so the final
  // name is not given to a key that is still unwritten.
  bool ok = ::write(fd, nova.bytes.data(), kTamanhoChave) == static_cast<ssize_t>(kTamanhoChave) &&
            ::fsync(fd) == 0;
  int erro = errno;
  // A close error is recorded only if nothing failed earlier, to keep the first cause.
  if (::close(fd) != 0 && ok) {
    ok = false;
    erro = errno;
  }
  if (!ok) {
    ::unlink(temporario.c_str());
    throw EFileError(temporario, erro);
  }
  // Both names now refer to one file, so removing the temporary name leaves the key in place.
  // EEXIST is not an error here: another key was there first, and callers must read the file again
  // to learn which key holds.
  int rc = ::link(temporario.c_str(), arquivo.c_str());
  erro = errno;
  ::unlink(temporario.c_str());
  if (rc != 0 && erro != EEXIST) throw EFileError(arquivo, erro);
}

void CriarChave(const std::string& arquivo) {
  TChave nova;
  nova.bytes = RandomBytes(kTamanhoChave);
  GravarChave(arquivo, nova);
}

}  // namespace

std::string ArquivoChaveSegredos() {
  {
    std::lock_guard lock(CaminhoMutex());
    // Returned as a copy made under the lock, so a later change of the path does not affect the
    // caller.
    if (!CaminhoDefinido().empty()) return CaminhoDefinido();
  }
  return ApplicationFolder() + "segredos.chave";
}

std::string ArquivoChaveSegredosAntigo() {
  return XdgBaseFolder("XDG_CONFIG_HOME", "/.config") + "/velmora/segredos.chave";
}

bool TrazerChaveSegredosAntiga() {
  const std::string arquivo = ArquivoChaveSegredos();
  const std::string antigo = ArquivoChaveSegredosAntigo();
  struct stat st {};
  // The order matters: errno is meaningful only after lstat has failed. Since lstat does not
  // follow links, even a dangling link at the new path counts as present.
  if (antigo == arquivo || ::lstat(arquivo.c_str(), &st) == 0 || errno != ENOENT) return false;
  TChave chave;
  if (!LerChave(antigo, chave)) return false;
  GravarChave(arquivo, chave);
  // Another process may have put a key of its own there first: the old file then stays, nothing is lost.
  TChave gravada;
  if (!LerChave(arquivo, gravada) || gravada.bytes != chave.bytes) return false;
  // Reached only after the new file was read back and matched, so the key exists at the new path
  // before the old one is removed.
  if (::unlink(antigo.c_str()) != 0) throw EFileError(antigo, errno);
  // The folder the old key had to itself goes too when it is empty.
  ::rmdir(std::filesystem::path(antigo).parent_path().c_str());
  return true;
}

// An empty path restores the default. The change applies from the next call on, and values
// protected under another key will not open.
void SetArquivoChaveSegredos(const std::string& caminho) {
  std::lock_guard lock(CaminhoMutex());
  CaminhoDefinido() = caminho;
}

// Looks only at the start of the text; whether the rest can be opened is left to RevelarSegredo.
bool EhSegredoProtegido(const std::string& texto) { return texto.rfind(kMarcador, 0) == 0; }

std::string ProtegerSegredo(const std::string& texto) {
  // Empty text stays empty and creates no key file. RevelarSegredo returns it unchanged, as it has
  // no marker.
  if (texto.empty()) return "";
  InitOpenSSL();
  const std::string arquivo = ArquivoChaveSegredos();
  TChave chave;
  if (!LerChave(arquivo, chave)) {
    CriarChave(arquivo);
    // Read again instead of using the key just made, because another process may have stored its
    // own first.
    if (!LerChave(arquivo, chave)) throw EFileError(arquivo, ENOENT);
  }
  // A new nonce for each call: GCM loses its protection if one repeats under the same key. The
  // same text therefore gives a different result each time.
  std::string nonce = RandomBytes(kTamanhoNonce);
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  std::string cifrado(texto.size(), '\0');
  unsigned char tag[kTamanhoTag];
  int n = 0, fim = 0;
  const std::string aad = kMarcador;
  // The order is fixed by the library: cipher, nonce length, then key and nonce, then the marker
  // as authenticated data (no output buffer), then the text. The tag exists only after the final
  // call.
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kTamanhoNonce, nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(chave.bytes.data()),
                               reinterpret_cast<const unsigned char*>(nonce.data())) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(aad.data()),
                              static_cast<int>(aad.size())) == 1 &&
            EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(cifrado.data()), &n,
                              reinterpret_cast<const unsigned char*>(texto.data()), static_cast<int>(texto.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(cifrado.data()) + n, &fim) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTamanhoTag, tag) == 1;
  if (!ok) throw ESegredoError("Falha ao proteger o segredo. Arquivo de chave: " + arquivo);
  // Nonce, ciphertext, tag. A 5-byte text gives 12 + 5 + 16 = 33 bytes, which is 44 Base64 digits
  // after the 11-character marker.
  std::string pacote = nonce + cifrado + std::string(reinterpret_cast<char*>(tag), kTamanhoTag);
  std::string saida = kMarcador + Base64Encode(pacote);
  Cleanse(pacote);
  return saida;
}

std::string RevelarSegredo(const std::string& texto) {
  // Unmarked text is returned as it is, without touching the key file.
  if (!EhSegredoProtegido(texto)) return texto;
  InitOpenSSL();
  const std::string arquivo = ArquivoChaveSegredos();
  std::string base64 = texto.substr(std::char_traits<char>::length(kMarcador));
  std::string pacote;
  // Only the canonical Base64 form: two texts never open to the same value.
  if (!Base64Decode(base64, pacote) || Base64Encode(pacote) != base64 || pacote.size() < kTamanhoNonce + kTamanhoTag)
    Ilegivel(arquivo);
  TChave chave;
  if (!LerChave(arquivo, chave))
    throw ESegredoError("Arquivo de chave dos segredos não encontrado: " + arquivo +
                        ". Copie o arquivo da instalação para este caminho; sem ele o valor não pode ser lido.");
  // The length test above keeps this from wrapping below zero. A package of 33 bytes gives 5, with
  // the tag starting at 12 + 5 = 17; one of 28 bytes gives an empty text.
  const size_t tamanho = pacote.size() - kTamanhoNonce - kTamanhoTag;
  std::string claro(tamanho, '\0');
  std::string tag = pacote.substr(kTamanhoNonce + tamanho);
  const std::string aad = kMarcador;
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  int n = 0, fim = 0;
  // Mirrors the encryption, with the tag set before the final call, which compares it. Until that
  // call succeeds the decrypted bytes are unverified.
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kTamanhoNonce, nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(chave.bytes.data()),
                               reinterpret_cast<const unsigned char*>(pacote.data())) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(aad.data()),
                              static_cast<int>(aad.size())) == 1 &&
            EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(claro.data()), &n,
                              reinterpret_cast<const unsigned char*>(pacote.data()) + kTamanhoNonce,
                              static_cast<int>(tamanho)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTamanhoTag, tag.data()) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(claro.data()) + n, &fim) == 1;
  Cleanse(pacote);
  if (!ok) {
    // Unverified output is wiped and never reaches the caller. A wrong key and altered data look
    // the same at this point.
    Cleanse(claro);
    Ilegivel(arquivo);
  }
  return claro;
}

}  // namespace crypto
