/*
 * Drives the sefaz-sim script from outside, as a user would: start it on a temporary folder, talk
 * to the simulator over HTTPS with a client certificate, stop it. The folder is what script and
 * tests share, so the port, the endpoint table, the CA, the trial certificate and the log are all
 * read back from it. A start must have returned zero before those files are read. The restart
 * tests depend on the folder outliving a stop, and compare what a second start finds or writes
 * there with the first.
 */
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/net/http_client.h"
#include "support/temp_dir.h"

namespace {

// A file that cannot be opened reads as "", so a missing port file shows up as an exception from
// std::stoi and a missing log as an empty failure message.
std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns the raw status of std::system, in which an exit code of 1 is not 1, so callers compare
// with zero only. The arguments reach the shell unquoted: an empty one disappears and a path with
// spaces would be split.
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
  // This body runs before dir is destroyed, so the script still finds its folder. After a test's
  // own stop this is a second one, and its status is ignored.
  ~TTrial() { Script("stop " + dir.Path().string()); }
};

TEST(SefazTrialTest, ScriptStartsASimulatorThatAnswersWithTheTrialCertificate) {
  TTrial trial;
  const auto& dir = trial.dir.Path();
  // The script's output is discarded, so the log is the one trace of a failed start.
  ASSERT_EQ(Script("start " + dir.string() + " 11222333000181"), 0) << Read(dir / "simulador.log");

  for (const char* name : {"certificado-teste.pfx", "certificado-teste.senha"}) {
    struct stat st{};
    ASSERT_EQ(stat((dir / name).c_str(), &st), 0) << name;
    // Both files give access to the private key, so only their owner may read or write them.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  // The round trip through int drops a line end after the digits, which would otherwise land
  // inside the URLs.
  const std::string port = std::to_string(std::stoi(Read(dir / "port")));
  const std::string ini = Read(dir / "DAZoNFeServicos.ini");
  EXPECT_NE(ini.find("NfeStatusServico_4.00=https://127.0.0.1:" + port + "/NFe_SP_H/NfeStatusServico"),
            std::string::npos);
  EXPECT_NE(ini.find("[NFe_AC_H]"), std::string::npos);

  net::THttpClient client;
  client.Settings().caFile = (dir / "CertificadosConfiaveis.pem").string();
  client.Settings().clientCertFile = (dir / "certificado-teste.pfx").string();
  client.Settings().clientCertType = "P12";
  // The bytes go in as read, so a line end in the password file would become part of the password.
  client.Settings().clientKeyPassword = Read(dir / "certificado-teste.senha");
  client.Settings().totalTimeoutMs = 20000;
  const std::string body = StatusEnvelope();
  net::THttpResponse r = client.Perform("POST", "https://127.0.0.1:" + port + "/NFe_SP_H/NfeStatusServico",
                                        {"Content-Type: application/soap+xml; charset=utf-8"}, body);
  ASSERT_TRUE(r.Completed()) << r.errorText;
  EXPECT_NE(r.body.find("<cStat>107</cStat>"), std::string::npos) << r.body;

  EXPECT_EQ(Script("stop " + dir.string()), 0);
  // The port file goes away with the simulator, so a later start that keeps the port has to know
  // it from elsewhere.
  EXPECT_FALSE(std::filesystem::exists(dir / "port"));
}

TEST(SefazTrialTest, SecondStartReusesTheCaAndTheTrialCertificate) {
  TTrial trial;
  const auto& dir = trial.dir.Path();
  ASSERT_EQ(Script("start " + dir.string() + " 11222333000181"), 0) << Read(dir / "simulador.log");
  const std::string ca = Read(dir / "CertificadosConfiaveis.pem");
  const std::string pfx = Read(dir / "certificado-teste.pfx");
  const std::string firstPort = Read(dir / "port"), endpoints = Read(dir / "DAZoNFeServicos.ini");
  struct stat st{};
  // Without the CA's key a later start could not issue certificates under the same CA.
  ASSERT_EQ(stat((dir / "ca.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(Script("stop " + dir.string()), 0);

  ASSERT_EQ(Script("start " + dir.string() + " 11222333000181"), 0) << Read(dir / "simulador.log");
  EXPECT_EQ(Read(dir / "CertificadosConfiaveis.pem"), ca);
  // A PKCS#12 container built anew would differ in its random salts, so equal bytes show the file
  // was kept.
  EXPECT_EQ(Read(dir / "certificado-teste.pfx"), pfx);
  // The same port, so the endpoint table copied into the program folder still points at it.
  EXPECT_EQ(Read(dir / "port"), firstPort);
  EXPECT_EQ(Read(dir / "DAZoNFeServicos.ini"), endpoints);
  // The certificate of the first start is still accepted and the new server certificate still trusted.
  net::THttpClient client;
  client.Settings().caFile = (dir / "CertificadosConfiaveis.pem").string();
  // This time the certificate is handed over from memory, with the bytes saved before the restart.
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

TEST(SefazTrialTest, AStartWhosePortAnotherProgramTookAnswersOnAnotherAndSaysSo) {
  TTrial trial;
  const auto& dir = trial.dir.Path();
  ASSERT_EQ(Script("start " + dir.string() + " 11222333000181"), 0) << Read(dir / "simulador.log");
  const int first = std::stoi(Read(dir / "port"));
  ASSERT_EQ(Script("stop " + dir.string()), 0);
  // Another program listens there now.
  const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(other, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(first));
  // This bind succeeds only if the stop had released the port by the time it returned.
  ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(other, 1), 0);

  ASSERT_EQ(Script("start " + dir.string() + " 11222333000181"), 0) << Read(dir / "simulador.log");
  ::close(other);
  const std::string port = std::to_string(std::stoi(Read(dir / "port")));
  EXPECT_NE(port, std::to_string(first));
  EXPECT_NE(Read(dir / "simulador.log").find("A porta " + std::to_string(first) + " da última partida está ocupada"),
            std::string::npos)
      << Read(dir / "simulador.log");
  // The table written follows the port it answers on.
  EXPECT_NE(Read(dir / "DAZoNFeServicos.ini").find("https://127.0.0.1:" + port + "/NFe_SP_H/NfeStatusServico"),
            std::string::npos);
}

TEST(SefazTrialTest, StartRefusesAMissingOrMalformedCnpj) {
  TTrial trial;
  // The cases are no argument at all, 13 digits, and 14 characters whose last is a letter.
  for (const char* cnpj : {"", "1122233300018", "1122233300018X"})
    EXPECT_NE(Script("start " + trial.dir.Path().string() + " " + cnpj), 0) << cnpj;
}

}  // namespace
