// The Epson library's entry points (a result of 1 is success); byte strings arrive as zero-terminated texts
// with their count.
#include <cstring>
#include <string>

#include "script.h"

#define EXPORTA extern "C" __attribute__((visibility("default")))

namespace {
// Copies the scripted text into the caller's buffer of `tamanho` characters.
int Preencher(const char* funcao, char* buffer, size_t tamanho) {
  // The buffer is filled even when the scripted result is a failure. Longer texts are cut to
  // tamanho - 1 characters, shorter ones padded with zeros, so the caller must really own tamanho
  // characters.
  fake_vendor::Registrar(std::string(funcao) + "()");
  const std::string texto = fake_vendor::Texto(funcao);
  std::strncpy(buffer, texto.c_str(), tamanho - 1);
  buffer[tamanho - 1] = '\0';
  return fake_vendor::Resultado(funcao, 1);
}
}  // namespace

EXPORTA int IniciaPorta(const char* porta) {
  fake_vendor::Registrar("IniciaPorta(" + std::string(porta ? porta : "") + ")");
  return fake_vendor::Resultado("IniciaPorta", 1);
}

EXPORTA int FechaPorta() {
  fake_vendor::Registrar("FechaPorta()");
  return fake_vendor::Resultado("FechaPorta", 1);
}

// Logged by count and not up to a terminator, so zero bytes inside a command stay visible.
EXPORTA int ComandoTX(const char* comando, int tamanho) {
  fake_vendor::Registrar("ComandoTX(" +
                         fake_vendor::Hex(reinterpret_cast<const unsigned char*>(comando),
                                          static_cast<size_t>(tamanho)) + ")");
  return fake_vendor::Resultado("ComandoTX", 1);
}

// Unscripted, the two status queries return 0, unlike the other entry points: the number is the
// status itself.
EXPORTA int Le_Status() {
  fake_vendor::Registrar("Le_Status()");
  return fake_vendor::Resultado("Le_Status", 0);
}

EXPORTA int Le_Status_Gaveta() {
  fake_vendor::Registrar("Le_Status_Gaveta()");
  return fake_vendor::Resultado("Le_Status_Gaveta", 0);
}

// Four status characters and the terminator.
EXPORTA int Le_Status_Slip(char* buffer) { return Preencher("Le_Status_Slip", buffer, 5); }
EXPORTA int LeModelo(char* buffer) { return Preencher("LeModelo", buffer, 32); }
EXPORTA int LeNumeroSerie(char* buffer) { return Preencher("LeNumeroSerie", buffer, 32); }

#ifndef SEM_LEMICR
// Building with SEM_LEMICR leaves the symbol out, so looking it up in that library fails.
EXPORTA int LeMICR(char* buffer) { return Preencher("LeMICR", buffer, 32); }
#endif
