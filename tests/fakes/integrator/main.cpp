// velmora_integrador_simulado INPUT OUTPUT MODE [JOURNAL]: the simulated fiscal integrator on two folders
// until SIGTERM or SIGINT. MODE is a file of "key=value" lines (fakes/integrator/integrator_simulator.h), read
// again whenever it changes; JOURNAL receives one line per command taken.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "fakes/integrator/integrator_simulator.h"

namespace {

volatile sig_atomic_t gParar = 0;

void Parar(int) { gParar = 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "uso: " << argv[0] << " ENTRADA SAIDA MODO [DIARIO]\n";
    return 2;
  }
  signal(SIGTERM, Parar);
  signal(SIGINT, Parar);
  fakes::TIntegradorSimulado integrador(argv[1], argv[2], argc > 4 ? argv[4] : "");
  const std::filesystem::path modo = argv[3];
  std::filesystem::file_time_type lido{};
  const auto inicio = std::chrono::steady_clock::now();
  while (!gParar) {
    std::error_code ec;
    const auto alterado = std::filesystem::last_write_time(modo, ec);
    if (!ec && alterado != lido) {
      lido = alterado;
      std::ifstream in(modo);
      std::stringstream s;
      s << in.rdbuf();
      integrador.Modo = fakes::TModoIntegrador::Ler(s.str());
    }
    const auto agora = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio);
    integrador.Processar(agora.count());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}
