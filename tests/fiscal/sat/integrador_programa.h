#pragma once
// The simulated fiscal integrator program running on two exchange folders in real time, with its mode file and
// journal; stopped (SIGTERM) when the object goes or Parar is called.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace integradorteste {

class TIntegradorPrograma {
 public:
  TIntegradorPrograma() = default;
  TIntegradorPrograma(const TIntegradorPrograma&) = delete;
  TIntegradorPrograma& operator=(const TIntegradorPrograma&) = delete;
  ~TIntegradorPrograma() { Parar(); }

  // Writes the mode ("key=value" lines), creates the folders and starts the program; false when it cannot start.
  bool Iniciar(const std::string& programa, const std::filesystem::path& entrada, const std::filesystem::path& saida,
               const std::filesystem::path& arquivoModo, const std::string& modo,
               const std::filesystem::path& diario) {
    Parar();
    std::filesystem::create_directories(entrada);
    std::filesystem::create_directories(saida);
    std::ofstream(arquivoModo) << modo << "\n";
    std::vector<std::string> args = {programa, entrada.string(), saida.string(), arquivoModo.string(),
                                     diario.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&fPid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) fPid = 0;
    return fPid > 0;
  }

  void Parar() {
    if (fPid <= 0) return;
    kill(fPid, SIGTERM);
    int status = 0;
    waitpid(fPid, &status, 0);
    fPid = 0;
  }

 private:
  pid_t fPid = 0;
};

}  // namespace integradorteste
