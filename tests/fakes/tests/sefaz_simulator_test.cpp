/*
 * Exercises a local HTTPS simulator of the SEFAZ invoice services through a real HTTP client with
 * a client certificate. Helpers build request XML; the fixture signs it with the xmlsec1 command,
 * wraps it in SOAP and posts it, and Extract, Between and All take the answer apart for schema and
 * value checks. The simulator keeps notes, events, counters, scripts and faults between requests,
 * so the order of calls inside a test matters, while the fixture gives each test a fresh
 * simulator. The xmlsec1 and base64 commands must be installed.
 */
#include "fakes/sefaz_simulator.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <libxml/parser.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <libxml/tree.h>
#include <zip.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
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

// Namespace of the data messages. Sign also gives it to xmlsec1 to find the element that carries
// the Id, so the messages and the signing command must agree on it.
constexpr const char* kNfe = "http://www.portalfiscal.inf.br/nfe";
// Other literals depend on this number: the expected certificate subject, the 43 digits in the
// consult test and the eight-digit root in the CSC test. Change them together.
constexpr const char* kCnpj = "11222333000181";

// The service name becomes part of the wrapper's namespace. The data goes in as it stands, so it
// must not begin with an XML declaration, which is not allowed inside another document.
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

// The key is not checked here, which lets tests send one with a wrong check digit or one made of
// 44 ones.
std::string ConsultRequest(const std::string& key) {
  return std::string("<consSitNFe xmlns=\"") + kNfe + "\" versao=\"4.00\"><tpAmb>2</tpAmb><xServ>CONSULTAR</xServ>" +
         "<chNFe>" + key + "</chNFe></consSitNFe>";
}

// The element of that name inside the answer, as a document of its own.
std::string Extract(const std::string& soap, const char* name) {
  // The parser stays off the network and prints no errors. Text that is no XML gives an empty
  // string, which the malformed-answer test relies on.
  xmlDoc* doc = xmlReadMemory(soap.data(), static_cast<int>(soap.size()), "a.xml", nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return "";
  std::string out;
  // A std::function, because the lambda has to call itself by name. It goes depth first in
  // document order, and the out.empty() condition ends the loops of all levels once the first
  // match is written.
  std::function<void(xmlNode*)> walk = [&](xmlNode* n) {
    for (; n && out.empty(); n = n->next) {
      if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST name) == 0) {
        // Dumped where it stands (a copy would rename the namespaces of signatures inside it), its own namespace
        // declared when it leant on an ancestor's.
        xmlBuffer* buffer = xmlBufferCreate();
        xmlNodeDump(buffer, doc, n, 0, 0);
        out.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)), static_cast<size_t>(xmlBufferLength(buffer)));
        xmlBufferFree(buffer);
        bool declared = false;
        // Looks for a default namespace declared on the element itself. The dump writes the
        // element's own declarations, so one inherited from an ancestor would be missing from the
        // cut-out text and schema validation would fail.
        for (xmlNs* ns = n->nsDef; ns; ns = ns->next)
          if (!ns->prefix) declared = true;
        // The insertion point is just behind "<" and the name: for retInutNFe, ten letters, that
        // is position 11. It holds because the condition admits elements without a prefix.
        if (!declared && n->ns && !n->ns->prefix)
          out.insert(1 + std::strlen(name), std::string(" xmlns=\"") + reinterpret_cast<const char*>(n->ns->href) + "\"");
        return;
      }
      walk(n->children);
    }
  };
  walk(xmlDocGetRootElement(doc));
  xmlFreeDoc(doc);
  return out;
}

// A plain text search for the first opening and the first closing tag. An element written with
// attributes is not found, and a missing element gives the same empty string as an empty one.
// Where an answer nests several cStat, this returns the outermost, which comes first; All returns
// the rest too.
std::string Between(const std::string& text, const std::string& tag) {
  size_t b = text.find("<" + tag + ">");
  size_t e = text.find("</" + tag + ">");
  if (b == std::string::npos || e == std::string::npos) return "";
  // Skips the tag name plus its two angle brackets: "<cStat>" is 5 + 2 = 7 characters.
  b += tag.size() + 2;
  return text.substr(b, e - b);
}

// A key with a valid check digit for the given 43 digits.
std::string Key(const std::string& first43) {
  // Modulo 11 check digit: weights 2 to 9 run from the right and start again at 2. For the digits
  // of NoteKey(1) the weighted sum is 322, 322 % 11 is 3, and 11 - 3 gives the digit 8. Remainders
  // 0 and 1 would give 11 and 10, and both become 0.
  int sum = 0, weight = 2;
  for (int i = 42; i >= 0; --i) {
    sum += (first43[static_cast<size_t>(i)] - '0') * weight;
    weight = weight == 9 ? 2 : weight + 1;
  }
  int digit = 11 - sum % 11;
  return first43 + std::to_string(digit >= 10 ? 0 : digit);
}

// The access key of note nNF of the test issuer, valid check digit.
std::string NoteKey(int nNF, const std::string& model = "55") {
  char first43[64];
  // The 43 digits are 6 of state, year and month, 14 of CNPJ, 2 of model, 3 of series, 9 of
  // number, 1 of emission type and 8 of numeric code. The note number fills both the number and
  // the code, so it must fit in 8 digits to keep the length.
  std::snprintf(first43, sizeof first43, "352612%s%s001%09d1%08d", kCnpj, model.c_str(), nNF, nNF);
  return Key(first43);
}

// An NF-e 4.00 of one item that passes the official schema once signed.
std::string UnsignedNote(const std::string& key, const std::string& tpAmb = "2") {
  // Several fields are cut from the key so that both agree: the code at offset 35, the number at
  // 25 and the check digit at 43. For NoteKey(41) the nine digits "000000041" go through stoi and
  // back, which drops the zeros and leaves 41. The model is fixed at 55, so the key should be of
  // that model as well.
  return std::string("<NFe xmlns=\"") + kNfe + "\"><infNFe Id=\"NFe" + key + "\" versao=\"4.00\"><ide><cUF>35</cUF>" +
         "<cNF>" + key.substr(35, 8) + "</cNF><natOp>VENDA</natOp><mod>55</mod><serie>1</serie><nNF>" +
         std::to_string(std::stoi(key.substr(25, 9))) +
         "</nNF><dhEmi>2026-12-16T10:00:00-03:00</dhEmi><tpNF>1</tpNF><idDest>1</idDest><cMunFG>3550308</cMunFG>"
         "<tpImp>1</tpImp><tpEmis>1</tpEmis><cDV>" + key.substr(43) + "</cDV><tpAmb>" + tpAmb +
         "</tpAmb><finNFe>1</finNFe><indFinal>1</indFinal><indPres>1</indPres><procEmi>0</procEmi><verProc>1.0</verProc>"
         "</ide><emit><CNPJ>" + kCnpj + "</CNPJ><xNome>EMPRESA TESTE LTDA</xNome><enderEmit><xLgr>RUA A</xLgr><nro>1</nro>"
         "<xBairro>CENTRO</xBairro><cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF><CEP>01001000</CEP></enderEmit>"
         "<IE>123456789012</IE><CRT>3</CRT></emit><det nItem=\"1\"><prod><cProd>1</cProd><cEAN>SEM GTIN</cEAN>"
         "<xProd>PRODUTO</xProd><NCM>61091000</NCM><CFOP>5102</CFOP><uCom>UN</uCom><qCom>1.0000</qCom>"
         "<vUnCom>10.00</vUnCom><vProd>10.00</vProd><cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib><qTrib>1.0000</qTrib>"
         "<vUnTrib>10.00</vUnTrib><indTot>1</indTot></prod><imposto><ICMS><ICMS40><orig>0</orig><CST>41</CST></ICMS40>"
         "</ICMS><PIS><PISNT><CST>07</CST></PISNT></PIS><COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS></imposto>"
         "</det><total><ICMSTot><vBC>0.00</vBC><vICMS>0.00</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP>"
         "<vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet><vProd>10.00</vProd>"
         "<vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc><vII>0.00</vII><vIPI>0.00</vIPI>"
         "<vIPIDevol>0.00</vIPIDevol><vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS><vOutro>0.00</vOutro><vNF>10.00</vNF>"
         "</ICMSTot></total><transp><modFrete>9</modFrete></transp><pag><detPag><tPag>01</tPag><vPag>10.00</vPag>"
         "</detPag></pag></infNFe></NFe>";
}

// The notes are joined as given, signed or not. With sync the answer carries the protocol at once;
// without it the answer is a receipt that has to be queried later. A second idLote lets a test
// send the same note in a different batch.
std::string Batch(const std::vector<std::string>& notes, bool sync, const std::string& idLote = "1") {
  std::string x = std::string("<enviNFe xmlns=\"") + kNfe + "\" versao=\"4.00\"><idLote>" + idLote +
                  "</idLote><indSinc>" + (sync ? "1" : "0") + "</indSinc>";
  for (const auto& n : notes) x += n;
  return x + "</enviNFe>";
}

std::string Unzip(const std::string& bytes) {
  // The first two bytes tell a zip archive from a gzip stream. Either way, content that cannot be
  // unpacked ends as an empty string, which the damaged-document test checks for.
  if (bytes.rfind("PK", 0) == 0) {
    zip_error_t error;
    zip_error_init(&error);
    // The zero tells libzip not to free the buffer. It reads straight from bytes, which must
    // outlive the archive.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    std::string out;
    if (archive) {
      // Reads the first entry and ignores others. Should it fail to open, file is null and the
      // loop below does not run.
      zip_file_t* file = zip_fopen_index(archive, 0, 0);
      char buf[4096];
      zip_int64_t n;
      while (file && (n = zip_fread(file, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
      if (file) zip_fclose(file);
      // Closes the archive without writing anything back and releases the source with it.
      zip_discard(archive);
    }
    zip_error_fini(&error);
    return out;
  }
  // Unpacking is limited to 16 MiB, so a damaged or runaway stream ends as an empty string instead
  // of filling memory.
  return fakes::GunzipBytes(bytes, 16 * 1024 * 1024).value_or("");
}

// Base64 through the command line's own decoder, apart from the simulator's; empty when it refuses the text.
std::string FromBase64(const std::string& text, const std::filesystem::path& dir) {
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // command reads it. The file names are fixed, and each call overwrites the files of the one
  // before.
  std::ofstream(dir / "b64.txt") << text;
  const std::string cmd =
      "base64 -d " + (dir / "b64.txt").string() + " > " + (dir / "b64.bin").string() + " 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return "";
  std::ifstream in(dir / "b64.bin", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Base64(const std::string& bytes, const std::filesystem::path& dir) {
  std::ofstream(dir / "raw.bin", std::ios::binary) << bytes;
  // With -w0 the output has no line breaks, so it can go into an XML element as one piece.
  const std::string cmd = "base64 -w0 " + (dir / "raw.bin").string() + " > " + (dir / "raw.b64").string();
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(dir / "raw.b64");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every value of that element, in document order.
std::vector<std::string> All(const std::string& text, const std::string& tag) {
  // Matches tags without attributes. Each search resumes one character after the last opening tag,
  // so values come out in document order. A batch answer gives {"104", "100"} for cStat: first the
  // batch, then its note.
  std::vector<std::string> out;
  const std::string open = "<" + tag + ">", close = "</" + tag + ">";
  for (size_t b = text.find(open); b != std::string::npos; b = text.find(open, b + 1)) {
    size_t e = text.find(close, b);
    out.push_back(text.substr(b + open.size(), e - b - open.size()));
  }
  return out;
}

// Scripts the results of the notes inside a batch, whereas Code below sets the answer's own code.
// Codes({539}) leaves the batch processed and rejects its note with 539; Code(225) refuses the
// whole batch, and 225 is then the one code in the answer.
TSefazScript Codes(std::vector<int> codes) {
  TSefazScript script;
  script.itemCodes = std::move(codes);
  return script;
}

TSefazScript Code(int cStat) {
  TSefazScript script;
  script.cStat = cStat;
  return script;
}

// Common ground of the tests: one simulator, a taxpayer certificate it issued and a client set up
// to use it. Simulator options are taken at construction, so tests that need others derive a
// fixture which passes them to this constructor.
class SefazSimulatorTest : public ::testing::Test {
 protected:
  explicit SefazSimulatorTest(TSefazOptions options = {}) : sim_(options) {
    cert_ = sim_.IssueTaxpayer(kCnpj);
    // The client trusts the authority of this simulator and shows a certificate issued by it. Both
    // sides check the other, so without either setting the handshake fails.
    client_.Settings().caFile = sim_.CaFile();
    client_.Settings().clientCertBlob = cert_.pkcs12;
    client_.Settings().clientKeyPassword = cert_.password;
    client_.Settings().totalTimeoutMs = 20000;
  }

  // The section picks the environment and state in the URL, and wsdl names both the action and the
  // wrapper's namespace. The action is sent in quotes; the simulator records it without them.
  net::THttpResponse Post(const std::string& service, const std::string& wsdl, const std::string& data,
                          const std::string& section = "NFe_SP_H") {
    return client_.Perform("POST", sim_.Url(section, service),
                           {"Content-Type: application/soap+xml; charset=utf-8",
                            "SOAPAction: \"http://www.portalfiscal.inf.br/nfe/wsdl/" + wsdl + "\""},
                           Envelope(wsdl, data));
  }

  // The data message signed over its element with the Id, by xmlsec1 with the taxpayer's key.
  std::string Sign(const std::string& unsignedXml, const std::string& idElement, const std::string& id) {
    // A signature template. xmlsec1 fills the empty DigestValue, SignatureValue and
    // X509Certificate. The reference covers the element with this Id, with the signature itself
    // taken out and the rest canonicalised, so any change to that element after signing breaks the
    // digest.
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
    // The signature goes right behind the closing tag of the signed element, as its sibling: for a
    // note, between "</infNFe>" and "</NFe>". The element must therefore be present with its
    // closing tag written out.
    tmpl.insert(tmpl.find(close) + close.size(), signature);
    std::ofstream(dir_ / "tmpl.xml") << tmpl;
    std::ofstream(dir_ / "key.pem") << cert_.keyPem;
    std::ofstream(dir_ / "cert.pem") << cert_.certPem;
    // The certificate follows the key after a comma so that it ends up in KeyInfo. There is no DTD
    // to say that Id is an identifier, so --id-attr declares it for this one element; without that
    // the "#..." reference could not be resolved.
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

  // The reference must be "NFe" plus the key, the same Id that UnsignedNote writes on infNFe.
  std::string SignedNote(const std::string& key, const std::string& tpAmb = "2") {
    return Sign(UnsignedNote(key, tpAmb), "infNFe", "NFe" + key);
  }

  net::THttpResponse Authorise(const std::string& batch) {
    return Post("NfeAutorizacao", "NFeAutorizacao4", batch);
  }

  std::string Event(const std::string& key, const std::string& type, int seq, const std::string& detail,
                    const std::string& orgao = "35") {
    // The Id is "ID", the six-digit type, the 44-digit key and the sequence in two digits: number
    // 1 gives "01" here, while nSeqEvento below carries the plain 1.
    const std::string id = "ID" + type + key + (seq < 10 ? "0" : "") + std::to_string(seq);
    const std::string evento = std::string("<evento xmlns=\"") + kNfe + "\" versao=\"1.00\"><infEvento Id=\"" + id +
                               "\"><cOrgao>" + orgao + "</cOrgao><tpAmb>2</tpAmb><CNPJ>" + kCnpj + "</CNPJ><chNFe>" + key +
                               "</chNFe><dhEvento>2026-12-16T11:00:00-03:00</dhEvento><tpEvento>" + type +
                               "</tpEvento><nSeqEvento>" + std::to_string(seq) +
                               "</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">" + detail +
                               "</detEvento></infEvento></evento>";
    return Sign(evento, "infEvento", id);
  }

  // The batch number 7 is fixed, and the event test expects to find it again in the answer.
  std::string Events(const std::vector<std::string>& events) {
    std::string x = std::string("<envEvento xmlns=\"") + kNfe + "\" versao=\"1.00\"><idLote>7</idLote>";
    for (const auto& e : events) x += e;
    return x + "</envEvento>";
  }

  // Returns the request unsigned. The caller signs it under the same Id, which it builds for
  // itself: numbers 10 to 12 end in "000000010000000012", two groups of nine digits.
  std::string Voiding(long first, long last) {
    char id[64];
    std::snprintf(id, sizeof id, "ID3526%s55001%09ld%09ld", kCnpj, first, last);
    return std::string("<inutNFe xmlns=\"") + kNfe + "\" versao=\"4.00\"><infInut Id=\"" + id +
           "\"><tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>26</ano><CNPJ>" + kCnpj +
           "</CNPJ><mod>55</mod><serie>1</serie><nNFIni>" + std::to_string(first) + "</nNFIni><nNFFin>" +
           std::to_string(last) + "</nNFFin><xJust>Numeracao pulada por falha do sistema</xJust></infInut></inutNFe>";
  }

  // Working files for signing and Base64. Declared first, it is destroyed last, after the client
  // and the simulator.
  testsupport::TempDir dir_;
  TSefazSimulator sim_;
  fakes::TTaxpayerCertificate cert_;
  net::THttpClient client_;
};

// The plain path from end to end: first the SOAP wrapper of the answer, then the answer itself,
// and last what the simulator recorded about the request.
TEST_F(SefazSimulatorTest, StatusAnswerIsSoap12AndValidatesAgainstItsSchema) {
  net::THttpResponse r = Post("NfeStatusServico", "NFeStatusServico4", StatusRequest());
  ASSERT_TRUE(r.Completed()) << r.errorText;
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">"), std::string::npos);
  EXPECT_NE(r.body.find("<nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">"),
            std::string::npos);
  const std::string ret = Extract(r.body, "retConsStatServ");
  // ValidarSchema returns the messages of the validator, so an empty result means a valid
  // document.
  EXPECT_TRUE(testsupport::ValidarSchema(ret, "retConsStatServ_v4.00.xsd").empty()) << ret;
  EXPECT_EQ(Between(ret, "cStat"), "107");
  EXPECT_EQ(Between(ret, "tpAmb"), "2");

  auto seen = sim_.Requests();
  // An ASSERT, because the checks after it read seen[0], which has to exist.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].section, "NFe_SP_H");
  EXPECT_EQ(seen[0].service, "NfeStatusServico");
  EXPECT_EQ(seen[0].soapAction, "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4");
  EXPECT_EQ(seen[0].contentType, "application/soap+xml; charset=utf-8");
  // The recorded name is that of the certificate issued in the fixture, which shows that the
  // client certificate reached the simulator through the handshake.
  EXPECT_EQ(seen[0].clientSubject, "EMPRESA TESTE LTDA:11222333000181");
  EXPECT_TRUE(testsupport::ValidarSchema(seen[0].dataMessage, "consStatServ_v4.00.xsd").empty()) << seen[0].dataMessage;
}

TEST_F(SefazSimulatorTest, ScriptedStatusCarriesItsCodeAndOptionalFields) {
  TSefazScript down;
  down.cStat = 109;
  down.xObs = "Manutenção programada";
  down.dhRetorno = "2026-12-16T10:00:00-03:00";
  // The script waits for the next request to this service and replaces the values of its normal
  // answer.
  sim_.Script("NfeStatusServico", down);
  net::THttpResponse r = Post("NfeStatusServico", "NFeStatusServico4", StatusRequest());
  const std::string ret = Extract(r.body, "retConsStatServ");
  EXPECT_TRUE(testsupport::ValidarSchema(ret, "retConsStatServ_v4.00.xsd").empty()) << ret;
  EXPECT_EQ(Between(ret, "cStat"), "109");
  EXPECT_EQ(Between(ret, "xMotivo"), "Serviço Paralisado sem Previsão");
  EXPECT_EQ(Between(ret, "xObs"), "Manutenção programada");
  // The script is used once.
  TSefazScript late;
  late.delayMs = 300;
  sim_.Script("NfeStatusServico", late);
  r = Post("NfeStatusServico", "NFeStatusServico4", StatusRequest());
  // A script that sets nothing but a delay leaves the normal answer 107 in place. The empty xObs
  // below shows that the text of the first script did not stay behind.
  EXPECT_EQ(Between(Extract(r.body, "retConsStatServ"), "cStat"), "107");
  EXPECT_EQ(Between(Extract(r.body, "retConsStatServ"), "xObs"), "");
  r = Post("NfeStatusServico", "NFeStatusServico4", StatusRequest());
  EXPECT_EQ(Between(Extract(r.body, "retConsStatServ"), "cStat"), "107");
}

TEST_F(SefazSimulatorTest, DataMessageBreakingItsSchemaGets215) {
  // Each case breaks the schema in its own way: a value outside the list, an absent element, a
  // wrong version, a message of a different service. In the last one the element has no xmlns, so
  // it falls into the default namespace of nfeDadosMsg, and the names look right while the
  // namespace is not.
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
    // Even a rejection must be valid in the layout of the service that was called. That includes
    // the case where the message sent belonged to another service.
    EXPECT_TRUE(testsupport::ValidarSchema(ret, "retConsStatServ_v4.00.xsd").empty()) << c.name << ret;
  }
}

TEST_F(SefazSimulatorTest, ConsultOfUnknownOrBadKeysAnswersValidRejections) {
  // These are the digits of NoteKey(1), so the check digit is 8 and the altered key below ends in
  // 9.
  const std::string good = Key("3526121122233300018155001000000001100000001");
  std::string badDigit = good;
  // One up, with 9 going back to 0, gives a wrong check digit that is still a digit. The key keeps
  // its form and passes the schema, so the rejection comes from the check digit itself.
  badDigit[43] = badDigit[43] == '9' ? '0' : static_cast<char>(badDigit[43] + 1);
  struct {
    std::string key;
    const char* cStat;
  } cases[] = {{good, "217"}, {badDigit, "236"}};
  // A well-formed key of a note the simulator does not know gives 217, a wrong check digit 236.
  // Both answers repeat the key asked for.
  for (const auto& c : cases) {
    net::THttpResponse r = Post("NfeConsultaProtocolo", "NFeConsultaProtocolo4", ConsultRequest(c.key));
    const std::string ret = Extract(r.body, "retConsSitNFe");
    EXPECT_EQ(Between(ret, "cStat"), c.cStat) << c.key;
    EXPECT_EQ(Between(ret, "chNFe"), c.key);
    EXPECT_TRUE(testsupport::ValidarSchema(ret, "retConsSitNFe_v4.00.xsd").empty()) << ret;
  }
}

TEST_F(SefazSimulatorTest, SignedVoidingIsHomologatedOnceAndRememberedAlteredOneGets297) {
  // Must equal the Id that Voiding(10, 12) writes; otherwise xmlsec1 finds nothing to sign.
  const std::string id = std::string("ID3526") + kCnpj + "55001000000010000000012";
  const std::string signedXml = Sign(Voiding(10, 12), "infInut", id);
  ASSERT_TRUE(testsupport::ValidarSchema(signedXml, "inutNFe_v4.00.xsd").empty()) << signedXml;

  net::THttpResponse r = Post("NfeInutilizacao", "NFeInutilizacao4", signedXml);
  std::string ret = Extract(r.body, "retInutNFe");
  EXPECT_TRUE(testsupport::ValidarSchema(ret, "retInutNFe_v4.00.xsd").empty()) << ret;
  EXPECT_EQ(Between(ret, "cStat"), "102");
  // The first protocol number of a fresh simulator. A request that earns a protocol before this
  // one would shift it.
  EXPECT_EQ(Between(ret, "nProt"), "352600000000001");
  EXPECT_EQ(Between(ret, "nNFIni"), "10");
  EXPECT_EQ(Between(ret, "nNFFin"), "12");

  // The very same bytes again: the signature is still good, but the range is already voided, so
  // the answer is 563 instead of a second protocol.
  r = Post("NfeInutilizacao", "NFeInutilizacao4", signedXml);
  ret = Extract(r.body, "retInutNFe");
  EXPECT_EQ(Between(ret, "cStat"), "563");
  EXPECT_TRUE(testsupport::ValidarSchema(ret, "retInutNFe_v4.00.xsd").empty()) << ret;

  std::string altered = signedXml;
  // The old text is 8 + 2 + 9 = 19 characters long. Changing the number after signing leaves the
  // XML valid, but the digest no longer matches, which is answered with 297.
  altered.replace(altered.find("<nNFFin>12</nNFFin>"), 19, "<nNFFin>13</nNFFin>");
  r = Post("NfeInutilizacao", "NFeInutilizacao4", altered);
  ret = Extract(r.body, "retInutNFe");
  EXPECT_EQ(Between(ret, "cStat"), "297");
  EXPECT_EQ(Between(ret, "xMotivo"), "Rejeição: Assinatura difere do calculado");
  EXPECT_TRUE(testsupport::ValidarSchema(ret, "retInutNFe_v4.00.xsd").empty()) << ret;
}

TEST_F(SefazSimulatorTest, RegistryOfAnUnknownTaxpayerAnswers259InItsLayout) {
  // This service has its own layout, version 2.00, with the CNPJ inside infCons.
  const std::string request = std::string("<ConsCad xmlns=\"") + kNfe + "\" versao=\"2.00\"><infCons>" +
                              "<xServ>CONS-CAD</xServ><UF>SP</UF><CNPJ>" + kCnpj + "</CNPJ></infCons></ConsCad>";
  net::THttpResponse r = Post("NfeConsultaCadastro", "CadConsultaCadastro4", request);
  const std::string ret = Extract(r.body, "retConsCad");
  EXPECT_TRUE(testsupport::ValidarSchema(ret, "retConsCad_v2.00.xsd").empty()) << ret;
  EXPECT_EQ(Between(ret, "cStat"), "259");
  // The CNPJ asked for is repeated in the answer even though no registration was found.
  EXPECT_EQ(Between(ret, "CNPJ"), kCnpj);
}

TEST_F(SefazSimulatorTest, ScriptedRegistryAnswersCarryTheirRegistrations) {
  const std::string request = std::string("<ConsCad xmlns=\"") + kNfe + "\" versao=\"2.00\"><infCons>" +
                              "<xServ>CONS-CAD</xServ><UF>SP</UF><CNPJ>" + kCnpj + "</CNPJ></infCons></ConsCad>";
  for (int code : {111, 112}) {
    sim_.Script("NfeConsultaCadastro", Code(code));
    const std::string ret = Extract(Post("NfeConsultaCadastro", "CadConsultaCadastro4", request).body, "retConsCad");
    EXPECT_TRUE(testsupport::ValidarSchema(ret, "retConsCad_v2.00.xsd").empty()) << ret;
    EXPECT_EQ(Between(ret, "cStat"), std::to_string(code));
    // The count includes the CNPJ repeated from the request: with 111 one registration makes 2,
    // with 112 two registrations make 3.
    EXPECT_EQ(All(ret, "CNPJ").size(), code == 111 ? 2u : 3u);
  }
}

TEST_F(SefazSimulatorTest, DistributionWithoutDocumentsEchoesLargeNsusAsFifteenDigitTexts) {
  // The number 3000000000 does not fit a signed 32-bit integer, whose largest value is 2147483647.
  // Code that narrowed it would return something else. As text it is filled with zeros to 15
  // digits.
  const std::string request = std::string("<distDFeInt xmlns=\"") + kNfe + "\" versao=\"1.01\"><tpAmb>2</tpAmb>" +
                              "<cUFAutor>35</cUFAutor><CNPJ>" + kCnpj +
                              "</CNPJ><distNSU><ultNSU>000003000000000</ultNSU></distNSU></distDFeInt>";
  const std::string wsdl = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe";
  // Built by hand, because this service puts nfeDadosMsg inside an operation element of its own,
  // which Envelope does not write.
  const std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap12:Envelope "
                           "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body>"
                           "<nfeDistDFeInteresse xmlns=\"" + wsdl + "\"><nfeDadosMsg>" + request +
                           "</nfeDadosMsg></nfeDistDFeInteresse></soap12:Body></soap12:Envelope>";
  net::THttpResponse r = client_.Perform("POST", sim_.Url("NFe_AN_H", "NFeDistribuicaoDFe"),
                                         {"Content-Type: application/soap+xml; charset=utf-8"}, body);
  ASSERT_TRUE(r.Completed()) << r.errorText;
  // The answer is nested the same way, in a Response and a Result element, instead of the
  // nfeResultMsg of the other services.
  EXPECT_NE(r.body.find("<nfeDistDFeInteresseResponse xmlns=\"" + wsdl + "\"><nfeDistDFeInteresseResult>"),
            std::string::npos);
  const std::string ret = Extract(r.body, "retDistDFeInt");
  EXPECT_TRUE(testsupport::ValidarSchema(ret, "retDistDFeInt_v1.01.xsd").empty()) << ret;
  // With nothing to hand out the answer is 137, and both numbers repeat the one sent, so a caller
  // that stores ultNSU does not lose its place.
  EXPECT_EQ(Between(ret, "cStat"), "137");
  EXPECT_EQ(Between(ret, "ultNSU"), "000003000000000");
  EXPECT_EQ(Between(ret, "maxNSU"), "000003000000000");
}

TEST_F(SefazSimulatorTest, FaultModesGiveTheirBytesOrBehaviour) {
  // Each fault is set just before the request it is meant for. Here the answer arrives as escaped
  // text inside the wrapper instead of as XML elements.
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
  // The body starts like XML, as the next check shows, but does not parse, so Extract returns an
  // empty string.
  EXPECT_EQ(Extract(r.body, "retConsStatServ"), "");
  EXPECT_EQ(r.body.rfind("<?xml", 0), 0u);

  sim_.Fault(TSefazFault::Redirect);
  r = Post("NfeStatusServico", "NFeStatusServico4", StatusRequest());
  // The client reports the 302 itself, which shows that it does not follow the redirect.
  EXPECT_EQ(r.status, 302);

  sim_.Fault(TSefazFault::Cut);
  r = Post("NfeStatusServico", "NFeStatusServico4", StatusRequest());
  EXPECT_FALSE(r.Completed());

  sim_.Fault(TSefazFault::Hold);
  // The held request would otherwise last the 20 seconds set in the fixture. The shorter limit
  // stays in force afterwards, so this case comes last.
  client_.Settings().totalTimeoutMs = 1500;
  r = Post("NfeStatusServico", "NFeStatusServico4", StatusRequest());
  EXPECT_EQ(r.errorCode, 28);  // libcurl's time-out
  // One for each of the seven faults: the simulator records a request even when its answer is cut
  // off or held back.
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
  // These bodies arrive over a good connection but carry no usable message. The expected answer is
  // a SOAP fault with status 500, not a closed connection.
  for (const auto& c : cases) {
    net::THttpResponse r = client_.Perform("POST", sim_.Url("NFe_SP_H", "NfeStatusServico"),
                                           {"Content-Type: application/soap+xml; charset=utf-8"}, c.body);
    ASSERT_TRUE(r.Completed()) << c.name;
    EXPECT_EQ(r.status, 500) << c.name;
    EXPECT_NE(r.body.find("<soap:Fault>"), std::string::npos) << c.name;
  }
  // Clients that close before the handshake or in the middle of it leave nothing behind.
  for (const std::string& sent : {std::string(), std::string("\x16\x03\x01\x00\x05", 5), std::string("POST / HTTP/1.1\r\n")}) {
    // Raw sockets, since the HTTP client would complete the handshake. The second string is built
    // with its length because it contains a zero byte, where a plain literal would end.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(sim_.Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (!sent.empty()) {
      // MSG_NOSIGNAL keeps a connection already closed by the other side from ending the test
      // program with SIGPIPE.
      EXPECT_EQ(::send(fd, sent.data(), sent.size(), MSG_NOSIGNAL), static_cast<ssize_t>(sent.size()));
    }
    ::close(fd);
  }
  // A service name that does not exist is refused by its path with 404, although the message
  // itself is a good one.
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
  // The port is known once the simulator runs, so the expected addresses are put together here.
  const std::string base = "https://127.0.0.1:" + std::to_string(sim_.Port());
  for (const char* line : {"[NFe_SP_H]", "[NFe_SP_P]", "[NFCe_SP_H]", "[NFe_SVRS_H]", "[NFe_SVC-AN_H]",
                           "[NFe_SVC-RS_P]", "[NFe_AN_H]", "Usar=NFe_SVRS_H"})
    EXPECT_NE(ini.find(line), std::string::npos) << line;
  // The line break at the end belongs to the check: without it a longer address with the same
  // beginning would also match.
  EXPECT_NE(ini.find("NfeStatusServico_4.00=" + base + "/NFe_SP_H/NfeStatusServico\n"), std::string::npos);
  EXPECT_NE(ini.find("NfeConsultaCadastro_2.00=" + base + "/NFe_SP_P/NfeConsultaCadastro\n"), std::string::npos);
  EXPECT_NE(ini.find("URL-QRCode_2.00=" + base + "/NFCe_SP_H/qrcode\n"), std::string::npos);
  EXPECT_NE(ini.find("RecepcaoEvento_4.00=" + base + "/NFe_AN_H/RecepcaoEvento\n"), std::string::npos);

  // The same file is written again with the flag set and must now name sections of further states
  // too. A new stream reads it, since the first one has already reached its end.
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
  // Each simulator has its own authority, so this certificate is well formed but issued by one
  // that sim does not know.
  fakes::TTaxpayerCertificate foreign = other.IssueTaxpayer(kCnpj);
  const std::string body = Envelope("NFeStatusServico4", StatusRequest());
  const std::vector<std::string> headers = {"Content-Type: application/soap+xml; charset=utf-8"};

  // Trusts the server but shows no certificate of its own, so a failure can only come from the
  // simulator's demand for one.
  net::THttpClient none;
  none.Settings().caFile = sim.CaFile();
  EXPECT_FALSE(none.Perform("POST", sim.Url("NFe_SP_H", "NfeStatusServico"), headers, body).Completed());

  net::THttpClient stranger;
  stranger.Settings().caFile = sim.CaFile();
  stranger.Settings().clientCertBlob = foreign.pkcs12;
  stranger.Settings().clientKeyPassword = foreign.password;
  EXPECT_FALSE(stranger.Perform("POST", sim.Url("NFe_SP_H", "NfeStatusServico"), headers, body).Completed());
  // Neither client got as far as sending a request, so the refusal happened in the handshake and
  // not in an HTTP answer.
  EXPECT_TRUE(sim.Requests().empty());

  // The trial accepts a user's own certificate, whoever issued it.
  TSefazOptions trialOptions;
  trialOptions.trial = true;
  TSefazSimulator trial(trialOptions);
  // The trial simulator has its own authority too, so the client must trust that one before it can
  // test whether its own certificate is accepted.
  stranger.Settings().caFile = trial.CaFile();
  net::THttpResponse r = stranger.Perform("POST", trial.Url("NFe_SP_H", "NfeStatusServico"), headers, body);
  ASSERT_TRUE(r.Completed()) << r.errorText;
  EXPECT_EQ(Between(Extract(r.body, "retConsStatServ"), "cStat"), "107");

  // Without the requirement, a client without certificate is served.
  TSefazOptions open;
  // The same client without a certificate that sim refused above now gets through; apart from the
  // option, just the authority file it trusts has changed.
  open.requireClientCert = false;
  TSefazSimulator openSim(open);
  none.Settings().caFile = openSim.CaFile();
  EXPECT_TRUE(none.Perform("POST", openSim.Url("NFe_SP_H", "NfeStatusServico"), headers, body).Completed());
}

TEST(SefazSimulatorTlsTest, ForeignServerCertificateIsRefusedByTheClient) {
  TSefazOptions options;
  // The server shows a certificate from an authority other than the one in CaFile. The client's
  // own certificate is in order, so a failure here comes from the client checking the server.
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
  // The client gave up during the handshake, so no request was recorded.
  EXPECT_TRUE(sim.Requests().empty());
}

TEST_F(SefazSimulatorTest, SynchronousNoteIsAuthorisedThenConsultedAndRefusedAsDuplicate) {
  const std::string key = NoteKey(1);
  const std::string note = SignedNote(key);
  net::THttpResponse r = Authorise(Batch({note}, true));
  ASSERT_TRUE(r.Completed()) << r.errorText;
  EXPECT_NE(r.body.find("<nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4\">"),
            std::string::npos);
  std::string ret = Extract(r.body, "retEnviNFe");
  EXPECT_TRUE(testsupport::ValidarSchema(ret, "retEnviNFe_v4.00.xsd").empty()) << ret;
  // Two codes: 104 says the batch was processed, 100 that its note was authorised. Between would
  // show the first alone.
  EXPECT_EQ(All(ret, "cStat"), (std::vector<std::string>{"104", "100"}));
  EXPECT_EQ(Between(ret, "chNFe"), key);
  // The protocol repeats the digest from the note's signature, which ties the answer to the
  // content that was sent.
  EXPECT_EQ(Between(ret, "digVal"), Between(note, "DigestValue"));
  const std::string nProt = Between(ret, "nProt");
  EXPECT_EQ(nProt, "352600000000001");
  EXPECT_NE(ret.find("<infProt Id=\"ID352600000000001\">"), std::string::npos);
  EXPECT_EQ(sim_.Note(key).cStat, 100);
  // The NFC-e pages of the endpoint table show what is known of a key.
  net::THttpResponse page = client_.Perform("GET", sim_.Url("NFCe_SP_H", "qrcode?p=" + key + "|2|2|1|ABCDEF"), {}, "");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("100 - Autorizado o uso da NF-e"), std::string::npos) << page.body;
  // A parameter that is no key leads to the page asking for one.
  page = client_.Perform("GET", sim_.Url("NFCe_SP_H", "consulta?p=../../etc"), {}, "");
  EXPECT_NE(page.body.find("Informe a chave"), std::string::npos) << page.body;

  r = Post("NfeConsultaProtocolo", "NFeConsultaProtocolo4", ConsultRequest(key));
  ret = Extract(r.body, "retConsSitNFe");
  EXPECT_TRUE(testsupport::ValidarSchema(ret, "retConsSitNFe_v4.00.xsd").empty()) << ret;
  // The consult answers with its own code and includes the stored protocol, which brings a second
  // 100.
  EXPECT_EQ(All(ret, "cStat"), (std::vector<std::string>{"100", "100"}));
  EXPECT_EQ(Between(ret, "nProt"), nProt);

  // The same signed note in a batch with another number. The duplicate is recognised by the key of
  // the note, not by the batch.
  r = Authorise(Batch({note}, true, "2"));
  ret = Extract(r.body, "retEnviNFe");
  EXPECT_TRUE(testsupport::ValidarSchema(ret, "retEnviNFe_v4.00.xsd").empty()) << ret;
  EXPECT_EQ(All(ret, "cStat"), (std::vector<std::string>{"104", "204"}));
  EXPECT_EQ(Between(ret, "xMotivo").rfind("Lote processado", 0), 0u);
  // The rejection text names the key and the earlier protocol, so a sender that lost the first
  // answer can recover it from here.
  EXPECT_NE(ret.find("Rejeição: Duplicidade de NF-e [chNFe:" + key + "][nProt:" + nProt + "]"), std::string::npos);
}

// Another note's answer: valid in its layout, about another valid key, or naming another batch's receipt; a fault
// of one service waits for that service's answer.
TEST_F(SefazSimulatorTest, ForeignAnswerNamesAnotherKeyOrReceiptAndAServicesFaultWaitsForIt) {
  const std::string key = NoteKey(50);
  // Bound to the authorisation service, the fault must survive the status request below, which
  // still gets its normal 107.
  sim_.Fault(TSefazFault::ForeignAnswer, "NfeAutorizacao");
  EXPECT_EQ(Between(Extract(Post("NfeStatusServico", "NFeStatusServico4", StatusRequest()).body, "retConsStatServ"),
                    "cStat"),
            "107");
  std::string ret = Extract(Authorise(Batch({SignedNote(key)}, true)).body, "retEnviNFe");
  EXPECT_TRUE(testsupport::ValidarSchema(ret, "retEnviNFe_v4.00.xsd").empty()) << ret;
  EXPECT_EQ(All(ret, "cStat"), (std::vector<std::string>{"104", "100"}));
  const std::string other = Between(ret, "chNFe");
  // The first 35 digits stay. The code 00000050 becomes 11111161, each digit one up, and Key works
  // out a new check digit, so the foreign key is valid in itself.
  EXPECT_EQ(other, Key(key.substr(0, 35) + "11111161")) << "the key with every digit of its cNF one up";
  EXPECT_EQ(sim_.Note(key).cStat, 100) << "authorised all the same";
  // Zero means the simulator has no such note. The foreign key exists in the answer alone, while
  // the protocol number there is the real one of the note sent.
  EXPECT_EQ(sim_.Note(other).cStat, 0);
  EXPECT_EQ(Between(ret, "nProt"), sim_.Note(key).nProt);

  // Asynchronous: the first batch's answer names a receipt no batch had, the second's the first batch's.
  std::vector<std::string> receipts;
  for (int nNF : {51, 52}) {
    sim_.Fault(TSefazFault::ForeignAnswer);
    ret = Extract(Authorise(Batch({SignedNote(NoteKey(nNF))}, false)).body, "retEnviNFe");
    EXPECT_TRUE(testsupport::ValidarSchema(ret, "retEnviNFe_v4.00.xsd").empty()) << ret;
    receipts.push_back(Between(ret, "nRec"));
  }
  // The first batch has no predecessor, so its answer names an invented receipt. The second gets
  // 350000000000001, the receipt that really belongs to the first batch.
  EXPECT_EQ(receipts, (std::vector<std::string>{"359000000000000", "350000000000001"}));
  // Asking for the invented receipt gives 106, so a client that trusts the foreign answer finds no
  // batch.
  const std::string query = std::string("<consReciNFe xmlns=\"") + kNfe + "\" versao=\"4.00\"><tpAmb>2</tpAmb><nRec>" +
                            receipts[0] + "</nRec></consReciNFe>";
  EXPECT_EQ(Between(Extract(Post("NfeRetAutorizacao", "NFeRetAutorizacao4", query).body, "retConsReciNFe"), "cStat"),
            "106");
}

TEST_F(SefazSimulatorTest, ScriptedProtocolsRejectOrDenyAndTheDigestSwitchAltersDigVal) {
  struct {
    int code;
    const char* motivo;
    // Whether the code still earns a protocol and is stored. The denials 110, 301 and 302 do; the
    // rejection 539 leaves the note unknown.
    bool granted;
  } cases[] = {
      {539, "Rejeição: Duplicidade de NF-e, com diferença na Chave de Acesso", false},
      {110, "Uso Denegado", true},
      {301, "Uso Denegado: Irregularidade fiscal do emitente", true},
      {302, "Uso Denegado: Irregularidade fiscal do destinatário", true},
  };
  int number = 10;
  for (const auto& c : cases) {
    // A new number for each case, 11 to 14, because a denied note stays stored and a second one
    // with the same key would meet the duplicate check.
    const std::string key = NoteKey(++number);
    sim_.Script("NfeAutorizacao", Codes({c.code}));
    const std::string ret = Extract(Authorise(Batch({SignedNote(key)}, true)).body, "retEnviNFe");
    EXPECT_TRUE(testsupport::ValidarSchema(ret, "retEnviNFe_v4.00.xsd").empty()) << ret;
    EXPECT_EQ(All(ret, "cStat").back(), std::to_string(c.code));
    EXPECT_EQ(All(ret, "xMotivo").back(), c.motivo);
    EXPECT_EQ(!Between(ret, "nProt").empty(), c.granted) << c.code;
    // For a rejected note the stored code is 0, that is, no record at all.
    EXPECT_EQ(sim_.Note(key).cStat, c.granted ? c.code : 0);
  }

  const std::string key = NoteKey(20);
  const std::string note = SignedNote(key);
  TSefazScript wrong;
  // The note is authorised with 100 and the answer stays valid in its schema; only the digest
  // differs. A client notices it by comparing digVal with its own signature.
  wrong.wrongDigVal = true;
  sim_.Script("NfeAutorizacao", wrong);
  const std::string ret = Extract(Authorise(Batch({note}, true)).body, "retEnviNFe");
  EXPECT_TRUE(testsupport::ValidarSchema(ret, "retEnviNFe_v4.00.xsd").empty()) << ret;
  EXPECT_EQ(All(ret, "cStat").back(), "100");
  EXPECT_FALSE(Between(ret, "digVal").empty());
  EXPECT_NE(Between(ret, "digVal"), Between(note, "DigestValue"));
}

TEST_F(SefazSimulatorTest, BatchAndNoteRejectionsComeInValidAnswers) {
  std::string badDigit = NoteKey(30);
  badDigit[43] = badDigit[43] == '9' ? '0' : static_cast<char>(badDigit[43] + 1);
  // The length of the code list tells where the refusal happens. One code means the batch was
  // refused as a whole; 104 followed by another means the batch was processed and its note
  // rejected.
  struct {
    const char* name;
    std::optional<TSefazScript> script;
    std::vector<std::string> notes;
    bool sync;
    std::vector<std::string> codes;
  } cases[] = {
      {"scripted batch rejection", Code(225), {SignedNote(NoteKey(31))}, true, {"225"}},
      {"two notes for an answer at once", std::nullopt, {SignedNote(NoteKey(32)), SignedNote(NoteKey(33))}, true,
       {"452"}},
      {"note of production", std::nullopt, {SignedNote(NoteKey(34), "1")}, true, {"104", "252"}},
      {"key check digit", std::nullopt, {SignedNote(badDigit)}, true, {"104", "253"}},
      {"unsigned note", std::nullopt, {UnsignedNote(NoteKey(35))}, true, {"215"}},
  };
  for (auto& c : cases) {
    // Only the first case is scripted. The others must be found by the simulator in the message
    // itself.
    if (c.script) sim_.Script("NfeAutorizacao", *c.script);
    const std::string ret = Extract(Authorise(Batch(c.notes, c.sync)).body, "retEnviNFe");
    EXPECT_TRUE(testsupport::ValidarSchema(ret, "retEnviNFe_v4.00.xsd").empty()) << c.name << ret;
    EXPECT_EQ(All(ret, "cStat"), c.codes) << c.name;
    // None of the refusals may carry a protocol number, which a client could take for an
    // authorisation.
    EXPECT_EQ(Between(ret, "nProt"), "") << c.name;
  }
}

TEST_F(SefazSimulatorTest, AsynchronousBatchIsProcessedAfterScriptedWaitsWithOneProtocolPerNote) {
  const std::string first = NoteKey(40), second = NoteKey(41);
  std::string altered = SignedNote(second);
  // The text is 7 + 7 + 8 = 22 characters long, and the new one is equally long. The change comes
  // after signing, so this note still fits the schema but no longer matches its digest.
  altered.replace(altered.find("<xProd>PRODUTO</xProd>"), 22, "<xProd>PRODUTA</xProd>");
  net::THttpResponse r = Authorise(Batch({SignedNote(first), altered}, false));
  std::string ret = Extract(r.body, "retEnviNFe");
  EXPECT_TRUE(testsupport::ValidarSchema(ret, "retEnviNFe_v4.00.xsd").empty()) << ret;
  EXPECT_EQ(Between(ret, "cStat"), "103");
  EXPECT_EQ(Between(ret, "xMotivo"), "Lote recebido com sucesso");
  const std::string nRec = Between(ret, "nRec");
  // The first receipt number of a fresh simulator; the query below is built from it.
  EXPECT_EQ(nRec, "350000000000001");
  EXPECT_FALSE(Between(ret, "tMed").empty());

  // Scripts for one service wait in a queue, one per request: two answers that the batch is still
  // being processed, then the real result with an extra message.
  sim_.Script("NfeRetAutorizacao", Code(105));
  sim_.Script("NfeRetAutorizacao", Code(105));
  TSefazScript message;
  message.cMsg = "1";
  message.xMsg = "Mensagem da SEFAZ";
  sim_.Script("NfeRetAutorizacao", message);
  const std::string query = std::string("<consReciNFe xmlns=\"") + kNfe + "\" versao=\"4.00\"><tpAmb>2</tpAmb><nRec>" +
                            nRec + "</nRec></consReciNFe>";
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    ret = Extract(Post("NfeRetAutorizacao", "NFeRetAutorizacao4", query).body, "retConsReciNFe");
    EXPECT_TRUE(testsupport::ValidarSchema(ret, "retConsReciNFe_v4.00.xsd").empty()) << ret;
    seen.push_back(Between(ret, "cStat"));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"105", "105", "104"}));
  EXPECT_EQ(All(ret, "chNFe"), (std::vector<std::string>{first, second}));
  // One bad note does not spoil the batch: 104 for the batch, 100 for the first note, and 297 for
  // the one altered after signing, in the order they were sent.
  EXPECT_EQ(All(ret, "cStat"), (std::vector<std::string>{"104", "100", "297"}));
  EXPECT_EQ(All(ret, "xMotivo").back(), "Rejeição: Assinatura difere do calculado");
  EXPECT_EQ(Between(ret, "cMsg"), "1");
  EXPECT_EQ(All(ret, "xMsg"), (std::vector<std::string>{"Mensagem da SEFAZ"}));

  // A receipt of the right form that was not handed out here gives 106.
  const std::string unknown = std::string("<consReciNFe xmlns=\"") + kNfe +
                              "\" versao=\"4.00\"><tpAmb>2</tpAmb><nRec>359999999999999</nRec></consReciNFe>";
  ret = Extract(Post("NfeRetAutorizacao", "NFeRetAutorizacao4", unknown).body, "retConsReciNFe");
  EXPECT_EQ(Between(ret, "cStat"), "106");
}

TEST_F(SefazSimulatorTest, ZippedBatchIsUnpackedAndAnsweredAsAPlainOne) {
  const std::string key = NoteKey(50);
  // The declaration is allowed here because the batch travels packed as a document of its own and
  // not as an element inside the envelope.
  const std::string batch = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Batch({SignedNote(key)}, true);
  const std::string packed = Base64(fakes::GzipBytes(batch), dir_.Path());
  const std::string body = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>") +
                           "<soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body>"
                           "<nfeDadosMsgZip xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4\">" +
                           packed + "</nfeDadosMsgZip></soap12:Body></soap12:Envelope>";
  net::THttpResponse r = client_.Perform(
      "POST", sim_.Url("NFe_SP_H", "NfeAutorizacao"),
      {"Content-Type: application/soap+xml; charset=utf-8",
       "SOAPAction: \"http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4/nfeAutorizacaoLoteZIP\""},
      body);
  const std::string ret = Extract(r.body, "retEnviNFe");
  EXPECT_TRUE(testsupport::ValidarSchema(ret, "retEnviNFe_v4.00.xsd").empty()) << ret;
  EXPECT_EQ(All(ret, "cStat"), (std::vector<std::string>{"104", "100"}));
  const auto seen = sim_.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].zipped);
  // The recorded message is the unpacked XML, so a test can check it as it would a plain one.
  EXPECT_TRUE(testsupport::ValidarSchema(seen[0].dataMessage, "enviNFe_v4.00.xsd").empty());

  // Packed bytes that are no gzip stream are no readable envelope.
  const std::string broken = std::string("<soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">") +
                             "<soap12:Body><nfeDadosMsgZip>" + Base64("não é gzip", dir_.Path()) +
                             "</nfeDadosMsgZip></soap12:Body></soap12:Envelope>";
  r = client_.Perform("POST", sim_.Url("NFe_SP_H", "NfeAutorizacao"), {}, broken);
  EXPECT_EQ(r.status, 500);
}

TEST_F(SefazSimulatorTest, CorrectionAndCancellationAreMatchedThenTheConsultShowsThemAndTheNoteIsADuplicate) {
  const std::string key = NoteKey(60);
  const std::string note = SignedNote(key);
  // The cancellation must quote the protocol of the authorisation, so the note has to be
  // authorised first.
  const std::string nProt = Between(Extract(Authorise(Batch({note}, true)).body, "retEnviNFe"), "nProt");
  ASSERT_FALSE(nProt.empty());

  const std::string correction = Event(key, "110110", 1,
                                       "<descEvento>Carta de Correcao</descEvento><xCorrecao>Endereco de entrega "
                                       "corrigido</xCorrecao><xCondUso>Uso conforme a legislacao</xCondUso>");
  const std::string cancellation =
      Event(key, "110111", 1,
            "<descEvento>Cancelamento</descEvento><nProt>" + nProt + "</nProt><xJust>Venda desfeita pelo cliente"
            "</xJust>");
  // Validating the request before sending keeps a mistake in the test's own events from looking
  // like one in the simulator. Each message is reported as a failure of its own.
  for (const auto& m : testsupport::ValidarSchema(Events({correction, cancellation}), "envEvento_v1.00.xsd"))
    ADD_FAILURE() << m;
  net::THttpResponse r = Post("RecepcaoEvento", "NFeRecepcaoEvento4", Events({correction, cancellation}));
  std::string ret = Extract(r.body, "retEnvEvento");
  EXPECT_TRUE(testsupport::ValidarSchema(ret, "retEnvEvento_v1.00.xsd").empty()) << ret;
  EXPECT_EQ(Between(ret, "idLote"), "7");
  // 128 for the batch of events, then 135 for each event registered with its note.
  EXPECT_EQ(All(ret, "cStat"), (std::vector<std::string>{"128", "135", "135"}));
  EXPECT_EQ(All(ret, "tpEvento"), (std::vector<std::string>{"110110", "110111"}));
  // Both events have the sequence number 1: the numbers run separately for each type of event.
  EXPECT_EQ(All(ret, "nSeqEvento"), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(All(ret, "chNFe"), (std::vector<std::string>{key, key}));

  r = Post("NfeConsultaProtocolo", "NFeConsultaProtocolo4", ConsultRequest(key));
  ret = Extract(r.body, "retConsSitNFe");
  EXPECT_TRUE(testsupport::ValidarSchema(ret, "retConsSitNFe_v4.00.xsd").empty()) << ret;
  // The consult now reports the note as cancelled, yet still includes the original protocol, as
  // the next checks show.
  EXPECT_EQ(Between(ret, "cStat"), "101");
  EXPECT_EQ(Between(ret, "xMotivo"), "Cancelamento de NF-e homologado");
  EXPECT_NE(ret.find("<protNFe"), std::string::npos);
  // Each type appears twice, once in the event as sent and once in the simulator's answer to it.
  // The xJust below appears once, since the answer does not repeat it.
  EXPECT_EQ(All(ret, "tpEvento"), (std::vector<std::string>{"110110", "110110", "110111", "110111"}));
  EXPECT_EQ(All(ret, "xJust"), (std::vector<std::string>{"Venda desfeita pelo cliente"}));

  // The same cancellation again is a duplicate event; the note sent again a duplicate note.
  ret = Extract(Post("RecepcaoEvento", "NFeRecepcaoEvento4", Events({cancellation})).body, "retEnvEvento");
  EXPECT_EQ(All(ret, "cStat"), (std::vector<std::string>{"128", "573"}));
  ret = Extract(Authorise(Batch({note}, true)).body, "retEnviNFe");
  // A cancelled note keeps its key in use: sending it again gives 204, not a new authorisation.
  EXPECT_EQ(All(ret, "cStat"), (std::vector<std::string>{"104", "204"}));
}

// Misrouted events get a code of the test's choice.
TSefazOptions Misrouted() {
  TSefazOptions options;
  // A code that none of the other expectations here use, so an event refused for its path cannot
  // be confused with one refused for its content.
  options.misroutedEventCode = 999;
  return options;
}

// The fixture with the misrouting code set. It has to reach the simulator through the constructor,
// before the first request.
class SefazSimulatorRoutingTest : public SefazSimulatorTest {
 protected:
  SefazSimulatorRoutingTest() : SefazSimulatorTest(Misrouted()) {}
};

TEST_F(SefazSimulatorRoutingTest, EventsGoToTheStateOrTheNationalPath) {
  auto& f = *this;
  const std::string key = NoteKey(70);
  const std::string nProt = Between(Extract(f.Authorise(Batch({f.SignedNote(key)}, true)).body, "retEnviNFe"), "nProt");
  const std::string other = NoteKey(71);  // a note of another issuer, unknown to this one
  // Type 210210 belongs to the national path and is accepted there even for an unknown note, with
  // 136. Corrections and cancellations belong to the state, and a correction of an unknown note
  // gives 494. An event on the wrong path gets 999, whatever its content.
  struct {
    const char* name;
    std::string section;
    std::string event;
    const char* cStat;
  } cases[] = {
      {"awareness to the national path", "NFe_AN_H", f.Event(other, "210210", 1, "<descEvento>Ciencia da Operacao"
                                                                                  "</descEvento>", "91"), "136"},
      {"awareness to the state path", "NFe_SP_H", f.Event(other, "210210", 1, "<descEvento>Ciencia da Operacao"
                                                                              "</descEvento>", "91"), "999"},
      {"cancellation to the national path", "NFe_AN_H",
       f.Event(key, "110111", 1, "<descEvento>Cancelamento</descEvento><nProt>" + nProt +
                                     "</nProt><xJust>Venda desfeita pelo cliente</xJust>"), "999"},
      {"correction of an unknown note", "NFe_SP_H",
       f.Event(other, "110110", 1, "<descEvento>Carta de Correcao</descEvento><xCorrecao>Texto corrigido da nota"
                                   "</xCorrecao><xCondUso>Uso conforme a legislacao</xCondUso>"), "494"},
  };
  for (const auto& c : cases) {
    const std::string ret =
        Extract(f.Post("RecepcaoEvento", "NFeRecepcaoEvento4", f.Events({c.event}), c.section).body, "retEnvEvento");
    EXPECT_TRUE(testsupport::ValidarSchema(ret, "retEnvEvento_v1.00.xsd").empty()) << c.name << ret;
    EXPECT_EQ(All(ret, "cStat").back(), c.cStat) << c.name;
    // The first cOrgao belongs to the answer and follows the path that was called. The
    // cancellation sent to the national path carries 35 itself and is still answered by 91.
    EXPECT_EQ(Between(ret, "cOrgao"), c.section == "NFe_AN_H" ? "91" : "35") << c.name;
  }
  // The misrouted cancellation changed nothing.
  EXPECT_EQ(f.sim_.Note(key).cStat, 100);
}

// Starts with three documents about note 80 waiting for distribution: its summary, the full note
// with protocol, and the summary of a cancellation. They are numbered 1 to 3 in the order handed
// over, and the tests below depend on that order.
class SefazDistributionTest : public SefazSimulatorTest {
 protected:
  SefazDistributionTest() {
    key_ = NoteKey(80);
    sim_.Distribute("resNFe_v1.01.xsd",
                    std::string("<resNFe xmlns=\"") + kNfe + "\" versao=\"1.01\"><chNFe>" + key_ + "</chNFe><CNPJ>" +
                        kCnpj + "</CNPJ><xNome>EMPRESA TESTE LTDA</xNome><IE>123456789012</IE><dhEmi>2026-12-16T10:00:00"
                        "-03:00</dhEmi><tpNF>1</tpNF><vNF>10.00</vNF><digVal>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</digVal>"
                        "<dhRecbto>2026-12-16T10:00:05-03:00</dhRecbto><nProt>135260000000001</nProt>"
                        "<cSitNFe>1</cSitNFe></resNFe>");
    // Signed for real, because the schema of the full note requires a signature. The protocol then
    // takes its digVal from this signature, so both parts agree.
    const std::string note = SignedNote(key_);
    sim_.Distribute("procNFe_v4.00.xsd",
                    std::string("<nfeProc xmlns=\"") + kNfe + "\" versao=\"4.00\">" + note +
                        "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" +
                        key_ + "</chNFe><dhRecbto>2026-12-16T10:00:05-03:00</dhRecbto><nProt>135260000000001</nProt>"
                        "<digVal>" + Between(note, "DigestValue") + "</digVal><cStat>100</cStat><xMotivo>Autorizado o "
                        "uso da NF-e</xMotivo></infProt></protNFe></nfeProc>",
                    true);
    sim_.Distribute("resEvento_v1.01.xsd",
                    std::string("<resEvento xmlns=\"") + kNfe + "\" versao=\"1.01\"><cOrgao>35</cOrgao><CNPJ>" + kCnpj +
                        "</CNPJ><chNFe>" + key_ + "</chNFe><dhEvento>2026-12-16T11:00:00-03:00</dhEvento><tpEvento>110111"
                        "</tpEvento><nSeqEvento>1</nSeqEvento><xEvento>Cancelamento</xEvento><dhRecbto>2026-12-16T11:00:"
                        "05-03:00</dhRecbto><nProt>135260000000002</nProt></resEvento>");
  }

  // The form is the inner query: everything after a given NSU, one NSU, or one key. The answer
  // comes back without its SOAP wrapper, and is empty when there was none to read.
  std::string Query(const std::string& form) {
    const std::string request = std::string("<distDFeInt xmlns=\"") + kNfe + "\" versao=\"1.01\"><tpAmb>2</tpAmb>" +
                                "<cUFAutor>35</cUFAutor><CNPJ>" + kCnpj + "</CNPJ>" + form + "</distDFeInt>";
    const std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap12:Envelope "
                             "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><nfeDistDFeInteresse "
                             "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe\"><nfeDadosMsg>" +
                             request + "</nfeDadosMsg></nfeDistDFeInteresse></soap12:Body></soap12:Envelope>";
    return Extract(client_.Perform("POST", sim_.Url("NFe_AN_H", "NFeDistribuicaoDFe"),
                                   {"Content-Type: application/soap+xml; charset=utf-8"}, body)
                       .body,
                   "retDistDFeInt");
  }

  // Each docZip of the answer: {NSU, schema, content}.
  static std::vector<std::array<std::string, 3>> Documents(const std::string& ret) {
    std::vector<std::array<std::string, 3>> out;
    // The blank after the name is needed because docZip carries attributes, which Between and All
    // cannot match.
    for (size_t b = ret.find("<docZip "); b != std::string::npos; b = ret.find("<docZip ", b + 1)) {
      // The offsets 5 and 8 skip NSU=" and schema=" with their quotes. Both searches start at the
      // tag, so the order of the two attributes does not matter.
      const size_t nsu = ret.find("NSU=\"", b) + 5, schema = ret.find("schema=\"", b) + 8;
      const size_t open = ret.find('>', b) + 1, close = ret.find("</docZip>", b);
      out.push_back({ret.substr(nsu, ret.find('"', nsu) - nsu), ret.substr(schema, ret.find('"', schema) - schema),
                     ret.substr(open, close - open)});
    }
    return out;
  }

  std::string key_;
};

TEST_F(SefazDistributionTest, NsuQueryAnswers138WithDocumentsThatUnpackToValidOnes) {
  const std::string ret = Query("<distNSU><ultNSU>000000000000000</ultNSU></distNSU>");
  EXPECT_TRUE(testsupport::ValidarSchema(ret, "retDistDFeInt_v1.01.xsd").empty()) << ret;
  EXPECT_EQ(Between(ret, "cStat"), "138");
  // Asked from zero, all three documents come in one answer, so the last number delivered equals
  // the highest there is and the caller knows it is done.
  EXPECT_EQ(Between(ret, "ultNSU"), "000000000000003");
  EXPECT_EQ(Between(ret, "maxNSU"), "000000000000003");
  const auto docs = Documents(ret);
  ASSERT_EQ(docs.size(), 3u);
  const char* schemas[] = {"resNFe_v1.01.xsd", "procNFe_v4.00.xsd", "resEvento_v1.01.xsd"};
  for (size_t i = 0; i < docs.size(); ++i) {
    // Fourteen zeros and one digit make the 15-digit text; the index starts at 0 and the numbers
    // at 1.
    EXPECT_EQ(docs[i][0], "00000000000000" + std::to_string(i + 1));
    EXPECT_EQ(docs[i][1], schemas[i]);
    // Decoded by the base64 command and unpacked by Unzip, then checked against the schema that
    // the docZip itself names.
    const std::string xml = Unzip(FromBase64(docs[i][2], dir_.Path()));
    EXPECT_TRUE(testsupport::ValidarSchema(xml, schemas[i]).empty()) << schemas[i] << xml;
  }

  // One NSU; then nothing after the last one, its NSU echoed.
  std::string one = Query("<consNSU><NSU>000000000000002</NSU></consNSU>");
  EXPECT_TRUE(testsupport::ValidarSchema(one, "retDistDFeInt_v1.01.xsd").empty()) << one;
  ASSERT_EQ(Documents(one).size(), 1u);
  EXPECT_EQ(Documents(one)[0][1], "procNFe_v4.00.xsd");
  // The query asks for what comes after the given number. With 3 as the last one, nothing is left.
  one = Query("<distNSU><ultNSU>000000000000003</ultNSU></distNSU>");
  EXPECT_EQ(Between(one, "cStat"), "137");
  EXPECT_EQ(Between(one, "ultNSU"), "000000000000003");
  // Note 81 has no document waiting, so a query by its key brings none.
  EXPECT_EQ(Query("<consChNFe><chNFe>" + NoteKey(81) + "</chNFe></consChNFe>").find("<docZip"), std::string::npos);
}

TEST_F(SefazDistributionTest, HostileSwitchesProduceExactlyTheirValues) {
  const std::string all = "<distNSU><ultNSU>000000000000000</ultNSU></distNSU>";
  sim_.Fault(TSefazFault::DocZipBadBase64);
  // The text itself is damaged, so the base64 command refuses it and the result is empty.
  for (const auto& d : Documents(Query(all))) EXPECT_EQ(FromBase64(d[2], dir_.Path()), "") << d[2];

  sim_.Fault(TSefazFault::DocZipBadGzip);
  // Here the text decodes to some bytes, but these do not unpack. The two checks together place
  // the damage one layer further in than the fault before.
  for (const auto& d : Documents(Query(all))) {
    EXPECT_NE(FromBase64(d[2], dir_.Path()), "");
    EXPECT_EQ(Unzip(FromBase64(d[2], dir_.Path())), "");
  }

  sim_.Fault(TSefazFault::HostileNames);
  const auto hostile = Documents(Query(all));
  ASSERT_EQ(hostile.size(), 3u);
  for (const auto& d : hostile) {
    const std::string xml = Unzip(FromBase64(d[2], dir_.Path()));
    // The key is replaced in all three documents. A client that builds file names from chNFe would
    // get this value instead of 44 digits.
    EXPECT_EQ(All(xml, "chNFe"), (std::vector<std::string>{fakes::kSefazHostileName})) << xml;
    // The replacement must also reach the Id of the full note, or the real key would still show
    // there. The check below finds the hostile name in that attribute.
    EXPECT_EQ(xml.find("Id=\"NFe" + key_), std::string::npos);
  }
  // Index 1 is the full note, the one document of the three with an infNFe element.
  EXPECT_NE(Unzip(FromBase64(hostile[1][2], dir_.Path())).find(std::string("<infNFe Id=\"") + fakes::kSefazHostileName),
            std::string::npos);

  sim_.Fault(TSefazFault::LargeNsu);
  const std::string large = Query(all);
  EXPECT_TRUE(testsupport::ValidarSchema(large, "retDistDFeInt_v1.01.xsd").empty()) << large;
  // The fault moves the numbers up by 3000000000, so 3 becomes 3000000003, beyond a signed 32-bit
  // integer but still 15 digits as text.
  EXPECT_EQ(Between(large, "ultNSU"), "000003000000003");
  EXPECT_EQ(Between(large, "maxNSU"), "000003000000003");
  std::vector<std::string> nsus;
  for (const auto& d : Documents(large)) nsus.push_back(d[0]);
  EXPECT_EQ(nsus, (std::vector<std::string>{"000003000000001", "000003000000002", "000003000000003"}));
}

TEST_F(SefazSimulatorTest, CscIsQueriedCreatedAndRevokedInTheLayoutOfItsTables) {
  // The root is the first eight digits of kCnpj, and the extra data is needed for revoking alone.
  auto request = [](const std::string& indOp, const std::string& data = "") {
    return std::string("<admCscNFCe xmlns=\"") + kNfe + "\" versao=\"1.00\"><tpAmb>2</tpAmb><indOp>" + indOp +
           "</indOp><raizCNPJ>11222333</raizCNPJ>" + data + "</admCscNFCe>";
  };
  auto ask = [&](const std::string& data) {
    const std::string ret =
        Extract(Post("AdministrarCSCNFCe", "CscNFCe", data, "NFCe_SP_H").body, "retAdmCscNFCe");
    // Every answer, refusals included, is validated here against a schema the simulator supplies.
    EXPECT_TRUE(testsupport::ValidarSchema(ret, TSefazSimulator::FixtureSchema("retAdmCscNFCe_v1.00.xsd")).empty())
        << ret;
    return ret;
  };
  // With no code created yet, the query gives 153. The steps that follow build on each other:
  // create, list, revoke.
  EXPECT_EQ(Between(ask(request("1")), "cStat"), "153");
  const std::string created = ask(request("2"));
  EXPECT_EQ(Between(created, "cStat"), "151");
  EXPECT_EQ(Between(created, "indOp"), "2");
  const std::string id = Between(created, "idCsc"), code = Between(created, "codigoCsc");
  EXPECT_EQ(id, "000001");
  EXPECT_EQ(code.size(), 16u);
  const std::string listed = ask(request("1"));
  EXPECT_EQ(Between(listed, "cStat"), "150");
  EXPECT_EQ(Between(listed, "codigoCsc"), code);
  // Revoking names both the id and the code, taken from the answer to the creation.
  const std::string revoke = request("3", "<dadosCsc><idCsc>" + id + "</idCsc><codigoCsc>" + code +
                                              "</codigoCsc></dadosCsc>");
  ASSERT_TRUE(testsupport::ValidarSchema(revoke, TSefazSimulator::FixtureSchema("admCscNFCe_v1.00.xsd")).empty());
  EXPECT_EQ(Between(ask(revoke), "cStat"), "152");
  // The same request a second time finds nothing to revoke and gets the 153 of the empty start
  // again.
  EXPECT_EQ(Between(ask(revoke), "cStat"), "153");
  // An operation outside the known ones is a schema failure, 215, but the answer still keeps its
  // layout.
  EXPECT_EQ(Between(ask(request("9")), "cStat"), "215");
}

TEST_F(SefazSimulatorTest, OlderLayoutNamesStateAndVersionInTheHeader) {
  // In version 3.10 the state and the data version are also given in a SOAP header. The message
  // stays the same in all three requests, so the codes below depend on the header alone.
  const std::string older = std::string("<consStatServ xmlns=\"") + kNfe + "\" versao=\"3.10\"><tpAmb>2</tpAmb>"
                            "<cUF>35</cUF><xServ>STATUS</xServ></consStatServ>";
  auto send = [&](const std::string& header) {
    const std::string body =
        std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>") +
        "<soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">" + header +
        "<soap12:Body><nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NfeStatusServico2\">" + older +
        "</nfeDadosMsg></soap12:Body></soap12:Envelope>";
    return Extract(client_.Perform("POST", sim_.Url("NFe_SP_H", "NfeStatusServico"), {}, body).body,
                   "retConsStatServ");
  };
  std::string ret = send("<soap12:Header><nfeCabecMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/"
                         "NfeStatusServico2\"><cUF>35</cUF><versaoDados>3.10</versaoDados></nfeCabecMsg>"
                         "</soap12:Header>");
  // The answer follows the version of the request and is checked against the 3.10 schema, not the
  // 4.00 one.
  EXPECT_TRUE(testsupport::ValidarSchema(ret, "retConsStatServ_v3.10.xsd").empty()) << ret;
  EXPECT_EQ(Between(ret, "cStat"), "107");
  EXPECT_EQ(sim_.Requests().back().headerUF, "35");
  EXPECT_EQ(sim_.Requests().back().headerVersion, "3.10");

  ret = send("");
  // No header at all gives 409, because the state is missing. With the state given but no
  // versaoDados, the second request gets 411.
  EXPECT_EQ(Between(ret, "cStat"), "409");
  ret = send("<soap12:Header><nfeCabecMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NfeStatusServico2\">"
             "<cUF>35</cUF></nfeCabecMsg></soap12:Header>");
  EXPECT_EQ(Between(ret, "cStat"), "411");
}

TSefazOptions TwoRequests() {
  TSefazOptions options;
  // Small enough for a test to reach the limit with three requests.
  options.maxRequests = 2;
  return options;
}

// The fixture with a simulator that serves two requests and refuses those after them.
class SefazSimulatorBoundsTest : public SefazSimulatorTest {
 protected:
  SefazSimulatorBoundsTest() : SefazSimulatorTest(TwoRequests()) {}
};

TEST_F(SefazSimulatorBoundsTest, RequestsPastTheBoundAndOversizedOrUnreadableOnesAreRefused) {
  // Larger than the bound: refused before the body is read.
  net::THttpResponse r = Post("NfeStatusServico", "NFeStatusServico4",
                              StatusRequest() + "<!--" + std::string(5 * 1024 * 1024, 'x') + "-->");
  // The client may see the 413 or the connection closed while it still sends.
  if (r.Completed()) {
    EXPECT_EQ(r.status, 413);
  }
  // The oversized request was not recorded. It does not use up the allowance of two either, since
  // both requests below are still answered.
  EXPECT_TRUE(sim_.Requests().empty());

  r = Post("NfeStatusServico", "NFeStatusServico4", StatusRequest());
  EXPECT_EQ(Between(Extract(r.body, "retConsStatServ"), "cStat"), "107");
  r = Post("NfeStatusServico", "NFeStatusServico4", StatusRequest());
  EXPECT_EQ(Between(Extract(r.body, "retConsStatServ"), "cStat"), "107");
  r = Post("NfeStatusServico", "NFeStatusServico4", StatusRequest());
  // The third one is turned away with 503 and a SOAP fault, so the client gets a readable answer
  // and not a closed connection.
  EXPECT_EQ(r.status, 503);
  EXPECT_NE(r.body.find("<soap:Fault>"), std::string::npos);
}

}  // namespace
