#pragma once
// What the tests of the NF-e services against the loopback SEFAZ simulator share: a component signing with a
// certificate of the simulator's authority, its files in a temporary folder, the polling's waits recorded
// instead of slept, and the log handler's lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dfe/time_zone.h"
#include "fakes/mime_outline.h"
#include "fakes/sefaz_simulator.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/nfe_webservices.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "nfe/sefaz/ssl/ssl_fixture.h"
#include "platform/rtl/datetime.h"
#include "support/program_state_scope.h"
#include "support/schema_validation.h"
#include "support/temp_dir.h"

namespace sefaztest {

// The schema's complaints, one a line; "" when the text validates.
inline std::string FalhasSchema(const std::string& xml, const std::string& arquivo) {
  std::string texto;
  for (const std::string& e : testsupport::ValidarSchema(xml, arquivo)) texto += e + "\n";
  return texto;
}

// The names of the files below the folder, sorted.
inline std::vector<std::string> ArquivosAbaixo(const std::filesystem::path& pasta) {
  std::vector<std::string> nomes;
  if (!std::filesystem::exists(pasta)) return nomes;
  for (const auto& e : std::filesystem::recursive_directory_iterator(pasta))
    if (e.is_regular_file()) nomes.push_back(e.path().filename().string());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

// The file names of a mail's attachments, in order.
inline std::vector<std::string> Anexos(const fakes::TMimeNode& no) {
  std::vector<std::string> nomes;
  if (no.parts.empty() && !no.filename.empty()) nomes.push_back(no.filename);
  for (const auto& p : no.parts)
    for (const std::string& n : Anexos(p)) nomes.push_back(n);
  return nomes;
}

class TSimuladorNFeTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    ConfiguracaoFusoHorario().SetModoDeteccao(tzSistema);
    DefinirFonteFusoHorario([] { return -3L * 3600; });
    SetSleepHandler([this](int ms) { esperas_.push_back(ms); });
    cert_ = sim_.IssueTaxpayer("11222333000181");
    const std::filesystem::path tabela = pasta_ / "servicos.ini";
    sim_.WriteEndpointFile(tabela);
    nfe::TConfiguracoesNFe& conf = nfe_.Configuracoes();
    conf.Geral().SetSSLLib(libOpenSSL);
    conf.Geral().Salvar = false;
    conf.Certificados().SetDadosPFX(cert_.pkcs12);
    conf.Certificados().SetSenha(cert_.password);
    conf.WebServices().SetArquivoCA(sim_.CaFile());
    conf.WebServices().SetUF("SP");
    conf.WebServices().Ambiente = taHomologacao;
    conf.Arquivos().SetIniServicos(tabela.string());
    conf.Arquivos().SetPathSchemas(testsupport::PastaSchemasNFe());
    conf.Arquivos().SetPathSalvar((pasta_ / "salvos").string());
    conf.Arquivos().PathNFe = (pasta_ / "notas").string();
    conf.Arquivos().PathEvento = (pasta_ / "eventos").string();
    conf.Arquivos().PathInu = (pasta_ / "inutilizadas").string();
    nfe_.OnGerarLog = [this](const std::string& linha, bool& tratado) {
      log_.push_back(linha);
      tratado = tratarLog_;
    };
  }
  void TearDown() override { DefinirFonteFusoHorario(nullptr); }

  nfe::TWebServices& WS() { return nfe_.WebServices(); }
  // xmlsec1 against the simulator's authority: empty when the signature of the element holds.
  std::string Xmlsec(const std::string& xml, const std::string& elementoId) {
    ssltest::WriteFile(pasta_ / "verificar.xml", xml);
    const std::string saida = ssltest::Shell("xmlsec1 --verify --trusted-pem " + sim_.CaFile() +
                                             " --id-attr:Id http://www.portalfiscal.inf.br/nfe:" + elementoId + " " +
                                             (pasta_ / "verificar.xml").string() + " 2>&1; echo \"rc=$?\"");
    return saida.find("rc=0") != std::string::npos ? "" : saida;
  }

  // First: it resets the program's state before the other members and after them.
  testsupport::TProgramStateScope estado_;
  fakes::TSefazSimulator sim_;
  fakes::TTaxpayerCertificate cert_;
  testsupport::TempDir pasta_;
  nfe::TDAZoNFe nfe_;
  std::vector<std::string> log_;
  std::vector<int> esperas_;
  bool tratarLog_ = false;
};

}  // namespace sefaztest
