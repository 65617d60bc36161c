#pragma once
// The dialect object of each printer model, for the component's model switch.
#include <memory>

#include "devices/posprinter/pos_printer.h"

// A new dialect of the model; nullptr for ppTexto and ppExterno, which the component makes itself.
std::unique_ptr<TDAZoPosPrinterClass> CriarDialeto(TDAZoPosPrinterModelo AModelo, TDAZoPosPrinter& AOwner);
