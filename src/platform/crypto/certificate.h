#pragma once
// Certificates and their PKCS#12 containers: parsing, export, and the fields the fiscal code reads.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/crypto/openssl_util.h"

namespace crypto {

struct TCertificateFields {
  std::string serialHex;      // serial content bytes, most significant first, upper-case hexadecimal
  std::string thumbprintHex;  // SHA-1 fingerprint of the DER form, upper-case hexadecimal
  std::string subject;        // X509_NAME_print_ex, ", " between attributes, " + " inside multi-valued ones
  std::string issuer;
  // ICP-Brasil other names: the company's CNPJ (2.16.76.1.3.3, first 14 characters) or the holder's CPF
  // (2.16.76.1.3.1, characters 9 to 19); empty when absent.
  std::string icpCnpj;
  std::string icpCpf;
  int64_t notAfterUnix = 0;  // end of validity, seconds since 1970 UTC
  std::string der;
};

struct TPkcs12Content {
  PKeyPtr key;
  X509Ptr cert;
};

enum class TPkcs12Status { Ok, NotPkcs12, WrongPassword, NoCertificate };

// Key and certificate of PKCS#12 data; nullopt when the data is not PKCS#12 or is cut short, the password
// is wrong or it holds no certificate with its key (the reason in status). Nothing stays allocated on failure.
std::optional<TPkcs12Content> ParsePkcs12(std::string_view data, std::string_view password,
                                          TPkcs12Status* status = nullptr);
// PKCS#12 of the key and certificate, protected by the password (the library's current algorithms).
std::string ExportPkcs12(EVP_PKEY* key, X509* cert, std::string_view password);
// A certificate from DER or PEM; nullptr when it is neither.
X509Ptr CertificateFromDer(std::string_view der);
X509Ptr CertificateFromPem(std::string_view pem);
TCertificateFields ReadCertificateFields(X509* cert);

}  // namespace crypto
