/*
 * Scrambles a text by moving each character along its alphabet by a shift drawn from a sequence
 * seeded with the key. Both directions run through Scramble, which looks up the alphabet, starts a
 * new TShifts and takes one shift per character. Decoding therefore needs the same key and
 * alphabet as encoding.
 */
#include "base/scrambler.h"

#include <algorithm>
#include <vector>

#include "platform/rtl/encoding.h"
#include "platform/rtl/exception.h"

namespace {

const std::string& Alphabet(int alfabeto) {
  static const std::string geral = [] {
    std::string s;
    for (char c = 0x20; c < 0x7F; ++c) s += c;
    return s;
  }();
  static const std::string host = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_";
  static const std::string digitos = "0123456789";
  switch (alfabeto) {
    case kAlfabetoGeral: return geral;
    case kAlfabetoHost: return host;
    case kAlfabetoDigitos: return digitos;
    default: throw EParamError("Alfabeto de codificação desconhecido: " + std::to_string(alfabeto));
  }
}

// The whole UTF-8 character that starts at i, for the error message.
std::string CharacterAt(const std::string& s, size_t i) { return s.substr(i, std::max<size_t>(1, Utf8SequenceLength(s, i))); }

// Keyed position shifts: a linear congruential sequence seeded from the key.
class TShifts {
 public:
  explicit TShifts(int32_t chave) : x_(static_cast<uint32_t>(chave) * 2654435761u + 0x9E3779B9u) {}
  size_t Next(size_t n) {
    x_ = x_ * 1103515245u + 12345u;
    // The upper bits are used because the low bits of such a sequence repeat after short cycles.
    return (x_ >> 16) % n;
  }

 private:
  uint32_t x_;
};

std::string Scramble(const std::string& texto, int32_t chave, int alfabeto, bool inverse) {
  const std::string& a = Alphabet(alfabeto);
  const size_t n = a.size();
  TShifts shifts(chave);
  std::string r;
  r.reserve(texto.size());
  for (size_t i = 0; i < texto.size(); ++i) {
    size_t idx = a.find(texto[i]);
    if (idx == std::string::npos)
      throw Exception("Password Contem o caractere inválido (" + CharacterAt(texto, i) + ")");
    size_t s = shifts.Next(n);
    // With the ten digits, 7 shifted by 5 gives (7 + 5) % 10 = 2, and back (2 + 10 - 5) % 10 = 7;
    // adding n keeps the unsigned difference from wrapping.
    r += a[inverse ? (idx + n - s) % n : (idx + s) % n];
  }
  return r;
}

}  // namespace

const std::string& AlfabetoDeCodificacao(int alfabeto) { return Alphabet(alfabeto); }

std::string Codificar(const std::string& texto, int32_t chave, int alfabeto) {
  return Scramble(texto, chave, alfabeto, false);
}

std::string Decodificar(const std::string& texto, int32_t chave, int alfabeto) {
  return Scramble(texto, chave, alfabeto, true);
}

int32_t CalcularChave(const std::string& texto) {
  uint32_t h = 2166136261u;
  for (unsigned char c : texto) h = (h ^ c) * 16777619u;
  // Clearing the top bit keeps the key non-negative; an empty text gives 18652613.
  return static_cast<int32_t>(h & 0x7FFFFFFF);
}
