#pragma once
// TEmissorNFeFactory: the only way the program obtains the NF-e emitter. It reads the back-end of setting
// NFe/EmissorNFe and asks that back-end for the process-wide instance; every failure is shown to the operator
// once and ends in nothing.
#include "fiscal/nfe/emission/emissor_nfe.h"
#include "platform/db/connection.h"

namespace nfe {

class TEmissorNFeFactory {
 public:
  // The emitter, or nullptr: after a message box captioned "Emissor NFe" when the setting cannot be read or
  // the back-end refuses, silently for a back-end without an emitter. Never raises.
  static TEmissorNFe* GetEmissorNFe(TTipoVendaXML TipoVenda, db::TConnection& Conector, TTipoOperacao TipoOperacao);
};

}  // namespace nfe
