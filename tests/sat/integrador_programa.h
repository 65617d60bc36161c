#pragma once
// The simulated fiscal integrator program running on two exchange folders in real time, with its mode file and
// journal; stopped (SIGTERM) when the object goes or Parar is called.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace integradorteste {

// One command of the program's journal: its method and its constructor and parameters by name.
struct TComandoDiario {
  std::string metodo;
  std::map<std::string, std::string> valores;
};

// The journal's lines "file|session|component|method|name=value|...", in order; none without a file.
inline std::vector<TComandoDiario> LerDiarioPrograma(const std::filesystem::path& diario) {
  std::vector<TComandoDiario> comandos;
  std::ifstream in(diario);
  for (std::string linha; std::getline(in, linha);) {
    std::vector<std::string> campos;
    for (size_t inicio = 0;;) {
      const size_t barra = linha.find('|', inicio);
      campos.push_back(linha.substr(inicio, barra - inicio));
      if (barra == std::string::npos) break;
      inicio = barra + 1;
    }
    TComandoDiario c;
    c.metodo = campos.size() > 3 ? campos[3] : "";
    for (size_t i = 4; i < campos.size(); ++i) {
      const size_t igual = campos[i].find('=');
      if (igual != std::string::npos) c.valores[campos[i].substr(0, igual)] = campos[i].substr(igual + 1);
    }
    comandos.push_back(c);
  }
  return comandos;
}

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
