/*
 * Turns the back-end number in the settings into an emitter, and a back-end's exception into text.
 * ObterEmissorNFe makes the choice and catches whatever is raised; GetEmissorNFe only adds the
 * message box to its result.
 */
#include "emission/emissor_nfe_factory.h"

#include <exception>

#include "base/dialogs.h"
#include "database/sql_helpers.h"
#include "emission/emissor_dazo_monitor.h"
#include "emission/emissor_dazo_nfe.h"
#include "emission/emissor_uninfe.h"
#include "platform/rtl/message_box_codes.h"

namespace nfe {

TEmissorObtido TEmissorNFeFactory::ObterEmissorNFe(TTipoVendaXML TipoVenda, db::TConnection& Conector,
                                                  TTipoOperacao TipoOperacao) {
  TEmissorObtido r;
  try {
    // The 1 is the default handed to GetConfig, which leads to TEmissorUniNFe.
    switch (GetConfig("NFe", "EmissorNFe", 1, Conector).AsInteger()) {
      case 0:
        r.Emissor = TEmissorDAZoNFe::GetInstance(TipoVenda, Conector, TipoOperacao);
        break;
      case 1:
        r.Emissor = TEmissorUniNFe::GetInstance(TipoVenda, Conector, TipoOperacao);
        break;
      case 2:
        r.Emissor = TEmissorDAZoMonitor::GetInstance(TipoVenda, Conector, TipoOperacao);
        break;
      // A number outside 0 to 2 leaves Emissor null and Motivo empty, the pair GetEmissorNFe
      // passes on without a message.
      default:
        break;
    }
  } catch (const std::exception& e) {
    r.Motivo = e.what();
  } catch (...) {
    r.Motivo = "Erro desconhecido";
  }
  return r;
}

TEmissorNFe* TEmissorNFeFactory::GetEmissorNFe(TTipoVendaXML TipoVenda, db::TConnection& Conector,
                                              TTipoOperacao TipoOperacao) {
  const TEmissorObtido obtido = ObterEmissorNFe(TipoVenda, Conector, TipoOperacao);
  if (!obtido.Emissor && !obtido.Motivo.empty()) Mensagem(obtido.Motivo, "Emissor NFe", MB_ICONINFORMATION);
  return obtido.Emissor;
}

}  // namespace nfe
