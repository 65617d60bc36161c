#include "fakes/test_ca.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace fakes {

namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test CA: ") + what);
}

EVP_PKEY* NewKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  Check(key != nullptr, "key generation");
  return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  Check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

X509* NewCert(EVP_PKEY* key, const std::string& commonName) {
  X509* cert = X509_new();
  Check(cert != nullptr, "certificate");
  X509_set_version(cert, 2);
  unsigned char serial[8];
  RAND_bytes(serial, sizeof serial);
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                             -1, -1, 0);
  return cert;
}

std::string CertToPem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(len));
  BIO_free(bio);
  return pem;
}

std::string KeyToPem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(len));
  BIO_free(bio);
  return pem;
}

}  // namespace

struct TTestCa::Impl {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  ~Impl() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }

  TPemPair Issue(const std::string& commonName, const std::string& altNames, bool client) const {
    EVP_PKEY* leafKey = NewKey();
    X509* leaf = NewCert(leafKey, commonName);
    X509_set_issuer_name(leaf, X509_get_subject_name(cert));
    AddExtension(leaf, cert, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(leaf, cert, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    AddExtension(leaf, cert, NID_ext_key_usage, client ? "clientAuth" : "serverAuth");
    if (!altNames.empty()) AddExtension(leaf, cert, NID_subject_alt_name, altNames);
    Check(X509_sign(leaf, key, EVP_sha256()) > 0, "signing");
    TPemPair pair{CertToPem(leaf), KeyToPem(leafKey)};
    X509_free(leaf);
    EVP_PKEY_free(leafKey);
    return pair;
  }
};

TTestCa::TTestCa() : impl_(std::make_unique<Impl>()) {
  unsigned char id[6];
  RAND_bytes(id, sizeof id);
  std::string commonName = "Velmora Test CA ";
  for (unsigned char b : id) commonName += "0123456789ABCDEF"[b >> 4], commonName += "0123456789ABCDEF"[b & 15];
  impl_->key = NewKey();
  impl_->cert = NewCert(impl_->key, commonName);
  X509_set_issuer_name(impl_->cert, X509_get_subject_name(impl_->cert));
  AddExtension(impl_->cert, impl_->cert, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(impl_->cert, impl_->cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExtension(impl_->cert, impl_->cert, NID_subject_key_identifier, "hash");
  Check(X509_sign(impl_->cert, impl_->key, EVP_sha256()) > 0, "signing");
  certPem_ = CertToPem(impl_->cert);
}

TTestCa::~TTestCa() = default;

TPemPair TTestCa::IssueServer(const std::vector<std::string>& ipAddresses,
                              const std::vector<std::string>& dnsNames) const {
  std::string altNames;
  for (const std::string& ip : ipAddresses) altNames += (altNames.empty() ? "IP:" : ",IP:") + ip;
  for (const std::string& dns : dnsNames) altNames += (altNames.empty() ? "DNS:" : ",DNS:") + dns;
  return impl_->Issue("Velmora test server", altNames, false);
}

TPemPair TTestCa::IssueClient(const std::string& commonName) const { return impl_->Issue(commonName, "", true); }

}  // namespace fakes
