/*
 * Keeps links between components symmetric, so the destruction of either one removes the link and
 * notifies the other. The pointers are not owned.
 */
#include "dfe/component.h"

#include <algorithm>

namespace {

void RemoverUm(std::vector<TDAZoComponent*>& lista, TDAZoComponent* componente) {
  auto it = std::find(lista.begin(), lista.end(), componente);
  if (it != lista.end()) lista.erase(it);
}

}  // namespace

TDAZoComponent::~TDAZoComponent() {
  std::vector<TDAZoComponent*> ligados;
  // Emptying the member first lets a handler call RemoveFreeNotification on this object without
  // disturbing the loop. Two components linked twice are notified twice, one link per pass.
  ligados.swap(fFreeNotifies);
  for (TDAZoComponent* outro : ligados) {
    RemoverUm(outro->fFreeNotifies, this);
    outro->Notification(this, TOperation::opRemove);
  }
}

void TDAZoComponent::FreeNotification(TDAZoComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  fFreeNotifies.push_back(AComponent);
  AComponent->fFreeNotifies.push_back(this);
}

void TDAZoComponent::RemoveFreeNotification(TDAZoComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  RemoverUm(fFreeNotifies, AComponent);
  RemoverUm(AComponent->fFreeNotifies, this);
}

void TDAZoComponent::Notification(TDAZoComponent* /*AComponent*/, TOperation /*Operation*/) {}
