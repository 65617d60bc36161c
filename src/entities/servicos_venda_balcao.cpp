/*
 * Keeps the registered services in one function-local static that the setter, the getter and the
 * scope all share.
 */
#include "entities/servicos_venda_balcao.h"

#include "platform/rtl/exception.h"

namespace {
std::shared_ptr<IServicosVendaBalcao>& Registrados() {
  static std::shared_ptr<IServicosVendaBalcao> servicos;
  return servicos;
}
}  // namespace

void SetServicosVendaBalcao(std::shared_ptr<IServicosVendaBalcao> servicos) { Registrados() = std::move(servicos); }

IServicosVendaBalcao& ServicosVendaBalcao() {
  if (!Registrados()) throw Exception("Serviços da venda balcão não registrados.");
  return *Registrados();
}

TServicosVendaBalcaoScope::TServicosVendaBalcaoScope(std::shared_ptr<IServicosVendaBalcao> servicos)
    : fAnteriores(Registrados()) {
  Registrados() = std::move(servicos);
}

// Scopes must end in reverse order of creation, because each one puts back what it found at its
// start, which may be null.
TServicosVendaBalcaoScope::~TServicosVendaBalcaoScope() { Registrados() = std::move(fAnteriores); }
