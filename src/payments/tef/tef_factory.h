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
  // The D-TEF start over the last run: the pending file reloaded, a recorded sale's unconfirmed payments
  // confirmed, then the library's open cycle ended (kept open while one stays unconfirmed) and the day opened.
  static void RetomarDTEF(ATEF& tef);
  // The SiTef start over the last run: the pending file reloaded, then the day opened, which confirms the
  // backed-up payments of recorded sales before it undoes the others, and those payments marked confirmed.
  static void RetomarSiTef(ATEF& tef);
};
