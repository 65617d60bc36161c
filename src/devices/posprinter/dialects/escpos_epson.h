#pragma once
// TDAZoEscPosEpson: the ESC/POS dialect, base of the printers that speak it with their own variations.
#include <string>

#include "devices/posprinter/pos_printer.h"

class TDAZoEscPosEpson : public TDAZoPosPrinterClass {
 public:
  explicit TDAZoEscPosEpson(TDAZoPosPrinter& AOwner);

  // One ESC ! byte for the print modes it holds, then reverse (and italic) as their own commands.
  AnsiString ComandoFonte(TDAZoPosTipoFonte TipoFonte, bool Ligar) override;
  // Tags without a symbology here give the code as text.
  AnsiString ComandoCodBarras(const std::string& ATag, const AnsiString& ACodigo) override;
  AnsiString ComandoQrCode(const AnsiString& ACodigo) override;
  AnsiString ComandoPaginaCodigo(TDAZoPosPaginaCodigo APagCodigo) override;
  AnsiString ComandoGaveta(int NumGaveta) override;
  AnsiString ComandoConfiguraModoPagina() override;
  AnsiString ComandoPosicionaModoPagina(TDAZoPoint APoint) override;
  AnsiString ComandoCarregaCheque(bool LerCMC7, int SegundosEspera) override;
  AnsiString ComandoEjetarCheque() override;
  AnsiString ComandoLerCMC7(int SegundosEspera) override;
  std::string LeituraCheque() override;
  // Never raises: a failed exchange adds stErroLeitura and keeps what was read.
  void LerStatus(TDAZoPosPrinterStatus& AStatus) override;
  std::string LerInfo() override;
  AnsiString ComandoImprimirImagemRasterStr(const AnsiString& RasterStr, int AWidth, int AHeight) override;
  AnsiString ComandoLogo() override;
  AnsiString ComandoGravarLogoRasterStr(const AnsiString& RasterStr, int AWidth, int AHeight) override;
  AnsiString ComandoApagarLogo() override;
  // Raises "KeyCode1 deve estar entre 32 a 126" (or KeyCode2).
  virtual void ValidarCodigosLogo();
};

// Barcode bytes: module width, height, text position, then the symbol.
AnsiString MontarCodBarrasEpson(const std::string& ATag, const AnsiString& ACodigo, bool MostrarCodigo,
                                int LarguraLinha, int Altura);
// Legacy FS q store of logo 1: the raster as one band of columns, padded with 00 to width × y8 × 8 bytes.
AnsiString MontarLogoFSq(const AnsiString& RasterStr, int AWidth, int AHeight, int KeyCode);
// "0".."9" give their digit; any other byte itself.
int ValorKeyCode(int AValue);
void VerificarFaixaKeyCode(int AValue, const std::string& NomeKeyCode);
// The picture as ESC * column bands of 24 dots, at 16-dot spacing, with a line feed after each band when asked;
// the owner's spacing afterwards.
AnsiString MontarImagemColunas(TDAZoPosPrinterClass& ADialeto, const AnsiString& RasterStr, int AWidth, int AHeight,
                               bool AvancarLinha);
// A graphics body behind GS ( L, or GS 8 L when it needs four length bytes.
AnsiString EmbrulharGraficoEpson(const AnsiString& Corpo);
