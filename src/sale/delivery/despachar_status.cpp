/*
 * Finds the marketplace client of a kind by walking a list in insertion order and forwards the
 * status change to it, leaving the outcome in the caller's record.
 */
#include "sale/delivery/despachar_status.h"

#include <exception>

namespace delivery {

TDespachanteDelivery& TDespachanteDelivery::GetInstance() {
  static TDespachanteDelivery instance;
  return instance;
}

void TDespachanteDelivery::Registrar(std::unique_ptr<ADeliveryWeb> cliente) {
  // A null client is dropped, so the dispatch loop can dereference this registry's entries
  // unchecked.
  if (cliente) fClientes.push_back(std::move(cliente));
}

void DespacharStatusDelivery(const TListaDeliveryWeb& registro, int tipoDelivery, const std::string& ID,
                             TReturnBoolean& result, TStatusOrder StatusOrder) {
  result.Clear();
  result.Mensage = "Objeto não encontrado.";
  if (tipoDelivery == kTipoDeliverySemAviso) {
    result.HasError = false;
    result.Value = true;
    result.Mensage = "Delivery Web.";
    return;
  }
  for (const auto& cliente : registro) {
    // Compared as int, so kind 257 matches no client instead of wrapping to 1.
    if (cliente->TipoDelivery() != tipoDelivery) continue;
    try {
      result = cliente->SetStatusOrder(ID, StatusOrder);
    } catch (const std::exception& e) {
      // A marketplace client that raises still answers in the record, as the base operations do.
      result.Clear();
      result.Mensage = e.what();
    }
    // A failed answer also ends the search: no later client is tried.
    return;
  }
}

void DespacharStatusDelivery(int tipoDelivery, const std::string& ID, TReturnBoolean& result,
                             TStatusOrder StatusOrder) {
  DespacharStatusDelivery(TDespachanteDelivery::GetInstance().Clientes(), tipoDelivery, ID, result, StatusOrder);
}

}  // namespace delivery
