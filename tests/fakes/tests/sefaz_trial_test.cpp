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
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">"
      "<soap12:Body><nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">"
      "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF>"
      "<xServ>STATUS</xServ></consStatServ></nfeDadosMsg></soap12:Body></soap12:Envelope>";
  net::THttpResponse r = client.Perform("POST", "https://127.0.0.1:" + port + "/NFe_SP_H/NfeStatusServico",
                                        {"Content-Type: application/soap+xml; charset=utf-8"}, body);
  ASSERT_TRUE(r.Completed()) << r.errorText;
  EXPECT_NE(r.body.find("<cStat>107</cStat>"), std::string::npos) << r.body;

  EXPECT_EQ(Script("stop " + dir.string()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "port"));
}

TEST(SefazTrialTest, StartRefusesAMissingOrMalformedCnpj) {
  TTrial trial;
  for (const char* cnpj : {"", "1122233300018", "1122233300018X"})
    EXPECT_NE(Script("start " + trial.dir.Path().string() + " " + cnpj), 0) << cnpj;
}

}  // namespace
