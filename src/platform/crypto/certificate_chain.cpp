#include "platform/crypto/certificate_chain.h"

#include <openssl/x509_vfy.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <openssl/err.h>

#include "platform/crypto/certificate.h"

namespace crypto {

namespace {

constexpr std::uintmax_t kTamanhoMaximoCertificado = 1024 * 1024;

}  // namespace

TTrustedCertificates::TTrustedCertificates(const std::string& folder) : folder_(folder), store_(X509_STORE_new()) {
  InitOpenSSL();
  if (!store_) throw ECryptoError("Não foi possível preparar a verificação de certificados.");
  std::error_code ec;
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(folder, ec)) {
    std::error_code erro;
    if (!e.is_regular_file(erro) || e.file_size(erro) > kTamanhoMaximoCertificado) continue;
    std::ifstream arquivo(e.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
    X509Ptr cert = bytes.find("-----BEGIN") != std::string::npos ? CertificateFromPem(bytes) : CertificateFromDer(bytes);
    // A certificate given twice counts once.
    if (cert && X509_STORE_add_cert(store_.get(), cert.get()) == 1) ++count_;
  }
  ERR_clear_error();
}

TTrustedCertificates::~TTrustedCertificates() = default;

bool TTrustedCertificates::Verifies(X509* certificate, int64_t atUnix, std::string* reason) const {
  if (reason) reason->clear();
  if (!certificate) return false;
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), &X509_STORE_CTX_free);
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store_.get(), certificate, nullptr) != 1)
    throw ECryptoError("Não foi possível preparar a verificação de certificados.");
  // The chain must end at a self-signed root of the folder: an intermediate alone proves nothing.
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  X509_VERIFY_PARAM_clear_flags(param, X509_V_FLAG_PARTIAL_CHAIN);
  X509_VERIFY_PARAM_set_time(param, static_cast<time_t>(atUnix));
  const bool ok = X509_verify_cert(ctx.get()) == 1;
  ERR_clear_error();
  if (!ok && reason) *reason = X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get()));
  return ok;
}

}  // namespace crypto
