/*
 * Reads and writes X.509 certificates and PKCS#12 bundles through OpenSSL and collects a
 * certificate's fields in one structure. Input that does not parse is reported by a status or a
 * null pointer; failures of memory, export or digest raise ECryptoError. The parsing functions
 * empty OpenSSL's error queue before returning, so that a refused input does not surface in a
 * later, unrelated call.
 */
#include "platform/crypto/certificate.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509v3.h>

#include <ctime>

namespace crypto {

namespace {

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// BIO_new_mem_buf does not copy, so data must outlive the returned BIO.
BioPtr MemoryBio(std::string_view data) {
  BioPtr bio(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
  if (!bio) throw ECryptoError("Sem memória para ler o certificado.");
  return bio;
}

std::string PrintName(X509_NAME* name) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio) throw ECryptoError("Sem memória para ler o certificado.");
  // Stored order, ", " and " + " as separators, values as their raw bytes.
  X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_SEP_CPLUS_SPC);
  char* data = nullptr;
  long len = BIO_get_mem_data(bio.get(), &data);
  // Copied while bio still lives, because data points into its buffer.
  return std::string(data, static_cast<size_t>(len));
}

std::string Trimmed(const std::string& text) {
  size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
}

// The value behind an ICP-Brasil other-name marker in an extension's raw data; nullopt when absent.
std::optional<std::string> OtherNameValue(const std::string& raw, const std::string& marker) {
  // The marker is followed by one length byte and the value. With 10 04 0E in hex and then 14
  // characters, len is 16, the 04 announces an inner string and the last substr drops 2 bytes and
  // keeps 14. Lengths beyond the end of raw are clamped by substr.
  size_t at = raw.find(marker);
  if (at == std::string::npos) return std::nullopt;
  size_t pos = at + marker.size();
  if (pos >= raw.size()) return std::string();
  size_t len = static_cast<unsigned char>(raw[pos]);
  std::string value = raw.substr(pos + 1, len);
  // An OCTET STRING (0x04) or a printable/UTF-8 string carries the text behind its own length byte.
  if (value.size() >= 2 && (value[0] == 0x04 || value[0] == 0x13 || value[0] == 0x0C))
    value = value.substr(2, static_cast<unsigned char>(value[1]));
  return value;
}

}  // namespace

std::optional<TPkcs12Content> ParsePkcs12(std::string_view data, std::string_view password,
                                          TPkcs12Status* status) {
  InitOpenSSL();
  auto fail = [&](TPkcs12Status reason) -> std::optional<TPkcs12Content> {
    ERR_clear_error();
    if (status) *status = reason;
    return std::nullopt;
  };
  if (data.empty()) return fail(TPkcs12Status::NotPkcs12);
  BioPtr bio = MemoryBio(data);
  PKCS12* p12 = d2i_PKCS12_bio(bio.get(), nullptr);
  if (!p12) return fail(TPkcs12Status::NotPkcs12);
  // A terminated copy, which the C calls need and a string_view does not promise; Cleanse gets it
  // once the last of them is done.
  std::string pass(password);
  // An empty password may have been stored as none at all: the MAC check tries both forms.
  bool passwordOk = PKCS12_verify_mac(p12, pass.c_str(), static_cast<int>(pass.size())) == 1 ||
                    (pass.empty() && PKCS12_verify_mac(p12, nullptr, 0) == 1);
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  // Parsed only after the MAC has accepted the password, so a failure here is reported as a bad
  // file and not as a wrong password.
  int ok = passwordOk ? PKCS12_parse(p12, pass.c_str(), &key, &cert, nullptr) : 0;
  PKCS12_free(p12);
  Cleanse(pass);
  // Takes over key and cert before any of the returns below, so each failing one frees what was
  // parsed.
  TPkcs12Content content{PKeyPtr(key), X509Ptr(cert)};
  if (!passwordOk) return fail(TPkcs12Status::WrongPassword);
  if (ok != 1) return fail(TPkcs12Status::NotPkcs12);
  if (!content.cert || !content.key) return fail(TPkcs12Status::NoCertificate);
  ERR_clear_error();
  if (status) *status = TPkcs12Status::Ok;
  return content;
}

std::string ExportPkcs12(EVP_PKEY* key, X509* cert, std::string_view password) {
  InitOpenSSL();
  std::string pass(password);
  // No friendly name and no extra certificates; the zeros leave algorithms, iteration counts and
  // key type to OpenSSL's defaults. key and cert stay the caller's.
  PKCS12* p12 = PKCS12_create(pass.c_str(), nullptr, key, cert, nullptr, 0, 0, 0, 0, 0);
  Cleanse(pass);
  if (!p12) {
    ERR_clear_error();
    throw ECryptoError("Falha ao exportar o certificado em PKCS#12.");
  }
  // With a null out, i2d_PKCS12 allocates the buffer itself, and it must be released with
  // OPENSSL_free.
  unsigned char* out = nullptr;
  int len = i2d_PKCS12(p12, &out);
  PKCS12_free(p12);
  if (len <= 0) throw ECryptoError("Falha ao exportar o certificado em PKCS#12.");
  std::string bytes(reinterpret_cast<char*>(out), static_cast<size_t>(len));
  OPENSSL_free(out);
  return bytes;
}

X509Ptr CertificateFromDer(std::string_view der) {
  InitOpenSSL();
  // d2i_X509 moves the pointer it is given, hence a local one. Bytes that are not a certificate
  // give null.
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  ERR_clear_error();
  return cert;
}

X509Ptr CertificateFromPem(std::string_view pem) {
  InitOpenSSL();
  BioPtr bio = MemoryBio(pem);
  X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  ERR_clear_error();
  return cert;
}

TCertificateFields ReadCertificateFields(X509* cert) {
  TCertificateFields f;
  const ASN1_INTEGER* serial = X509_get0_serialNumber(cert);
  f.serialHex = HexUpper(std::string_view(reinterpret_cast<const char*>(ASN1_STRING_get0_data(serial)),
                                          static_cast<size_t>(ASN1_STRING_length(serial))));
  unsigned char sha1[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (X509_digest(cert, EVP_sha1(), sha1, &len) != 1) throw ECryptoError("Falha ao calcular a impressão digital.");
  f.thumbprintHex = HexUpper(std::string_view(reinterpret_cast<char*>(sha1), len));
  f.subject = PrintName(X509_get_subject_name(cert));
  f.issuer = PrintName(X509_get_issuer_name(cert));

  // The other names are found by their identifier's last bytes and the value's context tag, in the raw
  // data of each extension in turn.
  const std::string cnpjMarker("\x01\x03\x03\xA0", 4);
  const std::string cpfMarker("\x01\x03\x01\xA0", 4);
  std::optional<std::string> cnpj, cpf;
  for (int i = 0; i < X509_get_ext_count(cert); ++i) {
    ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(X509_get_ext(cert, i));
    std::string raw(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)),
                    static_cast<size_t>(ASN1_STRING_length(data)));
    // The first extension holding a marker wins; later ones are not searched for it.
    if (!cnpj) cnpj = OtherNameValue(raw, cnpjMarker);
    if (!cpf) cpf = OtherNameValue(raw, cpfMarker);
  }
  if (cnpj) f.icpCnpj = Trimmed(*cnpj).substr(0, 14);
  // Read by position, so not trimmed first: 8 characters are skipped and up to 11 taken. A text of
  // 8 or fewer leaves icpCpf as it was.
  if (cpf && cpf->size() > 8) f.icpCpf = cpf->substr(8, 11);

  std::tm tm{};
  // The broken-down time is in UTC, so timegm and not mktime, which would shift it by the local
  // zone.
  if (ASN1_TIME_to_tm(X509_get0_notAfter(cert), &tm) == 1) f.notAfterUnix = static_cast<int64_t>(timegm(&tm));

  unsigned char* der = nullptr;
  int derLen = i2d_X509(cert, &der);
  if (derLen > 0) {
    f.der.assign(reinterpret_cast<char*>(der), static_cast<size_t>(derLen));
    OPENSSL_free(der);
  }
  return f;
}

}  // namespace crypto
