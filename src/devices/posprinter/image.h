#pragma once
// Monochrome pictures for receipt printers. A raster is the byte string every dialect takes: rows from the
// top, Ceil(width / 8) bytes a row, the most significant bit the leftmost dot, 1 a printed dot, spare bits 0.
// ASCII art is the same picture as text lines of "1" (dot) and "0". Pictures are the report picture type.
#include <cstdint>
#include <string>
#include <vector>

#include "dfe/component.h"
#include "platform/report/bitmap.h"
#include "platform/rtl/encoding.h"

class EDAZoImage : public EDAZoException {
 public:
  using EDAZoException::EDAZoException;
};

// A raster with its size in dots.
struct TDAZoRaster {
  int Largura = 0;
  int Altura = 0;
  AnsiString Raster;
};

// "BM" at the start; with VerificarProfundidade also one plane and one bit a pixel.
bool VerificarBMPMonocromatico(const AnsiString& AStream, bool VerificarProfundidade = true);
// A one-bit BMP, rows read bottom-up into a top-down raster, the width rounded up to a multiple of 8 with the
// spare bits off. Raises EDAZoImage "Imagem não é BMP Monocromática" (also for a header that does not fit the
// bytes), "Altura do Bitmap [h] inválida", "Largura do Bitmap [w] inválida"; never reads outside the bytes.
TDAZoRaster BMPMonocromaticoParaRaster(const AnsiString& AStream, bool Inverter);
// One line of Ceil(AWidth / 8) × 8 characters a row; a last incomplete row is dropped. AWidth below 1 raises
// "RasterStrToAscII: AWidth é obrigatório".
std::vector<std::string> RasterStrToAscII(const AnsiString& RasterStr, int AWidth, bool InverterCores);
// Width of the first line, one row a line, each row padded with "0" (or cut) to a multiple of 8.
TDAZoRaster AsciiArtParaRaster(const std::vector<std::string>& ALinhas);
// Bands of BytesAltura × 8 dots; each band, column by column, BytesAltura bytes from the top. BytesAltura 0 (or
// more bytes than the picture has rows) gives one band as high as the picture.
std::vector<AnsiString> RasterParaColunas(const AnsiString& RasterStr, int AWidth, int BytesAltura);
std::vector<AnsiString> AsciiArtParaColunas(const std::vector<std::string>& ALinhas, int BytesAltura);
// The low byte of the colour is red, then green, then blue.
void SepararRGB(report::TColor AColor, std::uint8_t& Vermelho, std::uint8_t& Verde, std::uint8_t& Azul);
// A one-bit picture goes through its BMP bytes; any other is a dot where luminosity > Threshold, before Inverter.
TDAZoRaster BitmapParaRaster(const report::TBitmap& ABitmap, bool Inverter, int Threshold);

// Text encodings of DesenharQRCode.
enum TQRCodeEncoding {
  qrAuto = 0, qrNumerico = 1, qrAlfanumerico = 2, qrISO88591 = 3, qrUTF8SemBOM = 4, qrUTF8ComBOM = 5
};
// The text (UTF-8) as a QR code at level L into ABitmap: one black or white pixel a module, with a quiet zone of
// one module. A text the encoding cannot carry raises EDAZoImage.
void DesenharQRCode(const std::string& AText, report::TBitmap& ABitmap, int AEncoding = qrAuto);
