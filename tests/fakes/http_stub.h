#pragma once
// A scriptable HTTP/1.1 server on 127.0.0.1, plain or TLS (certificate from a CA made at start, which
// clients trust through CaFile()). Each connection is answered once and closed.
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fakes/loopback_server.h"
#include "fakes/test_ca.h"
#include "support/temp_dir.h"

namespace fakes {

using THeaderPairs = std::vector<std::pair<std::string, std::string>>;

struct TStubRequest {
  std::string method;
  std::string target;  // as on the request line: a path, or an absolute URL through a proxy
  THeaderPairs headers;
  std::string body;
  std::string clientSubject;  // the client certificate's common name, when one was shown
  std::string clientSubjectLine;  // its whole subject, one line ("C=BR, O=..., CN=...")
  std::string tlsVersion;     // the negotiated protocol ("TLSv1.3"); empty on plain HTTP

  // Header names compare without letter case; empty when absent.
  std::string Header(const std::string& name) const;
  int HeaderCount(const std::string& name) const;
};

struct TStubResponse {
  int status = 200;
  std::string reason = "OK";
  THeaderPairs headers;  // written exactly as given (name case included); Content-Length is added
  std::string body;
  bool hang = false;  // read the request, then never answer
  long hangLimitMs = -1;  // with hang: >= 0 closes the connection unanswered after that long
  long cutAfter = -1;  // >= 0: only that many bytes of the whole answer go out, then the connection is cut
};

struct TStubOptions {
  bool tls = false;
  bool requireClientCert = false;
  // With requireClientCert: any certificate shown is accepted, whoever issued it.
  bool anyClientCert = false;
  // Names on the server certificate.
  std::vector<std::string> ipAddresses = {"127.0.0.1"};
  std::vector<std::string> dnsNames;
  // The server certificate comes from another CA than the one CaFile() holds.
  bool foreignCa = false;
  // 0: TLS 1.2 and later; otherwise the only version offered (for example TLS1_1_VERSION).
  int onlyTlsVersion = 0;
  // 0: no limit; otherwise a request whose Content-Length is larger is answered 413 without its body being read.
  size_t maxBody = 0;
  // The authority stored earlier (PEM); empty: a new one made at start.
  std::string caCertPem, caKeyPem;
  // The port to listen on; 0: a free one. A taken port raises from the constructor.
  int port = 0;
};

class THttpStub {
 public:
  explicit THttpStub(TStubOptions options = {});
  ~THttpStub();
  THttpStub(const THttpStub&) = delete;
  THttpStub& operator=(const THttpStub&) = delete;

  int Port() const { return server_->Port(); }
  // "http://127.0.0.1:port" or "https://127.0.0.1:port".
  std::string BaseUrl() const;
  // PEM file of the CA behind the server certificate.
  std::string CaFile() const { return caFile_.string(); }
  const TTestCa& Ca() const { return ca_; }
  // Writes a client certificate and its key issued by this CA; returns {cert file, key file}.
  std::pair<std::string, std::string> WriteClientCertificate(const std::string& commonName) const;

  // Answers queued ones first, in order; then the handler; then 404.
  void Enqueue(TStubResponse response);
  void SetHandler(std::function<TStubResponse(const TStubRequest&)> handler);
  std::vector<TStubRequest> Requests() const;
  size_t RequestCount() const;

 private:
  void Serve(int fd);
  TStubResponse Answer(const TStubRequest& request);

  TStubOptions options_;
  testsupport::TempDir dir_;
  TTestCa ca_;
  TTestCa foreignCa_;
  std::filesystem::path caFile_;
  void* sslContext_ = nullptr;

  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::deque<TStubResponse> queue_;
  std::function<TStubResponse(const TStubRequest&)> handler_;
  std::vector<TStubRequest> requests_;
  std::unique_ptr<TLoopbackServer> server_;  // last: serves once everything it uses exists
};

// A plain answer, for Enqueue and handlers.
TStubResponse Reply(int status, std::string reason, std::string body = "", THeaderPairs headers = {});

// The bytes packed as one gzip member (zlib), for compressed answers.
std::string GzipBytes(const std::string& data);
// A gzip stream unpacked, at most limit bytes; nullopt when it is none, is cut short or is larger.
std::optional<std::string> GunzipBytes(const std::string& data, size_t limit);

}  // namespace fakes
