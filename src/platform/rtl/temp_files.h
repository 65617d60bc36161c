#pragma once
// Files that take their name only once complete and on disk, and the clean-up of what a killed process left in
// the temporary folders.
#include <string>

// A file written beside its target under a hidden temporary name (".<name>.XXXXXX", mode 0600). Until it takes
// the target's name, it is listed in this process's private temporary folder, so that the next start removes it
// should the process be killed (RemoverTemporariosAbandonados).
class TArquivoTemporario {
 public:
  // Creates the file; on failure Fd() is -1 and Erro() the system's error.
  explicit TArquivoTemporario(std::string destino);
  // Removes the temporary file unless Concluir succeeded.
  ~TArquivoTemporario();
  TArquivoTemporario(const TArquivoTemporario&) = delete;
  TArquivoTemporario& operator=(const TArquivoTemporario&) = delete;

  // The open descriptor (close-on-exec), -1 once closed or not created.
  int Fd() const { return fFd; }
  int Erro() const { return fErro; }
  const std::string& Caminho() const { return fCaminho; }
  const std::string& Destino() const { return fDestino; }
  // Flushes the file to the disk (fsync) and closes it: 0, or the system's error (the file then removed).
  int Fechar();
  // Fechar when still open, then renames the file over the target and flushes the folder: 0, or the system's
  // error of the step that failed (the temporary file then removed, the target as it was).
  int Concluir();
  // Closes and removes the temporary file.
  void Descartar();

 private:
  int Falhar(int erro);

  std::string fDestino, fCaminho, fRegistro;
  int fFd = -1;
  int fErro = 0;
};

// At the start: the private temporary folders (PrivateTempFolder) of runs that are over, with the files a note's
// emission left there, and the temporary files of TArquivoTemporario they list, wherever these are, go; so do
// the database client's option files of earlier versions whose process is gone. Only this user's. The number of
// folders and files removed.
int RemoverTemporariosAbandonados();
