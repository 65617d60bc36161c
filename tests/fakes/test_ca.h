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

// A taxpayer's (ICP-Brasil style) certificate with an RSA-2048 key.
struct TTaxpayerOptions {
  std::string commonName;       // "EMPRESA TESTE LTDA:11222333000181", or a name without ":"
  std::string cnpjOtherName;    // value of 2.16.76.1.3.3 (the company's CNPJ); empty: no such field
  std::string personOtherName;  // value of 2.16.76.1.3.1 (birth date ddmmyyyy, CPF, ...); empty: none
  long validFromSeconds = -3600;         // from now
  long validToSeconds = 365L * 24 * 3600;  // from now; negative: already expired
  std::string password;                    // of the PKCS#12; empty: one drawn for this certificate
};

struct TTaxpayerCertificate {
  std::string certPem;
  std::string certDer;
  std::string keyPem;
  std::string pkcs12;    // key and certificate, protected by password
  std::string password;  // drawn per certificate
};

// An authority's own validity, from now.
struct TCaValidity {
  long fromSeconds = -3600;
  long toSeconds = 7L * 24 * 3600;
};

class TTestCa {
 public:
  // Every authority gets a name of its own, so two of them never pass for each other.
  TTestCa();
  // One valid over that span, for certificates of documents dated in the past.
  explicit TTestCa(TCaValidity validity);
  // The authority stored earlier (its certificate and key in PEM), so certificates issued before stay trusted;
  // both empty: a new one.
  TTestCa(const std::string& certPem, const std::string& keyPem);
  ~TTestCa();
  TTestCa(const TTestCa&) = delete;
  TTestCa& operator=(const TTestCa&) = delete;

  const std::string& CertPem() const { return certPem_; }
  // Its certificate in DER.
  std::string CertDer() const;
  // Its private key in PEM, for storing the authority.
  std::string KeyPem() const;
  // A leaf for a server (names as subject alternative names) or for a client (TLS client auth).
  TPemPair IssueServer(const std::vector<std::string>& ipAddresses, const std::vector<std::string>& dnsNames) const;
  TPemPair IssueClient(const std::string& commonName) const;
  // A client certificate for TLS and signing, exported as PKCS#12 with a password of its own.
  TTaxpayerCertificate IssueTaxpayer(const TTaxpayerOptions& options) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string certPem_;
};

}  // namespace fakes
