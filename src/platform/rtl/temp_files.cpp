/*
 * Writes a file under a hidden temporary name beside its destination and renames it into place
 * once its data is flushed. Each temporary is also recorded as a symbolic link in the run's
 * private folder, and RemoverTemporariosAbandonados follows those links to delete what ended runs
 * left behind. A failure before the rename, or destruction of the object, discards the temporary.
 */
#include "platform/rtl/temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/rtl/app_paths.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPendentes = "pendentes";

// Numbers the links of this run, so that their names differ even between threads.
std::atomic<unsigned> registros{0};

// Flushes the folder's own entries, which makes a rename in it durable; returns 0 or the errno
// value.
int SincronizarPasta(const std::string& pasta) {
  const int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int erro = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  // Some file systems cannot flush a folder; the rename stands all the same.
  return erro == EINVAL || erro == EROFS ? 0 : erro;
}

std::string PastaDe(const std::string& arquivo) {
  const fs::path pasta = fs::path(arquivo).parent_path();
  // A bare file name has no parent, which means the current folder.
  return pasta.empty() ? std::string(".") : pasta.string();
}

// Digits only, at least one.
bool Numero(const std::string& texto) {
  return !texto.empty() && texto.find_first_not_of("0123456789") == std::string::npos;
}

bool DesteUsuario(const fs::path& p, bool pasta) {
  struct stat st {};
  // lstat does not follow links, so a symbolic link passes neither type test below.
  if (::lstat(p.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return false;
  return pasta ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

// "velmora-<pid>-<start>-XXXXXX": the run tag, "" for any other name.
std::string EtiquetaDaPasta(const std::string& nome) {
  const std::string prefixo = "velmora-";
  // Ten is the shortest remainder possible, as in "1-1-XXXXXX".
  if (nome.rfind(prefixo, 0) != 0 || nome.size() < prefixo.size() + 10) return "";
  // Drops the last seven characters, the dash and the random part: "velmora-12-345-abcdef" leaves
  // "12-345".
  const std::string resto = nome.substr(prefixo.size(), nome.size() - prefixo.size() - 7);
  if (nome[nome.size() - 7] != '-') return "";
  const size_t traco = resto.find('-');
  if (traco == std::string::npos || !Numero(resto.substr(0, traco)) || !Numero(resto.substr(traco + 1))) return "";
  return resto;
}

bool RodadaEncerrada(const std::string& etiqueta) {
  const int pid = std::atoi(etiqueta.substr(0, etiqueta.find('-')).c_str());
  // Compares the whole tag, not just the pid, since the system may give the same pid to a later
  // process.
  return pid > 0 && ProcessRunTag(pid) != etiqueta;
}

}  // namespace

TArquivoTemporario::TArquivoTemporario(std::string destino) : fDestino(std::move(destino)) {
  // For "/d/a.txt" the pattern is "/d/.a.txt.XXXXXX". Staying in the same folder keeps the rename
  // within one file system; mkostemp fills in the final name here.
  std::string modelo = (fs::path(PastaDe(fDestino)) / ("." + fs::path(fDestino).filename().string() + ".XXXXXX")).string();
  fFd = ::mkostemp(modelo.data(), O_CLOEXEC);
  if (fFd < 0) {
    fErro = errno;
    return;
  }
  ::fchmod(fFd, S_IRUSR | S_IWUSR);
  // Absolute, so the path and the link stay right if the working folder changes.
  fCaminho = fs::absolute(modelo).string();
  // The list of this run's temporary files is best effort: without it only a kill leaves the file behind.
  try {
    const std::string pendentes = PrivateTempFolder() + kPendentes;
    ::mkdir(pendentes.c_str(), 0700);
    const std::string registro =
        pendentes + "/" + std::to_string(++registros) + "-" + fs::path(fCaminho).filename().string();
    if (::symlink(fCaminho.c_str(), registro.c_str()) == 0) fRegistro = registro;
  } catch (const std::exception&) {
  }
}

TArquivoTemporario::~TArquivoTemporario() { Descartar(); }

void TArquivoTemporario::Descartar() {
  // Every field is cleared once dealt with, so a second call does nothing.
  if (fFd >= 0) ::close(fFd);
  fFd = -1;
  if (!fCaminho.empty()) ::unlink(fCaminho.c_str());
  fCaminho.clear();
  if (!fRegistro.empty()) ::unlink(fRegistro.c_str());
  fRegistro.clear();
}

// The errno value arrives as a copy, so the system calls in Descartar cannot change it.
int TArquivoTemporario::Falhar(int erro) {
  Descartar();
  fErro = erro;
  return erro;
}

int TArquivoTemporario::Fechar() {
  // No path means that creation failed or that the file was already discarded or renamed.
  if (fCaminho.empty()) return Falhar(fErro ? fErro : EBADF);
  // Already closed, so Concluir may follow an explicit Fechar.
  if (fFd < 0) return 0;
  const int fd = fFd;
  // Given up before closing, so that Descartar does not close the same descriptor again.
  fFd = -1;
  if (::fsync(fd) != 0) {
    const int erro = errno;
    ::close(fd);
    return Falhar(erro);
  }
  if (::close(fd) != 0) return Falhar(errno);
  return 0;
}

int TArquivoTemporario::Concluir() {
  if (const int erro = Fechar(); erro != 0) return erro;
  if (::rename(fCaminho.c_str(), fDestino.c_str()) != 0) return Falhar(errno);
  // The temporary name is gone after the rename; Descartar now only has the link to remove.
  fCaminho.clear();
  Descartar();
  // Without this the rename may be lost with the power while the old file's blocks are already free.
  return SincronizarPasta(PastaDe(fDestino));
}

int RemoverTemporariosAbandonados() {
  int removidos = 0;
  std::error_code ec;
  const fs::path base = SystemTempFolder();
  for (const fs::directory_entry& e : fs::directory_iterator(base, ec)) {
    const std::string nome = e.path().filename().string();
    if (const std::string etiqueta = EtiquetaDaPasta(nome); !etiqueta.empty()) {
      // Folders of other users and of runs still alive are left alone.
      if (!DesteUsuario(e.path(), true) || !RodadaEncerrada(etiqueta)) continue;
      std::error_code ec2;
      // The targets go before the folder, because its links are what leads to them.
      for (const fs::directory_entry& r : fs::directory_iterator(e.path() / kPendentes, ec2)) {
        std::error_code ec3;
        const fs::path alvo = fs::read_symlink(r.path(), ec3);
        // Only what TArquivoTemporario names: a hidden file of this user, never a folder.
        if (!ec3 && alvo.is_absolute() && alvo.filename().string().rfind('.', 0) == 0 && DesteUsuario(alvo, false) &&
            ::unlink(alvo.c_str()) == 0)
          ++removidos;
      }
      std::error_code ec4;
      // The folder counts as one removal, whatever it held.
      if (fs::remove_all(e.path(), ec4) > 0 && !ec4) ++removidos;
      continue;
    }
    // "velmora-client-<pid>-XXXXXX": a client option file of an earlier version, which held the password.
    const std::string cliente = "velmora-client-";
    if (nome.rfind(cliente, 0) == 0) {
      // Takes the part up to the next dash: "velmora-client-77-abcdef" gives "77".
      const std::string pid = nome.substr(cliente.size(), nome.find('-', cliente.size()) - cliente.size());
      if (Numero(pid) && ProcessRunTag(std::atoi(pid.c_str())).empty() && DesteUsuario(e.path(), false) &&
          ::unlink(e.path().c_str()) == 0)
        ++removidos;
    }
  }
  return removidos;
}
