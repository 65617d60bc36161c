/*
 * Converts pictures between the forms the printer code needs: BMP bytes or a bitmap into a raster,
 * a raster into text lines of 0 and 1 and back, and either of them into vertical bands for
 * printers that take columns. Text lines are the middle form, so RasterParaColunas simply chains
 * two of the conversions. The last function encodes text with libqrencode and paints the modules
 * into a one-bit bitmap. Nothing is shared between calls, and input that can't be used raises
 * EDAZoImage.
 */
#include "devices/posprinter/image.h"

#include <qrencode.h>

#include <memory>

#include "dfe/date_encoding.h"

namespace {

// Reads from the highest byte down to build a little-endian number. Four bytes are taken as
// signed, so FF FF FF FF gives -1; two bytes stay between 0 and 65535. The caller must have
// checked that the bytes exist.
int64_t LerInteiroLE(const AnsiString& s, size_t pos, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[pos + static_cast<size_t>(i)]);
  if (bytes == 4) return static_cast<int32_t>(static_cast<uint32_t>(v));
  return static_cast<int64_t>(v);
}

// Offsets and sizes are unsigned, so a huge value stays large and fails the range checks instead
// of turning negative.
uint32_t LerSemSinalLE(const AnsiString& s, size_t pos) {
  return static_cast<uint32_t>(LerInteiroLE(s, pos, 4));
}

// The BMP headers up to the image-size field.
constexpr size_t kCabecalhoBMP = 38;

[[noreturn]] void NaoMonocromatica() { throw EDAZoImage("Imagem não é BMP Monocromática"); }

}  // namespace

bool VerificarBMPMonocromatico(const AnsiString& AStream, bool VerificarProfundidade) {
  if (AStream.size() < 2 || AStream.compare(0, 2, "BM") != 0) return false;
  if (!VerificarProfundidade) return true;
  // The two fields read next end at byte 29, hence 30 bytes are needed.
  if (AStream.size() < 30) return false;
  return LerInteiroLE(AStream, 26, 2) == 1 && LerInteiroLE(AStream, 28, 2) == 1;
}

TDAZoRaster BMPMonocromaticoParaRaster(const AnsiString& AStream, bool Inverter) {
  if (AStream.size() < kCabecalhoBMP || !VerificarBMPMonocromatico(AStream, true)) NaoMonocromatica();
  const int64_t tamanhoStream = static_cast<int64_t>(AStream.size());
  const int64_t offset = LerSemSinalLE(AStream, 10);
  int64_t tamanhoImagem = LerSemSinalLE(AStream, 34);
  const int64_t largura = LerInteiroLE(AStream, 18, 4);
  const int64_t altura = LerInteiroLE(AStream, 22, 4);
  // A negative height, which BMP uses for rows stored from the top, is refused here too, because
  // the loop below reads from the bottom.
  if (altura < 1) throw EDAZoImage("Altura do Bitmap [" + std::to_string(altura) + "] inválida");
  if (largura < 1) throw EDAZoImage("Largura do Bitmap [" + std::to_string(largura) + "] inválida");
  if (offset < static_cast<int64_t>(kCabecalhoBMP) || offset >= tamanhoStream) NaoMonocromatica();

  // A width of 10 gives 2 bytes a row, an output width of 16 and a mask of 0x3F for the 6 spare
  // bits; a width of 16 gives mask 0.
  const int64_t bytesLinha = (largura + 7) / 8;
  const int64_t larguraSaida = bytesLinha * 8;
  const unsigned char mascara = static_cast<unsigned char>((1u << (larguraSaida - largura)) - 1u);
  // BMP allows a zero size for uncompressed pictures; the rest of the stream then counts as
  // pixels.
  if (tamanhoImagem == 0) tamanhoImagem = tamanhoStream - offset;
  if (tamanhoImagem > tamanhoStream - offset) NaoMonocromatica();
  // The row length comes from the data size, so padding is included: 12 bytes over 3 rows are 32
  // bits, a stride of 4, even when the width needs only 2 bytes.
  const int64_t bitsLinha = tamanhoImagem * 8 / altura;
  const int64_t stride = (bitsLinha + 7) / 8;
  // Rounding up to whole rows can enlarge the size, 14 bytes over 3 rows becoming 15, so the
  // limits are tested again below.
  if ((tamanhoImagem * 8) % altura != 0) tamanhoImagem = stride * altura;
  // Every row must hold its bytes, and all rows must lie inside the pixel data.
  if (stride < bytesLinha || stride * altura > tamanhoImagem || offset + tamanhoImagem > tamanhoStream)
    NaoMonocromatica();

  TDAZoRaster r;
  r.Largura = static_cast<int>(larguraSaida);
  r.Altura = static_cast<int>(altura);
  // Reserved only after the checks, so the size is bounded by the bytes present and not by what
  // the header claims.
  r.Raster.reserve(static_cast<size_t>(bytesLinha * altura));
  // Points at the last byte of the last stored row, which is the top of the picture. With offset
  // 62 and 3 rows of 4 bytes it is 73, and the rows start at 70, 66 and 62.
  int64_t posicao = offset + tamanhoImagem - 1;
  for (int64_t linha = 0; linha < altura && posicao >= offset; ++linha) {
    const int64_t inicio = posicao - (stride - 1);
    if (inicio < offset) break;
    for (int64_t i = 0; i < bytesLinha; ++i) {
      unsigned char b = static_cast<unsigned char>(AStream[static_cast<size_t>(inicio + i)]);
      // Spare bits are set before the inversion, so that Inverter turns them into blank dots. For
      // width 10 a last byte of 0x00 becomes 0x3F and then 0xC0: two dots and nothing beside them.
      if (i == bytesLinha - 1) b = static_cast<unsigned char>(b | mascara);
      if (Inverter) b = static_cast<unsigned char>(~b);
      r.Raster.push_back(static_cast<char>(b));
    }
    posicao = inicio - 1;
  }
  return r;
}

std::vector<std::string> RasterStrToAscII(const AnsiString& RasterStr, int AWidth, bool InverterCores) {
  if (AWidth < 1) throw EDAZoImage("RasterStrToAscII: AWidth é obrigatório");
  const size_t bytesLinha = static_cast<size_t>((AWidth + 7) / 8);
  std::vector<std::string> linhas;
  std::string linha;
  for (size_t i = 0; i < RasterStr.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(RasterStr[i]);
    if (InverterCores) b ^= 0xFF;
    linha += InteiroParaBinario(b, 8);
    if ((i + 1) % bytesLinha == 0) {
      linhas.push_back(linha);
      linha.clear();
    }
  }
  return linhas;
}

TDAZoRaster AsciiArtParaRaster(const std::vector<std::string>& ALinhas) {
  TDAZoRaster r;
  r.Altura = static_cast<int>(ALinhas.size());
  if (ALinhas.empty()) return r;
  // The width keeps the real length, while the rows are padded: a first line of 10 characters
  // gives Largura 10 and 2 bytes a row.
  r.Largura = static_cast<int>(ALinhas.front().size());
  const size_t larguraLinha = (ALinhas.front().size() + 7) / 8 * 8;
  for (const std::string& original : ALinhas) {
    // Every row to the same width, so a short or long line cannot shift the rows after it.
    std::string linha = original.substr(0, std::min(original.size(), larguraLinha));
    linha.resize(larguraLinha, '0');
    for (size_t i = 0; i < linha.size(); i += 8)
      r.Raster.push_back(static_cast<char>(BinarioParaInteiro(std::string_view(linha).substr(i, 8))));
  }
  return r;
}

std::vector<AnsiString> AsciiArtParaColunas(const std::vector<std::string>& ALinhas, int BytesAltura) {
  std::vector<AnsiString> bandas;
  if (ALinhas.empty()) return bandas;
  const int largura = static_cast<int>(ALinhas.front().size());
  const int altura = static_cast<int>(ALinhas.size());
  int n = BytesAltura;
  // With 30 rows, 3 bytes give bands of 24 dots and so 2 bands; 0 bytes become 4, one band of 32
  // dots.
  if (n <= 0 || altura < n) n = (altura + 7) / 8;
  const int alturaBanda = 8 * n;
  const int nBandas = (altura + alturaBanda - 1) / alturaBanda;
  const int colunas = (largura + 7) / 8 * 8;
  // Rows below the picture and columns past a short line count as blank, so the last band is
  // always full height.
  auto ponto = [&](int linha, int coluna) {
    if (linha >= altura) return false;
    const std::string& l = ALinhas[static_cast<size_t>(linha)];
    return coluna < static_cast<int>(l.size()) && l[static_cast<size_t>(coluna)] == '1';
  };
  for (int banda = 0; banda < nBandas; ++banda) {
    AnsiString bytes;
    for (int coluna = 0; coluna < colunas; ++coluna)
      for (int k = 0; k < n; ++k) {
        // The topmost of the eight dots is the highest bit.
        unsigned char v = 0;
        for (int bit = 0; bit < 8; ++bit)
          if (ponto(banda * alturaBanda + k * 8 + bit, coluna)) v = static_cast<unsigned char>(v | (0x80 >> bit));
        bytes.push_back(static_cast<char>(v));
      }
    bandas.push_back(bytes);
  }
  return bandas;
}

std::vector<AnsiString> RasterParaColunas(const AnsiString& RasterStr, int AWidth, int BytesAltura) {
  return AsciiArtParaColunas(RasterStrToAscII(RasterStr, AWidth, false), BytesAltura);
}

void SepararRGB(report::TColor AColor, std::uint8_t& Vermelho, std::uint8_t& Verde, std::uint8_t& Azul) {
  Vermelho = report::ColorRed(AColor);
  Verde = report::ColorGreen(AColor);
  Azul = report::ColorBlue(AColor);
}

TDAZoRaster BitmapParaRaster(const report::TBitmap& ABitmap, bool Inverter, int Threshold) {
  // One-bit pictures are always inverted here; neither Inverter nor Threshold plays a part.
  if (ABitmap.BitsPerPixel() == 1) return BMPMonocromaticoParaRaster(ABitmap.SaveToBmpBytes(), true);
  TDAZoRaster r;
  r.Largura = ABitmap.Width();
  r.Altura = ABitmap.Height();
  for (int y = 0; y < ABitmap.Height(); ++y) {
    std::string bits;
    for (int x = 0; x < ABitmap.Width(); ++x) {
      std::uint8_t vermelho = 0, verde = 0, azul = 0;
      SepararRGB(ABitmap.Pixel(x, y), vermelho, verde, azul);
      // In hundredths, so that a grey of 128 is not read as 127.99.
      const int luminosidade = (30 * vermelho + 59 * verde + 11 * azul) / 100;
      // Printing dark parts needs Inverter: with Threshold 127, black has luminosity 0, is not
      // light, and so becomes "1".
      const bool claro = luminosidade > Threshold;
      bits += (claro != Inverter) ? '1' : '0';
      if (bits.size() == 8) {
        r.Raster.push_back(static_cast<char>(BinarioParaInteiro(bits)));
        bits.clear();
      }
    }
    if (!bits.empty()) {
      // Padding is added after the inversion, so spare bits stay blank either way.
      bits.resize(8, '0');
      r.Raster.push_back(static_cast<char>(BinarioParaInteiro(bits)));
    }
  }
  return r;
}

void DesenharQRCode(const std::string& AText, report::TBitmap& ABitmap, int AEncoding) {
  std::unique_ptr<QRinput, void (*)(QRinput*)> entrada(QRinput_new2(0, QR_ECLEVEL_L), QRinput_free);
  if (!entrada) throw EDAZoImage("QRCode: sem memória");
  // Byte mode serves the UTF-8 and ISO-8859-1 cases; only the numeric and alphanumeric encodings
  // change it.
  QRencodeMode modo = QR_MODE_8;
  std::string dados = AText;
  switch (AEncoding) {
    case qrNumerico: modo = QR_MODE_NUM; break;
    case qrAlfanumerico: modo = QR_MODE_AN; break;
    case qrISO88591: dados = TextoParaPaginaCodigo(AText, 28591); break;
    case qrUTF8ComBOM: dados = "\xEF\xBB\xBF" + AText; break;
    default: break;
  }
  // Stays null when the append below is refused, for example for letters in numeric mode, and the
  // test after it turns that into the exception.
  std::unique_ptr<QRcode, void (*)(QRcode*)> qr(nullptr, QRcode_free);
  if (AEncoding == qrAuto) {
    // The encoder picks numeric, alphanumeric or byte segments from the text itself.
    qr.reset(QRcode_encodeString(AText.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1));
  } else if (QRinput_append(entrada.get(), modo, static_cast<int>(dados.size()),
                            reinterpret_cast<const unsigned char*>(dados.data())) == 0) {
    qr.reset(QRcode_encodeInput(entrada.get()));
  }
  if (!qr) throw EDAZoImage("QRCode: texto não pode ser codificado no modo " + std::to_string(AEncoding));
  constexpr int kMargem = 1;
  const int lado = qr->width + 2 * kMargem;
  // Starts all white, so the margin needs no drawing; a code of 21 modules gives 23 pixels a side.
  // The lowest bit of a module's byte marks it as black.
  std::vector<report::TColor> pixels(static_cast<size_t>(lado) * static_cast<size_t>(lado), report::clWhite);
  for (int y = 0; y < qr->width; ++y)
    for (int x = 0; x < qr->width; ++x)
      if (qr->data[y * qr->width + x] & 1)
        pixels[static_cast<size_t>(y + kMargem) * static_cast<size_t>(lado) + static_cast<size_t>(x + kMargem)] =
            report::clBlack;
  ABitmap.Assign(lado, lado, 1, std::move(pixels));
}
