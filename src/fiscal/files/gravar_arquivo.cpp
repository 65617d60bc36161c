/*
 * Collects bytes in memory and writes them in pieces to a temporary file beside the target, which
 * the target's name replaces only at the end. Escrever may run any number of times, then Fechar
 * flushes and closes, and Concluir renames. The descriptor and the temporary name say what is
 * still to be cleaned up: Falhar and the destructor both go by them.
 */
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

namespace {

// Bytes gathered before each write.
constexpr size_t kBloco = 1 << 20;

}  // namespace

TArquivoEmCurso::TArquivoEmCurso(std::string arquivo) : fArquivo(std::move(arquivo)) {
  // The same folder keeps the rename within one file system. "/dados/efd.txt" gives
  // "/dados/.efd.txt.XXXXXX", and mkstemp puts the real name in place of the X's.
  fTemporario =
      (fs::path(PastaDoArquivo(fArquivo)) / Concat(".", fs::path(fArquivo).filename().string(), ".XXXXXX")).string();
  fFd = mkstemp(fTemporario.data());
  if (fFd < 0) {
    const int erro = errno;
    // No file was made, so Falhar must find no name to remove.
    fTemporario.clear();
    Falhar(erro);
  }
  fBuffer.reserve(kBloco);
}

TArquivoEmCurso::~TArquivoEmCurso() {
  if (fFd >= 0) ::close(fFd);
  if (!fTemporario.empty()) ::unlink(fTemporario.c_str());
}

void TArquivoEmCurso::Falhar(int erro) {
  if (fFd >= 0) ::close(fFd);
  // Both fields are reset so that the destructor does not close or remove a second time. Falhar
  // cleans up by itself because a constructor that throws gets no destructor call.
  fFd = -1;
  if (!fTemporario.empty()) ::unlink(fTemporario.c_str());
  fTemporario.clear();
  std::error_code existe;
  throw Exception("Não foi possível gravar o arquivo " + fArquivo + ": " + std::strerror(erro) +
                  (fs::exists(fArquivo, existe) ? ".\rO arquivo que já existia não foi alterado." : "."));
}

void TArquivoEmCurso::Escrever(std::string_view bytes) {
  if (fFd < 0 || fFechado) Falhar(EBADF);
  fBuffer.append(bytes);
  if (fBuffer.size() >= kBloco) Descarregar();
}

void TArquivoEmCurso::Descarregar() {
  size_t escritos = 0;
  // A write may take only part of the bytes, so the rest is sent again from where it stopped.
  while (escritos < fBuffer.size()) {
    const ssize_t n = ::write(fFd, fBuffer.data() + escritos, fBuffer.size() - escritos);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Falhar(n < 0 ? errno : ENOSPC);
    escritos += static_cast<size_t>(n);
  }
  fBuffer.clear();
}

void TArquivoEmCurso::Fechar() {
  if (fFd < 0) Falhar(EBADF);
  Descarregar();
  // mkstemp gives access to the owner alone; this lets other users read the finished file.
  fchmod(fFd, 0644);
  const int fd = fFd;
  // Cleared before the close, so that Falhar cannot close the same number twice.
  fFd = -1;
  if (::close(fd) != 0) Falhar(errno);
  fFechado = true;
}

void TArquivoEmCurso::Concluir() {
  if (!fFechado) Fechar();
  if (std::rename(fTemporario.c_str(), fArquivo.c_str()) != 0) Falhar(errno);
  // The name is gone after the rename; the destructor has nothing to remove.
  fTemporario.clear();
}

void GravarArquivo(const AnsiString& bytes, const std::string& arquivo) {
  TArquivoEmCurso a(arquivo);
  a.Escrever(bytes);
  a.Concluir();
}

}  // namespace efd
