#pragma once
// Routing an order's status change to the marketplace client of its kind. The process-wide registry holds the
// clients the installation has, one per kind; it starts empty.
#include <memory>
#include <string>
#include <vector>

#include "persistence/result_records.h"
#include "sale/delivery/delivery_web.h"

namespace delivery {

// The kind whose orders need no report to any marketplace.
constexpr int kTipoDeliverySemAviso = 9;

using TListaDeliveryWeb = std::vector<std::unique_ptr<ADeliveryWeb>>;

// The process-wide dispatcher object and its registry.
class TDespachanteDelivery {
 public:
  static TDespachanteDelivery& GetInstance();
  // Adds a client at the end; the first one of a kind is the one that answers.
  void Registrar(std::unique_ptr<ADeliveryWeb> cliente);
  const TListaDeliveryWeb& Clientes() const { return fClientes; }
  // Empties the registry (tests, shutdown).
  void Limpar() { fClientes.clear(); }

 private:
  TDespachanteDelivery() = default;
  TListaDeliveryWeb fClientes;
};

// Clears the result and sets "Objeto não encontrado."; kind 9 answers success "Delivery Web." contacting
// nothing; otherwise the first client of the kind gets SetStatusOrder(ID, StatusOrder) into the result.
void DespacharStatusDelivery(const TListaDeliveryWeb& registro, int tipoDelivery, const std::string& ID,
                             TReturnBoolean& result, TStatusOrder StatusOrder);
// The same through the process-wide registry: the entry point of the sale window, which passes the sale's
// TpDeliveryWeb and CorrelationId and shows a failure's Mensage captioned "Delivery Web".
void DespacharStatusDelivery(int tipoDelivery, const std::string& ID, TReturnBoolean& result,
                             TStatusOrder StatusOrder);

}  // namespace delivery
