#pragma once
// The SAT-device settings of the simulated SAT library (VELMORA_SAT_BIBLIOTECA) with its log and CF-e archive in
// a program folder: the device's activation code, the software house and taxpayer the simulator knows.
#include <filesystem>
#include <string>

#include "fakes/sat/sat_device.h"
#include "fiscal/sat/sat.h"

namespace satteste {

inline sat::TConfigSat ConfigSatSimulado(const std::filesystem::path& pasta) {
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
  return c;
}

}  // namespace satteste
