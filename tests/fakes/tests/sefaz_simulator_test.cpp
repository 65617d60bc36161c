#include "fakes/sefaz_simulator.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/net/http_client.h"
#include "support/schema_validation.h"
#include "support/temp_dir.h"

namespace {

using fakes::TSefazFault;
using fakes::TSefazOptions;
using fakes::TSefazScript;
using fakes::TSefazSimulator;

constexpr const char* kNfe = "http://www.portalfiscal.inf.br/nfe";
constexpr const char* kCnpj = "11222333000181";

std::string Envelope(const std::string& wsdl, const std::string& data) {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>") +
         "<soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body>"
         "<nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/" + wsdl + "\">" + data +
         "</nfeDadosMsg></soap12:Body></soap12:Envelope>";
}

std::string StatusRequest(const std::string& tpAmb = "2") {
  return std::string("<consStatServ xmlns=\"") + kNfe + "\" versao=\"4.00\"><tpAmb>" + tpAmb +
         "</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>";
}

std::string ConsultRequest(const std::string& key) {
  return std::string("<consSitNFe xmlns=\"") + kNfe + "\" versao=\"4.00\"><tpAmb>2</tpAmb><xServ>CONSULTAR</xServ>" +
         "<chNFe>" + key + "</chNFe></consSitNFe>";
}

// The element of that name inside the answer, as a document of its own.
std::string Extract(const std::string& soap, const char* name) {
  xmlDoc* doc = xmlReadMemory(soap.data(), static_cast<int>(soap.size()), "a.xml", nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return "";
  std::string out;
  std::function<void(xmlNode*)> walk = [&](xmlNode* n) {
    for (; n && out.empty(); n = n->next) {
      if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST name) == 0) {
        xmlDoc* single = xmlNewDoc(BAD_CAST "1.0");
        xmlNode* copy = xmlDocCopyNode(n, single, 1);
        xmlDocSetRootElement(single, copy);
        xmlReconciliateNs(single, copy);
        xmlChar* text = nullptr;
        int size = 0;
        xmlDocDumpMemoryEnc(single, &text, &size, "UTF-8");
        out.assign(reinterpret_cast<char*>(text), static_cast<size_t>(size));
        xmlFree(text);
        xmlFreeDoc(single);
        return;
      }
      walk(n->children);
    }
  };
  walk(xmlDocGetRootElement(doc));
  xmlFreeDoc(doc);
  return out;
}

std::string Between(const std::string& text, const std::string& tag) {
  size_t b = text.find("<" + tag + ">");
  size_t e = text.find("</" + tag + ">");
  if (b == std::string::npos || e == std::string::npos) return "";
  b += tag.size() + 2;
  return text.substr(b, e - b);
}

// A key with a valid check digit for the given 43 digits.
std::string Key(const std::string& first43) {
  int sum = 0, weight = 2;
  for (int i = 42; i >= 0; --i) {
    sum += (first43[static_cast<size_t>(i)] - '0') * weight;
    weight = weight == 9 ? 2 : weight + 1;
  }
  int digit = 11 - sum % 11;
  return first43 + std::to_string(digit >= 10 ? 0 : digit);
}

class SefazSimulatorTest : public ::testing::Test {
 protected:
  explicit SefazSimulatorTest(TSefazOptions options = {}) : sim_(options) {
    cert_ = sim_.IssueTaxpayer(kCnpj);
    client_.Settings().caFile = sim_.CaFile();
    client_.Settings().clientCertBlob = cert_.pkcs12;
    client_.Settings().clientKeyPassword = cert_.password;
    client_.Settings().totalTimeoutMs = 20000;
  }

  net::THttpResponse Post(const std::string& service, const std::string& wsdl, const std::string& data,
                          const std::string& section = "NFe_SP_H") {
    return client_.Perform("POST", sim_.Url(section, service),
                           {"Content-Type: application/soap+xml; charset=utf-8",
                            "SOAPAction: \"http://www.portalfiscal.inf.br/nfe/wsdl/" + wsdl + "\""},
                           Envelope(wsdl, data));
  }

  // The data message signed over its element with the Id, by xmlsec1 with the taxpayer's key.
  std::string Sign(const std::string& unsignedXml, const std::string& idElement, const std::string& id) {
    const std::string signature =
        "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
        "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
        "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
        "<Reference URI=\"#" + id + "\"><Transforms>"
        "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
        "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
        "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue/></Reference>"
        "</SignedInfo><SignatureValue/><KeyInfo><X509Data><X509Certificate/></X509Data></KeyInfo></Signature>";
    std::string tmpl = unsignedXml;
    const std::string close = "</" + idElement + ">";
    tmpl.insert(tmpl.find(close) + close.size(), signature);
    std::ofstream(dir_ / "tmpl.xml") << tmpl;
    std::ofstream(dir_ / "key.pem") << cert_.keyPem;
    std::ofstream(dir_ / "cert.pem") << cert_.certPem;
    const std::string cmd = "xmlsec1 --sign --privkey-pem " + (dir_ / "key.pem").string() + "," +
                            (dir_ / "cert.pem").string() + " --id-attr:Id " + kNfe + ":" + idElement + " --output " +
                            (dir_ / "signed.xml").string() + " " + (dir_ / "tmpl.xml").string() + " 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(dir_ / "signed.xml");
    std::stringstream s;
    s << in.rdbuf();
    std::string signedXml = s.str();
    // Without the declaration it can sit inside the envelope.
    if (signedXml.rfind("<?xml", 0) == 0) signedXml = signedXml.substr(signedXml.find("?>") + 2);
    while (!signedXml.empty() && (signedXml.front() == '\n')) signedXml.erase(0, 1);
    return signedXml;
  }

  std::string Voiding(long first, long last) {
    char id[64];
    std::snprintf(id, sizeof id, "ID3526%s55001%09ld%09ld", kCnpj, first, last);
    return std::string("<inutNFe xmlns=\"") + kNfe + "\" versao=\"4.00\"><infInut Id=\"" + id +
           "\"><tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>26</ano><CNPJ>" + kCnpj +
           "</CNPJ><mod>55</mod><serie>1</serie><nNFIni>" + std::to_string(first) + "</nNFIni><nNFFin>" +
           std::to_string(last) + "</nNFFin><xJust>Numeracao pulada por falha do sistema</xJust></infInut></inutNFe>";
  }

  testsupport::TempDir dir_;
  TSefazSimulator sim_;
  fakes::TTaxpayerCertificate cert_;
  net::THttpClient client_;
};

TEST_F(SefazSimulatorTest, StatusAnswerIsSoap12AndValidatesAgainstItsSchema) {
  net::THttpResponse r = Post("NfeStatusServico", "NFeStatusServico4", StatusRequest());
  ASSERT_TRUE(r.Completed()) << r.errorText;
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">"), std::string::npos);
  EXPECT_NE(r.body.find("<nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">"),
            std::string::npos);
  const std::string ret = Extract(r.body, "retConsStatServ");
  EXPECT_TRUE(testsupport::ValidarSchema(ret, "retConsStatServ_v4.00.xsd").empty()) << ret;
  EXPECT_EQ(Between(ret, "cStat"), "107");
  EXPECT_EQ(Between(ret, "tpAmb"), "2");

  auto seen = sim_.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].section, "NFe_SP_H");
  EXPECT_EQ(seen[0].service, "NfeStatusServico");
  EXPECT_EQ(seen[0].soapAction, "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4");
  EXPECT_EQ(seen[0].contentType, "application/soap+xml; charset=utf-8");
  EXPECT_EQ(seen[0].clientSubject, "EMPRESA TESTE LTDA:11222333000181");
  EXPECT_TRUE(testsupport::ValidarSchema(seen[0].dataMessage, "consStatServ_v4.00.xsd").empty()) << seen[0].dataMessage;
}

TEST_F(SefazSimulatorTest, ScriptedStatusCarriesItsCodeAndOptionalFields) {
  TSefazScript down;
  down.cStat = 109;
  down.xObs = "Manutenção programada";
  down.dhRetorno = "2026-12-16T10:00:00-03:00";
  sim_.Script("NfeStatusServico", down);
  net::THttpResponse r = Post("NfeStatusServico", "NFeStatusServico4", StatusRequest());
  const std::string ret = Extract(r.body, "retConsStatServ");
  EXPECT_TRUE(testsupport::ValidarSchema(ret, "retConsStatServ_v4.00.xsd").empty()) << ret;
  EXPECT_EQ(Between(ret, "cStat"), "109");
  EXPECT_EQ(Between(ret, "xMotivo"), "Serviço Paralisado sem Previsão");
  EXPECT_EQ(Between(ret, "xObs"), "Manutenção programada");
  // The script is used once.
  r = Post("NfeStatusServico", "NFeStatusServico4", StatusRequest());
  EXPECT_EQ(Between(Extract(r.body, "retConsStatServ"), "cStat"), "107");
}

TEST_F(SefazSimulatorTest, DataMessageBreakingItsSchemaGets215) {
  struct {
    const char* name;
    std::string data;
  } cases[] = {
      {"unknown environment", StatusRequest("7")},
      {"missing service", std::string("<consStatServ xmlns=\"") + kNfe + "\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                                                                          "<cUF>35</cUF></consStatServ>"},
      {"wrong version", std::string("<consStatServ xmlns=\"") + kNfe + "\" versao=\"9.99\"><tpAmb>2</tpAmb>"
                                                                          "<cUF>35</cUF><xServ>STATUS</xServ></consStatServ>"},
      {"another service's message", ConsultRequest(std::string(44, '1'))},
      {"in the wrapper's namespace", "<consStatServ versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF>"
                                     "<xServ>STATUS</xServ></consStatServ>"},
  };
  for (const auto& c : cases) {
    net::THttpResponse r = Post("NfeStatusServico", "NFeStatusServico4", c.data);
    const std::string ret = Extract(r.body, "retConsStatServ");
    EXPECT_EQ(Between(ret, "cStat"), "215") << c.name;
    EXPECT_EQ(Between(ret, "xMotivo"), "Rejeição: Falha no schema XML") << c.name;
    EXPECT_TRUE(testsupport::ValidarSchema(ret, "retConsStatServ_v4.00.xsd").empty()) << c.name << ret;
  }
}

TEST_F(SefazSimulatorTest, ConsultOfUnknownOrBadKeysAnswersValidRejections) {
  const std::string good = Key("3526121122233300018155001000000001100000001");
  std::string badDigit = good;
  badDigit[43] = badDigit[43] == '9' ? '0' : static_cast<char>(badDigit[43] + 1);
  struct {
    std::string key;
    const char* cStat;
  } cases[] = {{good, "217"}, {badDigit, "236"}};
  for (const auto& c : cases) {
    net::THttpResponse r = Post("NfeConsultaProtocolo", "NFeConsultaProtocolo4", ConsultRequest(c.key));
    const std::string ret = Extract(r.body, "retConsSitNFe");
    EXPECT_EQ(Between(ret, "cStat"), c.cStat) << c.key;
    EXPECT_EQ(Between(ret, "chNFe"), c.key);
    EXPECT_TRUE(testsupport::ValidarSchema(ret, "retConsSitNFe_v4.00.xsd").empty()) << ret;
  }
}

TEST_F(SefazSimulatorTest, SignedVoidingIsHomologatedOnceAndRememberedAlteredOneGets297) {
  const std::string id = std::string("ID3526") + kCnpj + "55001000000010000000012";
  const std::string signedXml = Sign(Voiding(10, 12), "infInut", id);
  ASSERT_TRUE(testsupport::ValidarSchema(signedXml, "inutNFe_v4.00.xsd").empty()) << signedXml;

  net::THttpResponse r = Post("NfeInutilizacao", "NFeInutilizacao4", signedXml);
  std::string ret = Extract(r.body, "retInutNFe");
  EXPECT_TRUE(testsupport::ValidarSchema(ret, "retInutNFe_v4.00.xsd").empty()) << ret;
  EXPECT_EQ(Between(ret, "cStat"), "102");
  EXPECT_EQ(Between(ret, "nProt"), "352600000000001");
  EXPECT_EQ(Between(ret, "nNFIni"), "10");
  EXPECT_EQ(Between(ret, "nNFFin"), "12");

  r = Post("NfeInutilizacao", "NFeInutilizacao4", signedXml);
  ret = Extract(r.body, "retInutNFe");
  EXPECT_EQ(Between(ret, "cStat"), "563");
  EXPECT_TRUE(testsupport::ValidarSchema(ret, "retInutNFe_v4.00.xsd").empty()) << ret;

  std::string altered = signedXml;
  altered.replace(altered.find("<nNFFin>12</nNFFin>"), 19, "<nNFFin>13</nNFFin>");
  r = Post("NfeInutilizacao", "NFeInutilizacao4", altered);
  ret = Extract(r.body, "retInutNFe");
  EXPECT_EQ(Between(ret, "cStat"), "297");
  EXPECT_EQ(Between(ret, "xMotivo"), "Rejeição: Assinatura difere do calculado");
  EXPECT_TRUE(testsupport::ValidarSchema(ret, "retInutNFe_v4.00.xsd").empty()) << ret;
}

TEST_F(SefazSimulatorTest, RegistryOfAnUnknownTaxpayerAnswers259InItsLayout) {
  const std::string request = std::string("<ConsCad xmlns=\"") + kNfe + "\" versao=\"2.00\"><infCons>" +
                              "<xServ>CONS-CAD</xServ><UF>SP</UF><CNPJ>" + kCnpj + "</CNPJ></infCons></ConsCad>";
  net::THttpResponse r = Post("NfeConsultaCadastro", "CadConsultaCadastro4", request);
  const std::string ret = Extract(r.body, "retConsCad");
  EXPECT_TRUE(testsupport::ValidarSchema(ret, "retConsCad_v2.00.xsd").empty()) << ret;
  EXPECT_EQ(Between(ret, "cStat"), "259");
  EXPECT_EQ(Between(ret, "CNPJ"), kCnpj);
}

TEST_F(SefazSimulatorTest, DistributionWithoutDocumentsEchoesLargeNsusAsFifteenDigitTexts) {
  const std::string request = std::string("<distDFeInt xmlns=\"") + kNfe + "\" versao=\"1.01\"><tpAmb>2</tpAmb>" +
                              "<cUFAutor>35</cUFAutor><CNPJ>" + kCnpj +
                              "</CNPJ><distNSU><ultNSU>000003000000000</ultNSU></distNSU></distDFeInt>";
  const std::string wsdl = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe";
  const std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap12:Envelope "
                           "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body>"
                           "<nfeDistDFeInteresse xmlns=\"" + wsdl + "\"><nfeDadosMsg>" + request +
                           "</nfeDadosMsg></nfeDistDFeInteresse></soap12:Body></soap12:Envelope>";
  net::THttpResponse r = client_.Perform("POST", sim_.Url("NFe_AN_H", "NFeDistribuicaoDFe"),
                                         {"Content-Type: application/soap+xml; charset=utf-8"}, body);
  ASSERT_TRUE(r.Completed()) << r.errorText;
  EXPECT_NE(r.body.find("<nfeDistDFeInteresseResponse xmlns=\"" + wsdl + "\"><nfeDistDFeInteresseResult>"),
            std::string::npos);
  const std::string ret = Extract(r.body, "retDistDFeInt");
  EXPECT_TRUE(testsupport::ValidarSchema(ret, "retDistDFeInt_v1.01.xsd").empty()) << ret;
  EXPECT_EQ(Between(ret, "cStat"), "137");
  EXPECT_EQ(Between(ret, "ultNSU"), "000003000000000");
  EXPECT_EQ(Between(ret, "maxNSU"), "000003000000000");
}

TEST_F(SefazSimulatorTest, FaultModesGiveTheirBytesOrBehaviour) {
  sim_.Fault(TSefazFault::EscapedResult);
  net::THttpResponse r = Post("NfeStatusServico", "NFeStatusServico4", StatusRequest());
  EXPECT_NE(r.body.find("&lt;retConsStatServ xmlns=&quot;http://www.portalfiscal.inf.br/nfe&quot;"), std::string::npos);

  sim_.Fault(TSefazFault::SoapFault500);
  r = Post("NfeStatusServico", "NFeStatusServico4", StatusRequest());
  EXPECT_EQ(r.status, 500);
  EXPECT_NE(r.body.find("<soap:Fault>"), std::string::npos);

  sim_.Fault(TSefazFault::EmptyBody);
  r = Post("NfeStatusServico", "NFeStatusServico4", StatusRequest());
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.body.empty());

  sim_.Fault(TSefazFault::MalformedXml);
  r = Post("NfeStatusServico", "NFeStatusServico4", StatusRequest());
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(Extract(r.body, "retConsStatServ"), "");
  EXPECT_EQ(r.body.rfind("<?xml", 0), 0u);

  sim_.Fault(TSefazFault::Redirect);
  r = Post("NfeStatusServico", "NFeStatusServico4", StatusRequest());
  EXPECT_EQ(r.status, 302);

  sim_.Fault(TSefazFault::Cut);
  r = Post("NfeStatusServico", "NFeStatusServico4", StatusRequest());
  EXPECT_FALSE(r.Completed());

  sim_.Fault(TSefazFault::Hold);
  client_.Settings().totalTimeoutMs = 1500;
  r = Post("NfeStatusServico", "NFeStatusServico4", StatusRequest());
  EXPECT_EQ(r.errorCode, 28);  // libcurl's time-out
  EXPECT_EQ(sim_.Requests().size(), 7u);
}

TEST_F(SefazSimulatorTest, UnreadableEnvelopesAreAnsweredNotCrashedOn) {
  struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"not xml", "<<<"},
      {"soap 1.1", "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body/></s:Envelope>"},
      {"empty body", "<soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body/>"
                     "</soap12:Envelope>"},
      {"empty data", Envelope("NFeStatusServico4", "")},
      {"entity bomb", "<!DOCTYPE a [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>" +
                          Envelope("NFeStatusServico4", "&b;")},
  };
  for (const auto& c : cases) {
    net::THttpResponse r = client_.Perform("POST", sim_.Url("NFe_SP_H", "NfeStatusServico"),
                                           {"Content-Type: application/soap+xml; charset=utf-8"}, c.body);
    ASSERT_TRUE(r.Completed()) << c.name;
    EXPECT_EQ(r.status, 500) << c.name;
    EXPECT_NE(r.body.find("<soap:Fault>"), std::string::npos) << c.name;
  }
  net::THttpResponse r = Post("NaoExiste", "NFeStatusServico4", StatusRequest());
  EXPECT_EQ(r.status, 404);
  // Still serving.
  r = Post("NfeStatusServico", "NFeStatusServico4", StatusRequest());
  EXPECT_EQ(Between(Extract(r.body, "retConsStatServ"), "cStat"), "107");
}

TEST_F(SefazSimulatorTest, EndpointFileNamesEveryServiceOfTheSectionsServed) {
  const auto file = dir_ / "DAZoNFeServicos.ini";
  sim_.WriteEndpointFile(file);
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  const std::string ini = s.str();
  const std::string base = "https://127.0.0.1:" + std::to_string(sim_.Port());
  for (const char* line : {"[NFe_SP_H]", "[NFe_SP_P]", "[NFCe_SP_H]", "[NFe_SVRS_H]", "[NFe_SVC-AN_H]",
                           "[NFe_SVC-RS_P]", "[NFe_AN_H]", "Usar=NFe_SVRS_H"})
    EXPECT_NE(ini.find(line), std::string::npos) << line;
  EXPECT_NE(ini.find("NfeStatusServico_4.00=" + base + "/NFe_SP_H/NfeStatusServico\n"), std::string::npos);
  EXPECT_NE(ini.find("NfeConsultaCadastro_2.00=" + base + "/NFe_SP_P/NfeConsultaCadastro\n"), std::string::npos);
  EXPECT_NE(ini.find("URL-QRCode_2.00=" + base + "/NFCe_SP_H/qrcode\n"), std::string::npos);
  EXPECT_NE(ini.find("RecepcaoEvento_4.00=" + base + "/NFe_AN_H/RecepcaoEvento\n"), std::string::npos);

  sim_.WriteEndpointFile(file, true);
  std::ifstream all(file);
  std::stringstream t;
  t << all.rdbuf();
  for (const char* section : {"[NFe_AC_H]", "[NFCe_TO_P]", "[NFe_MG_P]"})
    EXPECT_NE(t.str().find(section), std::string::npos) << section;
}

TEST(SefazSimulatorTlsTest, ClientsWithoutCertificateOrOfAnotherCaAreRefusedAtHandshake) {
  TSefazSimulator sim;
  TSefazSimulator other;
  fakes::TTaxpayerCertificate foreign = other.IssueTaxpayer(kCnpj);
  const std::string body = Envelope("NFeStatusServico4", StatusRequest());
  const std::vector<std::string> headers = {"Content-Type: application/soap+xml; charset=utf-8"};

  net::THttpClient none;
  none.Settings().caFile = sim.CaFile();
  EXPECT_FALSE(none.Perform("POST", sim.Url("NFe_SP_H", "NfeStatusServico"), headers, body).Completed());

  net::THttpClient stranger;
  stranger.Settings().caFile = sim.CaFile();
  stranger.Settings().clientCertBlob = foreign.pkcs12;
  stranger.Settings().clientKeyPassword = foreign.password;
  EXPECT_FALSE(stranger.Perform("POST", sim.Url("NFe_SP_H", "NfeStatusServico"), headers, body).Completed());
  EXPECT_TRUE(sim.Requests().empty());

  // The trial accepts a user's own certificate, whoever issued it.
  TSefazOptions trialOptions;
  trialOptions.trial = true;
  TSefazSimulator trial(trialOptions);
  stranger.Settings().caFile = trial.CaFile();
  net::THttpResponse r = stranger.Perform("POST", trial.Url("NFe_SP_H", "NfeStatusServico"), headers, body);
  ASSERT_TRUE(r.Completed()) << r.errorText;
  EXPECT_EQ(Between(Extract(r.body, "retConsStatServ"), "cStat"), "107");

  // Without the requirement, a client without certificate is served.
  TSefazOptions open;
  open.requireClientCert = false;
  TSefazSimulator openSim(open);
  none.Settings().caFile = openSim.CaFile();
  EXPECT_TRUE(none.Perform("POST", openSim.Url("NFe_SP_H", "NfeStatusServico"), headers, body).Completed());
}

TEST(SefazSimulatorTlsTest, ForeignServerCertificateIsRefusedByTheClient) {
  TSefazOptions options;
  options.foreignServerCa = true;
  TSefazSimulator sim(options);
  fakes::TTaxpayerCertificate cert = sim.IssueTaxpayer(kCnpj);
  net::THttpClient client;
  client.Settings().caFile = sim.CaFile();
  client.Settings().clientCertBlob = cert.pkcs12;
  client.Settings().clientKeyPassword = cert.password;
  net::THttpResponse r = client.Perform("POST", sim.Url("NFe_SP_H", "NfeStatusServico"), {},
                                        Envelope("NFeStatusServico4", StatusRequest()));
  EXPECT_FALSE(r.Completed());
  EXPECT_TRUE(sim.Requests().empty());
}

}  // namespace
