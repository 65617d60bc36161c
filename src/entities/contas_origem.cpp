/*
 * Keeps the one installed routine in a function-local static, which is built on first use, so an
 * installation made during another file's static initialisation already finds it constructed.
 */
#include "entities/contas_origem.h"

#include <stdexcept>
#include <utility>

namespace {
TCancelarContasOrigem& Rotina() {
  static TCancelarContasOrigem rotina;
  return rotina;
}
}  // namespace

void SetCancelarContasOrigem(TCancelarContasOrigem rotina) { Rotina() = std::move(rotina); }
bool TemCancelarContasOrigem() { return static_cast<bool>(Rotina()); }

bool CancelarContasOrigem(TTipoOrigem origem, bool somenteAvisar, int64_t idOrigem) {
  if (!Rotina()) throw std::logic_error("CancelarContasOrigem: nenhuma rotina de contas foi instalada");
  return Rotina()(origem, somenteAvisar, idOrigem);
}
