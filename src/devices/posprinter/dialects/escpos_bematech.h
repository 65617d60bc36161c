#pragma once
// TDAZoEscBematech and its descendant TDAZoEscElgin: the Bematech command set (ESC/Bema), which Elgin printers
// share with their own QR code, drawer and status.
#include <string>

#include "devices/posprinter/pos_printer.h"

class TDAZoEscBematech : public TDAZoPosPrinterClass {
 public:
  explicit TDAZoEscBematech(TDAZoPosPrinter& AOwner);

  // Code 128 as plain Code 128 without code-set selection.
  AnsiString ComandoCodBarras(const std::string& ATag, const AnsiString& ACodigo) override;
  AnsiString ComandoQrCode(const AnsiString& ACodigo) override;
  // pcNone, pc852 and pc1252 give no bytes.
  AnsiString ComandoPaginaCodigo(TDAZoPosPaginaCodigo APagCodigo) override;
  AnsiString ComandoGaveta(int NumGaveta) override;
  // GS F9 20 00 (ESC/Bema mode), then the root's initialisation.
  AnsiString ComandoInicializa() override;
  // Never raises: a short answer or a failed exchange adds stErroLeitura.
  void LerStatus(TDAZoPosPrinterStatus& AStatus) override;
  std::string LerInfo() override;
  AnsiString ComandoImprimirImagemRasterStr(const AnsiString& RasterStr, int AWidth, int AHeight) override;
  AnsiString ComandoLogo() override;
  // Only logo 1 (KeyCode1=1, KeyCode2=0); else "Bematech apenas aceitas KeyCode1=1, KeyCode2=0".
  AnsiString ComandoGravarLogoRasterStr(const AnsiString& RasterStr, int AWidth, int AHeight) override;
  AnsiString ComandoApagarLogo() override;

 private:
  void ValidarLogoLegado() const;
};

class TDAZoEscElgin : public TDAZoEscBematech {
 public:
  explicit TDAZoEscElgin(TDAZoPosPrinter& AOwner);

  AnsiString ComandoQrCode(const AnsiString& ACodigo) override;
  // ESC v n t for every drawer.
  AnsiString ComandoGaveta(int NumGaveta) override;
  // Never raises: silence or a failed exchange adds stErroLeitura.
  void LerStatus(TDAZoPosPrinterStatus& AStatus) override;
};

// MontarCodBarrasEpson with every Code 128 tag built as "<code128>" and its code-set prefix taken off again.
AnsiString MontarCodBarrasBematech(const std::string& ATag, const AnsiString& ACodigo, bool MostrarCodigo,
                                   int LarguraLinha, int Altura);
// The two key-code characters read as a decimal number, or `Padrao` when they are not one.
int NumeroKeyCodes(int KeyCode1, int KeyCode2, int Padrao);
