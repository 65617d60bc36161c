#pragma once
// Saving a period file: the bytes go under a temporary name in the file's folder and are renamed over the old
// file, so that a failure never leaves a half-written file behind; a period whose file cannot fit in the folder's
// free space is refused before anything is written.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/datetime.h"
#include "platform/rtl/encoding.h"

class TArquivoTemporario;
namespace db {
class TConnection;
}

namespace efd {

// A file written as it is made: the bytes go under a temporary name in the file's folder and take the file's name
// only in Concluir. Every failure (a full disk among them) raises "Não foi possível gravar o arquivo " + arquivo +
// ": " + the cause + "." (and, when the file existed, "\rO arquivo que já existia não foi alterado."), removes the
// temporary file and leaves the old file as it was; a kill leaves it for the next start to remove. The bytes
// reach the disk before the rename.
class TArquivoEmCurso {
 public:
  // A `tamanhoMinimo` above 0 goes through VerificarEspaco first, with the old file's sentence.
  explicit TArquivoEmCurso(std::string arquivo, uint64_t tamanhoMinimo = 0);
  // Without Concluir the temporary file is removed.
  ~TArquivoEmCurso();
  TArquivoEmCurso(const TArquivoEmCurso&) = delete;
  TArquivoEmCurso& operator=(const TArquivoEmCurso&) = delete;

  void Escrever(std::string_view bytes);
  // Appends what was written here so far to `destino`: lines made before others that go first in the file wait
  // on disk, not in memory. This file stays as it is.
  void CopiarPara(TArquivoEmCurso& destino);
  // Writes what is left and closes the temporary file, so that several files can all be written before any of
  // them takes its name.
  void Fechar();
  // Fechar when not yet done, then the file in place of the old one.
  void Concluir();

 private:
  void Descarregar();
  [[noreturn]] void Falhar(int erro);

  std::string fArquivo, fBuffer;
  std::unique_ptr<TArquivoTemporario> fTemporario;
};

// The folder of a file name, "." when it has none.
std::string PastaDoArquivo(const std::string& arquivo);
// The bytes of the file system holding `pasta` that this process may still write (statvfs).
uint64_t EspacoLivre(const std::string& pasta);
// "830 kB", "12,5 MB", "1,2 GB".
std::string TextoTamanho(uint64_t bytes);
// Refuses `bytes` that the free space of `pasta`'s file system cannot hold: raises "Não há espaço em disco para
// gravar " + oQue + ": são necessários pelo menos " + the size + " e a pasta " + pasta + " tem " + the free space
// + " livres." A folder whose space cannot be read is let through, for the write to tell.
void VerificarEspaco(const std::string& pasta, const std::string& oQue, uint64_t bytes);
// The least a period's file takes: `porDocumento` bytes for each document (movimentacao, alias m, meeting
// `condicao`) dated in the period, and `porItem` for each of their items that stands (not cancelled, of a document
// in effect). 0 when the count fails, for the writer's own statement to tell.
uint64_t TamanhoMinimoDoPeriodo(db::TConnection& conexao, TDateTime inicio, TDateTime fim, const std::string& condicao,
                                uint64_t porDocumento, uint64_t porItem);
// The bytes through TArquivoEmCurso, with its failures.
void GravarArquivo(const AnsiString& bytes, const std::string& arquivo);

}  // namespace efd
