#pragma once
// The one place that decides whether the program works with a SAT device, an MF-e through the integrator or
// neither.
#include <memory>

#include "database/sat_service.h"

class TSatFactory {
 public:
  // EquipamentoSAT 0: nothing (and nothing created); 1 the SAT-device service, 2 the MF-e service, configured
  // and started (a device that reports it did not start still gives the service). Errors, those raised while
  // starting included (a device or integrator that does not answer): "TSatFactory.GetTSat: " + message.
  static std::shared_ptr<ISat> GetTSat();
  // GetTSat after taking the software house's name and CNPJ of the machine settings' [TEF] section into
  // InstalacaoSat() where they are set: read here, since at start the settings file has not been chosen yet.
  static std::shared_ptr<ISat> CriarServico();
};
