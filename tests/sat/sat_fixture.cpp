/*
 * Prepares the two SAT setups that tests share: the integrator program with its service installed
 * globally, and the settings for the simulated device library. The first starts the program,
 * configures the single service instance on the same exchange folders and publishes it in
 * ServicoSat; the second only builds a settings value and starts nothing.
 */
#include "sat/sat_fixture.h"

#include <memory>

#include "database/program_state.h"
#include "fakes/sat/sat_device.h"
#include "sat/sat_integrador.h"

namespace integradorteste {

bool IniciarServicoIntegrador(TIntegradorPrograma& programa, const std::filesystem::path& pasta,
                              const std::string& chaveValidador, const std::string& modo) {
  const std::filesystem::path in = pasta / "in", out = pasta / "out";
  // A failed start returns before the service instance is touched, so ServicoSat keeps its earlier
  // value.
  if (!programa.Iniciar(VELMORA_INTEGRADOR_SIMULADO, in, out, pasta / "modo.txt",
                        "chave_validador=" + chaveValidador + "\n" + modo, pasta / "diario.txt"))
    return false;
  std::shared_ptr<sat::TSat> s = sat::TSatIntegrador::GetInstance();
  sat::TConfigSat c;
  c.Emitente.CNPJ = "14200166000166";
  c.versaoDadosEnt = "0.07";
  // Must be the same folders the program was started on, or requests and replies would never meet.
  c.DirInput = in.string();
  c.DirOutput = out.string();
  c.ChaveAcessoValidador = chaveValidador;
  s->SetConfigSat(&c);
  ServicoSat = s;
  return true;
}

}  // namespace integradorteste

namespace satteste {

sat::TConfigSat ConfigSatSimulado(const std::filesystem::path& pasta) {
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
  // 340 + 4 = 344 characters.
  c.Assinatura = std::string(340, 'S') + "abc=";
  c.DirArquivoEnvio = (pasta / "CF-e/Env/").string();
  c.DirArquivoAut = (pasta / "CF-e/Aut/").string();
  c.DirArquivoCanc = (pasta / "CF-e/Canc/").string();
  return c;
}

}  // namespace satteste
