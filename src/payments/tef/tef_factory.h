#pragma once
// Builds the program's TEF service from the machine settings (TEF/Tipo): 0 the D-TEF back-end, 1 SiTef.
#include <memory>

#include "database/tef_service.h"

class TTEFFactory {
 public:
  // The back-end identified (as TEF/NomeSoftwareHouse with the program's file version), its day opened and
  // its pending transactions reloaded, each in its back-end's order; a day that did not open still gives the
  // service. Nothing for another kind. Failures raise "TTEFFactory.GetTTEF: " + their text.
  static std::unique_ptr<ATEF> GetTTEF();
};
