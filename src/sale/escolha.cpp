/*
 * Keeps one chooser in a static slot that the setter, the getter and the scope share, and looks up
 * row columns by name.
 */
#include "sale/escolha.h"

#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace {
std::shared_ptr<IEscolhedor>& Instalado() {
  static std::shared_ptr<IEscolhedor> escolhedor;
  return escolhedor;
}
}  // namespace

void TLinhaEscolha::Add(std::string nome, Variant valor) { fColunas.emplace_back(std::move(nome), std::move(valor)); }

bool TLinhaEscolha::Tem(std::string_view nome) const {
  for (const auto& [n, v] : fColunas)
    if (SameText(n, nome)) return true;
  return false;
}

const Variant& TLinhaEscolha::Valor(std::string_view nome) const {
  // Static, so the reference returned for an absent column outlives the call.
  static const Variant nulo;
  for (const auto& [n, v] : fColunas)
    if (SameText(n, nome)) return v;
  return nulo;
}

void SetEscolhedor(std::shared_ptr<IEscolhedor> escolhedor) { Instalado() = std::move(escolhedor); }

IEscolhedor& Escolhedor() {
  if (!Instalado()) throw Exception("Seletor de listas não instalado.");
  // Gives no ownership: replacing the chooser can end this reference.
  return *Instalado();
}

TEscolhedorScope::TEscolhedorScope(std::shared_ptr<IEscolhedor> escolhedor) : fAnterior(Instalado()) {
  Instalado() = std::move(escolhedor);
}

// Nested scopes must end in reverse order, or the wrong chooser stays installed.
TEscolhedorScope::~TEscolhedorScope() { Instalado() = std::move(fAnterior); }
