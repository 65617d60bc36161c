#pragma once
// Included by exactly one source of each library. What a test-built maker library keeps: the calls it received, one line each, and the scripted results. Each
// library exports the same control functions, which a test looks up in the library it loaded:
//   void FakeResultado(const char* funcao, int codigo)   the result of an entry point (unscripted: success)
//   void FakeTexto(const char* funcao, const char* texto) the text an entry point writes into its buffer
//   const char* FakeChamadas()                            the calls so far ("IniciaPorta(USB)\n...")
//   void FakeLimparChamadas()                             forgets the calls
#include <cstdio>
#include <map>
#include <string>

// Internal linkage: a function-local static of an inline function is one object across every loaded library
// (GNU unique symbol), so two maker libraries would otherwise share their calls and scripts.
namespace fake_vendor {
namespace {

struct TEstado {
  std::map<std::string, int> resultados;
  std::map<std::string, std::string> textos;
  std::string chamadas;
};

inline TEstado& Estado() {
  static TEstado estado;
  return estado;
}

inline int Resultado(const std::string& funcao, int sucesso) {
  auto it = Estado().resultados.find(funcao);
  return it == Estado().resultados.end() ? sucesso : it->second;
}

inline std::string Texto(const std::string& funcao) {
  auto it = Estado().textos.find(funcao);
  return it == Estado().textos.end() ? std::string() : it->second;
}

inline std::string Hex(const unsigned char* dados, size_t n) {
  std::string r;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", dados[i]);
    r += b;
  }
  return r;
}

inline void Registrar(const std::string& chamada) { Estado().chamadas += chamada + "\n"; }

}  // namespace
}  // namespace fake_vendor

extern "C" {
__attribute__((visibility("default"))) void FakeResultado(const char* funcao, int codigo) {
  fake_vendor::Estado().resultados[funcao] = codigo;
}
__attribute__((visibility("default"))) void FakeTexto(const char* funcao, const char* texto) {
  fake_vendor::Estado().textos[funcao] = texto;
}
__attribute__((visibility("default"))) const char* FakeChamadas() {
  return fake_vendor::Estado().chamadas.c_str();
}
__attribute__((visibility("default"))) void FakeLimparChamadas() { fake_vendor::Estado().chamadas.clear(); }
}
