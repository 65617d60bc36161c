#pragma once
// A stand-in for the SEFAZ NF-e web services on 127.0.0.1: SOAP 1.2 over HTTPS with a client certificate,
// requests checked against the official schema package and their signatures checked with xmlsec1, answers in
// the official layouts. It remembers authorised keys, events and voided ranges across calls, so flows behave
// as on SEFAZ. Independent of the program's fiscal code, so it can judge it.
#include <atomic>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/http_stub.h"
#include "fakes/test_ca.h"

namespace fakes {

// What the next answer does instead of a well-formed SOAP answer.
enum class TSefazFault {
  None,
  EscapedResult,  // the result element sent as entity-escaped text inside nfeResultMsg
  SoapFault500,   // HTTP 500 with a SOAP 1.2 Fault
  EmptyBody,      // 200 with no body at all
  MalformedXml,   // 200 with an envelope cut in the middle of a tag
  Hold,           // the request is read and not answered (the connection closes after maxHoldMs)
  Cut,            // the connection is cut halfway through the answer
  Redirect,       // 302 to another path
  // A well-formed answer about another note: every chNFe names another key (the same note's key with another
  // cNF) and every nRec another batch's receipt (the one before, or one never issued).
  ForeignAnswer,
  // Distribution only: what the docZip entries of the next 138 answer carry.
  DocZipBadBase64,  // text that is no Base64
  DocZipBadGzip,    // Base64 of bytes that are no gzip stream
  HostileNames,     // every chNFe and Id of the documents is kSefazHostileName
  LargeNsu,         // NSUs above 2^31 (kSefazLargeNsuBase added)
};

// The value the HostileNames switch writes into chNFe texts and Id attributes.
inline constexpr const char* kSefazHostileName = "../../../../../../tmp/velmora-fora";
// What LargeNsu adds to the documents' NSUs.
inline constexpr long kSefazLargeNsuBase = 3000000000L;

struct TSefazOptions {
  // The TLS handshake refuses clients without a certificate of the simulator's CA.
  bool requireClientCert = true;
  // Any client certificate is accepted (a user's own A1) and signatures are checked without a chain.
  bool trial = false;
  // The server certificate comes from a CA the client was not told of.
  bool foreignServerCa = false;
  // State code answered in cUF.
  int cUF = 35;
  // Item code of an event sent to the wrong path (a manifestation to the state, a cancellation to "AN").
  int misroutedEventCode = 491;
  // Requests answered before every further one gets 503 (0: no bound, and only the last 1000 are recorded);
  // the time a held answer waits at most.
  int maxRequests = 500;
  long maxHoldMs = 120000;
  // The authority of an earlier run (PEM), so its certificates stay valid; empty: a new one.
  std::string caCertPem, caKeyPem;
  // A folder of notes authorised elsewhere (a supplier's nfeProc as KEY.xml): a consultation of a key the
  // simulator does not know answers that file's protocol, as Remember does. Empty: none.
  std::string authorisedElsewhereFolder;
  // The port to listen on; 0: a free one. A taken port raises from the constructor.
  int port = 0;
};

// One request as the simulator saw it.
struct TSefazRequest {
  std::string path;
  std::string section;  // "NFe_SP_H"
  std::string service;  // "NfeStatusServico"
  std::string contentType;
  std::string soapAction;  // without its quotes
  std::string clientSubject;
  std::string envelope;
  std::string dataMessage;  // the element inside nfeDadosMsg (unpacked when zipped)
  bool zipped = false;      // it came in nfeDadosMsgZip
  std::string headerUF, headerVersion;  // nfeCabecMsg's cUF and versaoDados (layouts before 4.00)
};

// A scripted answer for one service: the codes and the texts it uses instead of the default ones.
struct TSefazScript {
  int cStat = 0;  // 0: the default
  std::string xMotivo;
  std::string xObs;       // status: optional observation
  std::string dhRetorno;  // status: optional return time
  int tMed = 0;           // status: the mean answer time in seconds; 0: the default 1
  // Authorisation and events: the code of each note or event in batch order instead of its default (100, 135);
  // 0 or a missing entry keeps the default. Authorisation: a rejection such as 539 or a denial 110, 301, 302.
  std::vector<int> itemCodes;
  // Receipt: cMsg and xMsg of the answer; authorisation: of each protocol.
  std::string cMsg, xMsg;
  // Authorisation: the protocols carry a digVal other than the note's DigestValue.
  bool wrongDigVal = false;
  // The answer goes out after this many milliseconds.
  long delayMs = 0;
  // Distribution: the ultNSU and maxNSU texts answered instead of the computed ones.
  std::string ultNSU, maxNSU;

  // A script of item codes only, and one of the answer's code (with its reason, or the default one).
  static TSefazScript Items(std::vector<int> codes) {
    TSefazScript s;
    s.itemCodes = std::move(codes);
    return s;
  }
  static TSefazScript Code(int code, std::string reason = "") {
    TSefazScript s;
    s.cStat = code;
    s.xMotivo = std::move(reason);
    return s;
  }
};

// What the simulator remembers of a note.
struct TSefazNote {
  int cStat = 0;            // 100, 101 after its cancellation, 110, 301, 302
  std::string protNFe;      // the protocol element as answered
  std::string nProt;
  std::vector<std::string> events;  // procEventoNFe elements, in order of registration
};

class TSefazSimulator {
 public:
  explicit TSefazSimulator(TSefazOptions options = {});
  ~TSefazSimulator();
  TSefazSimulator(const TSefazSimulator&) = delete;
  TSefazSimulator& operator=(const TSefazSimulator&) = delete;

  int Port() const;
  // "https://127.0.0.1:PORT/<section>/<service>".
  std::string Url(const std::string& section, const std::string& service) const;
  // PEM file of the CA behind the server certificate and the client certificates.
  std::string CaFile() const;
  // That CA, for storing it (a trial reuses it at its next start).
  const TTestCa& Ca() const;
  // A taxpayer certificate of the simulator's CA for that CNPJ, usable for TLS and for signing.
  TTaxpayerCertificate IssueTaxpayer(const std::string& cnpj) const;
  // Writes the endpoint table of the states served (SP, its shared authorisers and the national one); every
  // state when allStates.
  void WriteEndpointFile(const std::filesystem::path& file, bool allStates = false) const;

  // The next answer of that service (the endpoint table's key: "NfeStatusServico", "NfeAutorizacao",
  // "NfeRetAutorizacao", "NfeConsultaProtocolo", "NfeInutilizacao", "RecepcaoEvento", "NfeConsultaCadastro",
  // "AdministrarCSCNFCe", "NFeDistribuicaoDFe"). Scripts of one service are used in the order given, one per call;
  // a receipt scripted with cStat 105 answers "in processing" once.
  void Script(const std::string& service, TSefazScript script);
  // A document for the distribution, with the next NSU (1, 2, ...): schema as in the docZip attribute
  // ("resNFe_v1.01.xsd"), packed as gzip or as a ZIP archive.
  void Distribute(const std::string& schema, const std::string& xml, bool zipArchive = false);
  // The note of that key as remembered; cStat 0 when unknown.
  TSefazNote Note(const std::string& chNFe) const;
  // A note authorised elsewhere (a supplier's), which the consultation then answers: its situation (100; 101
  // after its cancellation; 110 denied) and the digVal of the authorisation protocol SEFAZ holds for it.
  void Remember(const std::string& chNFe, int cStat, const std::string& digVal);
  // File of the fixture schemas of the services the official package lacks (CSC administration).
  static std::string FixtureSchema(const std::string& name);
  // The next answer, whatever its service, misbehaves so.
  void Fault(TSefazFault fault);
  // The next answer of that service (the endpoint table's key) misbehaves so, before the faults of any service.
  void Fault(TSefazFault fault, const std::string& service);
  // From now on the receipts' times are that instant, written with that offset in minutes (a state's service
  // of another zone); until then the machine's clock at Brasília's -03:00.
  void Clock(std::time_t utc, int offsetMinutes);
  std::vector<TSefazRequest> Requests() const;
  // The recorded requests of one service, in order.
  std::vector<TSefazRequest> RequestsOf(const std::string& service) const;

 private:
  TStubResponse Handle(const TStubRequest& request);
  TStubResponse NfcePage(const std::string& target) const;
  std::string Answer(const std::string& service, TSefazRequest& seen, std::string& wsdl, TSefazFault fault);
  std::string Status(void* doc, const std::optional<TSefazScript>& script);
  std::string Consult(void* doc, const TSefazRequest& seen, const std::optional<TSefazScript>& script);
  std::string Voiding(void* doc, const TSefazRequest& seen, const std::optional<TSefazScript>& script);
  std::string Registry(void* doc, const std::optional<TSefazScript>& script);
  std::string Distribution(void* doc, const std::optional<TSefazScript>& script, TSefazFault fault);
  std::string Authorisation(void* doc, const TSefazRequest& seen, const std::optional<TSefazScript>& script);
  std::string Receipt(void* doc, const std::optional<TSefazScript>& script);
  std::string Events(void* doc, const TSefazRequest& seen, const std::optional<TSefazScript>& script);
  std::string Csc(void* doc, const std::optional<TSefazScript>& script);
  bool SignatureValid(const std::string& xml, const std::string& idElement) const;
  // Remember of the folder's file of that key, when there is one.
  void RememberFromFolder(const std::string& chNFe);
  std::string Now() const;
  // 15 digits: the state (orgao, 0: the simulator's), the two-digit year, the shared counter.
  std::string NextProtocol(const std::string& yy, int orgao = 0);

  struct TVoided {
    std::string cnpj, mod, serie;
    long first = 0, last = 0;
  };

  TSefazOptions options_;
  std::unique_ptr<THttpStub> stub_;
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<TSefazScript>> scripts_;
  std::vector<TSefazFault> faults_;
  std::map<std::string, std::vector<TSefazFault>> serviceFaults_;
  std::vector<TSefazRequest> requests_;
  long answered_ = 0;
  struct TBatch {
    std::string tpAmb;
    std::vector<std::string> protocols;
  };
  struct TDocument {
    long nsu = 0;
    std::string schema, xml;
    bool zipArchive = false;
  };
  struct TCsc {
    int id = 0;
    std::string code;
  };

  std::vector<TVoided> voided_;
  std::map<std::string, TSefazNote> notes_;
  std::map<std::string, TBatch> batches_;
  std::vector<TDocument> documents_;
  std::map<std::string, std::vector<TCsc>> cscs_;
  long protocolCounter_ = 0;
  long receiptCounter_ = 0;
  std::atomic<long long> clock_{0};  // 0: the machine's
  std::atomic<int> offsetMinutes_{-180};
  int cscCounter_ = 0;
};

}  // namespace fakes
