#pragma once
// What the program plugs into the shell at start: the access-control layer with its mail notices, the update,
// the approximate-tax refresh, the maintenance windows, the reports' printer and preview, the receipt-printer
// library adapters, the TEF service with its SiTef windows, the cancellation of an origin's accounts, and the
// counter sale's services with its list chooser.
#include <string>

namespace net {
class IConnectivity;
}

struct TOpcoesServicos {
  // The update check's view of the network; null: the system's.
  const net::IConnectivity* Conectividade = nullptr;
  // Trusted roots of the update exchange; empty: the system store.
  std::string CaAtualizacao;
};

void RegistrarServicosDoPrograma(const TOpcoesServicos& opcoes = {});
void LiberarServicosDoPrograma();
