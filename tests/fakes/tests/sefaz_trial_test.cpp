#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/net/http_client.h"
#include "support/temp_dir.h"

namespace {

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int Script(const std::string& args) {
  const std::string cmd = std::string("VELMORA_SEFAZ_SIMULADOR=") + VELMORA_SEFAZ_SIMULADOR + " " +
                          VELMORA_SOURCE_DIR + "/scripts/sefaz-sim " + args + " >/dev/null 2>&1";
  return std::system(cmd.c_str());
}

std::string StatusEnvelope() {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">"
         "<soap12:Body><nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">"
         "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF>"
         "<xServ>STATUS</xServ></consStatServ></nfeDadosMsg></soap12:Body></soap12:Envelope>";
}

// Stops the simulator whatever the test's outcome.
struct TTrial {
  testsupport::TempDir dir;
  ~TTrial() { Script("stop " + dir.Path().string()); }
};

TEST(SefazTrialTest, ScriptStartsASimulatorThatAnswersWithTheTrialCertificate) {
  TTrial trial;
  const auto& dir = trial.dir.Path();
  ASSERT_EQ(Script("start " + dir.string() + " 11222333000181"), 0) << Read(dir / "simulador.log");

  for (const char* name : {"certificado-teste.pfx", "certificado-teste.senha"}) {
    struct stat st{};
    ASSERT_EQ(stat((dir / name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  const std::string port = std::to_string(std::stoi(Read(dir / "port")));
  const std::string ini = Read(dir / "DAZoNFeServicos.ini");
  EXPECT_NE(ini.find("NfeStatusServico_4.00=https://127.0.0.1:" + port + "/NFe_SP_H/NfeStatusServico"),
            std::string::npos);
  EXPECT_NE(ini.find("[NFe_AC_H]"), std::string::npos);

  net::THttpClient client;
  client.Settings().caFile = (dir / "CertificadosConfiaveis.pem").string();
  client.Settings().clientCertFile = (dir / "certificado-teste.pfx").string();
  client.Settings().clientCertType = "P12";
  client.Settings().clientKeyPassword = Read(dir / "certificado-teste.senha");
  client.Settings().totalTimeoutMs = 20000;
  const std::string body = StatusEnvelope();
  net::THttpResponse r = client.Perform("POST", "https://127.0.0.1:" + port + "/NFe_SP_H/NfeStatusServico",
                                        {"Content-Type: application/soap+xml; charset=utf-8"}, body);
  ASSERT_TRUE(r.Completed()) << r.errorText;
  EXPECT_NE(r.body.find("<cStat>107</cStat>"), std::string::npos) << r.body;

  EXPECT_EQ(Script("stop " + dir.string()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "port"));
}

TEST(SefazTrialTest, SecondStartReusesTheCaAndTheTrialCertificate) {
  TTrial trial;
  const auto& dir = trial.dir.Path();
  ASSERT_EQ(Script("start " + dir.string() + " 11222333000181"), 0) << Read(dir / "simulador.log");
  const std::string ca = Read(dir / "CertificadosConfiaveis.pem");
  const std::string pfx = Read(dir / "certificado-teste.pfx");
  struct stat st{};
  ASSERT_EQ(stat((dir / "ca.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(Script("stop " + dir.string()), 0);

  ASSERT_EQ(Script("start " + dir.string() + " 11222333000181"), 0) << Read(dir / "simulador.log");
  EXPECT_EQ(Read(dir / "CertificadosConfiaveis.pem"), ca);
  EXPECT_EQ(Read(dir / "certificado-teste.pfx"), pfx);
  // The certificate of the first start is still accepted and the new server certificate still trusted.
  net::THttpClient client;
  client.Settings().caFile = (dir / "CertificadosConfiaveis.pem").string();
  client.Settings().clientCertBlob = pfx;
  client.Settings().clientKeyPassword = Read(dir / "certificado-teste.senha");
  client.Settings().totalTimeoutMs = 20000;
  const std::string port = std::to_string(std::stoi(Read(dir / "port")));
  net::THttpResponse r = client.Perform("POST", "https://127.0.0.1:" + port + "/NFe_SP_H/NfeStatusServico",
                                        {"Content-Type: application/soap+xml; charset=utf-8"}, StatusEnvelope());
  ASSERT_TRUE(r.Completed()) << r.errorText;
  EXPECT_NE(r.body.find("<cStat>107</cStat>"), std::string::npos) << r.body;

  // Another CNPJ gets a certificate of its own from the same CA.
  ASSERT_EQ(Script("stop " + dir.string()), 0);
  ASSERT_EQ(Script("start " + dir.string() + " 99888777000166"), 0) << Read(dir / "simulador.log");
  EXPECT_EQ(Read(dir / "CertificadosConfiaveis.pem"), ca);
  EXPECT_NE(Read(dir / "certificado-teste.pfx"), pfx);
}

TEST(SefazTrialTest, StartRefusesAMissingOrMalformedCnpj) {
  TTrial trial;
  for (const char* cnpj : {"", "1122233300018", "1122233300018X"})
    EXPECT_NE(Script("start " + trial.dir.Path().string() + " " + cnpj), 0) << cnpj;
}

}  // namespace
