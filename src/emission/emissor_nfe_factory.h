#pragma once
// TEmissorNFeFactory: the only way the program obtains the NF-e emitter. It reads the back-end of setting
// NFe/EmissorNFe and asks that back-end for the process-wide instance; every failure is shown to the operator
// once and ends in nothing.
#include <string>

#include "emission/emissor_nfe.h"
#include "platform/db/connection.h"

namespace nfe {

// An emitter, or none with the reason (empty for a back-end without an emitter).
struct TEmissorObtido {
  TEmissorNFe* Emissor = nullptr;
  std::string Motivo;
};

class TEmissorNFeFactory {
 public:
  // The emitter, or nullptr: after a message box captioned "Emissor NFe" when the setting cannot be read or
  // the back-end refuses, silently for a back-end without an emitter. Never raises.
  static TEmissorNFe* GetEmissorNFe(TTipoVendaXML TipoVenda, db::TConnection& Conector, TTipoOperacao TipoOperacao);
  // The same without a message box, for a caller that tells the operator itself. Never raises.
  static TEmissorObtido ObterEmissorNFe(TTipoVendaXML TipoVenda, db::TConnection& Conector,
                                        TTipoOperacao TipoOperacao);
};

}  // namespace nfe
