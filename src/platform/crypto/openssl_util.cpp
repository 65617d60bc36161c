/*
 * Wraps the OpenSSL calls for digests, HMAC, signatures, random bytes and text encodings so that
 * callers work with strings. Digests, signing and verification share one pattern: a context of
 * their own, the data fed in blocks, then a final call that yields the result. Failures raise
 * ECryptoError, except that a lookup gives nullptr and verification or Base64 decoding gives
 * false. The one piece of state kept here is the flag that makes initialisation run once.
 */
#include "platform/crypto/openssl_util.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace crypto {

namespace {

// The largest piece given to one update call: 70,000 bytes go in as 32,768, 32,768 and 4,464.
constexpr size_t kBlock = 32 * 1024;

struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

MdCtxPtr NewMdCtx() {
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx) throw ECryptoError("Sem memória para o resumo criptográfico.");
  return ctx;
}

}  // namespace

void InitOpenSSL() {
  // Threads that arrive during the first call wait until it has finished.
  static std::once_flag once;
  std::call_once(once, [] { OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr); });
}

std::string OpenSSLVersionText() {
  InitOpenSSL();
  return OpenSSL_version(OPENSSL_VERSION);
}

const EVP_MD* DigestByName(const std::string& name) {
  InitOpenSSL();
  const EVP_MD* md = EVP_get_digestbyname(name.c_str());
  // A failed lookup can leave an entry in the thread's error queue, where a later OpenSSL call's
  // caller could take it for its own error.
  ERR_clear_error();
  return md;
}

std::string DigestBytes(const EVP_MD* md, std::string_view data) {
  MdCtxPtr ctx = NewMdCtx();
  if (EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) throw ECryptoError("Falha ao iniciar o resumo criptográfico.");
  // Empty data skips the loop, and the final call then gives the digest of an empty message.
  for (size_t pos = 0; pos < data.size(); pos += kBlock)
    EVP_DigestUpdate(ctx.get(), data.data() + pos, std::min(kBlock, data.size() - pos));
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), out, &len) != 1) throw ECryptoError("Falha ao calcular o resumo criptográfico.");
  return std::string(reinterpret_cast<char*>(out), len);
}

std::string HmacBytes(const EVP_MD* md, std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!HMAC(md, key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), out, &len))
    throw ECryptoError("Falha ao calcular o HMAC.");
  return std::string(reinterpret_cast<char*>(out), len);
}

std::string SignBytes(EVP_PKEY* key, const EVP_MD* md, std::string_view data) {
  MdCtxPtr ctx = NewMdCtx();
  // RSA keys sign with PKCS#1 v1.5 padding unless told otherwise.
  if (EVP_DigestSignInit(ctx.get(), nullptr, md, nullptr, key) != 1) {
    ERR_clear_error();
    throw ECryptoError("Falha ao iniciar a assinatura.");
  }
  for (size_t pos = 0; pos < data.size(); pos += kBlock)
    EVP_DigestSignUpdate(ctx.get(), data.data() + pos, std::min(kBlock, data.size() - pos));
  // The first final call, without a buffer, only reports the largest size the signature can have.
  // The second one signs and sets the real length, which can be smaller for some key types, hence
  // the resize. A 2048-bit RSA key gives 256 bytes.
  size_t len = 0;
  if (EVP_DigestSignFinal(ctx.get(), nullptr, &len) != 1) throw ECryptoError("Falha ao assinar.");
  std::string sig(len, '\0');
  if (EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len) != 1) {
    ERR_clear_error();
    throw ECryptoError("Falha ao assinar.");
  }
  sig.resize(len);
  return sig;
}

bool VerifyBytes(EVP_PKEY* key, const EVP_MD* md, std::string_view data, std::string_view signature) {
  MdCtxPtr ctx = NewMdCtx();
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key) != 1) {
    ERR_clear_error();
    return false;
  }
  for (size_t pos = 0; pos < data.size(); pos += kBlock)
    EVP_DigestVerifyUpdate(ctx.get(), data.data() + pos, std::min(kBlock, data.size() - pos));
  // The result is 1 for a match, 0 for a mismatch and may be negative for an error. Comparing with
  // 1 keeps an error from counting as a valid signature.
  int rc = EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size());
  ERR_clear_error();
  return rc == 1;
}

std::string Base64Encode(std::string_view bytes) {
  // Four digits for every started group of three bytes, plus the NUL that EVP_EncodeBlock writes.
  // Five bytes need 4 * 2 + 1 = 9, cut to 8 afterwards.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(len));
  return out;
}

bool Base64Decode(std::string_view text, std::string& bytes) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string clean;
  for (char c : text)
    if (c != ' ' && c != '\r' && c != '\n' && c != '\t') clean += c;
  // Whole groups of four are required, so padding cannot be omitted. Empty or blank text passes
  // and gives no bytes.
  if (clean.size() % 4 != 0) return false;
  // At most two "=" at the end count as padding; one anywhere else fails the alphabet test below.
  size_t pad = 0;
  while (pad < clean.size() && pad < 2 && clean[clean.size() - 1 - pad] == '=') ++pad;
  for (size_t i = 0; i < clean.size() - pad; ++i)
    if (alphabet.find(clean[i]) == std::string::npos) return false;
  std::string out(clean.size() / 4 * 3 + 1, '\0');
  int len = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
  if (len < 0) return false;
  // EVP_DecodeBlock counts padding as zero bytes. "TWE=" gives a length of 3, less 1 for the
  // padding, leaving "Ma". "TWF=" gives the same, because the unused low bits are not checked.
  out.resize(static_cast<size_t>(len) - pad);
  // The caller's string is replaced only on success.
  bytes = std::move(out);
  return true;
}

std::string HexUpper(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The unsigned type matters: a negative char would give a negative index after the shift.
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string RandomBytes(size_t count) {
  std::string out(count, '\0');
  if (count && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
    throw ECryptoError("Falha no gerador de números aleatórios.");
  return out;
}

void Cleanse(std::string& text) {
  // OPENSSL_cleanse is used because the compiler may drop an ordinary memset on memory that is not
  // read again.
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

std::string XdgBaseFolder(const char* variable, const char* homeFallback) {
  // A relative or empty value is ignored. Without HOME the fallback stands alone, as in
  // "/.config".
  if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + homeFallback;
}

}  // namespace crypto
