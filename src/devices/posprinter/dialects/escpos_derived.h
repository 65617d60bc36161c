#pragma once
// The dialects that speak ESC/POS with a few commands of their own (Diebold, Custom, Star, ZJiang, GPrinter,
// Datecs), and TDAZoEscEpsonP2 for ESC/P2 dot-matrix printers, which has only text, fonts and line spacing.
#include <string>

#include "devices/posprinter/dialects/escpos_epson.h"

class TDAZoEscDiebold : public TDAZoEscPosEpson {
 public:
  explicit TDAZoEscDiebold(TDAZoPosPrinter& AOwner);
  // Code 128 as plain Code 128 without code-set selection.
  AnsiString ComandoCodBarras(const std::string& ATag, const AnsiString& ACodigo) override;
  // The ESC form of the QR commands, aligned as the owner's text.
  AnsiString ComandoQrCode(const AnsiString& ACodigo) override;
  // Logos 0 to 9.
  AnsiString ComandoLogo() override;
  // The maker only, without asking the printer.
  std::string LerInfo() override;
};

class TDAZoEscCustomPos : public TDAZoEscPosEpson {
 public:
  explicit TDAZoEscCustomPos(TDAZoPosPrinter& AOwner);
  // ESC ! with italic as bit 6.
  AnsiString ComandoFonte(TDAZoPosTipoFonte TipoFonte, bool Ligar) override;
  AnsiString ComandoQrCode(const AnsiString& ACodigo) override;
  // No page mode.
  AnsiString ComandoConfiguraModoPagina() override;
  std::string LerInfo() override;
  AnsiString ComandoImprimirImagemRasterStr(const AnsiString& RasterStr, int AWidth, int AHeight) override;
  // Raises "Comando GravarLogoRasterStr ainda não suportado na CustomPos".
  AnsiString ComandoGravarLogoRasterStr(const AnsiString& RasterStr, int AWidth, int AHeight) override;
  // Raises "Comando ApagarLogo ainda não suportado na CustomPos".
  AnsiString ComandoApagarLogo() override;
  // Raises "Custom apenas aceitas KeyCode1=1, KeyCode2=0".
  void ValidarCodigosLogo() override;
};

class TDAZoEscPosStar : public TDAZoEscPosEpson {
 public:
  explicit TDAZoEscPosStar(TDAZoPosPrinter& AOwner);
  // Always column bands without line feeds.
  AnsiString ComandoImprimirImagemRasterStr(const AnsiString& RasterStr, int AWidth, int AHeight) override;
};

class TDAZoEscZJiang : public TDAZoEscPosEpson {
 public:
  explicit TDAZoEscZJiang(TDAZoPosPrinter& AOwner);
  AnsiString ComandoQrCode(const AnsiString& ACodigo) override;
  // Raises "EscZJiang apenas aceitas KeyCode1=1, KeyCode2=0".
  void ValidarCodigosLogo() override;
};

class TDAZoEscGPrinter : public TDAZoEscPosEpson {
 public:
  explicit TDAZoEscGPrinter(TDAZoPosPrinter& AOwner);
};

class TDAZoEscDatecs : public TDAZoEscPosEpson {
 public:
  explicit TDAZoEscDatecs(TDAZoPosPrinter& AOwner);
  AnsiString ComandoQrCode(const AnsiString& ACodigo) override;
  std::string LerInfo() override;
  // Raises "EscDatecs apenas aceitas KeyCode1=1, KeyCode2=0".
  void ValidarCodigosLogo() override;
};

class TDAZoEscEpsonP2 : public TDAZoPosPrinterClass {
 public:
  explicit TDAZoEscEpsonP2(TDAZoPosPrinter& AOwner);
};
