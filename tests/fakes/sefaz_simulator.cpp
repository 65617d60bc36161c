/*
 * Answers SOAP requests over HTTPS as the Brazilian invoice services do. Handle takes a request
 * from the HTTP stub, draws a queued fault and gives the envelope to Answer, which unwraps the
 * data message, checks its schema and passes it to the method for that service; the result is then
 * wrapped, or spoiled by the fault. Notes, batches, voided ranges, CSC codes and documents stay in
 * memory, so a note authorised by one request can be consulted, cancelled or refused as a
 * duplicate by a later one. One mutex guards this state: methods hold it briefly and call other
 * locking methods only outside it.
 */
#include "fakes/sefaz_simulator.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>
#include <ctime>
#include <fstream>
#include <functional>

#include "support/schema_validation.h"
#include "support/temp_dir.h"

// Run hands this to posix_spawnp, so the child program inherits the environment of this process.
extern char** environ;

namespace fakes {

namespace {

// Besides the answers' own elements, this is the stem of the WSDL namespaces built in SoapAnswer
// and part of the element name given to xmlsec1, so a change here also affects signature checks.
constexpr const char* kNfeNs = "http://www.portalfiscal.inf.br/nfe";
// Only this SOAP version is accepted: an envelope in another namespace makes Answer return an
// empty result, which Handle turns into status 500.
constexpr const char* kSoap12Ns = "http://www.w3.org/2003/05/soap-envelope";
constexpr const char* kVerAplic = "SIMULADOR-1.0";
// Requests larger than this are refused before parsing, as a real service would.
constexpr size_t kMaxBody = 4 * 1024 * 1024;

// Frees the whole tree when the owner goes out of scope, so the early returns need no cleanup.
// Every xmlNode pointer taken from a document belongs to it and must not be used after its TDoc is
// gone.
struct TDocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using TDoc = std::unique_ptr<xmlDoc, TDocFree>;

// A malformed text gives a null document, since no recovery option is set. Callers either test for
// it or go through xmlDocGetRootElement, which gives null for a null document.
TDoc Parse(const std::string& text) {
  // No network and no entity expansion: the input comes from outside.
  return TDoc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "request.xml", nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

// Skips the blanks, comments and other nodes between elements, which a formatted envelope is full
// of. A null node gives null, so calls can be chained without a test at each step.
xmlNode* FirstElement(xmlNode* node) {
  for (xmlNode* c = node ? node->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) return c;
  return nullptr;
}

// Compares the local name, whatever the prefix. Without ns the namespace is not looked at; with ns
// an element that has no namespace does not match.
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
    // An empty result from the subtree counts as not found, so the search goes on with the next
    // sibling. A matching direct child, in contrast, ends the search of its level even when its
    // text is empty.
    if (std::string s = Field(c, name); !s.empty()) return s;
  }
  return "";
}

// A missing attribute, an empty one and a null node all give an empty string. xmlGetProp returns a
// copy that the caller owns, hence the xmlFree after the text is taken over.
std::string Attribute(xmlNode* node, const char* name) {
  xmlChar* v = node ? xmlGetProp(node, BAD_CAST name) : nullptr;
  std::string s = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return s;
}

// The element's own text. Data messages declare their namespace themselves; one leaning on the envelope's
// declarations does not parse alone and is refused by the schema check.
std::string Dump(xmlDoc* doc, xmlNode* node) {
  // Level 0 and format 0 write the node as it stands, with no indentation added. New blanks inside
  // a signed element would change its digest, and SignatureValid would then refuse a good
  // signature.
  xmlBuffer* buffer = xmlBufferCreate();
  xmlNodeDump(buffer, doc, node, 0, 0);
  std::string s(reinterpret_cast<const char*>(xmlBufferContent(buffer)), static_cast<size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return s;
}

// Works through the text once, character by character, so the ampersand of an entity just written
// is not escaped again: a<b&c becomes a&lt;b&amp;c. The apostrophe is left alone, so an attribute
// filled with this text must be written in double quotes.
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

// The value is always escaped, so it must be plain text. Nested elements have to be joined around
// the call, as the handlers do; passed as the value, their tags would arrive as text.
std::string Tag(const char* name, const std::string& value) {
  return std::string("<") + name + ">" + Escape(value) + "</" + name + ">";
}

// The services by the endpoint table's key: the WSDL the answer is wrapped for.
struct TServiceInfo {
  const char* key;
  const char* wsdl;
  const char* request;  // root element of the data message
};

// A key missing here gets a 404 from Handle. The two event rows share WSDL and root element and
// differ only in their address. A new row also needs a branch in Answer, which otherwise falls
// through to a status answer with code 215.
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

// Returns a pointer into the constant table, so it stays valid for the whole run, or null for an
// unknown key. The comparison is exact, upper and lower case included.
const TServiceInfo* FindService(const std::string& key) {
  for (const auto& s : kServices)
    if (key == s.key) return &s;
  return nullptr;
}

// Modulus-11 check digit of the first 43 digits of an access key.
char KeyDigit(const std::string& key) {
  int sum = 0, weight = 2;
  // Walks from the digit next to the check digit to the left with weights 2 to 9, then 2 again.
  // For 42 zeros followed by a 1 the sum is 2 and the check digit 11 - 2 = 9. The key must hold at
  // least 43 digits, because the positions are read without a test.
  for (int i = 42; i >= 0; --i) {
    sum += (key[static_cast<size_t>(i)] - '0') * weight;
    weight = weight == 9 ? 2 : weight + 1;
  }
  int digit = 11 - sum % 11;
  // Remainders 0 and 1 give 11 and 10, which do not fit in one digit; both become 0.
  if (digit >= 10) digit = 0;
  return static_cast<char>('0' + digit);
}

// Length and digits are tested first because KeyDigit reads fixed positions and subtracts '0'
// without checking either.
bool KeyDigitValid(const std::string& key) {
  if (key.size() != 44) return false;
  for (char c : key)
    if (c < '0' || c > '9') return false;
  return key[43] == KeyDigit(key);
}

std::string Base64(const std::string& bytes) {
  // Four characters for each started group of three bytes, plus one for the null that
  // EVP_EncodeBlock writes at the end. Five bytes give 4 * 2 + 1 = 9 places; the call returns 8
  // and the resize drops the last place.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Standard alphabet, blanks and line breaks ignored; nullopt when the text is no Base64.
std::optional<std::string> FromBase64(const std::string& text) {
  std::string clean;
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') clean += c;
  // Checked after the blanks are gone, since line breaks would upset the count. An empty text is
  // refused as well, so a success always comes from at least one group of four characters.
  if (clean.empty() || clean.size() % 4 != 0) return std::nullopt;
  std::string out(clean.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
  if (n < 0) return std::nullopt;
  size_t size = static_cast<size_t>(n);
  // EVP_DecodeBlock counts padding as zero bytes, so each trailing equals sign takes one byte off.
  // For TQ== it returns 3, the two signs remove 2, and the single byte M remains.
  if (clean.size() >= 1 && clean[clean.size() - 1] == '=') --size;
  if (clean.size() >= 2 && clean[clean.size() - 2] == '=') --size;
  out.resize(size);
  return out;
}

// The text as the only entry of a ZIP archive (libzip), as some services pack docZip.
std::string ZipArchive(const std::string& name, const std::string& data) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  // zip_close gives up the archive's hold on the buffer source. This extra reference keeps the
  // source alive so the finished archive can be read back from it, and zip_source_free releases it
  // at the end.
  zip_source_keep(target);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  // The final 0 tells libzip not to free the bytes. They are borrowed from data, which must stay
  // unchanged until zip_close has written the entry.
  zip_source_t* entry = zip_source_buffer(archive, data.data(), data.size(), 0);
  zip_file_add(archive, name.c_str(), entry, ZIP_FL_ENC_UTF_8);
  // The archive is written into the buffer only at this point, so reading the target has to come
  // afterwards.
  zip_close(archive);
  std::string out;
  if (zip_source_open(target) == 0) {
    char buf[16384];
    zip_int64_t n;
    while ((n = zip_source_read(target, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    zip_source_close(target);
  }
  zip_source_free(target);
  zip_error_fini(&error);
  return out;
}

// The element as a text of its own, its namespace declared on it when it leant on an ancestor's. Nothing else is
// added: a signature's canonical form must stay what it was in the sender's document.
std::string Standalone(xmlDoc* doc, xmlNode* node) {
  std::string text = Dump(doc, node);
  bool declared = false;
  for (xmlNs* ns = node->nsDef; ns; ns = ns->next)
    if (!ns->prefix) declared = true;
  if (!declared && node->ns && !node->ns->prefix) {
    // The element has no prefix here, so its name follows the opening bracket directly and the
    // declaration goes right after it. For NFe the position is 1 + 3 = 4, which turns <NFe> into
    // <NFe xmlns="...">.
    const size_t nameEnd = 1 + xmlStrlen(node->name);
    text.insert(nameEnd, std::string(" xmlns=\"") + reinterpret_cast<const char*>(node->ns->href) + "\"");
  }
  return text;
}

// Looks at direct children only and keeps document order, unlike Field, which searches to any
// depth. The order matters because scripted item codes are matched to notes and events by
// position.
std::vector<xmlNode*> Children(xmlNode* node, const char* name) {
  std::vector<xmlNode*> out;
  for (xmlNode* c = node ? node->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && Named(c, name)) out.push_back(c);
  return out;
}

// Demands the exact length as well as digits only. It decides whether a text from a request may be
// echoed in an answer or used as part of a file name.
bool Digits(const std::string& s, size_t size) {
  return s.size() == size && s.find_first_not_of("0123456789") == std::string::npos;
}

// "1" for a production section ("NFe_SP_P"), "2" otherwise.
std::string SectionEnvironment(const std::string& section) {
  return !section.empty() && section.back() == 'P' ? "1" : "2";
}

// Writes only the opening tag; the caller has to append the closing one, which the handlers do in
// their return statements.
std::string NfeNs(const char* element, const std::string& versao) {
  return std::string("<") + element + " xmlns=\"" + kNfeNs + "\" versao=\"" + versao + "\">";
}

// Each text of that element replaced by what the function makes of it.
std::string ReplaceTexts(std::string xml, const std::string& name,
                         const std::function<std::string(const std::string&)>& other) {
  const std::string open = "<" + name + ">", close = "</" + name + ">";
  // Matches only an opening tag with neither prefix nor attributes. The search resumes one
  // character after the tag, so the new text is scanned too and must not contain the same tag, or
  // the loop would replace it again.
  for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
    const size_t start = at + open.size(), end = xml.find(close, start);
    if (end == std::string::npos) break;
    xml.replace(start, end - start, other(xml.substr(start, end - start)));
  }
  return xml;
}

// The same note's key under another cNF, its check digit made again, so it is a valid key of another note.
std::string OtherKey(const std::string& key) {
  if (!KeyDigitValid(key)) return key;
  std::string other = key;
  // Each of the eight digits moves up by one and 9 wraps to 0, so all of them differ: 00000019
  // becomes 11111120. The check digit must be computed after this loop, as it covers these
  // positions.
  for (size_t i = 35; i < 43; ++i) other[i] = static_cast<char>('0' + (key[i] - '0' + 1) % 10);
  other[43] = KeyDigit(other);
  return other;
}

// Every chNFe text and Id attribute replaced, for the hostile switch.
std::string Hostile(std::string xml) {
  xml = ReplaceTexts(xml, "chNFe", [](const std::string&) { return std::string(kSefazHostileName); });
  // The blank before Id keeps longer attribute names that merely end in Id from matching. The
  // pattern is five characters long, so the value starts at at + 5.
  for (size_t at = xml.find(" Id=\""); at != std::string::npos; at = xml.find(" Id=\"", at + 1)) {
    size_t end = xml.find('"', at + 5);
    if (end == std::string::npos) break;
    xml.replace(at + 5, end - at - 5, kSefazHostileName);
  }
  return xml;
}

std::string SoapAnswer(const std::string& wsdl, const std::string& result, bool escaped) {
  // In the escaped form the result travels as text inside the wrapper, so a client has to unescape
  // it before it can parse it as XML.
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

// No code gives an empty text: one without a wording of its own gets the default sentence. Scripts
// may therefore use other codes, and callers can read an empty motivo as "not set".
std::string Reason(int cStat) {
  switch (cStat) {
    case 100: return "Autorizado o uso da NF-e";
    case 101: return "Cancelamento de NF-e homologado";
    case 102: return "Inutilização de número homologado";
    case 103: return "Lote recebido com sucesso";
    case 104: return "Lote processado";
    case 105: return "Lote em processamento";
    case 106: return "Lote não localizado";
    case 110: return "Uso Denegado";
    case 111: return "Consulta cadastro com uma ocorrência";
    case 112: return "Consulta cadastro com mais de uma ocorrência";
    case 128: return "Lote de Evento Processado";
    case 135: return "Evento registrado e vinculado a NF-e";
    case 136: return "Evento registrado, mas não vinculado a NF-e";
    case 138: return "Documento localizado";
    case 150: return "Consulta CSC realizada com sucesso";
    case 151: return "Novo CSC gerado com sucesso";
    case 152: return "CSC revogado com sucesso";
    case 153: return "Não existe CSC ativo para o contribuinte";
    case 155: return "Cancelamento homologado fora de prazo";
    case 204: return "Rejeição: Duplicidade de NF-e";
    case 205: return "Rejeição: NF-e está denegada na base de dados da SEFAZ";
    case 225: return "Rejeição: Falha no Schema XML do lote de NFe";
    case 253: return "Rejeição: Digito Verificador da chave de acesso composta inválida";
    case 301: return "Uso Denegado: Irregularidade fiscal do emitente";
    case 302: return "Uso Denegado: Irregularidade fiscal do destinatário";
    case 409: return "Rejeição: Campo cUF inexistente no elemento nfeCabecMsg do SOAP Header";
    case 411: return "Rejeição: Campo versaoDados inexistente no elemento nfeCabecMsg do SOAP Header";
    case 452: return "Rejeição: Solicitada resposta síncrona para Lote com mais de uma NF-e (indSinc=1)";
    case 491: return "Rejeição: O tpEvento informado inválido";
    case 494: return "Rejeição: Chave de Acesso inexistente";
    case 539: return "Rejeição: Duplicidade de NF-e, com diferença na Chave de Acesso";
    case 573: return "Rejeição: Duplicidade de Evento";
    case 656: return "Rejeição: Consumo Indevido";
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

// Wraps a refusal in the type that tests use for scripted answers. The handlers then need a single
// path for both and cannot tell one from the other.
TSefazScript Rejection(int cStat) {
  TSefazScript script;
  script.cStat = cStat;
  script.xMotivo = Reason(cStat);
  return script;
}

// A program run with its arguments as given (no shell); its exit code, or -1.
int Run(const std::vector<std::string>& args) {
  // The pointers lead into the strings of args, which outlive the call. posix_spawnp needs the
  // list to end with a null pointer.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both outputs are discarded, since the caller judges by the exit code alone and the program's
  // messages would mix with those of the tests.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A program ended by a signal has no exit code and counts as -1, the same as one that could not
  // be started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Translates the simulator's options into those of the HTTP stub. Trial mode makes the client
// certificate compulsory but asks the stub to take any, and SignatureValid relaxes its certificate
// check in the same mode.
TSefazSimulator::TSefazSimulator(TSefazOptions options) : options_(options) {
  TStubOptions stub;
  stub.tls = true;
  stub.requireClientCert = options_.requireClientCert || options_.trial;
  stub.anyClientCert = options_.trial;
  stub.foreignCa = options_.foreignServerCa;
  stub.dnsNames = {"localhost"};
  stub.maxBody = kMaxBody;
  stub.caCertPem = options_.caCertPem;
  stub.caKeyPem = options_.caKeyPem;
  stub.port = options_.port;
  stub_ = std::make_unique<THttpStub>(stub);
  // The handler keeps a pointer to this object, so the simulator must stay at its address for as
  // long as the stub can deliver requests.
  stub_->SetHandler([this](const TStubRequest& r) { return Handle(r); });
}

TSefazSimulator::~TSefazSimulator() = default;

int TSefazSimulator::Port() const { return stub_->Port(); }

// Section and service become the two path segments that Handle splits apart again, as in
// /NFe_SP_H/NfeAutorizacao. Changing the form here means changing the split there.
std::string TSefazSimulator::Url(const std::string& section, const std::string& service) const {
  return stub_->BaseUrl() + "/" + section + "/" + service;
}

std::string TSefazSimulator::CaFile() const { return stub_->CaFile(); }

const TTestCa& TSefazSimulator::Ca() const { return stub_->Ca(); }

// The CNPJ goes both into the common name, after a colon, and into the certificate's other-name
// entry, so a reader of either place finds it. The issuer is the stub's own CA, the one
// SignatureValid trusts outside trial mode.
TTaxpayerCertificate TSefazSimulator::IssueTaxpayer(const std::string& cnpj) const {
  TTaxpayerOptions o;
  o.commonName = "EMPRESA TESTE LTDA:" + cnpj;
  o.cnpjOtherName = cnpj;
  return stub_->Ca().IssueTaxpayer(o);
}

// Writes a section for each authoriser and environment, every address pointing back at this
// server. The port is part of the text, so the file fits only the simulator that wrote it.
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
      // The version is part of the key in the table: the registry is listed as 2.00 and the other
      // services written by this loop as 4.00.
      const char* version = std::string(s) == "NfeConsultaCadastro" ? "2.00" : "4.00";
      ini += std::string(s) + "_" + version + "=" + Url(name, s) + "\n";
    }
    if (nfce) {
      ini += "URL-QRCode_2.00=" + stub_->BaseUrl() + "/" + name + "/qrcode\n";
      ini += "URL-ConsultaNFCe_2.00=" + stub_->BaseUrl() + "/" + name + "/consulta\n";
    }
  };
  // H and P end each section name, and SectionEnvironment reads that last letter back from the
  // request's path. A message whose tpAmb does not fit its section is answered with 252.
  for (const char* env : {"H", "P"}) {
    const std::string e = env;
    auto state = [&](const std::string& prefix, const std::string& uf, bool nfce) {
      ini += "\n[" + prefix + "_" + uf + "_" + e + "]\n";
      for (const char* s : kStateServices) {
        const char* version = std::string(s) == "NfeConsultaCadastro" ? "2.00" : "4.00";
        ini += std::string(s) + "_" + version + "=" + Url(prefix + "_" + uf + "_" + e, s) + "\n";
      }
      // São Paulo runs its own EPEC service for NFC-e.
      if (nfce && uf == "SP") ini += "EventoEPEC_4.00=" + Url(prefix + "_" + uf + "_" + e, "EventoEPEC") + "\n";
      if (nfce) {
        ini += "AdministrarCSCNFCe_4.00=" + Url(prefix + "_" + uf + "_" + e, "AdministrarCSCNFCe") + "\n";
        ini += "URL-QRCode_2.00=" + stub_->BaseUrl() + "/" + prefix + "_" + uf + "_" + e + "/qrcode\n";
        ini += "URL-ConsultaNFCe_2.00=" + stub_->BaseUrl() + "/" + prefix + "_" + uf + "_" + e + "/consulta\n";
      }
    };
    // With allStates every state gets sections of its own for both models. Otherwise São Paulo has
    // its own addresses and Rio de Janeiro only a Usar line, which lets a test cover the
    // redirection to another section.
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
    // The shared sections differ in what they offer: NFe_SVRS has NfeInutilizacao, while the two
    // SVC sections leave it out.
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
    // The national section carries events, EPEC and distribution, and no authorisation. Events
    // recognises it by the prefix NFe_AN_ and then answers with cOrgao 91 instead of the state's
    // code.
    ini += "\n[NFe_AN_" + e + "]\n";
    ini += "RecepcaoEvento_4.00=" + Url("NFe_AN_" + e, "RecepcaoEvento") + "\n";
    ini += "EventoEPEC_4.00=" + Url("NFe_AN_" + e, "EventoEPEC") + "\n";
    ini += "NFeDistribuicaoDFe_1.01=" + Url("NFe_AN_" + e, "NFeDistribuicaoDFe") + "\n";
  }
  WriteTestFile(file, ini);
}

// Scripts queue up by service, and Answer takes one off for each readable request to that service,
// in the order they were added. Nothing checks the service name, so a misspelt one simply never
// takes effect.
void TSefazSimulator::Script(const std::string& service, TSefazScript script) {
  std::lock_guard lock(mutex_);
  scripts_[service].push_back(std::move(script));
}

// Goes into the common queue, from which the next request of any kind takes it, unless a fault is
// waiting for that request's own service. The overload with a service name fills that second
// queue.
void TSefazSimulator::Fault(TSefazFault fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(fault);
}

void TSefazSimulator::Fault(TSefazFault fault, const std::string& service) {
  std::lock_guard lock(mutex_);
  serviceFaults_[service].push_back(fault);
}

void TSefazSimulator::Distribute(const std::string& schema, const std::string& xml, bool zipArchive) {
  std::lock_guard lock(mutex_);
  // The number comes from the length of the list, so the first document gets NSU 1 and the third
  // NSU 3. Removing an entry would make a later document repeat a number.
  documents_.push_back({static_cast<long>(documents_.size()) + 1, schema, xml, zipArchive});
}

// Returns a copy taken under the lock, which later requests do not change. An unknown key gives an
// empty note, whose cStat of 0 is what callers test for.
TSefazNote TSefazSimulator::Note(const std::string& chNFe) const {
  std::lock_guard lock(mutex_);
  auto it = notes_.find(chNFe);
  return it == notes_.end() ? TSefazNote{} : it->second;
}

void TSefazSimulator::Remember(const std::string& chNFe, int cStat, const std::string& digVal) {
  // A cancelled note keeps the protocol of its authorisation; a denied one carries its own code.
  const int granted = cStat == 101 || cStat == 151 ? 100 : cStat;
  // Must come before the lock below, because NextProtocol takes the same mutex itself.
  const std::string nProt = NextProtocol(chNFe.size() == 44 ? chNFe.substr(2, 2) : "");
  const std::string prot = "<protNFe versao=\"4.00\"><infProt Id=\"ID" + nProt + "\">" + Tag("tpAmb", "1") +
                           Tag("verAplic", kVerAplic) + Tag("chNFe", chNFe) + Tag("dhRecbto", Now()) +
                           Tag("nProt", nProt) + Tag("digVal", digVal) + Tag("cStat", std::to_string(granted)) +
                           Tag("xMotivo", Reason(granted)) + "</infProt></protNFe>";
  std::lock_guard lock(mutex_);
  // Replaces whatever was stored under this key, its events included. With cStat 101 the note
  // reads as cancelled while the protocol text still says 100, the same state a cancellation event
  // leaves behind.
  notes_[chNFe] = TSefazNote{cStat, prot, nProt, {}};
}

void TSefazSimulator::RememberFromFolder(const std::string& chNFe) {
  // Only a key's own digits name the file.
  if (!Digits(chNFe, 44)) return;
  std::ifstream in(std::filesystem::path(options_.authorisedElsewhereFolder) / (chNFe + ".xml"), std::ios::binary);
  if (!in) return;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TDoc doc = Parse(text);
  xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  const std::string cStat = Field(root, "cStat"), digVal = Field(root, "digVal");
  // The document must name the key it was looked up by and carry a cStat. Otherwise nothing is
  // stored, and Consult goes on to answer 217.
  if (Field(root, "chNFe") == chNFe && !cStat.empty()) Remember(chNFe, std::atoi(cStat.c_str()), digVal);
}

// The folder comes from a macro that the build must define as a string.
std::string TSefazSimulator::FixtureSchema(const std::string& name) {
  return std::string(VELMORA_FAKES_SCHEMAS) + "/" + name;
}

std::vector<TSefazRequest> TSefazSimulator::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Returns copies in the order received, including requests that were answered with an error, since
// Handle records those as well.
std::vector<TSefazRequest> TSefazSimulator::RequestsOf(const std::string& service) const {
  std::lock_guard lock(mutex_);
  std::vector<TSefazRequest> list;
  for (const TSefazRequest& r : requests_)
    if (r.service == service) list.push_back(r);
  return list;
}

std::string TSefazSimulator::NextProtocol(const std::string& yy, int orgao) {
  std::lock_guard lock(mutex_);
  char buf[64];
  // Two digits for the authority, two for the year and an 11-digit counter make the 15 of a
  // protocol: authority 35, year 24 and count 7 give 352400000000007. An orgao of 0 means the
  // configured state, and a year that is not two characters long becomes 00. The counter is shared
  // by all authorities, so numbers do not repeat.
  std::snprintf(buf, sizeof buf, "%02d%.2s%011ld", orgao ? orgao : options_.cUF, (yy.size() == 2 ? yy : std::string("00")).c_str(),
                ++protocolCounter_);
  return buf;
}

// A utc of 0 returns to the real clock, because Now treats 0 as not set; the offset given here
// still applies then.
void TSefazSimulator::Clock(std::time_t utc, int offsetMinutes) {
  offsetMinutes_ = offsetMinutes;
  clock_ = utc;
}

std::string TSefazSimulator::Now() const {
  // Brasília time with its offset, as the services write it, unless a test set the clock.
  const long long fixo = clock_;
  const int minutos = offsetMinutes_;
  // The offset is added to the UTC time and the sum is formatted by gmtime_r, so the time zone of
  // the machine plays no part. With -180 minutes, 12:00 UTC is written as 09:00:00-03:00.
  std::time_t t = (fixo ? static_cast<std::time_t>(fixo) : std::time(nullptr)) + minutos * 60;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  // The sign is printed separately, so hours and minutes must be taken from the absolute value:
  // -90 gives -01:30, where dividing the negative number would print further minus signs.
  const int absoluto = minutos < 0 ? -minutos : minutos;
  char fuso[16];
  std::snprintf(fuso, sizeof fuso, "%c%02d:%02d", minutos < 0 ? '-' : '+', absoluto / 60, absoluto % 60);
  return std::string(buf) + fuso;
}

// Runs a request in a fixed order: split the path, draw a fault, compute the result, record the
// request, then delay or spoil the answer. Requests are recorded after Answer because it fills in
// the data message and the header fields of seen.
TStubResponse TSefazSimulator::Handle(const TStubRequest& request) {
  TSefazRequest seen;
  seen.path = request.target;
  seen.contentType = request.Header("Content-Type");
  seen.soapAction = request.Header("SOAPAction");
  if (seen.soapAction.size() >= 2 && seen.soapAction.front() == '"' && seen.soapAction.back() == '"')
    seen.soapAction = seen.soapAction.substr(1, seen.soapAction.size() - 2);
  seen.clientSubject = request.clientSubject;
  seen.envelope = request.body;
  // From /NFe_SP_H/NfeAutorizacao the section is NFe_SP_H and the service NfeAutorizacao. A path
  // without a second slash leaves both empty and ends in a 404. For a GET the query stays on the
  // service, because NfcePage reads the key from it.
  if (size_t slash = seen.path.find('/', 1); seen.path.size() > 1 && slash != std::string::npos) {
    seen.section = seen.path.substr(1, slash - 1);
    seen.service = seen.path.substr(slash + 1);
    // A query after a service's address names no other service.
    if (request.method == "POST") seen.service = seen.service.substr(0, seen.service.find('?'));
  }

  TSefazFault fault = TSefazFault::None;
  std::optional<TStubResponse> early;
  bool overLimit = false;
  {
    std::lock_guard lock(mutex_);
    // A fault queued for this service goes before one from the common queue, and only one is
    // taken. It is removed even when the request turns out to be a GET or to name an unknown
    // service, where it then has no effect.
    auto own = serviceFaults_.find(seen.service);
    if (own != serviceFaults_.end() && !own->second.empty()) {
      fault = own->second.front();
      own->second.erase(own->second.begin());
    } else if (!faults_.empty()) {
      fault = faults_.front();
      faults_.erase(faults_.begin());
    }
    // Compared before the count goes up, so a limit of 3 lets three requests through and refuses
    // the fourth. A limit of 0 means none.
    overLimit = options_.maxRequests > 0 && answered_ >= options_.maxRequests;
    ++answered_;
  }
  const TServiceInfo* service = FindService(seen.service);
  std::string wsdl = service ? service->wsdl : "";
  std::string result;
  long delayMs = 0;
  const std::string page = seen.service.substr(0, seen.service.find('?'));
  if (overLimit) {
    early = Soap(503, "Service Unavailable", SoapFault("Limite de requisições do simulador excedido"));
  } else if (request.method == "GET" && (page == "qrcode" || page == "consulta")) {
    early = NfcePage(seen.service);
  } else if (request.method != "POST") {
    early = Reply(405, "Method Not Allowed");
  } else if (!service) {
    // This test has to stand before the call of Answer, which looks the service up again and uses
    // the result without checking for null.
    early = Reply(404, "Not Found");
  } else if (request.body.size() > kMaxBody) {
    early = Reply(413, "Payload Too Large");
  } else {
    {
      std::lock_guard lock(mutex_);
      auto it = scripts_.find(seen.service);
      // Only looks at the first script, to learn the delay; Answer removes it from the queue
      // shortly after.
      if (it != scripts_.end() && !it->second.empty()) delayMs = it->second.front().delayMs;
    }
    // The service does its work here, before any delay or fault is applied. An empty result stands
    // for an envelope that could not be read.
    result = Answer(seen.service, seen, wsdl, fault);
    if (result.empty()) early = Soap(500, "Internal Server Error", SoapFault("Envelope SOAP ilegível"));
  }
  {
    std::lock_guard lock(mutex_);
    // Without a request limit the history would grow for as long as the server runs, so the oldest
    // entry makes room and at most 1000 are kept.
    if (options_.maxRequests == 0 && requests_.size() >= 1000) requests_.erase(requests_.begin());
    requests_.push_back(seen);
  }
  // Answers decided early go out at once: neither the scripted delay nor the drawn fault touches
  // them.
  if (early) return *early;
  if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(std::min(delayMs, options_.maxHoldMs)));

  // By now the state has already changed. A note authorised under Hold, Cut or SoapFault500 is
  // stored although the client received no usable answer, so sending it again brings a 204 and a
  // consult finds its protocol.
  switch (fault) {
    case TSefazFault::None:
    case TSefazFault::DocZipBadBase64:
    case TSefazFault::DocZipBadGzip:
    case TSefazFault::HostileNames:
    case TSefazFault::LargeNsu: break;
    // The faults listed above leave the envelope alone, because Distribution has already built
    // them into its result; for the other services they change nothing.
    case TSefazFault::EscapedResult: return Soap(200, "OK", SoapAnswer(wsdl, result, true));
    case TSefazFault::SoapFault500:
      return Soap(500, "Internal Server Error", SoapFault("Servidor indisponível"));
    case TSefazFault::EmptyBody: return Soap(200, "OK", "");
    case TSefazFault::MalformedXml: {
      std::string whole = SoapAnswer(wsdl, result, false);
      // Cuts the text but sends it as a complete HTTP answer, so the client meets broken XML. Cut,
      // further down, instead asks the stub to stop halfway through the full body.
      return Soap(200, "OK", whole.substr(0, whole.size() / 2));
    }
    case TSefazFault::Hold: {
      TStubResponse r;
      r.hang = true;
      r.hangLimitMs = options_.maxHoldMs;
      return r;
    }
    case TSefazFault::Cut: {
      TStubResponse r = Soap(200, "OK", SoapAnswer(wsdl, result, false));
      r.cutAfter = static_cast<long>(r.body.size() / 2);
      return r;
    }
    case TSefazFault::Redirect:
      // The target is an address under the same section whose last segment is no known service, so
      // a client that follows it gets a 404 or a 405.
      return Reply(302, "Found", "", {{"Location", Url(seen.section, "moved")}});
    case TSefazFault::ForeignAnswer: {
      long previous = 0;
      {
        std::lock_guard lock(mutex_);
        // If this request has just opened batch N, the counter stands at N and the batch before it
        // is N - 1.
        previous = receiptCounter_ - 1;
      }
      // The batch before this one, or a receipt no batch ever had.
      const auto otherReceipt = [&](const std::string& nRec) {
        char buf[32];
        // With state 35 and the counter at 2, the foreign receipt is 350000000000001. If the
        // counter is at 1 or 0 there is no earlier batch, and a number far above the counter is
        // used instead.
        std::snprintf(buf, sizeof buf, "%02d%013ld", options_.cUF, previous > 0 ? previous : 9000000000000L);
        // A client may be asking for that very earlier batch, in which case the number would not
        // be foreign at all; fifteen nines replace it then.
        return std::string(buf) == nRec ? std::string(15, '9') : std::string(buf);
      };
      const std::string foreign = ReplaceTexts(ReplaceTexts(result, "chNFe", OtherKey), "nRec", otherReceipt);
      return Soap(200, "OK", SoapAnswer(wsdl, foreign, false));
    }
  }
  return Soap(200, "OK", SoapAnswer(wsdl, result, false));
}

// The NFC-e pages of the endpoint table: the QR code's address ("qrcode?p=KEY|...") and the consult page show what
// the simulator knows of the key.
TStubResponse TSefazSimulator::NfcePage(const std::string& target) const {
  // Takes the 44 characters after the first "p=" and ignores the rest of the QR code's parameters.
  // Unless all 44 are digits the key is dropped, and the page asks for one.
  const size_t p = target.find("p=");
  std::string key = p == std::string::npos ? "" : target.substr(p + 2, 44);
  if (!Digits(key, 44)) key.clear();
  int cStat = 0;
  {
    std::lock_guard lock(mutex_);
    if (auto it = notes_.find(key); it != notes_.end()) cStat = it->second.cStat;
  }
  const std::string situation = key.empty()   ? "Informe a chave de acesso da NFC-e."
                                : cStat == 0  ? "NFC-e não encontrada no simulador."
                                              : std::to_string(cStat) + " - " + Reason(cStat);
  return Reply(200, "OK",
               "<!DOCTYPE html><html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><title>Consulta NFC-e (simulador)"
               "</title></head><body><h1>Consulta NFC-e - ambiente de homologação do simulador</h1><p>Chave: " +
                   Escape(key) + "</p><p>" + Escape(situation) + "</p></body></html>",
               {{"Content-Type", "text/html; charset=utf-8"}});
}

// The result element for a readable envelope; empty when the envelope is not one.
std::string TSefazSimulator::Answer(const std::string& serviceKey, TSefazRequest& seen, std::string& wsdl,
                                    TSefazFault fault) {
  TDoc envelope = Parse(seen.envelope);
  if (!envelope) return "";
  xmlNode* root = xmlDocGetRootElement(envelope.get());
  // Only a SOAP 1.2 envelope counts as readable. Leaving here, or at the other empty returns
  // below, happens before a script is taken, so the script still waits for the next request.
  if (!Named(root, "Envelope", kSoap12Ns)) return "";
  xmlNode* body = nullptr;
  for (xmlNode* c = FirstElement(root); c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    if (Named(c, "Body", kSoap12Ns)) body = c;
    if (Named(c, "Header", kSoap12Ns)) {
      xmlNode* header = FirstElement(c);
      if (Named(header, "nfeCabecMsg")) {
        // Missing header fields stay empty at this point. Whether they are needed depends on the
        // layout version of the message, which is not known until the body has been read.
        seen.headerUF = Field(header, "cUF");
        seen.headerVersion = Field(header, "versaoDados");
      }
    }
  }
  xmlNode* holder = FirstElement(body);
  // Distribution and the registry of MT wrap the data message once more.
  if (Named(holder, "nfeDistDFeInteresse") || Named(holder, "consultaCadastro")) holder = FirstElement(holder);
  TDoc unpacked;
  if (Named(holder, "nfeDadosMsgZip")) {
    // Base64 of a gzip stream of the message, declaration included.
    xmlChar* text = xmlNodeGetContent(holder);
    std::string packed = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    std::optional<std::string> bytes = FromBase64(packed);
    // kMaxBody is passed for the unpacked text as well, because a small gzip stream can grow to
    // many times its size. Bad Base64 and a bad stream both end as an unreadable envelope.
    std::optional<std::string> plain = bytes ? GunzipBytes(*bytes, kMaxBody) : std::nullopt;
    if (!plain) return "";
    unpacked = Parse(*plain);
    xmlNode* data = xmlDocGetRootElement(unpacked.get());
    if (!data) return "";
    seen.zipped = true;
    seen.dataMessage = Dump(unpacked.get(), data);
  } else {
    if (!Named(holder, "nfeDadosMsg")) return "";
    xmlNode* data = FirstElement(holder);
    if (!data) return "";
    seen.dataMessage = Dump(envelope.get(), data);
  }

  std::optional<TSefazScript> script;
  {
    std::lock_guard lock(mutex_);
    // The script is taken off before the schema check, so a request that fails this check uses it
    // up too. Without a script the optional stays empty and the handlers decide by their own
    // rules.
    auto& queue = scripts_[serviceKey];
    if (!queue.empty()) {
      script = queue.front();
      queue.erase(queue.begin());
    }
  }
  // The message is parsed again from its own text, so the schema check and the handler judge the
  // same document. If it does not parse alone, element is null, the name is empty and the request
  // is refused with 215.
  TDoc message = Parse(seen.dataMessage);
  xmlNode* element = xmlDocGetRootElement(message.get());
  const std::string name = element ? reinterpret_cast<const char*>(element->name) : "";
  const std::string versao = Attribute(element, "versao");
  const TServiceInfo* info = FindService(serviceKey);
  wsdl = info->wsdl;
  const std::string expected = info->request;
  // The registry's element is "ConsCad", its schema file "consCad"; the CSC schemas are fixtures.
  std::string schemaFile = (name == "ConsCad" ? "consCad" : name) + "_v" + versao + ".xsd";
  if (name == "admCscNFCe") schemaFile = FixtureSchema("admCscNFCe_v1.00.xsd");
  const bool schemaOk = element && testsupport::ValidarSchema(seen.dataMessage, schemaFile).empty();

  std::optional<TSefazScript> rejection;
  // A message that is valid but meant for another service is refused in the same way as an invalid
  // one.
  if (!schemaOk || name != expected) rejection = Rejection(215);
  // Layouts before 4.00 name the state and the version in the SOAP header.
  if (!rejection && !versao.empty() && versao < "4.00" && expected != "distDFeInt" && expected != "envEvento" &&
      expected != "ConsCad" && expected != "admCscNFCe") {
    // Comparing the versions as text works because both have the form n.nn: "3.10" sorts before
    // "4.00". The state is tested first, so a header lacking both fields gets 409.
    if (seen.headerUF.empty()) rejection = Rejection(409);
    else if (seen.headerVersion.empty()) rejection = Rejection(411);
  }
  const std::optional<TSefazScript>& use = rejection ? rejection : script;
  // The branches go by the service addressed, not by the message received. A misdirected or broken
  // message is thus answered in the element the client expects from this address, with 215 inside.
  if (expected == "consStatServ") return Status(message.get(), use);
  if (expected == "consSitNFe") return Consult(message.get(), seen, use);
  if (expected == "inutNFe") return Voiding(message.get(), seen, use);
  if (expected == "ConsCad") return Registry(message.get(), use);
  if (expected == "distDFeInt") return Distribution(message.get(), use, fault);
  if (expected == "enviNFe") return Authorisation(message.get(), seen, use);
  if (expected == "consReciNFe") return Receipt(message.get(), use);
  if (expected == "envEvento") return Events(message.get(), seen, use);
  if (expected == "admCscNFCe") return Csc(message.get(), use);
  return Status(message.get(), Rejection(215));
}

std::string TSefazSimulator::Status(void* doc, const std::optional<TSefazScript>& script) {
  xmlNode* root = xmlDocGetRootElement(static_cast<xmlDoc*>(doc));
  std::string tpAmb = Field(root, "tpAmb");
  // An environment outside the two allowed values would make the answer itself invalid, so it is
  // written as 2. The handlers that echo tpAmb from the message all do this.
  if (tpAmb != "1" && tpAmb != "2") tpAmb = "2";
  // A request of the older layout gets the answer of its layout.
  const std::string versao = Attribute(root, "versao") == "3.10" ? "3.10" : "4.00";
  // A script whose cStat is 0 leaves the code to the handler, so a test can set only a delay or
  // another field and still get the normal result. The other handlers follow the same rule.
  const int cStat = script && script->cStat ? script->cStat : 107;
  const std::string motivo = script && !script->xMotivo.empty() ? script->xMotivo : Reason(cStat);
  std::string x = NfeNs("retConsStatServ", versao) + Tag("tpAmb", tpAmb) + Tag("verAplic", kVerAplic) +
                  Tag("cStat", std::to_string(cStat)) + Tag("xMotivo", motivo) +
                  Tag("cUF", std::to_string(options_.cUF)) + Tag("dhRecbto", Now()) +
                  Tag("tMed", std::to_string(script && script->tMed ? script->tMed : 1));
  if (script && !script->dhRetorno.empty()) x += Tag("dhRetorno", script->dhRetorno);
  if (script && !script->xObs.empty()) x += Tag("xObs", script->xObs);
  return x + "</retConsStatServ>";
}

std::string TSefazSimulator::Consult(void* doc, const TSefazRequest& seen, const std::optional<TSefazScript>& script) {
  xmlNode* root = xmlDocGetRootElement(static_cast<xmlDoc*>(doc));
  std::string tpAmb = Field(root, "tpAmb");
  std::string key = Field(root, "chNFe");
  int cStat = 217;
  TSefazNote note;
  if (script && script->cStat) {
    // A scripted code skips the lookup, so the answer carries neither protocol nor events, even
    // for a note that is stored.
    cStat = script->cStat;
  } else if (tpAmb != SectionEnvironment(seen.section)) {
    cStat = 252;
  } else if (!KeyDigitValid(key)) {
    cStat = 236;
  } else {
    // The folder is searched only for a key not yet known, and what it yields is then remembered.
    // Both calls take the mutex themselves, which is why they stand before the lock.
    if (!options_.authorisedElsewhereFolder.empty() && Note(key).cStat == 0) RememberFromFolder(key);
    std::lock_guard lock(mutex_);
    if (auto it = notes_.find(key); it != notes_.end()) {
      note = it->second;
      cStat = note.cStat;
    }
  }
  if (tpAmb != "1" && tpAmb != "2") tpAmb = "2";
  // The key is echoed only when it has the key's form, so the answer stays valid.
  if (!Digits(key, 44)) key = std::string(44, '0');
  const std::string motivo = script && !script->xMotivo.empty() ? script->xMotivo : Reason(cStat);
  std::string x = NfeNs("retConsSitNFe", "4.00") + Tag("tpAmb", tpAmb) + Tag("verAplic", kVerAplic) +
                  Tag("cStat", std::to_string(cStat)) + Tag("xMotivo", motivo) +
                  Tag("cUF", std::to_string(options_.cUF)) + Tag("dhRecbto", Now()) + Tag("chNFe", key);
  // Protocol first, then the events in the order they were registered. A cancelled note gives 101
  // in the answer's own cStat, while its protocol inside still says 100.
  x += note.protNFe;
  for (const std::string& event : note.events) x += event;
  return x + "</retConsSitNFe>";
}

std::string TSefazSimulator::Voiding(void* doc, const TSefazRequest& seen, const std::optional<TSefazScript>& script) {
  xmlNode* root = xmlDocGetRootElement(static_cast<xmlDoc*>(doc));
  std::string tpAmb = Field(root, "tpAmb");
  TVoided range{Field(root, "CNPJ"), Field(root, "mod"), Field(root, "serie")};
  const std::string ano = Field(root, "ano");
  const std::string ini = Field(root, "nNFIni"), fin = Field(root, "nNFFin");
  int cStat = 102;
  if (script && script->cStat) {
    cStat = script->cStat;
  } else if (tpAmb != SectionEnvironment(seen.section)) {
    cStat = 252;
  } else if (!SignatureValid(seen.dataMessage, "infInut")) {
    cStat = 297;
  } else {
    // std::stol throws on text that is no number. This branch is reached only without a rejection,
    // so the schema check has already passed both fields.
    range.first = std::stol(ini);
    range.last = std::stol(fin);
    std::lock_guard lock(mutex_);
    // Only an identical range is refused: after 10 to 20 for one CNPJ, model and series, the same
    // request again gets 563, while 15 to 25 is accepted.
    for (const auto& v : voided_)
      if (v.cnpj == range.cnpj && v.mod == range.mod && v.serie == range.serie && v.first == range.first &&
          v.last == range.last)
        cStat = 563;
    // Search and insertion share one lock, so of two identical requests arriving together only one
    // can be accepted.
    if (cStat == 102) voided_.push_back(range);
  }
  if (tpAmb != "1" && tpAmb != "2") tpAmb = "2";
  const std::string motivo = script && !script->xMotivo.empty() ? script->xMotivo : Reason(cStat);
  std::string x = NfeNs("retInutNFe", "4.00") + "<infInut>" + Tag("tpAmb", tpAmb) + Tag("verAplic", kVerAplic) +
                  Tag("cStat", std::to_string(cStat)) + Tag("xMotivo", motivo) +
                  Tag("cUF", std::to_string(options_.cUF));
  if (cStat == 102) {
    x += Tag("ano", ano) + Tag("CNPJ", range.cnpj) + Tag("mod", range.mod) + Tag("serie", range.serie) +
         Tag("nNFIni", ini) + Tag("nNFFin", fin) + Tag("dhRecbto", Now()) + Tag("nProt", NextProtocol(ano));
  } else {
    x += Tag("dhRecbto", Now());
  }
  return x + "</infInut></retInutNFe>";
}

// Judges each note on its own and answers at once with a protocol, or with a receipt when indSinc
// is not 1. The notes are decided and stored now in both cases; the receipt only postpones when
// the client sees the result.
std::string TSefazSimulator::Authorisation(void* doc, const TSefazRequest& seen,
                                           const std::optional<TSefazScript>& script) {
  xmlNode* root = xmlDocGetRootElement(static_cast<xmlDoc*>(doc));
  const std::string environment = SectionEnvironment(seen.section);
  const std::vector<xmlNode*> notes = Children(root, "NFe");
  const bool sync = Field(root, "indSinc") == "1";
  const std::string dhRecbto = Now();
  // Leaves retEnviNFe open, so each return below adds its own content and the closing tag. The
  // time is taken once above, which gives the batch and its protocols the same dhRecbto.
  auto head = [&](int cStat, const std::string& motivo) {
    return NfeNs("retEnviNFe", "4.00") + Tag("tpAmb", environment) + Tag("verAplic", kVerAplic) +
           Tag("cStat", std::to_string(cStat)) + Tag("xMotivo", motivo) + Tag("cUF", std::to_string(options_.cUF)) +
           Tag("dhRecbto", dhRecbto);
  };
  // Batch rejections: schema, a scripted batch code (225 ...), more than one note for an answer at once.
  if (script && script->cStat) {
    const std::string motivo = !script->xMotivo.empty() ? script->xMotivo : Reason(script->cStat);
    return head(script->cStat, motivo) + "</retEnviNFe>";
  }
  // An answer at once has room for a single protocol, so a batch of two or more notes is refused
  // before any of them is stored.
  if (sync && notes.size() > 1) return head(452, Reason(452)) + "</retEnviNFe>";

  std::vector<std::string> protocols;
  for (size_t i = 0; i < notes.size(); ++i) {
    xmlNode* inf = FirstElement(notes[i]);
    std::string id = Attribute(inf, "Id");
    // The Id is "NFe" followed by the 44 digits, 47 characters in all. Any other length is
    // replaced by zeros, so the substr calls and the echoed key keep their form.
    const std::string key = id.size() == 47 ? id.substr(3) : std::string(44, '0');
    std::string digVal = Field(notes[i], "DigestValue");
    const std::string yy = key.substr(2, 2);
    int cStat = 100;
    std::string motivo;
    // The codes belong to the notes by position. A 0, or a list shorter than the batch, leaves
    // that note to the normal rules.
    const int scripted = script && i < script->itemCodes.size() ? script->itemCodes[i] : 0;
    TSefazNote known;
    {
      std::lock_guard lock(mutex_);
      if (auto it = notes_.find(key); it != notes_.end()) known = it->second;
    }
    // The order of the tests decides which code is reported. A scripted code comes last, so it
    // applies only to a note that would otherwise have been authorised, and never hides a wrong
    // environment, a bad signature or a duplicate.
    if (Field(inf, "tpAmb") != environment) {
      cStat = 252;
    } else if (!KeyDigitValid(key)) {
      cStat = 253;
    } else if (!SignatureValid(Standalone(static_cast<xmlDoc*>(doc), notes[i]), "infNFe")) {
      cStat = 297;
    } else if (known.cStat == 110 || known.cStat == 301 || known.cStat == 302) {
      // A denied note keeps its key for good: sending it again gives 205, while a note known with
      // any other code gives 204.
      cStat = 205;
    } else if (known.cStat != 0) {
      cStat = 204;
      // The text names the protocol already granted, so a client that lost the first answer can
      // recover it from the rejection.
      motivo = Reason(204) + " [chNFe:" + key + "][nProt:" + known.nProt + "]";
    } else if (scripted) {
      cStat = scripted;
    }
    if (motivo.empty()) motivo = Reason(cStat);
    // The denial codes count as granted too: they receive a protocol and are stored, which the 205
    // test above relies on. Rejections get neither.
    const bool granted = cStat == 100 || cStat == 110 || cStat == 301 || cStat == 302;
    if (script && script->wrongDigVal && !digVal.empty())
      digVal = digVal.front() == 'A' ? "B" + digVal.substr(1) : "A" + digVal.substr(1);
    // A protocol number is drawn only for notes that are kept, so rejections leave no gaps in the
    // counter.
    const std::string nProt = granted ? NextProtocol(yy) : "";
    std::string prot = std::string("<protNFe versao=\"4.00\"><infProt") + (granted ? " Id=\"ID" + nProt + "\"" : "") +
                       ">" + Tag("tpAmb", environment) + Tag("verAplic", kVerAplic) + Tag("chNFe", key) +
                       Tag("dhRecbto", dhRecbto) + (granted ? Tag("nProt", nProt) : "") +
                       (digVal.empty() ? "" : Tag("digVal", digVal)) + Tag("cStat", std::to_string(cStat)) +
                       Tag("xMotivo", motivo);
    if (script && !script->cMsg.empty()) prot += Tag("cMsg", script->cMsg) + Tag("xMsg", script->xMsg);
    prot += "</infProt></protNFe>";
    if (granted) {
      std::lock_guard lock(mutex_);
      // Rejected notes are not stored, so a corrected note may come back under the same key
      // without being taken for a duplicate.
      notes_[key] = TSefazNote{cStat, prot, nProt, {}};
    }
    protocols.push_back(prot);
  }
  if (sync) return head(104, Reason(104)) + (protocols.empty() ? "" : protocols.front()) + "</retEnviNFe>";

  std::string nRec;
  {
    std::lock_guard lock(mutex_);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d%013ld", options_.cUF, ++receiptCounter_);
    nRec = buf;
    // Keeps the finished protocols under the receipt number. Receipt only hands them out later and
    // decides nothing new.
    batches_[nRec] = TBatch{environment, protocols};
  }
  return head(103, Reason(103)) + "<infRec>" + Tag("nRec", nRec) + Tag("tMed", "1") + "</infRec></retEnviNFe>";
}

std::string TSefazSimulator::Receipt(void* doc, const std::optional<TSefazScript>& script) {
  xmlNode* root = xmlDocGetRootElement(static_cast<xmlDoc*>(doc));
  std::string nRec = Field(root, "nRec");
  std::string tpAmb = Field(root, "tpAmb");
  if (tpAmb != "1" && tpAmb != "2") tpAmb = "2";
  std::optional<TBatch> batch;
  {
    std::lock_guard lock(mutex_);
    // The batch is copied and stays in the map, so the same receipt can be asked for repeatedly
    // with the same outcome.
    if (auto it = batches_.find(nRec); it != batches_.end()) batch = it->second;
  }
  int cStat = batch ? 104 : 106;
  if (script && script->cStat) cStat = script->cStat;
  if (!Digits(nRec, 15)) nRec = std::string(15, '0');
  const std::string motivo = script && !script->xMotivo.empty() ? script->xMotivo : Reason(cStat);
  std::string x = NfeNs("retConsReciNFe", "4.00") + Tag("tpAmb", tpAmb) + Tag("verAplic", kVerAplic) +
                  Tag("nRec", nRec) + Tag("cStat", std::to_string(cStat)) + Tag("xMotivo", motivo) +
                  Tag("cUF", std::to_string(options_.cUF)) + Tag("dhRecbto", Now());
  if (script && !script->cMsg.empty()) x += Tag("cMsg", script->cMsg) + Tag("xMsg", script->xMsg);
  // Protocols go out only with 104. A scripted 105 holds them back for one query, and the next one
  // without a script delivers them, as a batch still in progress would.
  if (cStat == 104 && batch)
    for (const std::string& prot : batch->protocols) x += prot;
  return x + "</retConsReciNFe>";
}

// Checks and registers each event of the batch separately, so one may be accepted and the next
// refused. Accepted ones are stored with their note, where Consult and the duplicate test find
// them.
std::string TSefazSimulator::Events(void* doc, const TSefazRequest& seen, const std::optional<TSefazScript>& script) {
  xmlNode* root = xmlDocGetRootElement(static_cast<xmlDoc*>(doc));
  const std::string environment = SectionEnvironment(seen.section);
  const bool national = seen.section.rfind("NFe_AN_", 0) == 0;
  const std::string orgao = national ? "91" : std::to_string(options_.cUF);
  std::string idLote = Field(root, "idLote");
  // The batch number is echoed only if it has 1 to 15 digits; anything else becomes 0, so the
  // answer stays valid.
  if (idLote.empty() || idLote.size() > 15 || !Digits(idLote, idLote.size())) idLote = "0";
  int batchStat = 128;
  if (script && script->cStat) batchStat = script->cStat;
  const std::string batchMotivo = script && !script->xMotivo.empty() ? script->xMotivo : Reason(batchStat);
  std::string x = NfeNs("retEnvEvento", "1.00") + Tag("idLote", idLote) + Tag("tpAmb", environment) +
                  Tag("verAplic", kVerAplic) + Tag("cOrgao", orgao) + Tag("cStat", std::to_string(batchStat)) +
                  Tag("xMotivo", batchMotivo);
  // A batch code other than 128 ends here, before a single event has been examined or stored.
  if (batchStat != 128) return x + "</retEnvEvento>";

  // Types the state itself registers; the others go to the national environment.
  static const std::set<std::string> kStateTypes = {"110110", "110111", "110112", "111500",
                                                    "111501", "111502", "111503"};
  const std::vector<xmlNode*> events = Children(root, "evento");
  for (size_t i = 0; i < events.size(); ++i) {
    xmlNode* inf = FirstElement(events[i]);
    const std::string id = Attribute(inf, "Id");
    const std::string key = Field(inf, "chNFe");
    const std::string type = Field(inf, "tpEvento");
    const std::string seq = Field(inf, "nSeqEvento");
    const std::string description = Field(inf, "descEvento");
    // The event's Id carries the sequence with two digits although the field has none to spare:
    // type 110111 with sequence 1 must have an Id that ends in 01.
    const std::string seq2 = seq.size() == 1 ? "0" + seq : seq;
    const int scripted = script && i < script->itemCodes.size() ? script->itemCodes[i] : 0;
    int cStat = 135;
    const bool stateType = kStateTypes.count(type) != 0;
    TSefazNote known;
    {
      std::lock_guard lock(mutex_);
      if (auto it = notes_.find(key); it != notes_.end()) known = it->second;
    }
    bool duplicate = false;
    // An event counts as a duplicate when one stored text holds both its type and its sequence.
    // The note is read again for each event, so a repetition within the same batch is found as
    // well.
    for (const std::string& e : known.events)
      if (e.find("<tpEvento>" + type + "</tpEvento>") != std::string::npos &&
          e.find("<nSeqEvento>" + seq + "</nSeqEvento>") != std::string::npos)
        duplicate = true;
    if (Field(inf, "tpAmb") != environment) {
      cStat = 252;
    } else if (!KeyDigitValid(key)) {
      cStat = 236;
    } else if (id != "ID" + type + key + seq2) {
      cStat = 215;
    } else if (stateType == national) {
      // The two flags are equal in exactly the misrouted cases: a state type sent to the national
      // section, or a national type sent to a state's.
      cStat = options_.misroutedEventCode;
    } else if (!SignatureValid(Standalone(static_cast<xmlDoc*>(doc), events[i]), "infEvento")) {
      cStat = 297;
    } else if (scripted) {
      cStat = scripted;
    } else if (stateType && known.cStat == 0) {
      // A state can act only on a note it knows. For the national environment an unknown note is
      // no error: the event is accepted further down with 136, not linked to a note.
      cStat = 494;
    } else if (duplicate || (type == "110111" && known.cStat == 101)) {
      // A second cancellation is refused even under a new sequence number, because the note
      // already stands at 101.
      cStat = 573;
    } else if (!stateType && known.cStat == 0) {
      cStat = 136;
    }
    const bool registered = cStat == 135 || cStat == 136 || cStat == 155;
    // One counter for every protocol, so the Ids of a consult answer stay unique.
    const std::string nProt = registered ? NextProtocol(key.substr(2, 2), national ? 91 : options_.cUF) : "";
    std::string ret = std::string("<retEvento versao=\"1.00\"><infEvento") +
                      (registered ? " Id=\"ID" + nProt + "\"" : "") + ">" + Tag("tpAmb", environment) +
                      Tag("verAplic", kVerAplic) + Tag("cOrgao", orgao) + Tag("cStat", std::to_string(cStat)) +
                      Tag("xMotivo", Reason(cStat));
    // Fields from the request are echoed only in the form the answer allows, and left out
    // otherwise. The sequence, for instance, may have one or two digits but no leading zero.
    if (Digits(key, 44)) ret += Tag("chNFe", key);
    if (Digits(type, 6)) ret += Tag("tpEvento", type);
    if (!description.empty() && description.size() <= 60) ret += Tag("xEvento", description);
    if (!seq.empty() && seq.size() <= 2 && Digits(seq, seq.size()) && seq[0] != '0') ret += Tag("nSeqEvento", seq);
    ret += Tag("dhRegEvento", Now()) + (registered ? Tag("nProt", nProt) : "") + "</infEvento></retEvento>";
    x += ret;
    // An event for an unknown note has nowhere to be kept, so sending it again gives 136 once more
    // instead of 573.
    if (registered && known.cStat != 0) {
      // Kept for the consult: the event as sent with its result.
      const std::string proc = NfeNs("procEventoNFe", "1.00") + Dump(static_cast<xmlDoc*>(doc), events[i]) + ret +
                               "</procEventoNFe>";
      std::lock_guard lock(mutex_);
      TSefazNote& note = notes_[key];
      note.events.push_back(proc);
      // Only an authorised note turns into a cancelled one; a note with another code keeps it. The
      // protocol text is left as it was, since Consult still has to show the authorisation.
      if (type == "110111" && note.cStat == 100) note.cStat = 101;
    }
  }
  return x + "</retEnvEvento>";
}

std::string TSefazSimulator::Csc(void* doc, const std::optional<TSefazScript>& script) {
  xmlNode* root = xmlDocGetRootElement(static_cast<xmlDoc*>(doc));
  std::string tpAmb = Field(root, "tpAmb");
  if (tpAmb != "1" && tpAmb != "2") tpAmb = "2";
  std::string indOp = Field(root, "indOp");
  if (indOp != "1" && indOp != "2" && indOp != "3") indOp = "1";
  std::string versao = Attribute(root, "versao");
  if (versao.size() != 4) versao = "1.00";
  const std::string raiz = Field(root, "raizCNPJ");
  int cStat = 150;
  std::vector<TCsc> listed;
  {
    std::lock_guard lock(mutex_);
    // The codes are kept by the root of the CNPJ, so all branches of one company share them.
    // Looking up a new root creates an empty list, which the query below reports as 153.
    std::vector<TCsc>& codes = cscs_[raiz];
    if (indOp == "2") {
      char code[32];
      // One counter serves every company, so neither an id nor a code is ever given out twice. The
      // first code is CSC0000000000001, 16 characters long.
      std::snprintf(code, sizeof code, "CSC%013d", ++cscCounter_);
      codes.push_back({cscCounter_, code});
      listed = {codes.back()};
      cStat = 151;
    } else if (indOp == "3") {
      const std::string id = Field(root, "idCsc"), code = Field(root, "codigoCsc");
      size_t before = codes.size();
      // The answer writes ids padded to six digits, so the incoming one goes through a number
      // before it is compared: 000007 matches id 7. The code has to match as well.
      std::erase_if(codes, [&](const TCsc& c) { return std::to_string(c.id) == std::to_string(std::atoi(id.c_str())) &&
                                                       c.code == code; });
      cStat = codes.size() < before ? 152 : 153;
    } else {
      listed = codes;
      cStat = codes.empty() ? 153 : 150;
    }
  }
  // Replaces only the code in the answer; the operation above has already taken effect.
  if (script && script->cStat) cStat = script->cStat;
  const std::string motivo = script && !script->xMotivo.empty() ? script->xMotivo : Reason(cStat);
  std::string x = NfeNs("retAdmCscNFCe", versao) + Tag("tpAmb", tpAmb) + Tag("indOp", indOp) +
                  Tag("cStat", std::to_string(cStat)) + Tag("xMotivo", motivo);
  for (const TCsc& c : listed) {
    char id[16];
    std::snprintf(id, sizeof id, "%06d", c.id);
    x += "<dadosCsc>" + Tag("idCsc", id) + Tag("codigoCsc", c.code) + "</dadosCsc>";
  }
  return x + "</retAdmCscNFCe>";
}

// Serves the stored documents in three ways: everything after ultNSU, one by its NSU, or those
// that mention a key. Faults of the packed content are applied here, since the layers above see
// only finished Base64.
std::string TSefazSimulator::Distribution(void* doc, const std::optional<TSefazScript>& script, TSefazFault fault) {
  xmlNode* root = xmlDocGetRootElement(static_cast<xmlDoc*>(doc));
  std::string tpAmb = Field(root, "tpAmb");
  if (tpAmb != "1" && tpAmb != "2") tpAmb = "2";
  // NSUs stay texts of 15 digits: values above 2^31 must come back unchanged.
  auto number = [](const std::string& s) { return Digits(s, 15) ? std::stol(s) : 0L; };
  auto text = [](long nsu) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%015ld", nsu);
    return std::string(buf);
  };
  // The stored numbers stay small; the offset is added while reading. The numbers asked for are
  // compared with it included, so a client that sends back what it received stays consistent only
  // while the fault is active.
  const long offset = fault == TSefazFault::LargeNsu ? kSefazLargeNsuBase : 0;
  const std::string ultText = Field(root, "ultNSU"), nsuText = Field(root, "NSU"), key = Field(root, "chNFe");
  const long asked = number(nsuText.empty() ? ultText : nsuText);
  std::vector<TDocument> found;
  long highest = 0;
  {
    std::lock_guard lock(mutex_);
    for (const TDocument& d : documents_) {
      const long nsu = d.nsu + offset;
      // Counted over all documents, whether they match or not, so maxNSU tells the client how far
      // it still has to go.
      highest = std::max(highest, nsu);
      const bool match = !nsuText.empty() ? nsu == asked
                         : !key.empty()   ? d.xml.find(key) != std::string::npos
                                          : nsu > asked;
      // At most 50 go into one answer. With 120 documents and ultNSU 0 the client gets 1 to 50,
      // ultNSU 50 and maxNSU 120, and asks again from 50.
      if (match && found.size() < 50) found.push_back(TDocument{nsu, d.schema, d.xml, d.zipArchive});
    }
  }
  int cStat = found.empty() ? 137 : 138;
  if (script && script->cStat) cStat = script->cStat;
  const std::string motivo = script && !script->xMotivo.empty() ? script->xMotivo : Reason(cStat);
  // When nothing is found the number asked for is returned, so the client's position does not fall
  // back. Taking the larger value for maxNSU below keeps it from being smaller than ultNSU.
  const long last = found.empty() ? asked : found.back().nsu;
  std::string x = NfeNs("retDistDFeInt", "1.01") + Tag("tpAmb", tpAmb) + Tag("verAplic", kVerAplic) +
                  Tag("cStat", std::to_string(cStat)) + Tag("xMotivo", motivo) + Tag("dhResp", Now()) +
                  Tag("ultNSU", script && !script->ultNSU.empty() ? script->ultNSU : text(last)) +
                  Tag("maxNSU", script && !script->maxNSU.empty() ? script->maxNSU : text(std::max(highest, last)));
  if (cStat == 138 && !found.empty()) {
    x += "<loteDistDFeInt>";
    for (const TDocument& d : found) {
      // The hostile names are put in before packing, so they reach the client only after it has
      // unpacked the document.
      const std::string xml = fault == TSefazFault::HostileNames ? Hostile(d.xml) : d.xml;
      std::string packed = d.zipArchive ? ZipArchive("documento.xml", xml) : GzipBytes(xml);
      std::string content = Base64(packed);
      if (fault == TSefazFault::DocZipBadBase64) content = "%%%não-é-base64%%%";
      // Valid Base64 around bytes that are no gzip stream: decoding succeeds and the failure comes
      // one step later than with the content above.
      if (fault == TSefazFault::DocZipBadGzip) content = Base64("isto não é um fluxo gzip");
      x += "<docZip NSU=\"" + text(d.nsu) + "\" schema=\"" + Escape(d.schema) + "\">" + content + "</docZip>";
    }
    x += "</loteDistDFeInt>";
  }
  return x + "</retDistDFeInt>";
}

std::string TSefazSimulator::Registry(void* doc, const std::optional<TSefazScript>& script) {
  xmlNode* root = xmlDocGetRootElement(static_cast<xmlDoc*>(doc));
  std::string uf = Field(root, "UF");
  if (uf.size() != 2) uf = "SP";
  // The asked document is echoed only in a form the answer's layout allows.
  std::string cnpj = Field(root, "CNPJ");
  if (!Digits(cnpj, 14)) cnpj.clear();
  // Nothing is looked up here. Without a script every taxpayer is unknown, and a test gets a
  // registration only by scripting 111 or 112.
  const int cStat = script && script->cStat ? script->cStat : 259;
  const std::string motivo = script && !script->xMotivo.empty() ? script->xMotivo : Reason(cStat);
  std::string x = NfeNs("retConsCad", "2.00") + "<infCons>" + Tag("verAplic", kVerAplic) +
                  Tag("cStat", std::to_string(cStat)) + Tag("xMotivo", motivo) + Tag("UF", uf) + Tag("CNPJ", cnpj) +
                  Tag("dhCons", Now()) + Tag("cUF", std::to_string(options_.cUF));
  // One registration (111) or two (112) of the asked taxpayer: the head office's and a second one.
  const int entries = cStat == 111 ? 1 : cStat == 112 ? 2 : 0;
  // Without a valid CNPJ no entry is written, whatever the code says. The entries differ in the
  // last digit of IE and in the house number, so a client can tell them apart.
  for (int i = 1; i <= entries && !cnpj.empty(); ++i) {
    x += "<infCad>" + Tag("IE", "11111111111" + std::to_string(i)) + Tag("CNPJ", cnpj) + Tag("UF", uf) +
         Tag("cSit", "1") + Tag("indCredNFe", "1") + Tag("indCredCTe", "4") + Tag("xNome", "EMPRESA TESTE LTDA") +
         Tag("xRegApur", "NORMAL - REGIME PERIÓDICO DE APURAÇÃO") + Tag("CNAE", "4751201") +
         Tag("dIniAtiv", "2010-01-04") + "<ender>" + Tag("xLgr", "RUA A") + Tag("nro", std::to_string(i)) +
         Tag("xBairro", "CENTRO") + Tag("cMun", "3550308") + Tag("xMun", "SAO PAULO") + Tag("CEP", "01001000") +
         "</ender></infCad>";
  }
  return x + "</infCons></retConsCad>";
}

// Lets the xmlsec1 program judge the signature, independently of the code that made it. Whatever
// keeps the program from ending with 0, a missing installation included, counts as an invalid
// signature and shows up as 297.
bool TSefazSimulator::SignatureValid(const std::string& xml, const std::string& idElement) const {
  testsupport::TempDir dir;
  const auto file = dir / "signed.xml";
  WriteTestFile(file, xml);
  // The message has no DTD, so xmlsec1 must be told that Id on this element is an identifier;
  // otherwise it cannot resolve the signature's reference to it.
  std::vector<std::string> args = {"xmlsec1", "--verify", "--id-attr:Id", std::string(kNfeNs) + ":" + idElement};
  if (options_.trial) {
    // Trial mode takes certificates of any issuer, so the issuer's chain is not checked here. The
    // digest and the signature value are still verified, and altered content still fails.
    args.push_back("--insecure");
  } else {
    args.push_back("--trusted-pem");
    args.push_back(CaFile());
  }
  args.push_back(file.string());
  return Run(args) == 0;
}

}  // namespace fakes
