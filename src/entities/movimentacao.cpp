/*
 * Creates, resets and deep-copies a movement together with the two lists it owns.
 */
#include "entities/movimentacao.h"

TMovimentacao::TMovimentacao()
    : fLstNFRef(std::make_unique<TListaNotasReferenciadas>()), fItens(std::make_unique<TListaItemMovimentacao>()) {}

TMovimentacao::~TMovimentacao() = default;

void TMovimentacao::Clear() {
  static_cast<TMovimentacaoValores&>(*this) = TMovimentacaoValores();
  fLstNFRef->Clear();
  fItens->Clear();
}

std::unique_ptr<TMovimentacao> TMovimentacao::Clone() const {
  auto copia = std::make_unique<TMovimentacao>();
  static_cast<TMovimentacaoValores&>(*copia) = *this;
  // An item's Clone starts with an empty grade list, so the copied movement carries no quantities
  // per variant.
  for (const TItemMovimentacaoDto* item : *fItens) copia->fItens->Add(item->Clone());
  for (const TNotasReferenciadas* nota : *fLstNFRef) copia->fLstNFRef->Add(nota->Clone());
  return copia;
}
