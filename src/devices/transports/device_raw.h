#pragma once
// The raw-spooler transport: each send is one complete raw job to an installed printer ("RAW:" + name, "*" for
// the default printer, or a printer's name as the port).
#include <string>
#include <vector>

#include "devices/transports/device_class.h"

class TDAZoDeviceRaw : public TDAZoDeviceClass {
 public:
  using TDAZoDeviceClass::TDAZoDeviceClass;
  std::string ClassName() const override { return "TDAZoDeviceRaw"; }
  // Finds the printer, so an unknown one fails when the port is opened.
  void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
  // One raw job; a job the spooler refuses raises with its description.
  void EnviaString(const AnsiString& AString) override;

  void AcharPortasRAW(std::vector<std::string>& AStringList);
  // The printer of the current port; "Impressora não encontrada [%s]" or "Erro Nenhuma impressora Padrão foi
  // detectada" when there is none.
  int GetPrinterIndex();
  // Position in the printer list ignoring case, or -1.
  int GetLabelPrinterIndex(const std::string& APrinterName);
};
