#pragma once
// The program's SAT service over the simulated SAT library for the finish tests: the device's state and journal
// in the test's folder, a CF-e number range when asked, the service started and installed, and a SAT device in the settings.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/config_ini.h"
#include "database/program_state.h"
#include "database/sat_service.h"
#include "fakes/sat/sat_device.h"
#include "platform/db/connection.h"
#include "sat/sat_config.h"
#include "sat/sat_dazo.h"
#include "sat/sat_fixture.h"

namespace saletest {

class TSatSimulado {
 public:
  // Starts the service with its files in the folder; the number range goes in on the program's connection.
  void Ligar(const std::filesystem::path& pasta, db::TConnection& programa) {
    programa.ExecDirect("DELETE FROM aidfs");
    programa.ExecDirect(
        "INSERT INTO aidfs (especie, serie, aidf, numFinal, ultimoNumero) VALUES ('CFe', '1', 'CFE', 999, NULL)");
    programa.Commit();
    Iniciar(pasta);
  }
  // Starts the service with its files in the folder and installs it as the program's ServicoSat, SAT device 1.
  void Iniciar(const std::filesystem::path& pasta) {
    estado = (pasta / "sat_estado.txt").string();
    diario = (pasta / "sat_diario.txt").string();
    setenv("VELMORA_SAT_ESTADO", estado.c_str(), 1);
    fakes::sat::TEstadoSAT e = fakes::sat::TEstadoSAT::Ler(estado);
    e.valores["diario"] = diario;
    e.valores["utf8"] = "1";
    e.Gravar(estado);
    sat::TSat::DeleteInstance();
    std::shared_ptr<sat::TSat> s = sat::TSatDAZo::GetInstance();
    sat::TConfigSat c = satteste::ConfigSatSimulado(pasta);
    // The payment validator's answers go through the integrator's exchange folders.
    c.DirInput = (pasta / "in").string();
    c.DirOutput = (pasta / "out").string();
    s->SetConfigSat(&c);
    s->Iniciar();
    ServicoSat = s;
    TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(1);
  }
  void Desligar() {
    ServicoSat.reset();
    sat::TSat::DeleteInstance();
    unsetenv("VELMORA_SAT_ESTADO");
  }
  // One value of the device's state.
  void Estado(const std::string& chave, const std::string& valor) const {
    fakes::sat::TEstadoSAT e = fakes::sat::TEstadoSAT::Ler(estado);
    e.valores[chave] = valor;
    e.Gravar(estado);
  }
  // The device refuses the next sales with this fault (empty: it issues them again).
  void Recusar(const std::string& falha) const {
    Estado("falha", falha);
    Estado("falha_funcao", falha.empty() ? "" : "EnviarDadosVenda");
  }
  // The sales the device was sent.
  int Vendas() const { return Chamadas("EnviarDadosVenda"); }

  // The library calls of that function in the device's journal.
  int Chamadas(const char* funcao) const {
    int n = 0;
    for (const auto& c : fakes::sat::LerDiarioSAT(diario)) n += c[0] == funcao;
    return n;
  }
  // Changes the device's state file (the fake reads it at each call).
  template <typename F>
  void Alterar(F alteracao) const {
    fakes::sat::TEstadoSAT e = fakes::sat::TEstadoSAT::Ler(estado);
    alteracao(e);
    e.Gravar(estado);
  }

  std::string estado, diario;
};

}  // namespace saletest
