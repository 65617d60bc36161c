#pragma once
// TTrustedCertificates: the root and intermediate certificates of a trust folder, and the verification of a
// certificate's chain through them with OpenSSL at a given moment.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/crypto/openssl_util.h"

namespace crypto {

class TTrustedCertificates {
 public:
  // Every regular file of the folder read as certificates: a PEM file gives all of its certificates, a DER file
  // its one; files that are neither are skipped, and a missing folder gives none. A PEM file of which any
  // certificate cannot be read gives none and is named in Refused().
  explicit TTrustedCertificates(const std::string& folder);
  ~TTrustedCertificates();
  TTrustedCertificates(const TTrustedCertificates&) = delete;
  TTrustedCertificates& operator=(const TTrustedCertificates&) = delete;

  const std::string& Folder() const { return folder_; }
  // How many certificates the folder gave.
  int Count() const { return count_; }
  // The names of the PEM files refused, in order.
  const std::vector<std::string>& Refused() const { return refused_; }
  // Whether the certificate chains through the folder's certificates to one of its self-signed roots, every
  // link valid at that moment (seconds since 1970 UTC); OpenSSL's reason in reason when not.
  bool Verifies(X509* certificate, int64_t atUnix, std::string* reason = nullptr) const;

 private:
  struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
  };
  std::string folder_;
  std::unique_ptr<X509_STORE, StoreFree> store_;
  int count_ = 0;
  std::vector<std::string> refused_;
};

}  // namespace crypto
