// The Elgin library's entry points (a result of 0 is success); texts arrive as UTF-16.
#include <cstring>
#include <string>

#include "script.h"

namespace {
// Keeps the low byte of each UTF-16 unit, so plain ASCII comes through unchanged and characters
// above U+00FF do not. A null pointer reads as "".
std::string Estreito(const char16_t* texto) {
  std::string r;
  for (; texto && *texto; ++texto) r.push_back(static_cast<char>(*texto));
  return r;
}
// Only its address counts: it is the handle given out, and the calls log "h" when they get it back
// and "?" for another pointer.
int gImpressora = 0;
}  // namespace

#define EXPORTA extern "C" __attribute__((visibility("default")))

EXPORTA int PrtPrinterCreatorW(void** handle, const char16_t* modelo) {
  fake_vendor::Registrar("PrtPrinterCreatorW(" + Estreito(modelo) + ")");
  // A scripted failure also hands out a null handle.
  const int r = fake_vendor::Resultado("PrtPrinterCreatorW", 0);
  *handle = r == 0 ? &gImpressora : nullptr;
  return r;
}

EXPORTA int PrtPortOpenW(void* handle, const char16_t* porta) {
  fake_vendor::Registrar("PrtPortOpenW(" + std::string(handle == &gImpressora ? "h" : "?") + "," + Estreito(porta) +
                         ")");
  return fake_vendor::Resultado("PrtPortOpenW", 0);
}

EXPORTA int PrtPortClose(void* handle) {
  fake_vendor::Registrar("PrtPortClose(" + std::string(handle == &gImpressora ? "h" : "?") + ")");
  return fake_vendor::Resultado("PrtPortClose", 0);
}

EXPORTA int PrtDirectIO(void* handle, const unsigned char* escrever, unsigned int nEscrever, unsigned char* ler,
                        unsigned int nLer, unsigned int* lidos) {
  fake_vendor::Registrar("PrtDirectIO(" + std::string(handle == &gImpressora ? "h" : "?") + "," +
                         fake_vendor::Hex(escrever, escrever ? nEscrever : 0) + "," + std::to_string(nLer) + ")");
  // The scripted text is copied only when both pointers are given, cut to the buffer: 6 bytes with
  // nLer 4 leave 4 in lidos.
  if (ler && lidos) {
    const std::string resposta = fake_vendor::Texto("PrtDirectIO");
    *lidos = static_cast<unsigned int>(resposta.size() < nLer ? resposta.size() : nLer);
    std::memcpy(ler, resposta.data(), *lidos);
  }
  return fake_vendor::Resultado("PrtDirectIO", 0);
}
