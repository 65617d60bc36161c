#pragma once
// TDAZoEscDaruma: the Daruma command set. A printer on a port that answers is configured when the component
// activates it; one that cannot answer gets the configuration with its first initialisation.
#include <string>

#include "devices/posprinter/pos_printer.h"

class TDAZoEscDaruma : public TDAZoPosPrinterClass {
 public:
  explicit TDAZoEscDaruma(TDAZoPosPrinter& AOwner);

  // On a serial, TCP or library port: reads the columns and the model and sends the configuration.
  void Configurar() override;
  // ESC C6, thirty "X", the mode digit, nine "X".
  AnsiString ComandoConfiguracaoDaruma(char Digito) const;
  // The root's initialisation, after the configuration while the printer is not configured.
  AnsiString ComandoInicializa() override;
  AnsiString ComandoCodBarras(const std::string& ATag, const AnsiString& ACodigo) override;
  // A code over 256 bytes raises the setting LarguraModulo to at least 4.
  AnsiString ComandoQrCode(const AnsiString& ACodigo) override;
  AnsiString ComandoGaveta(int NumGaveta) override;
  AnsiString ComandoLogo() override;
  // Never raises: silence or a failed exchange adds stErroLeitura.
  void LerStatus(TDAZoPosPrinterStatus& AStatus) override;
  std::string LerInfo() override;
  bool Configurado() const noexcept { return FConfigurado; }

 private:
  bool FConfigurado = false;
};
