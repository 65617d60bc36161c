#pragma once
// A stand-in for the SEFAZ NF-e web services on 127.0.0.1: SOAP 1.2 over HTTPS with a client certificate,
// requests checked against the official schema package and their signatures checked with xmlsec1, answers in
// the official layouts. It remembers authorised keys, events and voided ranges across calls, so flows behave
// as on SEFAZ. Independent of the program's fiscal code, so it can judge it.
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
  Hold,           // the request is read and never answered
  Cut,            // the connection is cut halfway through the answer
  Redirect,       // 302 to another path
};

struct TSefazOptions {
  // The TLS handshake refuses clients without a certificate of the simulator's CA.
  bool requireClientCert = true;
  // Any client certificate is accepted (a user's own A1) and signatures are checked without a chain.
  bool trial = false;
  // The server certificate comes from a CA the client was not told of.
  bool foreignServerCa = false;
  // State code answered in cUF.
  int cUF = 35;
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
};

// A scripted answer for one service: the codes and the texts it uses instead of the default ones.
struct TSefazScript {
  int cStat = 0;  // 0: the default
  std::string xMotivo;
  std::string xObs;       // status: optional observation
  std::string dhRetorno;  // status: optional return time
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
  // A taxpayer certificate of the simulator's CA for that CNPJ, usable for TLS and for signing.
  TTaxpayerCertificate IssueTaxpayer(const std::string& cnpj) const;
  // Writes the endpoint table of the states served (SP, its shared authorisers and the national one); every
  // state when allStates.
  void WriteEndpointFile(const std::filesystem::path& file, bool allStates = false) const;

  // The next answer of that service ("NfeStatusServico", "NfeConsultaProtocolo", "NfeInutilizacao").
  void Script(const std::string& service, TSefazScript script);
  // The next answer, whatever its service, misbehaves so.
  void Fault(TSefazFault fault);
  std::vector<TSefazRequest> Requests() const;

 private:
  TStubResponse Handle(const TStubRequest& request);
  std::string Answer(const std::string& service, TSefazRequest& seen, std::string& wsdl);
  std::string Status(void* doc, const std::optional<TSefazScript>& script);
  std::string Consult(void* doc, const std::optional<TSefazScript>& script);
  std::string Voiding(void* doc, const std::string& message, const std::optional<TSefazScript>& script);
  std::string Registry(void* doc, const std::optional<TSefazScript>& script);
  std::string Distribution(void* doc, const std::optional<TSefazScript>& script);
  bool SignatureValid(const std::string& xml, const std::string& idElement) const;
  std::string Now() const;

  struct TVoided {
    std::string cnpj, mod, serie;
    long first = 0, last = 0;
  };

  TSefazOptions options_;
  std::unique_ptr<THttpStub> stub_;
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<TSefazScript>> scripts_;
  std::vector<TSefazFault> faults_;
  std::vector<TSefazRequest> requests_;
  std::vector<TVoided> voided_;
  long protocolCounter_ = 0;
};

}  // namespace fakes
