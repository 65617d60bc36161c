/*
 * Base class for exchange tests in which waiting costs no real time. SetUp points the process-wide
 * tick, clock and sleep hooks at one counter, fMs, so when the code under test sleeps it lands in
 * Pausar, which advances the counter, runs due entries of Roteiro and then lets the simulator work
 * on the folders. Log lines come back through OnGravarLog, where a test can act between two steps
 * of the exchange. The hooks capture the fixture, so TearDown has to remove them before it is
 * destroyed.
 */
#pragma once
// The integrator exchange in simulated time: the clock, the ticks and the sleeps are the test's, and at every
// sleep the simulated integrator takes its turn and the scripted moves due by then run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/integrator/integrator_simulator.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/encoding.h"
#include "sat/integrador.h"
#include "support/temp_dir.h"

namespace integradorteste {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk; a file that cannot be opened reads as an empty
// string.
inline std::string Ler(const fs::path& arquivo) {
  std::ifstream in(arquivo, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Links count even when their target is missing, but a FIFO does not. A folder that does not exist
// gives an empty list instead of an exception, and the order is whatever the file system returns.
inline std::vector<std::string> Arquivos(const fs::path& pasta) {
  std::vector<std::string> nomes;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(pasta, ec))
    if (e.is_regular_file() || e.is_symlink()) nomes.push_back(e.path().filename().string());
  return nomes;
}

class IntegradorTempoSimulado : public ::testing::Test {
 protected:
  // 2026-03-04 13:05:09 at the start.
  static constexpr int kAno = 2026, kMes = 3, kDia = 4, kHora = 13, kMinuto = 5, kSegundo = 9;

  void SetUp() override {
    SetApplicationFolder(fPasta.Path().string() + "/");
    fEntrada = fPasta / "Integrador/Input";
    fSaida = fPasta / "Integrador/Output";
    fs::create_directories(fEntrada);
    fs::create_directories(fSaida);
    const TDateTime inicio = EncodeDateTime(kAno, kMes, kDia, kHora, kMinuto, kSegundo);
    SetTickSource([this] { return fMs; });
    // TDateTime counts in days, hence the division by the milliseconds of a day: at fMs = 12000
    // the clock reads 13:05:21.
    SetNowSource([this, inicio] { return inicio + static_cast<double>(fMs) / 86400000.0; });
    SetSleepHandler([this](int ms) { Pausar(ms); });
    Integrador = std::make_unique<TDAZoIntegrador>();
    // AoLogar runs inside the logging call, before the exchange takes its next step. Setting
    // tratado to false lets the integrator also write the line to its own log file.
    Integrador->OnGravarLog = [this](const std::string& linha, bool& tratado) {
      Log.push_back(linha);
      if (AoLogar) AoLogar(linha);
      tratado = !ArquivoLog;
    };
    Simulador = std::make_unique<fakes::TIntegradorSimulado>(fEntrada.string(), fSaida.string());
    Simulador->Modo.retorno = "42|08000|Resposta com Sucesso";
  }

  void TearDown() override {
    SetSleepHandler(nullptr);
    SetTickSource(nullptr);
    SetNowSource(nullptr);
    SetApplicationFolder("");
  }

  void Pausar(int ms) {
    fMs += ms;
    Pausas.push_back(ms);
    // Time has already moved, and the simulator runs after this loop, so a move that changes Modo
    // takes effect in the same sleep. Each action is emptied before it is called and thus runs
    // once. An action must not add to Roteiro, as growing the vector would invalidate this loop.
    for (auto& [instante, acao] : Roteiro)
      if (acao && fMs >= instante) std::exchange(acao, nullptr)();
    if (SimuladorAtivo) Simulador->Processar(fMs);
  }

  // MF-e ConsultarMFe under session 42, as the MF-e driver prepares it.
  void PrepararConsulta(const std::vector<std::string>& parametros = {}) {
    Integrador->Clear();
    Integrador->OnGetNumeroSessao = [](int& n) { n = 42; };
    Integrador->SetNomeComponente("MF-e");
    Integrador->SetNomeMetodo("ConsultarMFe");
    Integrador->Parametros() = parametros;
  }

  // In the workstation's ANSI code page, as the integrator writes.
  void EscreverResposta(const std::string& nome, const std::string& texto) {
    // The temporary stream closes at the end of the statement, so the answer is complete before
    // the next scan.
    std::ofstream(fSaida / nome, std::ios::binary) << Utf8ToWin1252(texto, TUnmappable::Refuse);
  }

  // The body is inserted as raw XML, so callers must pass well-formed elements.
  static std::string Resposta(int sessao, const std::string& codigo, const std::string& corpo) {
    return "<Integrador><Identificador><Valor>" + std::to_string(sessao) +
           "</Valor></Identificador><IntegradorResposta><Codigo>" + codigo +
           "</Codigo><Valor>ok</Valor></IntegradorResposta>" + corpo + "</Integrador>";
  }

  // Counts lines that start with the text, over the whole test and not just the last exchange.
  int Contar(const std::string& inicio) const {
    int n = 0;
    for (const std::string& l : Log) n += l.rfind(inicio, 0) == 0;
    return n;
  }

  testsupport::TempDir fPasta;
  fs::path fEntrada, fSaida;
  int64_t fMs = 0;
  std::vector<int> Pausas;
  // Moments are absolute values of fMs, not delays; a test that has already waited must add the
  // current fMs.
  std::vector<std::pair<int64_t, std::function<void()>>> Roteiro;
  std::vector<std::string> Log;
  std::function<void(const std::string&)> AoLogar;
  bool ArquivoLog = false;
  // When false the simulator never gets a turn, and the test writes the answers itself.
  bool SimuladorAtivo = true;
  std::unique_ptr<TDAZoIntegrador> Integrador;
  std::unique_ptr<fakes::TIntegradorSimulado> Simulador;
};

}  // namespace integradorteste
