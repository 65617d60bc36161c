/*
 * Makes X.509 certificates for tests with OpenSSL: a self-signed P-256 authority, TLS server and
 * client leaves under it, and RSA taxpayer certificates exported as PEM, DER and PKCS#12. The
 * authority's key and certificate live in Impl; the two-string constructor loads or creates them,
 * the other constructors delegate to it, and the issuing methods read them. Issuing keeps one
 * order: key, NewCert for the common fields, issuer and extensions, then the signature, which
 * covers all that went before. Checked failures surface as std::runtime_error.
 */
#include "fakes/test_ca.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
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

// The value is in OpenSSL's configuration syntax, such as "critical,CA:FALSE". For the authority's
// own extensions the same certificate is passed as subject and issuer.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  Check(ext != nullptr, "extension");
  // Position -1 appends. The certificate keeps a copy, so ext is still ours to free.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Leaves issuer, extensions and signature to the caller, who also owns the result.
X509* NewCert(EVP_PKEY* key, const std::string& commonName) {
  X509* cert = X509_new();
  Check(cert != nullptr, "certificate");
  // The version field counts from zero: 2 means X.509 v3, which extensions need.
  X509_set_version(cert, 2);
  unsigned char serial[8];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the serial within eight DER octets: 0xF3 becomes 0x73, and no
  // leading zero octet is added.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
  BN_free(bn);
  // Starting an hour ago keeps a fresh certificate valid for a peer whose clock runs slightly
  // behind.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
  X509_set_pubkey(cert, key);
  // This points into the certificate, so entries added to it need no setting back and no free.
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
  // Copies the text before BIO_free, because data points into the BIO's own buffer.
  std::string pem(data, static_cast<size_t>(len));
  BIO_free(bio);
  return pem;
}

std::string KeyToPem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // No cipher is given, so the key is written unencrypted.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(len));
  BIO_free(bio);
  return pem;
}

// SubjectAltName with the other names as ICP-Brasil writes them: [0] EXPLICIT OCTET STRING.
void AddIcpOtherNames(X509* cert, const TTaxpayerOptions& options) {
  GENERAL_NAMES* names = sk_GENERAL_NAME_new_null();
  auto add = [&](const char* oid, const std::string& value) {
    if (value.empty()) return;
    ASN1_OCTET_STRING* octets = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(octets, reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
    ASN1_TYPE* type = ASN1_TYPE_new();
    ASN1_TYPE_set(type, V_ASN1_OCTET_STRING, octets);
    GENERAL_NAME* name = GENERAL_NAME_new();
    // On success the name takes over both the OID object and the value, and the push hands the
    // name to the list, so one GENERAL_NAMES_free releases everything.
    Check(GENERAL_NAME_set0_othername(name, OBJ_txt2obj(oid, 1), type) == 1, "other name");
    sk_GENERAL_NAME_push(names, name);
  };
  add("2.16.76.1.3.1", options.personOtherName);
  add("2.16.76.1.3.3", options.cnpjOtherName);
  // With both options empty no extension is added. The certificate gets an encoded copy, so the
  // list is still freed here.
  if (sk_GENERAL_NAME_num(names) > 0) Check(X509_add1_ext_i2d(cert, NID_subject_alt_name, names, 0, 0) == 1, "SAN");
  GENERAL_NAMES_free(names);
}

std::string RandomPassword() {
  unsigned char raw[9];
  RAND_bytes(raw, sizeof raw);
  static const std::string alphabet = "abcdefghijkmnpqrstuvwxyzACDEFGHJKLMNPQRTUVWXY3479";
  std::string out;
  // The alphabet has 49 characters, without lookalikes such as l and O. Byte 50 gives index 1,
  // "b".
  for (unsigned char b : raw) out += alphabet[b % alphabet.size()];
  return out;
}

}  // namespace

// Owns both pointers. The free functions accept null, so a constructor that throws halfway still
// cleans up.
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
    // The leaf is signed with the authority's key, not its own, and after the last extension.
    Check(X509_sign(leaf, key, EVP_sha256()) > 0, "signing");
    TPemPair pair{CertToPem(leaf), KeyToPem(leafKey)};
    X509_free(leaf);
    EVP_PKEY_free(leafKey);
    return pair;
  }
};

TTestCa::TTestCa() : TTestCa("", "") {}

TTestCa::TTestCa(TCaValidity validity) : TTestCa("", "") {
  X509_gmtime_adj(X509_getm_notBefore(impl_->cert), validity.fromSeconds);
  X509_gmtime_adj(X509_getm_notAfter(impl_->cert), validity.toSeconds);
  // The delegated constructor already signed with the default dates. Changing them voids that
  // signature, so the certificate is signed again and the cached PEM renewed.
  Check(X509_sign(impl_->cert, impl_->key, EVP_sha256()) > 0, "signing");
  certPem_ = CertToPem(impl_->cert);
}

std::string TTestCa::CertDer() const {
  unsigned char* der = nullptr;
  // Given a null pointer, i2d_X509 allocates the buffer, which is released with OPENSSL_free.
  const int len = i2d_X509(impl_->cert, &der);
  Check(len > 0, "DER export");
  std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(len));
  OPENSSL_free(der);
  return out;
}

TTestCa::TTestCa(const std::string& certPem, const std::string& keyPem) : impl_(std::make_unique<Impl>()) {
  // One string without the other also goes this way and ends in the exception below, not in a new
  // authority.
  if (!certPem.empty() || !keyPem.empty()) {
    BIO* certBio = BIO_new_mem_buf(certPem.data(), static_cast<int>(certPem.size()));
    impl_->cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    BIO_free(certBio);
    BIO* keyBio = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
    impl_->key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(keyBio);
    Check(impl_->cert != nullptr && impl_->key != nullptr, "stored authority unreadable");
    Check(X509_check_private_key(impl_->cert, impl_->key) == 1, "stored key does not match its certificate");
    certPem_ = CertToPem(impl_->cert);
    return;
  }
  unsigned char id[6];
  RAND_bytes(id, sizeof id);
  std::string commonName = "Velmora Test CA ";
  // Six random bytes become twelve hex digits, high half first: 0xA7 adds "A7".
  for (unsigned char b : id) commonName += "0123456789ABCDEF"[b >> 4], commonName += "0123456789ABCDEF"[b & 15];
  impl_->key = NewKey();
  impl_->cert = NewCert(impl_->key, commonName);
  X509_set_issuer_name(impl_->cert, X509_get_subject_name(impl_->cert));
  AddExtension(impl_->cert, impl_->cert, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(impl_->cert, impl_->cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  // "hash" is computed from the certificate's public key, which NewCert has already set.
  AddExtension(impl_->cert, impl_->cert, NID_subject_key_identifier, "hash");
  Check(X509_sign(impl_->cert, impl_->key, EVP_sha256()) > 0, "signing");
  certPem_ = CertToPem(impl_->cert);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
TTestCa::~TTestCa() = default;

std::string TTestCa::KeyPem() const { return KeyToPem(impl_->key); }

TPemPair TTestCa::IssueServer(const std::vector<std::string>& ipAddresses,
                              const std::vector<std::string>& dnsNames) const {
  std::string altNames;
  for (const std::string& ip : ipAddresses) altNames += (altNames.empty() ? "IP:" : ",IP:") + ip;
  for (const std::string& dns : dnsNames) altNames += (altNames.empty() ? "DNS:" : ",DNS:") + dns;
  return impl_->Issue("Velmora test server", altNames, false);
}

TPemPair TTestCa::IssueClient(const std::string& commonName) const { return impl_->Issue(commonName, "", true); }

TTaxpayerCertificate TTestCa::IssueTaxpayer(const TTaxpayerOptions& options) const {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  Check(key != nullptr, "RSA key generation");
  X509* leaf = NewCert(key, options.commonName);
  // Replaces the default dates from NewCert.
  X509_gmtime_adj(X509_getm_notBefore(leaf), options.validFromSeconds);
  X509_gmtime_adj(X509_getm_notAfter(leaf), options.validToSeconds);
  X509_NAME* subject = X509_get_subject_name(leaf);
  // Inserted at position 0, and O at 1, so the subject reads C, O, CN although CN was added first.
  X509_NAME_add_entry_by_txt(subject, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("BR"), -1, 0, 0);
  X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("ICP-Brasil"), -1,
                             1, 0);
  X509_set_issuer_name(leaf, X509_get_subject_name(impl_->cert));
  AddExtension(leaf, impl_->cert, NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(leaf, impl_->cert, NID_key_usage, "critical,digitalSignature,nonRepudiation,keyEncipherment");
  AddExtension(leaf, impl_->cert, NID_ext_key_usage, "clientAuth,emailProtection");
  AddIcpOtherNames(leaf, options);
  Check(X509_sign(leaf, impl_->key, EVP_sha256()) > 0, "signing");

  TTaxpayerCertificate out;
  out.certPem = CertToPem(leaf);
  unsigned char* der = nullptr;
  int derLen = i2d_X509(leaf, &der);
  out.certDer.assign(reinterpret_cast<char*>(der), static_cast<size_t>(derLen));
  OPENSSL_free(der);
  out.keyPem = KeyToPem(key);
  out.password = options.password.empty() ? RandomPassword() : options.password;
  // The zeros select the library's default algorithms and iteration counts. The issuing authority
  // is not packed along.
  PKCS12* p12 = PKCS12_create(out.password.c_str(), "taxpayer", key, leaf, nullptr, 0, 0, 0, 0, 0);
  Check(p12 != nullptr, "PKCS#12 export");
  unsigned char* p12Der = nullptr;
  int p12Len = i2d_PKCS12(p12, &p12Der);
  out.pkcs12.assign(reinterpret_cast<char*>(p12Der), static_cast<size_t>(p12Len));
  OPENSSL_free(p12Der);
  PKCS12_free(p12);
  X509_free(leaf);
  EVP_PKEY_free(key);
  return out;
}

}  // namespace fakes
