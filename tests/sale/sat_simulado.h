#pragma once
// The program's SAT service on the simulated SAT library for the sale tests: a ready SAT device of a Simples
// Nacional taxpayer in homologation, its archive under the given folder, its state and journal files there too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "database/program_state.h"
#include "fakes/sat/sat_device.h"
#include "fiscal/sat/sat_config.h"
#include "fiscal/sat/sat_dazo.h"

namespace saletest {

class TSatSimulado {
 public:
  // Installs the service as the program's ServicoSat, SAT device 1 in the SAT settings.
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
    sat::TConfigSat c;
    c.Modelo = sat::smDinamico_cdecl;
    c.NomeDLL = VELMORA_SAT_BIBLIOTECA;
    c.ArqLog = (pasta / "Log/Sat.txt").string();
    c.CodigoAtivacao = fakes::sat::kSatCodigoAtivacao;
    c.NumeroCaixa = 1;
    c.TpAmb = sat::taHomologacao;
    c.CnpjSH = "16716114000172";
    c.Emitente.CNPJ = "14200166000166";
    c.Emitente.IE = "111111111111";
    c.Emitente.RegTrib = sat::rtSimplesNacional;
    c.Emitente.RegTribIssqn = sat::rtiNenhum;
    c.EhUTF8 = true;
    c.versaoDadosEnt = "0.07";
    c.Assinatura = std::string(340, 'S') + "abc=";
    c.DirArquivoEnvio = (pasta / "CF-e/Env/").string();
    c.DirArquivoAut = (pasta / "CF-e/Aut/").string();
    c.DirArquivoCanc = (pasta / "CF-e/Canc/").string();
    s->SetConfigSat(&c);
    s->Iniciar();
    ServicoSat = s;
    TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(1);
  }
  void Parar() {
    ServicoSat.reset();
    sat::TSat::DeleteInstance();
    unsetenv("VELMORA_SAT_ESTADO");
  }
  // The library calls of that function in the device's journal.
  int Chamadas(const char* funcao) const {
    int n = 0;
    for (const auto& c : fakes::sat::LerDiarioSAT(diario)) n += c[0] == funcao;
    return n;
  }
  // Changes the device's state file (the fake reads it at each call).
  template <typename F>
  void Alterar(F alteracao) {
    fakes::sat::TEstadoSAT e = fakes::sat::TEstadoSAT::Ler(estado);
    alteracao(e);
    e.Gravar(estado);
  }

  std::string estado, diario;
};

}  // namespace saletest
