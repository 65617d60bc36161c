/*
 * Builds and starts the service matching the configured equipment type. CriarServico first copies
 * the machine settings' software house data into InstalacaoSat(); GetTSat then fills three
 * structures from the saved configuration and DadosEmpresa, hands them to the chosen service and
 * starts it. The software house CNPJ is looked up in InstalacaoSat() while the structures are
 * filled, so the copy has to come before GetTSat.
 */
#include "sat/sat_factory.h"

#include <string>
#include <utility>
#include <vector>

#include "base/config_ini.h"
#include "base/empresa.h"
#include "sat/sat_config.h"
#include "sat/sat_dazo.h"
#include "sat/sat_integrador.h"
#include "sat/vfpe.h"

using namespace sat;

namespace {

// An empty folder stays empty, so the paths built on it remain relative instead of starting at the
// root: "" gives "CF-e/Env/", "dados" gives "dados/CF-e/Env/".
std::string ComSeparador(const std::string& pasta) {
  if (pasta.empty() || pasta.back() == '/') return pasta;
  return pasta + "/";
}

// The first pair whose issuer equals cnpjEmitente wins, compared as exact text, so punctuation
// counts. An issuer not in the list gets the default CNPJ.
std::string CnpjSoftwareHouse(const std::string& cnpjEmitente) {
  for (const auto& [emitente, softwareHouse] : InstalacaoSat().CnpjSoftwareHousePorEmitente)
    if (emitente == cnpjEmitente) return softwareHouse;
  return InstalacaoSat().CnpjSoftwareHousePadrao;
}

// The software house of the machine settings, when set, replaces the installation's defaults. Read as the service
// is created: at install time the settings file has not been chosen yet.
void AplicarSoftwareHouseDasConfiguracoes() {
  TTEF& tef = TConfigIni::GetInstance().TEF();
  if (!tef.NomeSoftwareHouse().empty()) InstalacaoSat().SoftwareHouseNome = tef.NomeSoftwareHouse();
  if (!tef.CNPJSoftwareHouse().empty()) InstalacaoSat().CnpjSoftwareHousePadrao = tef.CNPJSoftwareHouse();
  // An empty setting keeps the installed list; a filled one replaces it whole, with no merging.
  if (tef.CNPJSoftwareHousePorEmitente().empty()) return;
  std::vector<std::pair<std::string, std::string>> pares;
  std::string resto = tef.CNPJSoftwareHousePorEmitente();
  while (!resto.empty()) {
    // "A=1;B=2" gives (A,1) and then (B,2). On the last piece find returns npos: substr takes all
    // the rest and resto becomes empty, which ends the loop.
    const size_t fim = resto.find(';');
    const std::string par = resto.substr(0, fim);
    resto = fim == std::string::npos ? "" : resto.substr(fim + 1);
    // A piece without "=" is skipped, which also covers the empty piece between two semicolons.
    if (const size_t igual = par.find('='); igual != std::string::npos)
      pares.emplace_back(par.substr(0, igual), par.substr(igual + 1));
  }
  InstalacaoSat().CnpjSoftwareHousePorEmitente = std::move(pares);
}

}  // namespace

std::shared_ptr<ISat> TSatFactory::GetTSat() {
  try {
    TSatConfig& s = TConfigSATBlo::GetInstance().Sat();
    const int equipamento = s.EquipamentoSAT();
    // Any value but 1 and 2 stops here, before either GetInstance is called.
    if (equipamento != 1 && equipamento != 2) return nullptr;
    std::shared_ptr<TSat> servico = equipamento == 1 ? TSatDAZo::GetInstance() : TSatIntegrador::GetInstance();

    TConfigSat c;
    c.Modelo = s.Modelo();
    c.ArqLog = s.ArqLog();
    c.NomeDLL = s.NomeDLL();
    c.CodigoAtivacao = s.CodigoAtivacao();
    c.NumeroCaixa = s.NumeroCaixa();
    c.TpAmb = s.TpAmb();
    c.CnpjSH = CnpjSoftwareHouse(DadosEmpresa.CNPJ);
    c.Emitente.CNPJ = DadosEmpresa.CNPJ;
    // Left-pads the IE with zeros to 12 characters: nine digits get three zeros. The size test
    // also keeps the unsigned subtraction from wrapping on a longer IE.
    c.Emitente.IE = DadosEmpresa.IE.size() < 12 ? std::string(12 - DadosEmpresa.IE.size(), '0') + DadosEmpresa.IE
                                                 : DadosEmpresa.IE;
    c.Emitente.IM = DadosEmpresa.IM;
    c.Emitente.RegTrib = s.RegTrib();
    c.Emitente.RegTribIssqn = s.RegTribIssqn();
    c.Emitente.RateioIssqn = s.IndRateioIssqn();
    c.PaginaDeCodigo = s.PaginaDeCodigo();
    c.EhUTF8 = true;
    c.versaoDadosEnt = s.versaoDadosEnt();
    c.Assinatura = s.Assinatura();
    const std::string xml = ComSeparador(s.DiretorioXML());
    c.DirArquivoEnvio = xml + "CF-e/Env/";
    c.DirArquivoAut = xml + "CF-e/Aut/";
    c.DirArquivoCanc = xml + "CF-e/Canc/";
    c.DirInput = s.IntegradorInput();
    c.DirOutput = s.IntegradorOutput();
    c.ChaveAcessoValidador = s.ChaveAcessoValidador();
    ::SetChaveAcessoValidadorTeste(s.ChaveAcessoValidadorTeste());

    TConfigRede r;
    satconfig::TRede& rede = s.Rede();
    r.SSID = rede.SSID();
    r.Criptografia = rede.Criptografia();
    r.codigo = rede.codigo();
    r.tipoInter = rede.tipoInter();
    r.usuario = rede.usuario();
    r.senha = rede.senha();
    r.Lan.Tipo = rede.Lan().Tipo();
    r.Lan.DNS1 = rede.Lan().DNS1();
    r.Lan.DNS2 = rede.Lan().DNS2();
    r.Lan.GW = rede.Lan().GW();
    r.Lan.IP = rede.Lan().IP();
    r.Lan.Mask = rede.Lan().Mask();
    r.Proxy.Proxy = rede.Proxy().Proxy();
    r.Proxy.Ip = rede.Proxy().Ip();
    r.Proxy.Porta = rede.Proxy().Porta();
    r.Proxy.Senha = rede.Proxy().Senha();
    r.Proxy.Usuario = rede.Proxy().Usuario();

    TConfigImpressao i;
    i.ImprimeQRCode = true;
    i.ImprimeEmUmaLinha = s.Impressao().ImprimeEmUmaLinha();

    // The structures are locals of this block, passed by address, and all three go in before
    // Iniciar so that the service starts configured.
    servico->SetConfigSat(&c);
    servico->SetConfigRede(&r);
    servico->SetConfigImpressao(&i);
    servico->Iniciar();
    return servico;
  } catch (const std::exception& e) {
    throw Exception(std::string("TSatFactory.GetTSat: ") + e.what());
  }
}

std::shared_ptr<ISat> TSatFactory::CriarServico() {
  // Must run first: GetTSat resolves CnpjSH from the values this call may replace.
  AplicarSoftwareHouseDasConfiguracoes();
  return GetTSat();
}
