#pragma once
// The OpenSSL work the certificate back-ends share: owning handles, digests by name, HMAC, RSA PKCS#1 v1.5
// signatures, Base64 and hexadecimal forms, random bytes and the library's version.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/exception.h"

namespace crypto {

// A failure of the library itself (no memory, a refused operation); the callers give their own texts.
class ECryptoError : public Exception {
 public:
  using Exception::Exception;
};

struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct PKeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PKeyPtr = std::unique_ptr<EVP_PKEY, PKeyFree>;

// Initialises the library once per process (under its own lock).
void InitOpenSSL();
// OpenSSL_version's text ("OpenSSL 3.0.x ...").
std::string OpenSSLVersionText();

// The digest OpenSSL offers under the name ("sha1", "rmd160"); nullptr when it offers none.
const EVP_MD* DigestByName(const std::string& name);
// Raw digest of the data, fed in 32 KB blocks.
std::string DigestBytes(const EVP_MD* md, std::string_view data);
// Raw HMAC (RFC 2104) of the data.
std::string HmacBytes(const EVP_MD* md, std::string_view key, std::string_view data);
// RSA PKCS#1 v1.5 signature of the data's digest, raw, most significant byte first. ECryptoError on failure.
std::string SignBytes(EVP_PKEY* key, const EVP_MD* md, std::string_view data);
// Whether the signature is the key's over the data's digest.
bool VerifyBytes(EVP_PKEY* key, const EVP_MD* md, std::string_view data, std::string_view signature);

// RFC 4648 Base64 without line breaks.
std::string Base64Encode(std::string_view bytes);
// Blanks and line breaks are skipped; false on any other character outside the alphabet or a broken length.
bool Base64Decode(std::string_view text, std::string& bytes);
// Two upper-case digits per byte.
std::string HexUpper(std::string_view bytes);
// Cryptographically strong random bytes. ECryptoError when the generator fails.
std::string RandomBytes(size_t count);
// Overwrites the text's bytes before it goes away.
void Cleanse(std::string& text);
// A base directory of the XDG rule: the variable's value when it is an absolute path, else $HOME + fallback
// ("/.local/share", "/.config").
std::string XdgBaseFolder(const char* variable, const char* homeFallback);

}  // namespace crypto
