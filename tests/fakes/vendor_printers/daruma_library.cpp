// The Daruma library's non-fiscal entry points (a result of 1 is success). Each text printed is recorded with
// its line breaks written as "|". The build without iLeituraX_ECF_Daruma stands for a library of another family.
#include <string>

#include "script.h"

#define EXPORTA extern "C" __attribute__((visibility("default")))

namespace {
std::string Linhas(const char* texto) {
  std::string r;
  for (; texto && *texto; ++texto) r.push_back(*texto == '\n' ? '|' : *texto);
  return r;
}
}  // namespace

EXPORTA int eBuscarPortaVelocidade_DUAL_DarumaFramework() {
  fake_vendor::Registrar("eBuscarPortaVelocidade()");
  return fake_vendor::Resultado("eBuscarPortaVelocidade", 1);
}

EXPORTA int iImprimirTexto_DUAL_DarumaFramework(const char* texto, int tamanho) {
  fake_vendor::Registrar("iImprimirTexto(" + Linhas(texto) + "," + std::to_string(tamanho) + ")");
  return fake_vendor::Resultado("iImprimirTexto", 1);
}

EXPORTA int iAcionarGaveta_DUAL_DarumaFramework() {
  fake_vendor::Registrar("iAcionarGaveta()");
  return fake_vendor::Resultado("iAcionarGaveta", 1);
}

EXPORTA int iEnviarBMP_DUAL_DarumaFramework(const char* arquivo) {
  fake_vendor::Registrar("iEnviarBMP(" + std::string(arquivo ? arquivo : "") + ")");
  return fake_vendor::Resultado("iEnviarBMP", 1);
}

#ifndef SEM_LEITURAX
EXPORTA int iLeituraX_ECF_Daruma() {
  fake_vendor::Registrar("iLeituraX()");
  return fake_vendor::Resultado("iLeituraX", 1);
}
#endif
