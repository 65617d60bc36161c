#include "fiscal/files/gravar_arquivo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace efd {

namespace fs = std::filesystem;

std::string PastaDoArquivo(const std::string& arquivo) {
  const fs::path pasta = fs::path(arquivo).parent_path();
  return pasta.empty() ? std::string(".") : pasta.string();
}

void GravarArquivo(const AnsiString& bytes, const std::string& arquivo) {
  std::string modelo =
      (fs::path(PastaDoArquivo(arquivo)) / Concat(".", fs::path(arquivo).filename().string(), ".XXXXXX")).string();
  const int fd = mkstemp(modelo.data());
  if (fd < 0) throw Exception("Não foi possível gravar o arquivo " + arquivo + ": " + std::strerror(errno));
  size_t escritos = 0;
  while (escritos < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + escritos, bytes.size() - escritos);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    escritos += static_cast<size_t>(n);
  }
  const int erro = escritos == bytes.size() ? 0 : errno;
  fchmod(fd, 0600);  // the company's whole fiscal book: the owner's alone, as the notes are
  if (::close(fd) != 0 || erro != 0 || std::rename(modelo.c_str(), arquivo.c_str()) != 0) {
    const std::string causa = std::strerror(erro ? erro : errno);
    ::unlink(modelo.c_str());
    throw Exception("Não foi possível gravar o arquivo " + arquivo + ": " + causa);
  }
}

}  // namespace efd
