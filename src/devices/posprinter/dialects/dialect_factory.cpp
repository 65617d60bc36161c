/*
 * Turns a printer model into a freshly allocated dialect object, bound to the component in AOwner
 * and owned by the caller.
 */
#include "devices/posprinter/dialects/dialect_factory.h"

#include "devices/posprinter/dialects/escpos_bematech.h"
#include "devices/posprinter/dialects/escpos_daruma.h"
#include "devices/posprinter/dialects/escpos_derived.h"
#include "devices/posprinter/dialects/escpos_epson.h"

std::unique_ptr<TDAZoPosPrinterClass> CriarDialeto(TDAZoPosPrinterModelo AModelo, TDAZoPosPrinter& AOwner) {
  using enum TDAZoPosPrinterModelo;
  // The switch has no default label, so a model without a case of its own falls out to the nullptr
  // return, like the two models grouped at the end.
  switch (AModelo) {
    case ppEscPosEpson: return std::make_unique<TDAZoEscPosEpson>(AOwner);
    case ppEscBematech: return std::make_unique<TDAZoEscBematech>(AOwner);
    case ppEscDaruma: return std::make_unique<TDAZoEscDaruma>(AOwner);
    // ppEscVox gets the Elgin dialect, so its object carries the ModeloStr "EscElgin".
    case ppEscVox: return std::make_unique<TDAZoEscElgin>(AOwner);
    case ppEscDiebold: return std::make_unique<TDAZoEscDiebold>(AOwner);
    case ppEscEpsonP2: return std::make_unique<TDAZoEscEpsonP2>(AOwner);
    case ppCustomPos: return std::make_unique<TDAZoEscCustomPos>(AOwner);
    case ppEscPosStar: return std::make_unique<TDAZoEscPosStar>(AOwner);
    case ppEscZJiang: return std::make_unique<TDAZoEscZJiang>(AOwner);
    case ppEscGPrinter: return std::make_unique<TDAZoEscGPrinter>(AOwner);
    case ppEscDatecs: return std::make_unique<TDAZoEscDatecs>(AOwner);
    case ppTexto:
    case ppExterno: break;
  }
  return nullptr;
}
