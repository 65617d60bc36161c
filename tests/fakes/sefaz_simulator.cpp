#include "fakes/sefaz_simulator.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "support/schema_validation.h"
#include "support/temp_dir.h"

extern char** environ;

namespace fakes {

namespace {

constexpr const char* kNfeNs = "http://www.portalfiscal.inf.br/nfe";
constexpr const char* kSoap12Ns = "http://www.w3.org/2003/05/soap-envelope";
constexpr const char* kVerAplic = "SIMULADOR-1.0";
// Requests larger than this are refused before parsing, as a real service would.
constexpr size_t kMaxBody = 4 * 1024 * 1024;

struct TDocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using TDoc = std::unique_ptr<xmlDoc, TDocFree>;

TDoc Parse(const std::string& text) {
  // No network and no entity expansion: the input comes from outside.
  return TDoc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "request.xml", nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

xmlNode* FirstElement(xmlNode* node) {
  for (xmlNode* c = node ? node->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) return c;
  return nullptr;
}

bool Named(const xmlNode* node, const char* name, const char* ns = nullptr) {
  if (!node || xmlStrcmp(node->name, BAD_CAST name) != 0) return false;
  return !ns || (node->ns && xmlStrcmp(node->ns->href, BAD_CAST ns) == 0);
}

// Text of the first descendant element with that name, in document order.
std::string Field(xmlNode* node, const char* name) {
  for (xmlNode* c = node ? node->children : nullptr; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    if (Named(c, name)) {
      xmlChar* t = xmlNodeGetContent(c);
      std::string s = t ? reinterpret_cast<const char*>(t) : "";
      xmlFree(t);
      return s;
    }
    if (std::string s = Field(c, name); !s.empty()) return s;
  }
  return "";
}

std::string Attribute(xmlNode* node, const char* name) {
  xmlChar* v = node ? xmlGetProp(node, BAD_CAST name) : nullptr;
  std::string s = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return s;
}

// The element's own text. Data messages declare their namespace themselves; one leaning on the envelope's
// declarations does not parse alone and is refused by the schema check.
std::string Dump(xmlDoc* doc, xmlNode* node) {
  xmlBuffer* buffer = xmlBufferCreate();
  xmlNodeDump(buffer, doc, node, 0, 0);
  std::string s(reinterpret_cast<const char*>(xmlBufferContent(buffer)), static_cast<size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return s;
}

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Tag(const char* name, const std::string& value) {
  return std::string("<") + name + ">" + Escape(value) + "</" + name + ">";
}

// The services by the endpoint table's key: the WSDL the answer is wrapped for.
struct TServiceInfo {
  const char* key;
  const char* wsdl;
  const char* request;  // root element of the data message
};

constexpr TServiceInfo kServices[] = {
    {"NfeStatusServico", "NFeStatusServico4", "consStatServ"},
    {"NfeConsultaProtocolo", "NFeConsultaProtocolo4", "consSitNFe"},
    {"NfeInutilizacao", "NFeInutilizacao4", "inutNFe"},
    {"NfeAutorizacao", "NFeAutorizacao4", "enviNFe"},
    {"NfeRetAutorizacao", "NFeRetAutorizacao4", "consReciNFe"},
    {"RecepcaoEvento", "NFeRecepcaoEvento4", "envEvento"},
    {"NfeConsultaCadastro", "CadConsultaCadastro4", "ConsCad"},
    {"AdministrarCSCNFCe", "CscNFCe", "admCscNFCe"},
    {"NFeDistribuicaoDFe", "NFeDistribuicaoDFe", "distDFeInt"},
    {"EventoEPEC", "NFeRecepcaoEvento4", "envEvento"},
};

const TServiceInfo* FindService(const std::string& key) {
  for (const auto& s : kServices)
    if (key == s.key) return &s;
  return nullptr;
}

// Modulus-11 check digit of the first 43 digits of an access key.
bool KeyDigitValid(const std::string& key) {
  if (key.size() != 44) return false;
  for (char c : key)
    if (c < '0' || c > '9') return false;
  int sum = 0, weight = 2;
  for (int i = 42; i >= 0; --i) {
    sum += (key[static_cast<size_t>(i)] - '0') * weight;
    weight = weight == 9 ? 2 : weight + 1;
  }
  int digit = 11 - sum % 11;
  if (digit >= 10) digit = 0;
  return key[43] - '0' == digit;
}

std::string SoapAnswer(const std::string& wsdl, const std::string& result, bool escaped) {
  const std::string content = escaped ? Escape(result) : result;
  // Distribution answers in its operation's response element, the others in nfeResultMsg.
  const bool distribution = wsdl == "NFeDistribuicaoDFe";
  const std::string open = distribution ? "<nfeDistDFeInteresseResponse xmlns=\"" + std::string(kNfeNs) + "/wsdl/" +
                                              wsdl + "\"><nfeDistDFeInteresseResult>"
                                        : "<nfeResultMsg xmlns=\"" + std::string(kNfeNs) + "/wsdl/" + wsdl + "\">";
  const std::string close =
      distribution ? "</nfeDistDFeInteresseResult></nfeDistDFeInteresseResponse>" : "</nfeResultMsg>";
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"") + kSoap12Ns +
         "\"><soap:Body>" + open + content + close + "</soap:Body></soap:Envelope>";
}

std::string SoapFault(const std::string& text) {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"") + kSoap12Ns +
         "\"><soap:Body><soap:Fault><soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code><soap:Reason>"
         "<soap:Text xml:lang=\"pt-BR\">" + Escape(text) + "</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>";
}

TStubResponse Soap(int status, const std::string& reason, std::string body) {
  return Reply(status, reason, std::move(body), {{"Content-Type", "application/soap+xml; charset=utf-8"}});
}

std::string Reason(int cStat) {
  switch (cStat) {
    case 102: return "Inutilização de número homologado";
    case 107: return "Serviço em Operação";
    case 137: return "Nenhum documento localizado";
    case 108: return "Serviço Paralisado Momentaneamente (curto prazo)";
    case 109: return "Serviço Paralisado sem Previsão";
    case 215: return "Rejeição: Falha no schema XML";
    case 217: return "Rejeição: NF-e não consta na base de dados da SEFAZ";
    case 236: return "Rejeição: Chave de Acesso com dígito verificador inválido";
    case 252: return "Rejeição: Ambiente informado diverge do Ambiente de recebimento";
    case 259: return "Rejeição: CNPJ da consulta não cadastrado como contribuinte na UF";
    case 297: return "Rejeição: Assinatura difere do calculado";
    case 563: return "Rejeição: Já existe pedido de Inutilização com a mesma faixa de inutilização";
    default: return "Rejeição: código " + std::to_string(cStat);
  }
}

// A program run with its arguments as given (no shell); its exit code, or -1.
int Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TSefazSimulator::TSefazSimulator(TSefazOptions options) : options_(options) {
  TStubOptions stub;
  stub.tls = true;
  stub.requireClientCert = options_.requireClientCert || options_.trial;
  stub.anyClientCert = options_.trial;
  stub.foreignCa = options_.foreignServerCa;
  stub.dnsNames = {"localhost"};
  stub_ = std::make_unique<THttpStub>(stub);
  stub_->SetHandler([this](const TStubRequest& r) { return Handle(r); });
}

TSefazSimulator::~TSefazSimulator() = default;

int TSefazSimulator::Port() const { return stub_->Port(); }

std::string TSefazSimulator::Url(const std::string& section, const std::string& service) const {
  return stub_->BaseUrl() + "/" + section + "/" + service;
}

std::string TSefazSimulator::CaFile() const { return stub_->CaFile(); }

TTaxpayerCertificate TSefazSimulator::IssueTaxpayer(const std::string& cnpj) const {
  TTaxpayerOptions o;
  o.commonName = "EMPRESA TESTE LTDA:" + cnpj;
  o.cnpjOtherName = cnpj;
  return stub_->Ca().IssueTaxpayer(o);
}

void TSefazSimulator::WriteEndpointFile(const std::filesystem::path& file, bool allStates) const {
  static const char* kAll[] = {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
                               "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};
  static const char* kStateServices[] = {"NfeStatusServico", "NfeAutorizacao",  "NfeRetAutorizacao",
                                         "NfeConsultaProtocolo", "NfeInutilizacao", "RecepcaoEvento",
                                         "NfeConsultaCadastro"};
  std::string ini = "; Endereços do simulador SEFAZ em 127.0.0.1:" + std::to_string(Port()) + "\n";
  auto section = [&](const std::string& name, std::initializer_list<const char*> services, bool nfce) {
    ini += "\n[" + name + "]\n";
    for (const char* s : services) {
      const char* version = std::string(s) == "NfeConsultaCadastro" ? "2.00" : "4.00";
      ini += std::string(s) + "_" + version + "=" + Url(name, s) + "\n";
    }
    if (nfce) {
      ini += "URL-QRCode_2.00=" + stub_->BaseUrl() + "/" + name + "/qrcode\n";
      ini += "URL-ConsultaNFCe_2.00=" + stub_->BaseUrl() + "/" + name + "/consulta\n";
    }
  };
  for (const char* env : {"H", "P"}) {
    const std::string e = env;
    auto state = [&](const std::string& prefix, const std::string& uf, bool nfce) {
      ini += "\n[" + prefix + "_" + uf + "_" + e + "]\n";
      for (const char* s : kStateServices) {
        const char* version = std::string(s) == "NfeConsultaCadastro" ? "2.00" : "4.00";
        ini += std::string(s) + "_" + version + "=" + Url(prefix + "_" + uf + "_" + e, s) + "\n";
      }
      if (nfce) {
        ini += "AdministrarCSCNFCe_4.00=" + Url(prefix + "_" + uf + "_" + e, "AdministrarCSCNFCe") + "\n";
        ini += "URL-QRCode_2.00=" + stub_->BaseUrl() + "/" + prefix + "_" + uf + "_" + e + "/qrcode\n";
        ini += "URL-ConsultaNFCe_2.00=" + stub_->BaseUrl() + "/" + prefix + "_" + uf + "_" + e + "/consulta\n";
      }
    };
    if (allStates) {
      for (const char* uf : kAll) {
        state("NFe", uf, false);
        state("NFCe", uf, true);
      }
    } else {
      state("NFe", "SP", false);
      state("NFCe", "SP", true);
      // A state served wholly by the shared authoriser.
      ini += "\n[NFe_RJ_" + e + "]\nUsar=NFe_SVRS_" + e + "\n";
    }
    section("NFe_SVRS_" + e,
            {"NfeStatusServico", "NfeAutorizacao", "NfeRetAutorizacao", "NfeConsultaProtocolo", "NfeInutilizacao",
             "RecepcaoEvento"},
            false);
    section("NFe_SVC-AN_" + e,
            {"NfeStatusServico", "NfeAutorizacao", "NfeRetAutorizacao", "NfeConsultaProtocolo", "RecepcaoEvento"},
            false);
    section("NFe_SVC-RS_" + e,
            {"NfeStatusServico", "NfeAutorizacao", "NfeRetAutorizacao", "NfeConsultaProtocolo", "RecepcaoEvento"},
            false);
    ini += "\n[NFe_AN_" + e + "]\n";
    ini += "RecepcaoEvento_4.00=" + Url("NFe_AN_" + e, "RecepcaoEvento") + "\n";
    ini += "EventoEPEC_4.00=" + Url("NFe_AN_" + e, "EventoEPEC") + "\n";
    ini += "NFeDistribuicaoDFe_1.01=" + Url("NFe_AN_" + e, "NFeDistribuicaoDFe") + "\n";
  }
  WriteTestFile(file, ini);
}

void TSefazSimulator::Script(const std::string& service, TSefazScript script) {
  std::lock_guard lock(mutex_);
  scripts_[service].push_back(std::move(script));
}

void TSefazSimulator::Fault(TSefazFault fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(fault);
}

std::vector<TSefazRequest> TSefazSimulator::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string TSefazSimulator::Now() const {
  // Brasília time with its offset, as the services write it.
  std::time_t t = std::time(nullptr) - 3 * 3600;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S-03:00", &tm);
  return buf;
}

TStubResponse TSefazSimulator::Handle(const TStubRequest& request) {
  TSefazRequest seen;
  seen.path = request.target;
  seen.contentType = request.Header("Content-Type");
  seen.soapAction = request.Header("SOAPAction");
  if (seen.soapAction.size() >= 2 && seen.soapAction.front() == '"' && seen.soapAction.back() == '"')
    seen.soapAction = seen.soapAction.substr(1, seen.soapAction.size() - 2);
  seen.clientSubject = request.clientSubject;
  seen.envelope = request.body;
  if (size_t slash = seen.path.find('/', 1); seen.path.size() > 1 && slash != std::string::npos) {
    seen.section = seen.path.substr(1, slash - 1);
    seen.service = seen.path.substr(slash + 1);
  }

  TSefazFault fault = TSefazFault::None;
  std::optional<TStubResponse> early;
  {
    std::lock_guard lock(mutex_);
    if (!faults_.empty()) {
      fault = faults_.front();
      faults_.erase(faults_.begin());
    }
  }
  const TServiceInfo* service = FindService(seen.service);
  std::string wsdl = service ? service->wsdl : "";
  std::string result;
  if (request.method != "POST") {
    early = Reply(405, "Method Not Allowed");
  } else if (!service) {
    early = Reply(404, "Not Found");
  } else if (request.body.size() > kMaxBody) {
    early = Reply(413, "Payload Too Large");
  } else {
    result = Answer(seen.service, seen, wsdl);
    if (result.empty()) early = Soap(500, "Internal Server Error", SoapFault("Envelope SOAP ilegível"));
  }
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(seen);
  }
  if (early) return *early;

  switch (fault) {
    case TSefazFault::None: break;
    case TSefazFault::EscapedResult: return Soap(200, "OK", SoapAnswer(wsdl, result, true));
    case TSefazFault::SoapFault500:
      return Soap(500, "Internal Server Error", SoapFault("Servidor indisponível"));
    case TSefazFault::EmptyBody: return Soap(200, "OK", "");
    case TSefazFault::MalformedXml: {
      std::string whole = SoapAnswer(wsdl, result, false);
      return Soap(200, "OK", whole.substr(0, whole.size() / 2));
    }
    case TSefazFault::Hold: {
      TStubResponse r;
      r.hang = true;
      return r;
    }
    case TSefazFault::Cut: {
      TStubResponse r = Soap(200, "OK", SoapAnswer(wsdl, result, false));
      r.cutAfter = static_cast<long>(r.body.size() / 2);
      return r;
    }
    case TSefazFault::Redirect:
      return Reply(302, "Found", "", {{"Location", Url(seen.section, "moved")}});
  }
  return Soap(200, "OK", SoapAnswer(wsdl, result, false));
}

// The result element for a readable envelope; empty when the envelope is not one.
std::string TSefazSimulator::Answer(const std::string& serviceKey, TSefazRequest& seen, std::string& wsdl) {
  TDoc envelope = Parse(seen.envelope);
  if (!envelope) return "";
  xmlNode* root = xmlDocGetRootElement(envelope.get());
  if (!Named(root, "Envelope", kSoap12Ns)) return "";
  xmlNode* body = nullptr;
  for (xmlNode* c = FirstElement(root); c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && Named(c, "Body", kSoap12Ns)) body = c;
  xmlNode* holder = FirstElement(body);
  // Distribution and the registry of MT wrap the data message once more.
  if (Named(holder, "nfeDistDFeInteresse") || Named(holder, "consultaCadastro")) holder = FirstElement(holder);
  if (!Named(holder, "nfeDadosMsg")) return "";
  xmlNode* data = FirstElement(holder);
  if (!data) return "";
  seen.dataMessage = Dump(envelope.get(), data);

  std::optional<TSefazScript> script;
  {
    std::lock_guard lock(mutex_);
    auto& queue = scripts_[serviceKey];
    if (!queue.empty()) {
      script = queue.front();
      queue.erase(queue.begin());
    }
  }
  TDoc message = Parse(seen.dataMessage);
  xmlNode* element = xmlDocGetRootElement(message.get());
  const std::string name = element ? reinterpret_cast<const char*>(element->name) : "";
  // The registry's element is "ConsCad", its schema file "consCad".
  const std::string schemaFile = (name == "ConsCad" ? "consCad" : name) + "_v" + Attribute(element, "versao") + ".xsd";
  const bool schemaOk = element && testsupport::ValidarSchema(seen.dataMessage, schemaFile).empty();
  const TServiceInfo* info = FindService(serviceKey);
  wsdl = info->wsdl;
  const std::string expected = info->request;

  std::optional<TSefazScript> rejection;
  if (!schemaOk || name != expected) rejection = TSefazScript{215, Reason(215), "", ""};
  if (expected == "consStatServ") return Status(message.get(), rejection ? rejection : script);
  if (expected == "consSitNFe") return Consult(message.get(), rejection ? rejection : script);
  if (expected == "inutNFe") return Voiding(message.get(), seen.dataMessage, rejection ? rejection : script);
  if (expected == "ConsCad") return Registry(message.get(), rejection ? rejection : script);
  if (expected == "distDFeInt") return Distribution(message.get(), rejection ? rejection : script);
  return Status(message.get(), TSefazScript{215, Reason(215), "", ""});
}

std::string TSefazSimulator::Registry(void* doc, const std::optional<TSefazScript>& script) {
  xmlNode* root = xmlDocGetRootElement(static_cast<xmlDoc*>(doc));
  std::string uf = Field(root, "UF");
  if (uf.size() != 2) uf = "SP";
  // The asked document is echoed only in a form the answer's layout allows.
  std::string cnpj = Field(root, "CNPJ");
  if (cnpj.size() != 14 || cnpj.find_first_not_of("0123456789") != std::string::npos) cnpj.clear();
  const int cStat = script && script->cStat ? script->cStat : 259;
  const std::string motivo = script && !script->xMotivo.empty() ? script->xMotivo : Reason(cStat);
  return std::string("<retConsCad xmlns=\"") + kNfeNs + "\" versao=\"2.00\"><infCons>" + Tag("verAplic", kVerAplic) +
         Tag("cStat", std::to_string(cStat)) + Tag("xMotivo", motivo) + Tag("UF", uf) + Tag("CNPJ", cnpj) +
         Tag("dhCons", Now()) + Tag("cUF", std::to_string(options_.cUF)) + "</infCons></retConsCad>";
}

std::string TSefazSimulator::Distribution(void* doc, const std::optional<TSefazScript>& script) {
  xmlNode* root = xmlDocGetRootElement(static_cast<xmlDoc*>(doc));
  std::string tpAmb = Field(root, "tpAmb");
  if (tpAmb != "1" && tpAmb != "2") tpAmb = "2";
  // NSUs stay texts of 15 digits: values above 2^31 must come back unchanged.
  std::string nsu = Field(root, "ultNSU");
  if (nsu.empty()) nsu = Field(root, "NSU");
  if (nsu.size() != 15 || nsu.find_first_not_of("0123456789") != std::string::npos) nsu = std::string(15, '0');
  const int cStat = script && script->cStat ? script->cStat : 137;
  const std::string motivo = script && !script->xMotivo.empty() ? script->xMotivo : Reason(cStat);
  return std::string("<retDistDFeInt xmlns=\"") + kNfeNs + "\" versao=\"1.01\">" + Tag("tpAmb", tpAmb) +
         Tag("verAplic", kVerAplic) + Tag("cStat", std::to_string(cStat)) + Tag("xMotivo", motivo) +
         Tag("dhResp", Now()) + Tag("ultNSU", nsu) + Tag("maxNSU", nsu) + "</retDistDFeInt>";
}

std::string TSefazSimulator::Status(void* doc, const std::optional<TSefazScript>& script) {
  xmlNode* root = xmlDocGetRootElement(static_cast<xmlDoc*>(doc));
  std::string tpAmb = Field(root, "tpAmb");
  if (tpAmb != "1" && tpAmb != "2") tpAmb = "2";
  const int cStat = script && script->cStat ? script->cStat : 107;
  const std::string motivo = script && !script->xMotivo.empty() ? script->xMotivo : Reason(cStat);
  std::string x = std::string("<retConsStatServ xmlns=\"") + kNfeNs + "\" versao=\"4.00\">" + Tag("tpAmb", tpAmb) +
                  Tag("verAplic", kVerAplic) + Tag("cStat", std::to_string(cStat)) + Tag("xMotivo", motivo) +
                  Tag("cUF", std::to_string(options_.cUF)) + Tag("dhRecbto", Now()) + Tag("tMed", "1");
  if (script && !script->dhRetorno.empty()) x += Tag("dhRetorno", script->dhRetorno);
  if (script && !script->xObs.empty()) x += Tag("xObs", script->xObs);
  return x + "</retConsStatServ>";
}

std::string TSefazSimulator::Consult(void* doc, const std::optional<TSefazScript>& script) {
  xmlNode* root = xmlDocGetRootElement(static_cast<xmlDoc*>(doc));
  std::string tpAmb = Field(root, "tpAmb");
  std::string key = Field(root, "chNFe");
  int cStat = 217;
  if (script && script->cStat) cStat = script->cStat;
  else if (tpAmb != "2") cStat = 252;
  else if (!KeyDigitValid(key)) cStat = 236;
  if (tpAmb != "1" && tpAmb != "2") tpAmb = "2";
  // The key is echoed only when it has the key's form, so the answer stays valid.
  if (key.size() != 44 || key.find_first_not_of("0123456789") != std::string::npos) key = std::string(44, '0');
  const std::string motivo = script && !script->xMotivo.empty() ? script->xMotivo : Reason(cStat);
  return std::string("<retConsSitNFe xmlns=\"") + kNfeNs + "\" versao=\"4.00\">" + Tag("tpAmb", tpAmb) +
         Tag("verAplic", kVerAplic) + Tag("cStat", std::to_string(cStat)) + Tag("xMotivo", motivo) +
         Tag("cUF", std::to_string(options_.cUF)) + Tag("dhRecbto", Now()) + Tag("chNFe", key) + "</retConsSitNFe>";
}

std::string TSefazSimulator::Voiding(void* doc, const std::string& message, const std::optional<TSefazScript>& script) {
  xmlNode* root = xmlDocGetRootElement(static_cast<xmlDoc*>(doc));
  std::string tpAmb = Field(root, "tpAmb");
  TVoided range{Field(root, "CNPJ"), Field(root, "mod"), Field(root, "serie")};
  const std::string ano = Field(root, "ano");
  const std::string ini = Field(root, "nNFIni"), fin = Field(root, "nNFFin");
  int cStat = 102;
  if (script && script->cStat) {
    cStat = script->cStat;
  } else if (tpAmb != "2") {
    cStat = 252;
  } else if (!SignatureValid(message, "infInut")) {
    cStat = 297;
  } else {
    range.first = std::stol(ini);
    range.last = std::stol(fin);
    std::lock_guard lock(mutex_);
    for (const auto& v : voided_)
      if (v.cnpj == range.cnpj && v.mod == range.mod && v.serie == range.serie && v.first == range.first &&
          v.last == range.last)
        cStat = 563;
    if (cStat == 102) voided_.push_back(range);
  }
  if (tpAmb != "1" && tpAmb != "2") tpAmb = "2";
  const std::string motivo = script && !script->xMotivo.empty() ? script->xMotivo : Reason(cStat);
  std::string x = std::string("<retInutNFe xmlns=\"") + kNfeNs + "\" versao=\"4.00\"><infInut>" + Tag("tpAmb", tpAmb) +
                  Tag("verAplic", kVerAplic) + Tag("cStat", std::to_string(cStat)) + Tag("xMotivo", motivo) +
                  Tag("cUF", std::to_string(options_.cUF));
  if (cStat == 102) {
    std::string nProt;
    {
      std::lock_guard lock(mutex_);
      char buf[64];
      std::snprintf(buf, sizeof buf, "%02d%.2s%011ld", options_.cUF, ano.c_str(), ++protocolCounter_);
      nProt = buf;
    }
    x += Tag("ano", ano) + Tag("CNPJ", range.cnpj) + Tag("mod", range.mod) + Tag("serie", range.serie) +
         Tag("nNFIni", ini) + Tag("nNFFin", fin) + Tag("dhRecbto", Now()) + Tag("nProt", nProt);
  } else {
    x += Tag("dhRecbto", Now());
  }
  return x + "</infInut></retInutNFe>";
}

bool TSefazSimulator::SignatureValid(const std::string& xml, const std::string& idElement) const {
  testsupport::TempDir dir;
  const auto file = dir / "signed.xml";
  WriteTestFile(file, xml);
  std::vector<std::string> args = {"xmlsec1", "--verify", "--id-attr:Id", std::string(kNfeNs) + ":" + idElement};
  if (options_.trial) {
    args.push_back("--insecure");
  } else {
    args.push_back("--trusted-pem");
    args.push_back(CaFile());
  }
  args.push_back(file.string());
  return Run(args) == 0;
}

}  // namespace fakes
