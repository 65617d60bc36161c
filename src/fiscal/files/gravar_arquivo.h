#pragma once
// Saving a period file: the bytes go under a temporary name in the file's folder and are renamed over the old
// file, so that a failure never leaves a half-written file behind.
#include <string>
#include <string_view>

#include "platform/rtl/encoding.h"

namespace efd {

// A file written as it is made: the bytes go under a temporary name in the file's folder and take the file's name
// only in Concluir. Every failure (a full disk among them) raises "Não foi possível gravar o arquivo " + arquivo +
// ": " + the cause + "." (and, when the file existed, "\rO arquivo que já existia não foi alterado."), removes the
// temporary file and leaves the old file as it was.
class TArquivoEmCurso {
 public:
  explicit TArquivoEmCurso(std::string arquivo);
  // Without Concluir the temporary file is removed.
  ~TArquivoEmCurso();
  TArquivoEmCurso(const TArquivoEmCurso&) = delete;
  TArquivoEmCurso& operator=(const TArquivoEmCurso&) = delete;

  void Escrever(std::string_view bytes);
  // Writes what is left and closes the temporary file, so that several files can all be written before any of
  // them takes its name.
  void Fechar();
  // Fechar when not yet done, then the file in place of the old one.
  void Concluir();

 private:
  void Descarregar();
  [[noreturn]] void Falhar(int erro);

  std::string fArquivo, fTemporario, fBuffer;
  int fFd = -1;
  bool fFechado = false;
};

// The folder of a file name, "." when it has none.
std::string PastaDoArquivo(const std::string& arquivo);
// The bytes through TArquivoEmCurso, with its failures.
void GravarArquivo(const AnsiString& bytes, const std::string& arquivo);

}  // namespace efd
