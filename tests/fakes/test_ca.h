#pragma once
// A certificate authority made at test start, issuing server and client certificates for loopback peers.
#include <memory>
#include <string>
#include <vector>

namespace fakes {

struct TPemPair {
  std::string certPem;
  std::string keyPem;
};

class TTestCa {
 public:
  // Every authority gets a name of its own, so two of them never pass for each other.
  TTestCa();
  ~TTestCa();
  TTestCa(const TTestCa&) = delete;
  TTestCa& operator=(const TTestCa&) = delete;

  const std::string& CertPem() const { return certPem_; }
  // A leaf for a server (names as subject alternative names) or for a client (TLS client auth).
  TPemPair IssueServer(const std::vector<std::string>& ipAddresses, const std::vector<std::string>& dnsNames) const;
  TPemPair IssueClient(const std::string& commonName) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string certPem_;
};

}  // namespace fakes
