/*
 * Makes and checks password hashes with OpenSSL's PBKDF2, and draws temporary passwords and login
 * identifiers from its random generator. GerarHashSenha writes the iteration count and salt into
 * the text it returns; ConferirHashSenha reads them back, derives the typed password the same way
 * and compares. A failing OpenSSL call while deriving or drawing bytes raises, whereas a malformed
 * stored text is just a mismatch.
 */
#include "platform/access/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <cstdio>
#include <vector>

#include "platform/rtl/exception.h"

namespace access_control {
namespace {

constexpr std::string_view kPrefixo = "pbkdf2-sha256$";
constexpr size_t kTamanhoSal = 16;
constexpr size_t kTamanhoHash = 32;
// Stored hashes are read back with whatever count they were made with, within reason.
constexpr int kIteracoesMaximas = 10000000;

std::string Derivar(std::string_view senha, const std::string& sal, int iteracoes, size_t tamanho) {
  std::string saida(tamanho, '\0');
  if (PKCS5_PBKDF2_HMAC(senha.data(), static_cast<int>(senha.size()),
                        reinterpret_cast<const unsigned char*>(sal.data()), static_cast<int>(sal.size()), iteracoes,
                        EVP_sha256(), static_cast<int>(tamanho), reinterpret_cast<unsigned char*>(saida.data())) != 1)
    throw Exception("Falha ao calcular o hash da senha.");
  return saida;
}

}  // namespace

std::string BytesAleatorios(size_t quantidade) {
  std::string bytes(quantidade, '\0');
  if (quantidade > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(quantidade)) != 1)
    throw Exception("Falha no gerador de números aleatórios.");
  return bytes;
}

std::string CodificarBase64(std::string_view bytes) {
  // Base64 takes 4 characters for each 3 bytes begun, and EVP_EncodeBlock adds a terminating zero:
  // 16 bytes need 24 + 1. The resize below cuts that zero off.
  std::string saida(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(saida.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  saida.resize(static_cast<size_t>(n));
  return saida;
}

bool DecodificarBase64(std::string_view texto, std::string& bytes) {
  if (texto.empty() || texto.size() % 4 != 0) return false;
  std::string saida(texto.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(saida.data()),
                          reinterpret_cast<const unsigned char*>(texto.data()), static_cast<int>(texto.size()));
  if (n < 0) return false;
  // EVP_DecodeBlock counts padding as decoded zero bytes: 24 characters ending in "==" give 18,
  // and taking off 2 leaves the 16 real ones.
  size_t pad = 0;
  if (texto.back() == '=') ++pad;
  if (texto.size() > 1 && texto[texto.size() - 2] == '=') ++pad;
  saida.resize(static_cast<size_t>(n) - pad);
  bytes = std::move(saida);
  return true;
}

std::string GerarHashSenha(std::string_view senha, int iteracoes) {
  // A hash made with a lower count would be refused by ConferirHashSenha and could never match.
  if (iteracoes < kIteracoesMinimas) throw EParamError("Número de iterações do hash abaixo do mínimo.");
  std::string sal = BytesAleatorios(kTamanhoSal);
  std::string hash = Derivar(senha, sal, iteracoes, kTamanhoHash);
  return std::string(kPrefixo) + std::to_string(iteracoes) + "$" + CodificarBase64(sal) + "$" + CodificarBase64(hash);
}

bool ConferirHashSenha(std::string_view digitada, std::string_view armazenada) {
  if (armazenada.substr(0, kPrefixo.size()) != kPrefixo) return false;
  std::string_view resto = armazenada.substr(kPrefixo.size());
  size_t p1 = resto.find('$');
  if (p1 == std::string_view::npos) return false;
  size_t p2 = resto.find('$', p1 + 1);
  if (p2 == std::string_view::npos) return false;
  std::string_view textoIteracoes = resto.substr(0, p1);
  int iteracoes = 0;
  auto [fim, erro] = std::from_chars(textoIteracoes.data(), textoIteracoes.data() + textoIteracoes.size(), iteracoes);
  if (erro != std::errc() || fim != textoIteracoes.data() + textoIteracoes.size()) return false;
  // The count comes from the stored text and sets how long the derivation runs, so it is bounded
  // before that work starts.
  if (iteracoes < kIteracoesMinimas || iteracoes > kIteracoesMaximas) return false;
  std::string sal, esperado;
  if (!DecodificarBase64(resto.substr(p1 + 1, p2 - p1 - 1), sal) || sal.empty()) return false;
  if (!DecodificarBase64(resto.substr(p2 + 1), esperado) || esperado.size() != kTamanhoHash) return false;
  // Uses the stored count, not the current default, so hashes made with another allowed count
  // still match. The size check above makes both sides 32 bytes, as CRYPTO_memcmp needs equal
  // lengths.
  std::string calculado = Derivar(digitada, sal, iteracoes, esperado.size());
  return CRYPTO_memcmp(calculado.data(), esperado.data(), esperado.size()) == 0;
}

bool TPbkdf2PasswordCheck::SenhaConfere(const std::string& digitada, const std::string& armazenada) const {
  return ConferirHashSenha(digitada, armazenada);
}

std::string GerarSenhaTemporaria(size_t tamanho) {
  static constexpr std::string_view kAlfabeto = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
  std::string saida;
  saida.reserve(tamanho);
  // Bytes at or above the largest multiple of the alphabet's size are drawn again, so no letter is favoured.
  const unsigned limite = 256 - 256 % kAlfabeto.size();
  while (saida.size() < tamanho) {
    for (unsigned char b : BytesAleatorios(tamanho)) {
      // With 56 characters limite is 256 - 32 = 224: byte 223 gives index 55, the last one, and
      // 224 to 255 are dropped. The outer loop draws again until the length is reached.
      if (b >= limite) continue;
      saida += kAlfabeto[b % kAlfabeto.size()];
      if (saida.size() == tamanho) break;
    }
  }
  return saida;
}

std::string NovoIdLogin() {
  std::string b = BytesAleatorios(16);
  b[6] = static_cast<char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::string saida = "{";
  char hex[3];
  for (size_t i = 0; i < b.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 make the 8-4-4-4-12 groups.
    if (i == 4 || i == 6 || i == 8 || i == 10) saida += '-';
    // Where char is signed, a byte of 80 hex or more would widen to eight digits without the cast
    // and be cut to "FF".
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(b[i]));
    saida += hex;
  }
  return saida + "}";
}

}  // namespace access_control
