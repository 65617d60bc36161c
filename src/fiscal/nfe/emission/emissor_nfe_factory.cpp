/*
 * Picks one of three NF-e back-ends by a number in the settings and passes the same arguments on
 * to its GetInstance. Both steps run inside one try block, so a failure in either becomes a
 * message box and a null result.
 */
#include "fiscal/nfe/emission/emissor_nfe_factory.h"

#include <exception>

#include "base/dialogs.h"
#include "database/sql_helpers.h"
#include "fiscal/nfe/emission/emissor_dazo_monitor.h"
#include "fiscal/nfe/emission/emissor_dazo_nfe.h"
#include "fiscal/nfe/emission/emissor_uninfe.h"
#include "platform/rtl/message_box_codes.h"

namespace nfe {

TEmissorNFe* TEmissorNFeFactory::GetEmissorNFe(TTipoVendaXML TipoVenda, db::TConnection& Conector,
                                              TTipoOperacao TipoOperacao) {
  try {
    // Without a stored setting the number is 1, the UniNFe back-end.
    switch (GetConfig("NFe", "EmissorNFe", 1, Conector).AsInteger()) {
      case 0:
        return TEmissorDAZoNFe::GetInstance(TipoVenda, Conector, TipoOperacao);
      case 1:
        return TEmissorUniNFe::GetInstance(TipoVenda, Conector, TipoOperacao);
      case 2:
        return TEmissorDAZoMonitor::GetInstance(TipoVenda, Conector, TipoOperacao);
      default:
        // Another number, such as 3, gives null without a message.
        return nullptr;
    }
  } catch (const std::exception& e) {
    Mensagem(e.what(), "Emissor NFe", MB_ICONINFORMATION);
  } catch (...) {
    Mensagem("Erro desconhecido", "Emissor NFe", MB_ICONINFORMATION);
  }
  return nullptr;
}

}  // namespace nfe
