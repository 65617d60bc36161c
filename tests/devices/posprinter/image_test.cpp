/*
 * Checks, byte for byte, how pictures become the dots a receipt printer receives. The first tests
 * call the converters directly with small pictures whose rasters can be worked out by hand. The
 * later ones drive a printer whose port is a file in a temporary folder, then compare that file
 * with the expected commands. A single two-row picture, kDoze, runs through most tests as a BMP, a
 * raster, a stored logo and a tag. The QR test goes the other way and reads the drawn symbol back
 * with zbarimg, which must be installed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "devices/posprinter/dialects/escpos_epson.h"
#include "devices/posprinter/escpos_bytes.h"
#include "devices/posprinter/image.h"
#include "devices/posprinter/pos_printer.h"
#include "platform/crypto/openssl_util.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Writes the low n bytes of v, lowest first. Negative values come out in two's complement, so
// LE(-8, 4) is F8 FF FF FF, which lets the damaged headers carry negative sizes.
std::string LE(int64_t v, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return r;
}

// A one-bit BMP of the rows given from the top, "1" black (palette entry 0) and "0" white; the padding bits of
// each row are 0, so without the pad mask they would print as dots.
struct TBmp1 {
  explicit TBmp1(std::vector<std::string> l) : linhas(std::move(l)) {}
  std::vector<std::string> linhas;
  // When false, the image size field is written as 0, which BMP permits for uncompressed pictures.
  // A value in tamanho wins over both settings.
  bool campoTamanho = true;
  // Header fields written instead of the true ones.
  std::optional<int64_t> largura, altura, tamanho;
  // 62 is 14 bytes of file header, 40 of picture header and 8 of palette. Bytes() lays these out
  // in the same way whatever is set here, so another value makes the header point to the wrong
  // place.
  int64_t offset = 62;
  std::string Bytes() const {
    const int w = static_cast<int>(linhas.front().size());
    const int h = static_cast<int>(linhas.size());
    // BMP rows fill whole groups of four bytes: 12 pixels give (12 + 31) / 32 * 4 = 4 bytes, of
    // which the last 20 bits are padding.
    const int stride = (w + 31) / 32 * 4;
    std::string dados;
    // BMP stores the bottom row first, so the rows given from the top are written in reverse.
    for (int y = h - 1; y >= 0; --y) {
      std::string linha(static_cast<size_t>(stride), '\0');
      // Sets a bit for each white pixel, leftmost in the high bit. The row "100000000001" becomes
      // 7F E0 00 00.
      for (int x = 0; x < w; ++x)
        if (linhas[static_cast<size_t>(y)][static_cast<size_t>(x)] == '0')
          linha[static_cast<size_t>(x / 8)] = static_cast<char>(linha[static_cast<size_t>(x / 8)] | (0x80 >> (x % 8)));
      dados += linha;
    }
    const int64_t campo = tamanho.value_or(campoTamanho ? static_cast<int64_t>(dados.size()) : 0);
    // The true width and height are used unless a test replaced them. The pixel data keeps its
    // real size either way, so header and data can disagree.
    std::string dib = LE(40, 4) + LE(largura.value_or(w), 4) + LE(altura.value_or(h), 4) + LE(1, 2) + LE(1, 2) +
                      LE(0, 4) + LE(campo, 4) + LE(2835, 4) + LE(2835, 4) + LE(2, 4) + LE(0, 4);
    std::string paleta = LE(0x000000, 4) + LE(0xFFFFFF, 4);
    return "BM" + LE(14 + 40 + 8 + static_cast<int64_t>(dados.size()), 4) + LE(0, 4) + LE(offset, 4) + dib +
           paleta + dados;
  }
};

// Twelve columns do not fill two bytes, which exercises the padding, and the two rows differ, so a
// picture turned upside down would be noticed. Padded to 16 bits, the rows are 80 10 and 40 20.
const std::vector<std::string> kDoze = {"100000000001", "010000000010"};
const AnsiString kDozeRaster = B({0x80, 0x10, 0x40, 0x20});

// Both ways of filling the size field must give the same raster. The width is reported as 16
// because the 12 pixels are rounded up to whole bytes.
TEST(PosImage, OneBitBmpBecomesATopDownRaster) {
  for (bool campo : {true, false}) {
    TBmp1 bmp{kDoze};
    bmp.campoTamanho = campo;
    const TDAZoRaster r = BMPMonocromaticoParaRaster(bmp.Bytes(), true);
    EXPECT_EQ(r.Largura, 16) << campo;
    EXPECT_EQ(r.Altura, 2);
    EXPECT_EQ(r.Raster, kDozeRaster) << campo;
  }
  // Without inversion the bits are the file's: white is 1, and the padding is set.
  EXPECT_EQ(BMPMonocromaticoParaRaster(TBmp1{kDoze}.Bytes(), false).Raster, B({0x7F, 0xEF, 0xBF, 0xDF}));
  EXPECT_TRUE(VerificarBMPMonocromatico(TBmp1{kDoze}.Bytes()));
  EXPECT_FALSE(VerificarBMPMonocromatico("PK\x03\x04"));
}

// Each case spoils one thing in a sound file of 70 bytes, 62 of headers and 8 of pixels. The
// converter has to refuse with its own exception and the exact message, before it trusts a size
// from the header.
TEST(PosImage, DamagedHeadersNeverReadOutsideTheBytes) {
  struct TCaso {
    const char* nome;
    std::string bytes;
    const char* erro;
  };
  // Starts from a fresh fixture for every case, so one case's change cannot reach the next.
  auto com = [](auto ajuste) {
    TBmp1 b{kDoze};
    ajuste(b);
    return b.Bytes();
  };
  std::string vinteQuatroBits = TBmp1{kDoze}.Bytes();
  // Byte 28 is the low byte of the bits-per-pixel field: 14 bytes of file header plus 14 into the
  // picture header.
  vinteQuatroBits[28] = 24;
  // The sizes are chosen to overrun the 8 pixel bytes: a width of 4000 needs 500 bytes a row, and
  // a height of 50 needs 50 × 4 = 200. Zero or negative dimensions have messages of their own that
  // quote the value, so they must be read as signed numbers.
  const TCaso casos[] = {
      {"não é BMP", "GIF89a" + std::string(60, '\0'), "Imagem não é BMP Monocromática"},
      {"24 bits", vinteQuatroBits, "Imagem não é BMP Monocromática"},
      {"cabeçalho cortado", TBmp1{kDoze}.Bytes().substr(0, 30), "Imagem não é BMP Monocromática"},
      {"de cima para baixo", com([](TBmp1& b) { b.altura = -8; }), "Altura do Bitmap [-8] inválida"},
      {"largura zero", com([](TBmp1& b) { b.largura = 0; }), "Largura do Bitmap [0] inválida"},
      {"largura negativa", com([](TBmp1& b) { b.largura = -12; }), "Largura do Bitmap [-12] inválida"},
      {"offset além dos dados", com([](TBmp1& b) { b.offset = 100000; }), "Imagem não é BMP Monocromática"},
      {"offset dentro do cabeçalho", com([](TBmp1& b) { b.offset = 4; }), "Imagem não é BMP Monocromática"},
      {"tamanho além dos dados", com([](TBmp1& b) { b.tamanho = 4096; }), "Imagem não é BMP Monocromática"},
      {"linhas mais largas que os dados", com([](TBmp1& b) { b.largura = 4000; }), "Imagem não é BMP Monocromática"},
      {"altura maior que os dados", com([](TBmp1& b) { b.altura = 50; }), "Imagem não é BMP Monocromática"},
  };
  for (const TCaso& c : casos) {
    try {
      BMPMonocromaticoParaRaster(c.bytes, true);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << c.nome;
    } catch (const EDAZoImage& e) {
      EXPECT_STREQ(e.what(), c.erro) << c.nome;
    }
  }
}

// A pixel prints when its luminosity is at most the limit: with 127, grey 127 is a dot and grey
// 128 is not. Dots at columns 0, 2 and 9 give A0 40. Here the width stays 10 although each row
// takes two bytes.
TEST(PosImage, PicturesBecomeRastersByLuminosity) {
  report::TBitmap cor(10, 1, 24);
  cor.SetPixel(0, 0, report::ColorRGB(127, 127, 127));
  cor.SetPixel(1, 0, report::ColorRGB(128, 128, 128));
  cor.SetPixel(2, 0, report::ColorRGB(255, 0, 0));  // luminosity 76
  cor.SetPixel(9, 0, report::clBlack);
  TDAZoRaster r = BitmapParaRaster(cor, true, 127);
  EXPECT_EQ(r.Largura, 10);
  EXPECT_EQ(r.Altura, 1);
  EXPECT_EQ(r.Raster, B({0xA0, 0x40}));

  // A one-bit picture goes through its BMP bytes, so its width is rounded to whole bytes.
  report::TBitmap mono(12, 2, 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 12; ++x)
      if (kDoze[static_cast<size_t>(y)][static_cast<size_t>(x)] == '1') mono.SetPixel(x, y, report::clBlack);
  r = BitmapParaRaster(mono, true, 127);
  EXPECT_EQ(r.Largura, 16);
  EXPECT_EQ(r.Raster, kDozeRaster);

  std::uint8_t vermelho = 0, verde = 0, azul = 0;
  // Red is in the lowest byte of the colour and blue in the third, so 0x123456 splits into 56, 34,
  // 12.
  SepararRGB(0x123456, vermelho, verde, azul);
  EXPECT_EQ(std::vector<int>({vermelho, verde, azul}), std::vector<int>({0x56, 0x34, 0x12}));
}

TEST(PosImage, AsciiArtAndColumns) {
  // The width of 12 is rounded up to two bytes a row, so the lines have 16 characters, padding
  // included.
  EXPECT_EQ(RasterStrToAscII(kDozeRaster, 12, false),
            (std::vector<std::string>{"1000000000010000", "0100000000100000"}));
  // Two bytes make a row of 16, and the third byte, too short for another row, is dropped. The
  // last argument swaps 0 and 1.
  EXPECT_EQ(RasterStrToAscII(B({0x0F, 0xF0, 0x01}), 16, true), std::vector<std::string>{"1111000000001111"});
  EXPECT_THROW(RasterStrToAscII(kDozeRaster, 0, false), EDAZoImage);

  // The first line sets the width, 10. A shorter line is filled with white, and a longer one is
  // cut at the byte boundary rather than at the width: 18 ones leave 16, hence FF FF.
  TDAZoRaster r = AsciiArtParaRaster({"1010101010", "11", "111111111111111111"});
  EXPECT_EQ(r.Largura, 10);
  EXPECT_EQ(r.Altura, 3);
  EXPECT_EQ(r.Raster, B({0xAA, 0x80, 0xC0, 0x00, 0xFF, 0xFF}));
  EXPECT_TRUE(AsciiArtParaRaster({}).Raster.empty());

  // Columns of three rows: one band of one byte a column, top row in the high bit.
  EXPECT_EQ(AsciiArtParaColunas({"10", "01", "11"}, 0), std::vector<AnsiString>{B({0xA0, 0x60, 0, 0, 0, 0, 0, 0})});
  // Ten rows in bands of one byte: two bands, the second holding rows 9 and 10.
  std::vector<std::string> dez(10, "1");
  // A picture one column wide is widened to a whole byte, so each band has eight entries, seven of
  // them blank.
  const std::vector<AnsiString> bandas = AsciiArtParaColunas(dez, 1);
  ASSERT_EQ(bandas.size(), 2u);
  EXPECT_EQ(bandas[0], B({0xFF, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(bandas[1], B({0xC0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(RasterParaColunas(B({0x80, 0x80}), 1, 0), std::vector<AnsiString>{B({0xC0, 0, 0, 0, 0, 0, 0, 0})});
}

// The printer on a capture file, with the pictures' fixtures in the same folder.
class TCapturaImagem {
 public:
  // Model, port and log hook are set before Ativar, which opens the port with them.
  TCapturaImagem() {
    impressora.SetModelo(TDAZoPosPrinterModelo::ppEscPosEpson);
    impressora.SetPorta((pasta.Path() / "saida.prn").string());
    impressora.OnGravarLog = [this](const std::string& l, bool&) { log.push_back(l); };
    impressora.Ativar();
  }
  // Deactivates the printer first, so that what was sent is in the file before it is read. Call it
  // after the last print. A file that was never created reads as an empty string.
  AnsiString Capturado() {
    impressora.Desativar();
    std::ifstream f(pasta.Path() / "saida.prn", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  bool Registrou(const std::string& linha) const { return std::find(log.begin(), log.end(), linha) != log.end(); }
  // Declared before the printer, so the folder exists when the constructor names the port and
  // outlives the printer writing into it.
  testsupport::TempDir pasta;
  TDAZoPosPrinter impressora;
  std::vector<std::string> log;
};

// ESC 2 for the default line spacing, then ESC t 2 for code page 850. These precede the first data
// sent.
const AnsiString kIniciaEpson = B({0x1B, 0x32, 0x1B, 0x74, 0x02});
// GS ( L with two parameter bytes, 30 32, which prints the graphic already stored in the printer's
// buffer.
const AnsiString kImprimeGrafico = B({0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x32});

// Expected bytes for one raster picture: store it at normal scale, then print it. Width and height
// are in dots, two bytes each, while the raster holds whole bytes per row, so a width of 10 goes
// with two bytes a row.
AnsiString Grafico(int largura, int altura, const AnsiString& raster) {
  return EmbrulharGraficoEpson("0p0" + B({0x01, 0x01}) + "1" + LE(largura, 2) + LE(altura, 2) + raster) +
         kImprimeGrafico;
}

TEST(PosImage, BmpTagTakesAsciiArtBase64OrAFile) {
  TCapturaImagem arquivo;
  const fs::path bmp = arquivo.pasta.Path() / "logo.bmp";
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // printer opens it.
  std::ofstream(bmp, std::ios::binary) << TBmp1{kDoze}.Bytes();
  struct TCaso {
    std::string texto;
    AnsiString bytes;
  } casos[] = {
      {"<bmp>1010101010</bmp>", Grafico(10, 1, B({0xAA, 0x80}))},
      {"<bmp>\r\n  1111111111\r\n  0000000001\r\n</bmp>", Grafico(10, 2, B({0xFF, 0xC0, 0x00, 0x40}))},
      {"<bmp>" + crypto::Base64Encode(TBmp1{kDoze}.Bytes()) + "</bmp>", Grafico(16, 2, kDozeRaster)},
      {"<bmp>" + bmp.string() + "</bmp>", Grafico(16, 2, kDozeRaster)},
      {"<bmp>   </bmp>", ""},
      // The legacy key selects column bands: spacing 16, one ESC * band of 24 dots, a line feed, spacing back.
      {"<logo_kc2>0</logo_kc2><bmp>1111111111</bmp>",
       B({0x1B, 0x33, 0x10, 0x1B, 0x2A, 0x21, 0x0A, 0x00}) + [] {
         // Each column of a 24-dot band takes three bytes. One row of ten dots is therefore ten
         // times 80 00 00, and the count sent before it is 0A 00, not the 16 of a padded row.
         AnsiString banda;
         for (int i = 0; i < 10; ++i) banda += B({0x80, 0x00, 0x00});
         return banda;
       }() + "\n" + B({0x1B, 0x32})},
  };
  for (const TCaso& c : casos) {
    // A new printer for each case, because setting tags such as logo_kc2 stay in force after the
    // print. A blank tag must leave the file empty, without even the initialisation.
    TCapturaImagem t;
    t.impressora.Imprimir(c.texto);
    EXPECT_EQ(t.Capturado(), c.bytes.empty() ? AnsiString() : kIniciaEpson + c.bytes) << c.texto;
  }
  try {
    arquivo.impressora.Imprimir("<bmp>/nao/existe/logo.bmp</bmp>");
    ADD_FAILURE() << "no error";
  } catch (const EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "Arquivo: /nao/existe/logo.bmp não encontrado");
  }
  // Base64 of bytes that are no BMP.
  EXPECT_THROW(arquivo.impressora.Imprimir("<bmp>" + crypto::Base64Encode("GIF89a-no-bmp") + "</bmp>"), EDAZoImage);
}

// An argument of -1 keeps the current setting, while other values are stored in ConfigLogo and
// serve later calls. Thus key 48 given to the second ImprimirLogo is still used by
// GravarLogoStream and ApagarLogo, and factor 2 remains when the third call changes FatorY alone.
TEST(PosImage, ImageAndLogoOperations) {
  const AnsiString bmp = TBmp1{kDoze}.Bytes();
  TCapturaImagem t;
  t.impressora.ImprimirImagemStream(bmp);
  t.impressora.ImprimirImagemRasterStr(B({0xFF}), 8, 1);
  t.impressora.ImprimirLogo();
  t.impressora.ImprimirLogo(48, 49, 2, -1);
  t.impressora.ImprimirLogo(-1, -1, -1, 3);
  t.impressora.GravarLogoStream(bmp, -1, -1);
  t.impressora.ApagarLogo(-1, 50);
  EXPECT_EQ(t.impressora.ConfigLogo.KeyCode1, 48);
  EXPECT_EQ(t.impressora.ConfigLogo.KeyCode2, 50);
  EXPECT_EQ(t.impressora.ConfigLogo.FatorX, 2);
  EXPECT_EQ(t.impressora.ConfigLogo.FatorY, 3);
  EXPECT_EQ(t.Capturado(),
            kIniciaEpson + Grafico(16, 2, kDozeRaster) + Grafico(8, 1, B({0xFF})) +
                B({0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, 0x20, 0x20, 0x01, 0x01}) +
                B({0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, 0x30, 0x31, 0x02, 0x01}) +
                B({0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, 0x30, 0x31, 0x02, 0x03}) +
                EmbrulharGraficoEpson("0C0" + B({0x30, 0x31, 0x01}) + LE(16, 2) + LE(2, 2) + "1" + kDozeRaster +
                                      B({0x01})) +
                B({0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x42, 0x30, 0x32}));
  // The log shows the arguments as passed, -1 included, not the settings they resolve to.
  EXPECT_TRUE(t.Registrou("ImprimirImagemStream( " + std::to_string(bmp.size()) + " bytes )"));
  EXPECT_TRUE(t.Registrou("ImprimirImagemRasterStr( 1 bytes, 8, 1 )"));
  EXPECT_TRUE(t.Registrou("ImprimirLogo( -1, -1, -1, -1 )"));
  EXPECT_TRUE(t.Registrou("GravarLogoStream( " + std::to_string(bmp.size()) + " bytes, -1, -1 )"));
  EXPECT_TRUE(t.Registrou("ApagarLogo( -1, 50 )"));
}

TEST(PosImage, LegacyLogoStore) {
  TCapturaImagem t;
  const fs::path arquivo = t.pasta.Path() / "logo.bmp";
  std::ofstream(arquivo, std::ios::binary) << TBmp1{kDoze}.Bytes();
  // A second key of 0 selects the old FS q commands, and it stays set, so the next call without
  // keys uses them too. Erasing is done by storing a blank logo of 1 × 1 units, eight zero bytes.
  t.impressora.ApagarLogo(49, 0);
  t.impressora.GravarLogoArquivo(arquivo.string());
  try {
    // The old mode takes key 49, the character "1", and no other position. The refused call sends
    // nothing, as the captured bytes below end with the first logo.
    t.impressora.GravarLogoArquivo(arquivo.string(), 50, 0);
    ADD_FAILURE() << "no error";
  } catch (const EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "DAZoPosPrinter gravando Logo em modo Legado (FS q), somente aceita a posição \"1\"");
  }
  // The picture as one band of 16 columns, two dots high, padded to 16 × 1 × 8 bytes.
  AnsiString colunas = B({0x80, 0x40});
  colunas.resize(10, '\0');
  colunas += B({0x40, 0x80});
  colunas.resize(128, '\0');
  EXPECT_EQ(t.Capturado(), kIniciaEpson + B({0x1C, 0x71, 0x01, 0x01, 0x00, 0x01, 0x00}) + std::string(8, '\0') +
                               B({0x1C, 0x71, 0x01, 0x10, 0x00, 0x01, 0x00}) + colunas);
  EXPECT_TRUE(t.Registrou("GravarLogoArquivo( " + arquivo.string() + ", -1, -1 )"));
}

// Blue 200 counts little towards luminosity, so it prints as a dot beside grey 127, while grey 128
// stays white: bits 101, or A0. The blank file name that follows adds no bytes.
TEST(PosImage, ColourPictureFilesPrintByLuminosity) {
  TCapturaImagem t;
  report::TBitmap cor(3, 1, 24);
  cor.SetPixel(0, 0, report::ColorRGB(127, 127, 127));
  cor.SetPixel(1, 0, report::ColorRGB(128, 128, 128));
  cor.SetPixel(2, 0, report::ColorRGB(0, 0, 200));
  const std::string arquivo = (t.pasta.Path() / "cor.bmp").string();
  cor.SaveToBmpFile(arquivo);
  t.impressora.ImprimirImagemArquivo(arquivo);
  t.impressora.ImprimirImagemArquivo("  ");
  EXPECT_EQ(t.Capturado(), kIniciaEpson + Grafico(3, 1, B({0xA0})));
  EXPECT_TRUE(t.Registrou("ImprimirImagemArquivo( " + arquivo + " )"));
}

// With the second key at 0, 25 rows need two bands: 24 dots and then 1. Line spacing drops to 16
// so that the bands touch, and returns to the configured 40 (hex 28), not to the printer's
// default.
TEST(PosImage, TallPicturesPrintInBandsOf24Dots) {
  TCapturaImagem t;
  t.impressora.ConfigLogo.KeyCode2 = 0;
  t.impressora.EspacoEntreLinhas = 40;
  t.impressora.ImprimirImagemRasterStr(AnsiString(25, '\x80'), 8, 25);
  auto banda = [](const AnsiString& primeiraColuna) {
    // Only the first of the eight columns has dots, and the other seven are filled up as zeros to
    // 8 × 3 = 24 bytes.
    AnsiString b = primeiraColuna;
    b.resize(24, '\0');
    return B({0x1B, 0x2A, 0x21, 0x08, 0x00}) + b + "\n";
  };
  EXPECT_EQ(t.Capturado(), B({0x1B, 0x33, 0x28, 0x1B, 0x74, 0x02}) + B({0x1B, 0x33, 0x10}) +
                               banda(B({0xFF, 0xFF, 0xFF})) + banda(B({0x80, 0x00, 0x00})) + B({0x1B, 0x33, 0x28}));
}

// The bytes zbarimg reads in the picture (without guessing a character set), enlarged so that one module is 8
// pixels.
std::string Decodificar(const report::TBitmap& qr, const fs::path& pasta) {
  constexpr int kEscala = 8;
  report::TBitmap grande(qr.Width() * kEscala, qr.Height() * kEscala, 1);
  for (int y = 0; y < grande.Height(); ++y)
    for (int x = 0; x < grande.Width(); ++x) grande.SetPixel(x, y, qr.Pixel(x / kEscala, y / kEscala));
  const fs::path arquivo = pasta / "qr.bmp";
  grande.SaveToBmpFile(arquivo.string());
  // The shell starts even when zbarimg is missing, so that case shows up as an empty result and a
  // failed comparison, not as a null pipe.
  FILE* leitor = popen(("zbarimg --raw -q -Sbinary '" + arquivo.string() + "' 2>/dev/null").c_str(), "r");
  if (!leitor) return "<zbarimg não executou>";
  std::string saida;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, leitor)) saida.append(buf, n);
  pclose(leitor);
  // zbarimg ends its output with a line feed that is not part of the symbol.
  if (!saida.empty() && saida.back() == '\n') saida.pop_back();
  return saida;
}

// The comparison is on raw bytes, so it also proves the chosen encoding: the byte order mark comes
// first when asked for, and ISO-8859-1 gives one byte for each accented letter.
TEST(PosImage, QrPicturesDecodeToTheirText) {
  testsupport::TempDir pasta;
  const std::string url =
      "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=35150812345678901234650010000000011000000016|2|1";
  struct TCaso {
    int codificacao;
    std::string texto, bytes;
  } casos[] = {
      {qrUTF8SemBOM, "Ação é ótimo", "Ação é ótimo"},
      {qrUTF8ComBOM, "Ação", "\xEF\xBB\xBF" "Ação"},
      {qrISO88591, "Ação", "A\xE7\xE3o"},
      {qrAuto, url, url},
      {qrNumerico, "0123456789012", "0123456789012"},
      {qrAlfanumerico, "NFCE 35-12 $%*+", "NFCE 35-12 $%*+"},
  };
  for (const TCaso& c : casos) {
    report::TBitmap qr;
    DesenharQRCode(c.texto, qr, c.codificacao);
    EXPECT_EQ(Decodificar(qr, pasta.Path()), c.bytes) << c.codificacao;
  }
  // One pixel a module: version 1 is 21 modules, and the quiet zone one more on each side.
  report::TBitmap qr;
  // The 12 characters are 16 bytes in UTF-8. Version 1 holds at most 17 in byte mode, and that at
  // the lowest correction level, so a longer text would change the sizes below.
  DesenharQRCode("Ação é ótimo", qr, qrUTF8SemBOM);
  // Stops the test on a wrong size, since the loop reads up to column and row 22.
  ASSERT_EQ(qr.Width(), 23);
  ASSERT_EQ(qr.Height(), 23);
  EXPECT_EQ(qr.BitsPerPixel(), 1);
  for (int i = 0; i < 23; ++i) {
    EXPECT_EQ(qr.Pixel(i, 0), report::clWhite);
    EXPECT_EQ(qr.Pixel(0, i), report::clWhite);
    EXPECT_EQ(qr.Pixel(22, i), report::clWhite);
  }
  EXPECT_EQ(qr.Pixel(1, 1), report::clBlack);  // the finder pattern's corner
  EXPECT_THROW(DesenharQRCode("12A", qr, qrNumerico), EDAZoImage);
}

}  // namespace
