/*
 * Loads a folder's certificates into one OpenSSL store and checks other certificates against it.
 * The constructor does all the file work: PEM files pass through CertificadosPem and must be read
 * whole, other files are tried as DER. Verifies then builds a fresh context over that store for
 * each call and leaves the store's contents as they were loaded. Files added to the folder later
 * are not seen until a new object is built.
 */
#include "platform/crypto/certificate_chain.h"

#include <openssl/x509_vfy.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <openssl/err.h>
#include <openssl/pem.h>

#include "platform/crypto/certificate.h"

namespace crypto {

namespace {

constexpr std::uintmax_t kTamanhoMaximoCertificado = 1024 * 1024;

// Counts occurrences that do not overlap, as each search resumes after the last match. The marker
// must not be empty, or the search would never advance.
size_t Ocorrencias(const std::string& texto, const std::string& marca) {
  size_t n = 0;
  for (size_t p = texto.find(marca); p != std::string::npos; p = texto.find(marca, p + marca.size())) ++n;
  return n;
}

// Every certificate of a PEM file, in order; empty when any of its certificate blocks cannot be read, so that a
// bundle is never taken for its first certificate alone.
std::vector<X509Ptr> CertificadosPem(const std::string& bytes) {
  // The reader stops at the end of the data and at a broken block alike, so the number read is
  // compared with the number of BEGIN lines. With three blocks and the second broken, 1 is read
  // against 3 and the result is empty.
  std::vector<X509Ptr> certificados;
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())),
                                                &BIO_free);
  if (!bio) return {};
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) certificados.emplace_back(cert);
  if (certificados.empty() || certificados.size() != Ocorrencias(bytes, "-----BEGIN CERTIFICATE-----")) return {};
  return certificados;
}

}  // namespace

TTrustedCertificates::TTrustedCertificates(const std::string& folder) : folder_(folder), store_(X509_STORE_new()) {
  InitOpenSSL();
  if (!store_) throw ECryptoError("Não foi possível preparar a verificação de certificados.");
  std::error_code ec;
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(folder, ec)) {
    std::error_code erro;
    // On an error file_size gives the largest possible value, so a file whose size cannot be read
    // is skipped like one over the limit.
    if (!e.is_regular_file(erro) || e.file_size(erro) > kTamanhoMaximoCertificado) continue;
    std::ifstream arquivo(e.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
    std::vector<X509Ptr> certificados;
    // Any PEM block leads here, so a PEM file holding only a key is also listed as refused.
    if (bytes.find("-----BEGIN") != std::string::npos) {
      certificados = CertificadosPem(bytes);
      if (certificados.empty()) refused_.push_back(e.path().filename().string());
    } else if (X509Ptr cert = CertificateFromDer(bytes)) {
      certificados.push_back(std::move(cert));
    }
    // A certificate given twice counts once.
    for (const X509Ptr& cert : certificados)
      if (X509_STORE_add_cert(store_.get(), cert.get()) == 1) ++count_;
  }
  std::sort(refused_.begin(), refused_.end());
  ERR_clear_error();
}

TTrustedCertificates::~TTrustedCertificates() = default;

bool TTrustedCertificates::Verifies(X509* certificate, int64_t atUnix, std::string* reason) const {
  if (reason) reason->clear();
  if (!certificate) return false;
  // No extra certificates are handed to the context: intermediates must come from the folder, not
  // from the caller.
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), &X509_STORE_CTX_free);
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store_.get(), certificate, nullptr) != 1)
    throw ECryptoError("Não foi possível preparar a verificação de certificados.");
  // The chain must end at a self-signed root of the folder: an intermediate alone proves nothing.
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  X509_VERIFY_PARAM_clear_flags(param, X509_V_FLAG_PARTIAL_CHAIN);
  X509_VERIFY_PARAM_set_time(param, static_cast<time_t>(atUnix));
  const bool ok = X509_verify_cert(ctx.get()) == 1;
  ERR_clear_error();
  // The reason is kept in the context, not in the error queue, so clearing the queue first does
  // not lose it.
  if (!ok && reason) *reason = X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get()));
  return ok;
}

}  // namespace crypto
