/*
 * Writes a file by way of a temporary one and estimates beforehand whether it will fit. Escrever
 * gathers bytes in a buffer, Descarregar passes them to the system, Fechar flushes and closes, and
 * Concluir puts the result in the target's place. Failures in these steps go through Falhar, which
 * discards the temporary file and throws. The size computed by TamanhoMinimoDoPeriodo is meant for
 * the constructor, which has VerificarEspaco compare it with the free space.
 */
#include "sped/gravar_arquivo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/temp_files.h"
#include "platform/rtl/text.h"
#include "sped/consultas_efd.h"

namespace efd {

namespace fs = std::filesystem;

std::string PastaDoArquivo(const std::string& arquivo) {
  const fs::path pasta = fs::path(arquivo).parent_path();
  // A bare file name has an empty parent path, which statvfs could not look up.
  return pasta.empty() ? std::string(".") : pasta.string();
}

uint64_t EspacoLivre(const std::string& pasta) {
  struct statvfs fs {};
  // The largest value makes every comparison in VerificarEspaco pass, so an unreadable folder is
  // not refused here.
  if (::statvfs(pasta.c_str(), &fs) != 0) return UINT64_MAX;
  return static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_frsize);
}

std::string TextoTamanho(uint64_t bytes) {
  constexpr uint64_t kB = 1024, MB = kB * 1024, GB = MB * 1024;
  // Also rounded up: 1 byte gives "1 kB" and 1025 bytes give "2 kB".
  if (bytes < MB) return std::to_string((bytes + kB - 1) / kB) + " kB";
  const uint64_t unidade = bytes < GB ? MB : GB;
  // One decimal, rounded up, with the decimal comma.
  const uint64_t decimos = (bytes * 10 + unidade - 1) / unidade;
  // 1572864 bytes are 15 tenths, "1,5 MB"; one byte more makes 16 tenths, "1,6 MB".
  return std::to_string(decimos / 10) + "," + std::to_string(decimos % 10) + (unidade == MB ? " MB" : " GB");
}

void VerificarEspaco(const std::string& pasta, const std::string& oQue, uint64_t bytes) {
  const uint64_t livre = EspacoLivre(pasta);
  if (bytes <= livre) return;
  throw Exception("Não há espaço em disco para gravar " + oQue + ": são necessários pelo menos " +
                  TextoTamanho(bytes) + " e a pasta " + pasta + " tem " + TextoTamanho(livre) + " livres.");
}

uint64_t TamanhoMinimoDoPeriodo(db::TConnection& conexao, TDateTime inicio, TDateTime fim, const std::string& condicao,
                                uint64_t porDocumento, uint64_t porItem) {
  // The parentheses keep an OR inside the caller's condition from escaping the date filter.
  const std::string periodo = "(" + condicao + ") AND m.dtMovimentacao BETWEEN :inicio AND :fim";
  // Only the counts a file weighs.
  db::TQuery q(conexao,
               "SELECT " +
                   (porDocumento ? "(SELECT COUNT(*) FROM movimentacao m WHERE " + periodo + ")" : std::string("0")) +
                   " AS documentos,\n  " +
                   (porItem ? "(SELECT COUNT(*) FROM movimentacao m\n"
                              "   JOIN itens i ON i.idMovimentacao = m.idMovimentacao AND i.cancelado = 'N'\n"
                              "   WHERE m.stMov = 'E' AND " +
                                  periodo + ")"
                            : std::string("0")) +
                   " AS itens");
  // With both weights zero the statement has neither :inicio nor :fim, so there is nothing to
  // bind.
  if (porDocumento || porItem) Periodo(q, inicio, fim);
  try {
    q.Open();
  } catch (const std::exception&) {
    return 0;  // the writer's own statement will fail and name its record
  }
  // 200 documents at 100 bytes and 1000 items at 50 give 70000.
  return static_cast<uint64_t>(q.FieldByName("documentos").AsInt64()) * porDocumento +
         static_cast<uint64_t>(q.FieldByName("itens").AsInt64()) * porItem;
}

namespace {

// Bytes gathered before each write.
constexpr size_t kBloco = 1 << 20;

std::string SeExistia(const std::string& arquivo) {
  // The error_code overload keeps exists from throwing while a failure message is being built.
  std::error_code erro;
  return fs::exists(arquivo, erro) ? "\rO arquivo que já existia não foi alterado." : "";
}

}  // namespace

TArquivoEmCurso::TArquivoEmCurso(std::string arquivo, uint64_t tamanhoMinimo) : fArquivo(std::move(arquivo)) {
  if (tamanhoMinimo > 0) {
    try {
      VerificarEspaco(PastaDoArquivo(fArquivo), "o arquivo " + fArquivo, tamanhoMinimo);
    } catch (const Exception& e) {
      // VerificarEspaco knows only the folder, so the sentence about the old file is added here.
      throw Exception(e.Message() + SeExistia(fArquivo));
    }
  }
  // Made the owner's alone: the company's whole fiscal book, as the notes are.
  fTemporario = std::make_unique<TArquivoTemporario>(fArquivo);
  if (fTemporario->Fd() < 0) Falhar(fTemporario->Erro());
  fBuffer.reserve(kBloco);
}

// Defined here because unique_ptr needs the complete TArquivoTemporario, which the header only
// declares.
TArquivoEmCurso::~TArquivoEmCurso() = default;

void TArquivoEmCurso::Falhar(int erro) {
  if (fTemporario) fTemporario->Descartar();
  throw Exception("Não foi possível gravar o arquivo " + fArquivo + ": " + std::strerror(erro) + "." +
                  SeExistia(fArquivo));
}

void TArquivoEmCurso::Escrever(std::string_view bytes) {
  if (fTemporario->Fd() < 0) Falhar(EBADF);
  fBuffer.append(bytes);
  // One large append may take the buffer past kBloco; it is then written whole.
  if (fBuffer.size() >= kBloco) Descarregar();
}

void TArquivoEmCurso::Descarregar() {
  size_t escritos = 0;
  // write may take only part of the buffer, so each turn resumes after the bytes already accepted.
  while (escritos < fBuffer.size()) {
    const ssize_t n = ::write(fTemporario->Fd(), fBuffer.data() + escritos, fBuffer.size() - escritos);
    if (n < 0 && errno == EINTR) continue;
    // A return of zero sets no errno, so it is reported as a full disk.
    if (n <= 0) Falhar(n < 0 ? errno : ENOSPC);
    escritos += static_cast<size_t>(n);
  }
  fBuffer.clear();
}

void TArquivoEmCurso::CopiarPara(TArquivoEmCurso& destino) {
  if (fTemporario->Fd() < 0) Falhar(EBADF);
  // pread sees only what is in the file, so buffered bytes must go there first.
  Descarregar();
  std::string bloco(kBloco, '\0');
  for (off_t posicao = 0;;) {
    // pread takes its own offset and leaves the write position alone, so this file can still be
    // appended to afterwards.
    const ssize_t n = ::pread(fTemporario->Fd(), bloco.data(), bloco.size(), posicao);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Falhar(errno);
    if (n == 0) return;
    destino.Escrever(std::string_view(bloco.data(), static_cast<size_t>(n)));
    posicao += n;
  }
}

void TArquivoEmCurso::Fechar() {
  if (fTemporario->Fd() < 0) Falhar(fTemporario->Erro() ? fTemporario->Erro() : EBADF);
  Descarregar();
  // A close can report a write error that came late, so its result counts as a failure too.
  if (const int erro = fTemporario->Fechar(); erro != 0) Falhar(erro);
}

void TArquivoEmCurso::Concluir() {
  // The caller may already have called Fechar, which fails when the descriptor is no longer open.
  if (fTemporario->Fd() >= 0) Fechar();
  if (const int erro = fTemporario->Concluir(); erro != 0) Falhar(erro);
}

void GravarArquivo(const AnsiString& bytes, const std::string& arquivo) {
  TArquivoEmCurso a(arquivo);
  a.Escrever(bytes);
  a.Concluir();
}

}  // namespace efd
