#pragma once
// The SAT component over the simulated SAT library: a program folder and a device state in a temporary folder,
// the clock fixed, the activation code and the signature supplied by the host events, and every log line kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/sat/sat_device.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/datetime.h"
#include "sat/cfe_fixture.h"
#include "sat/dazo_sat.h"
#include "support/temp_dir.h"

namespace satteste {

namespace fs = std::filesystem;

// Records the hourglass while it lives: how often it was shown and whether it is still up.
class TAmpulhetaRegistrada {
 public:
  TAmpulhetaRegistrada() {
    SetBusyCursorHook([this](bool ocupado) {
      Nivel += ocupado ? 1 : -1;
      Mostrada += ocupado;
    });
  }
  ~TAmpulhetaRegistrada() { SetBusyCursorHook(nullptr); }
  TAmpulhetaRegistrada(const TAmpulhetaRegistrada&) = delete;
  TAmpulhetaRegistrada& operator=(const TAmpulhetaRegistrada&) = delete;
  // Shown at least once and restored since.
  bool MostradaERestaurada() const { return Mostrada > 0 && Nivel == 0; }
  void Zerar() { Nivel = Mostrada = 0; }

  int Nivel = 0, Mostrada = 0;
};

inline std::string LerArquivoTeste(const fs::path& arquivo) {
  std::ifstream in(arquivo, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file under the folder, as paths relative to it.
inline std::vector<std::string> ArquivosSob(const fs::path& pasta) {
  std::vector<std::string> nomes;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(pasta, ec))
    if (e.is_regular_file()) nomes.push_back(fs::relative(e.path(), pasta).generic_string());
  return nomes;
}

// Sets (or, for an empty value, removes) keys of the simulated device's state file.
inline void AlterarEstadoSAT(const std::string& arquivo,
                             const std::vector<std::pair<std::string, std::string>>& valores) {
  fakes::sat::TEstadoSAT e = fakes::sat::TEstadoSAT::Ler(arquivo);
  for (const auto& [k, v] : valores) {
    if (v.empty())
      e.valores.erase(k);
    else
      e.valores[k] = v;
  }
  e.Gravar(arquivo);
}

class SatBibliotecaTeste : public ::testing::Test {
 protected:
  // 2026-03-04 13:05:09.
  static TDateTime Instante() { return EncodeDateTime(2026, 3, 4, 13, 5, 9); }

  void SetUp() override {
    SetApplicationFolder(Pasta.Path().string() + "/");
    SetNowSource([] { return Instante(); });
    EstadoArquivo = (Pasta / "sat_estado.txt").string();
    Diario = (Pasta / "sat_diario.txt").string();
    setenv("VELMORA_SAT_ESTADO", EstadoArquivo.c_str(), 1);
    AlterarEstado({{"diario", Diario}});
    Sat = std::make_unique<TDAZoSAT>();
    Sat->OnGetcodigoDeAtivacao = [this](AnsiString& c) {
      c = Codigo;
      ++PedidosCodigo;
    };
    Sat->OnGetsignAC = [](AnsiString& s) { s = cfeteste::SignAC(); };
    Sat->OnGetNumeroSessao = [this](int& n) {
      if (!Sessoes.empty()) {
        n = Sessoes.front();
        Sessoes.erase(Sessoes.begin());
      }
    };
    Sat->OnGravarLog = [this](const std::string& linha, bool& tratado) {
      Log.push_back(linha);
      tratado = TratarLog;
    };
    Sat->SetNomeDLL(VELMORA_SAT_BIBLIOTECA);
  }

  void TearDown() override {
    Sat.reset();
    unsetenv("VELMORA_SAT_ESTADO");
    SetNowSource(nullptr);
    SetApplicationFolder("");
  }

  void AlterarEstado(const std::vector<std::pair<std::string, std::string>>& valores) {
    AlterarEstadoSAT(EstadoArquivo, valores);
  }

  void Inicializar(TDAZoSATModelo modelo = satDinamico_cdecl) {
    Sat->SetModelo(modelo);
    Sat->Inicializar();
  }

  std::vector<std::vector<std::string>> Chamadas() const { return fakes::sat::LerDiarioSAT(Diario); }

  bool LogTem(const std::string& trecho) const {
    for (const std::string& l : Log)
      if (l.find(trecho) != std::string::npos) return true;
    return false;
  }

  // The reference sale's application part.
  AnsiString Venda() {
    Sat->InicializaCFe();
    cfe::TCFe& c = Sat->CFe();
    cfeteste::VendaReferencia(c);
    return c.GerarXML(true);
  }

  testsupport::TempDir Pasta;
  std::string EstadoArquivo, Diario;
  std::unique_ptr<TDAZoSAT> Sat;
  AnsiString Codigo = fakes::sat::kSatCodigoAtivacao;
  int PedidosCodigo = 0;
  std::vector<int> Sessoes;
  std::vector<std::string> Log;
  bool TratarLog = true;
};

}  // namespace satteste
