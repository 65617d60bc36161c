// velmora_gp_arquivos_simulado [SCRIPT]: the simulated file-exchange payment manager until SIGTERM or SIGINT, or
// until its script file is gone. Started without arguments (as a payment manager program is), it takes the
// script named by the environment variable VELMORA_GP_ARQUIVOS_ROTEIRO. The script is "key=value" lines
// (fakes/gp_arquivos/gp_arquivos_simulator.h).
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "fakes/gp_arquivos/gp_arquivos_simulator.h"

namespace {

volatile sig_atomic_t gParar = 0;

void Parar(int) { gParar = 1; }

}  // namespace

int main(int argc, char** argv) {
  const char* ambiente = std::getenv("VELMORA_GP_ARQUIVOS_ROTEIRO");
  const std::string roteiro = argc > 1 ? argv[1] : ambiente ? ambiente : "";
  std::ifstream in(roteiro);
  if (!in) {
    std::cerr << "uso: " << argv[0] << " ROTEIRO (ou VELMORA_GP_ARQUIVOS_ROTEIRO)\n";
    return 2;
  }
  std::stringstream s;
  s << in.rdbuf();
  signal(SIGTERM, Parar);
  signal(SIGINT, Parar);
  fakes::TGPArquivosSimulado simulador(fakes::TRoteiroGPArquivos::Ler(s.str()));
  const auto inicio = std::chrono::steady_clock::now();
  // A test that ends removes its folder; a program left behind stops on its own.
  while (!gParar && std::filesystem::exists(roteiro)) {
    const auto agora = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio);
    if (agora.count() > 120000) break;
    simulador.Processar(agora.count());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return 0;
}
