/*
 * Checks the bytes each printer dialect builds from tags, images, logos, code pages and QR codes.
 * Tag tests print to a capture file, so the expected output is the dialect's initialisation
 * followed by its own commands; the others call the dialect's command builders directly and need
 * no port. Settings such as ConfigQRCode and ConfigLogo belong to the printer, not the dialect:
 * they steer the next command, outlast a change of model, and can be altered by a builder.
 */
#include <gtest/gtest.h>

#include "devices/posprinter/capture_port.h"
#include "devices/posprinter/dialects/escpos_bematech.h"
#include "devices/posprinter/dialects/escpos_daruma.h"
#include "devices/posprinter/dialects/escpos_derived.h"
#include "devices/posprinter/escpos_bytes.h"

namespace {

using enum TDAZoPosPrinterModelo;

const AnsiString kEscPos = B({0x1B, 0x32, 0x1B, 0x74, 0x02});
// Bematech puts four bytes of its own ahead of the same spacing and code-page commands.
const AnsiString kBema = B({0x1D, 0xF9, 0x20, 0x00, 0x1B, 0x32, 0x1B, 0x74, 0x02});
// Not configured on a port that cannot answer: the initialisation carries the configuration.
const AnsiString kDaruma = B({0x1B, 0xC6}) + std::string(30, 'X') + "1" + std::string(9, 'X') + B({0x1B, 0x32});
const AnsiString kP2 = B({0x1B, 0x32});

// The initialisation that precedes the first bytes of each dialect.
AnsiString Inicio(TDAZoPosPrinterModelo m) {
  // ppEscVox starts like Bematech. The default covers the dialects that keep the plain ESC/POS
  // start; a dialect with its own start needs a case here, or its expectations in the tag tests
  // fail.
  switch (m) {
    case ppEscBematech:
    case ppEscVox: return kBema;
    case ppEscDaruma: return kDaruma;
    case ppEscEpsonP2: return kP2;
    default: return kEscPos;
  }
}

// Prefixes of the QR functions. The two bytes after them count what follows, low byte first:
// storing "ab" has three fixed bytes and two of text, hence 05 00.
const AnsiString kEscQr = B({0x1B, 0x28, 0x6B});
const AnsiString kGsQr = B({0x1D, 0x28, 0x6B});

// Several settings are limited per dialect, and the cases sit at the limits. Daruma turns barcode
// heights 300 and 10 into 200 and 50, width 9 into 5, and QR modules 1 and 9 into 3 and 7.
// CustomPos raises QR module 1 to 2; ZJiang lowers 16 to 8 and Datecs to 14. Short codes are
// padded with zeros, so EAN-8 of "1" becomes seven digits. Where a dialect lacks a command, the
// tag vanishes and its content prints as plain text.
TEST(PosPrinterDialects, BytesOfTagsPerDialect) {
  struct TCaso {
    TDAZoPosPrinterModelo modelo;
    // Logo tags give character codes. For Bematech 49 and 50 are the digits 1 and 2, so logo 12
    // (0C), while 65 and 66 are no digits and give logo 1. Diebold stops at 9, so the same 49 and
    // 50 give 9.
    std::string texto;
    AnsiString bytes;  // after the initialisation; empty: nothing sent at all
  } casos[] = {
      // Bematech: Code 128 without code-set prefix, also when the height byte is "{".
      {ppEscBematech, "<code128b>12345</code128b>",
       B({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x32, 0x1D, 0x48, 0x00, 0x1D, 0x6B, 0x49, 0x05}) + "12345"},
      {ppEscBematech, "<barra_altura>123</barra_altura><code128b>12345</code128b>",
       B({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x7B, 0x1D, 0x48, 0x00, 0x1D, 0x6B, 0x49, 0x05}) + "12345"},
      {ppEscBematech, "<code128>{A12</code128>",
       B({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x32, 0x1D, 0x48, 0x00, 0x1D, 0x6B, 0x49, 0x02}) + "12"},
      {ppEscBematech, "<ean8>1</ean8>",
       B({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x32, 0x1D, 0x48, 0x00, 0x1D, 0x6B, 0x44, 0x07}) + "0000001"},
      {ppEscBematech, "<abre_gaveta>2</abre_gaveta></abre_gaveta>", B({0x1B, 0x80, 0xC8, 0x1B, 0x76, 0xC8})},
      {ppEscBematech, "<qrcode_error>2</qrcode_error><qrcode>abc</qrcode>",
       B({0x1D, 0x6B, 0x51, 0x02, 0x08, 0x00, 0x01, 0x03, 0x00}) + "abc"},
      {ppEscBematech, "<msi>12</msi><code128c>34</code128c><mp>x", "1234x"},
      {ppEscBematech, "<n>x</n></fn></corte_total></corte_parcial>",
       B({0x1B, 0x45, 'x', 0x1B, 0x46, 0x1B, 0x21, 0x00, 0x1B, 0x48, 0x1B, 0x35, 0x1B, 0x77, 0x1B, 0x6D})},
      {ppEscBematech, "<c>x</c><a>y</a></beep>",
       B({0x1B, 0x0F, 'x', 0x1B, 0x48, 0x1B, 0x64, 0x01, 'y', 0x1B, 0x64, 0x00, 0x1B, 0x28, 0x41, 0x04, 0x00, 0x01,
          0x02, 0x01, 0x00})},
      {ppEscBematech, "<logo_kc1>49</logo_kc1><logo_kc2>50</logo_kc2><logo_fatory>2</logo_fatory></logo>",
       B({0x1C, 0x70, 0x0C, 0x02})},
      {ppEscBematech, "<logo_kc1>65</logo_kc1><logo_kc2>66</logo_kc2></logo>", B({0x1C, 0x70, 0x01, 0x00})},
      {ppEscBematech, "<logo_kc2>0</logo_kc2><logo_kc1>51</logo_kc1></logo>", B({0x1C, 0x70, 0x03, 0x00})},
      // Elgin: its own QR code and drawer, Bematech's barcodes.
      {ppEscVox, "<qrcode>ab</qrcode>",
       B({0x1D, 0x6F, 0x00, 0x04, 0x00, 0x02, 0x1D, 0x6B, 0x0B}) + "LA,ab" + B({0x00})},
      {ppEscVox, "<qrcode_error>3</qrcode_error><qrcode_tipo>1</qrcode_tipo><qrcode>ab</qrcode>",
       B({0x1D, 0x6F, 0x00, 0x04, 0x00, 0x01, 0x1D, 0x6B, 0x0B}) + "HA,ab" + B({0x00})},
      {ppEscVox, "<abre_gaveta>2</abre_gaveta></abre_gaveta>", B({0x1B, 0x76, 0x6E, 0xC8, 0x1B, 0x76, 0x6E, 0xC8})},
      {ppEscVox, "<code128a>1</code128a>",
       B({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x32, 0x1D, 0x48, 0x00, 0x1D, 0x6B, 0x49, 0x01}) + "1"},
      // Daruma: its barcode limits, QR code, drawer, logo and alignment.
      {ppEscDaruma, "<barra_altura>300</barra_altura><ean13>1</ean13>",
       B({0x1B, 0x62, 0x01, 0x02, 0xC8, 0x00}) + "000000000001" + B({0x00})},
      {ppEscDaruma, "<barra_altura>10</barra_altura><barra_largura>9</barra_largura><barra_mostrar>1</barra_mostrar>"
                    "<code128b>ab</code128b>",
       B({0x1B, 0x62, 0x05, 0x05, 0x32, 0x01}) + "ab" + B({0x00})},
      {ppEscDaruma, "<qrcode_largura>1</qrcode_largura><qrcode>ab</qrcode>",
       B({0x1B, 0x81, 0x04, 0x00, 0x03, 0x00}) + "ab"},
      {ppEscDaruma, "<qrcode_error>2</qrcode_error><qrcode_largura>9</qrcode_largura><qrcode>ab</qrcode>",
       B({0x1B, 0x81, 0x04, 0x00, 0x07, 'Q'}) + "ab"},
      {ppEscDaruma, "</abre_gaveta></logo></ce></corte_total></beep><code128c>12</code128c>",
       B({0x1B, 0x70, 0x16, 0x08, 0x16, 0x09, 0x1B, 0x6A, 0x01, 0x1B, 0x6D, 0x07}) + "12"},
      {ppEscDaruma, "<a>x</a></fa></fb>", B({0x1B, 0x77, 0x01, 'x', 0x1B, 0x77, 0x00, 0x14, 0x1B, 0x0F})},
      // Diebold: the ESC form of the QR code, logos 0 to 9, italic supported.
      {ppEscDiebold, "</ce><qrcode>ab</qrcode>",
       B({0x1B, 0x61, 0x01}) + kEscQr + B({0x03, 0x00, 0x31, 0x42, '1'}) + kEscQr + B({0x03, 0x00, 0x31, 0x43, 0x04}) +
           kEscQr + B({0x03, 0x00, 0x31, 0x45, '0'}) + kEscQr + B({0x05, 0x00, 0x31, 0x50, 0x30}) + "ab" + kEscQr +
           B({0x03, 0x00, 0x31, 0x51, 0x30})},
      {ppEscDiebold, "<qrcode>a</qrcode>",
       kEscQr + B({0x03, 0x00, 0x31, 0x42, '0'}) + kEscQr + B({0x03, 0x00, 0x31, 0x43, 0x04}) + kEscQr +
           B({0x03, 0x00, 0x31, 0x45, '0'}) + kEscQr + B({0x04, 0x00, 0x31, 0x50, 0x30}) + "a" + kEscQr +
           B({0x03, 0x00, 0x31, 0x51, 0x30})},
      {ppEscDiebold, "<logo_kc1>49</logo_kc1><logo_kc2>50</logo_kc2></logo>", B({0x1D, 0x30, 0x39, 0x09})},
      {ppEscDiebold, "<logo_kc1>48</logo_kc1><logo_kc2>55</logo_kc2></logo>", B({0x1D, 0x30, 0x39, 0x07})},
      {ppEscDiebold, "<i>x</i><code128c>1</code128c><code128b>2</code128b>",
       B({0x1B, 0x34, 'x', 0x1B, 0x35}) + "1" +
           B({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x32, 0x1D, 0x48, 0x00, 0x1D, 0x6B, 0x49, 0x01}) + "2"},
      // CustomPos: its QR code, italic in ESC !, its cuts, no beep and no page mode.
      {ppCustomPos, "<qrcode_largura>1</qrcode_largura><qrcode_tipo>1</qrcode_tipo><qrcode>ab</qrcode>",
       kGsQr + B({0x03, 0x00, 0x31, 0x41, 0x01}) + kGsQr + B({0x03, 0x00, 0x31, 0x42, 0x02}) + kGsQr +
           B({0x03, 0x00, 0x31, 0x45, 0x00}) + kGsQr + B({0x05, 0x00, 0x31, 0x50, 0x31}) + "ab" + kGsQr +
           B({0x03, 0x00, 0x31, 0x51, 0x31})},
      {ppCustomPos, "<qrcode_largura>6</qrcode_largura><qrcode>a</qrcode>",
       kGsQr + B({0x03, 0x00, 0x31, 0x41, 0x00}) + kGsQr + B({0x03, 0x00, 0x31, 0x42, 0x06}) + kGsQr +
           B({0x03, 0x00, 0x31, 0x45, 0x00}) + kGsQr + B({0x04, 0x00, 0x31, 0x50, 0x31}) + "a" + kGsQr +
           B({0x03, 0x00, 0x31, 0x51, 0x31})},
      {ppCustomPos, "<i>x<n>", B({0x1B, 0x21, 0x40, 'x', 0x1B, 0x21, 0x48})},
      {ppCustomPos, "</corte_total></corte_parcial>a</beep><mp>b</mp></mp_configurar>",
       B({0x1B, 0x69, 0x1B, 0x6D}) + "ab"},
      // PosStar, ZJiang, GPrinter, Datecs: their beeps, cuts and QR codes.
      {ppEscPosStar, "</beep><qrcode>a</qrcode>",
       B({0x1B, 0x1D, 0x07, 0x01, 0x02, 0x05}) + kGsQr + B({0x04, 0x00, 0x31, 0x41, 0x32, 0x00}) + kGsQr +
           B({0x03, 0x00, 0x31, 0x43, 0x04}) + kGsQr + B({0x03, 0x00, 0x31, 0x45, 0x30}) + kGsQr +
           B({0x04, 0x00, 0x31, 0x50, 0x30}) + "a" + kGsQr + B({0x03, 0x00, 0x31, 0x51, 0x30})},
      {ppEscZJiang, "<qrcode_largura>16</qrcode_largura><qrcode>ab</qrcode>",
       B({0x1B, 0x5A, 0x00, 'L', 0x08, 0x02, 0x00}) + "ab"},
      {ppEscZJiang, "<qrcode_error>1</qrcode_error><qrcode>ab</qrcode>",
       B({0x1B, 0x5A, 0x00, 'M', 0x04, 0x02, 0x00}) + "ab"},
      {ppEscZJiang, "</corte_total></beep><mp>x</mp><i>y</i>",
       B({0x1D, 0x56, 0x01, 0x1B, 0x42, 0x01, 0x03}) + "xy"},
      {ppEscGPrinter, "</beep></corte_total>", B({0x1B, 0x42, 0x01, 0x03, 0x1D, 0x56, 0x00})},
      {ppEscDatecs, "<qrcode_error>3</qrcode_error><qrcode>ab</qrcode>",
       B({0x1D, 0x53, 0x00, 0x1D, 0x51, 0x06, 0x04, 0x04, 0x02, 0x00}) + "ab"},
      {ppEscDatecs, "<qrcode_largura>16</qrcode_largura><qrcode>a</qrcode></beep>",
       B({0x1D, 0x53, 0x00, 0x1D, 0x51, 0x06, 0x0E, 0x01, 0x01, 0x00}) + "a" + B({0x07})},
      // ESC/P2: fonts only; barcodes and blocks print their text, cuts, drawer and beep nothing.
      {ppEscEpsonP2, "<n>x</n><e>y</e><c>z</c>",
       B({0x1B, 0x47, 'x', 0x1B, 0x48, 0x1B, 0x57, 0x31, 'y', 0x1B, 0x57, 0x30, 0x0F, 'z', 0x12})},
      {ppEscEpsonP2, "<ean13>123</ean13>|<code128>ab</code128>|<qrcode>q</qrcode>|<ce>c</ce>|<ad>d</ad>",
       "123|ab|q|c|d"},
      {ppEscEpsonP2, "a</corte_total></corte_parcial></abre_gaveta></beep><in>b</in><mp>c</logo>", "abc"},
      {ppEscEpsonP2, "</corte_total></abre_gaveta>", ""},
      {ppEscEpsonP2, "x</reset></fn></fb></fa><i>y</i>",
       B({'x', 0x1B, 0x40, 0x0F, 0x0F, 0x0F, 0x12, 0x1B, 0x34, 'y', 0x1B, 0x35})},
      {ppEscDaruma, "<i>x</i><e>y</e><s>z</s>",
       B({0x1B, 0x34, 0x01, 'x', 0x1B, 0x34, 0x00, 0x1B, 0x57, 0x01, 'y', 0x1B, 0x57, 0x00, 0x1B, 0x2D, 0x01, 'z', 0x1B,
          0x2D, 0x00})},
  };
  for (const TCaso& c : casos) {
    // A fresh printer and capture file per case, so fonts and settings changed by one case's tags
    // cannot leak into the next.
    TCaptura t(c.modelo);
    t.impressora.Imprimir(c.texto);
    // With empty expected bytes the initialisation must be missing too: on ESC/P2 a text made only
    // of unsupported commands sends nothing at all.
    EXPECT_EQ(t.Capturado(), c.bytes.empty() ? AnsiString() : Inicio(c.modelo) + c.bytes)
        << NomeModelo(c.modelo) << " " << c.texto;
  }
}

// Escaped text must pass through the tag parser untouched in these dialects: tags, a number in
// angle brackets and a cut command come out as characters.
TEST(PosPrinterDialects, EscapedTextPrintsVerbatimEverywhere) {
  const std::string nome = "<n>PROMO</n> 10<20> </corte_total>";
  for (TDAZoPosPrinterModelo m : {ppEscBematech, ppEscVox, ppEscDaruma, ppEscDiebold, ppCustomPos, ppEscPosStar,
                                  ppEscZJiang, ppEscGPrinter, ppEscDatecs, ppEscEpsonP2}) {
    TCaptura t(m);
    // A copy, taken before printing, to show that the escaped text left the QR settings alone.
    const TDAZoConfigQRCode antes = t.impressora.ConfigQRCode;
    t.impressora.Imprimir(TDAZoPosPrinter::EscaparTexto(nome));
    EXPECT_EQ(t.Capturado(), Inicio(m) + nome) << NomeModelo(m);
    // The bytes alone would not show a tag that changed the font state without sending a command,
    // so the state is checked as well.
    EXPECT_EQ(t.impressora.FonteStatus(), TDAZoPosFonte{TDAZoPosTipoFonte::ftNormal}) << NomeModelo(m);
    EXPECT_EQ(t.impressora.ConfigQRCode.LarguraModulo, antes.LarguraModulo);
  }
}

TEST(PosPrinterDialects, ModelSwitchCreatesEachDialect) {
  struct TCaso {
    TDAZoPosPrinterModelo modelo;
    const char* nome;
  } casos[] = {{ppEscBematech, "EscBematech"}, {ppEscVox, "EscElgin"},         {ppEscDaruma, "EscDaruma"},
               {ppEscDiebold, "EscDiebold"},   {ppEscEpsonP2, "EscEpsonP2"},   {ppCustomPos, "EscCustomPos"},
               {ppEscPosStar, "EscPosStar"},   {ppEscZJiang, "EscZJiang"},     {ppEscGPrinter, "EscGPrinter"},
               {ppEscDatecs, "EscDatecs"},     {ppEscPosEpson, "EscPosEpson"}};
  // One printer goes through all the models, so each switch also has to replace the dialect before
  // it. PosPrinter() is fetched again after every switch.
  TDAZoPosPrinter p;
  for (const TCaso& c : casos) {
    p.SetModelo(c.modelo);
    EXPECT_EQ(p.Modelo(), c.modelo);
    EXPECT_EQ(p.PosPrinter().ModeloStr, c.nome);
  }
}

TEST(PosPrinterDialects, CodePagesAndColumnRatios) {
  TDAZoPosPrinter p;
  p.SetModelo(ppEscBematech);
  using enum TDAZoPosPaginaCodigo;
  // An empty command marks a page this dialect does not select: 1252, 852 and none. Nothing is
  // sent and no other page is put in its place.
  struct TCaso {
    TDAZoPosPaginaCodigo pagina;
    AnsiString bytes;
  } casos[] = {{pc437, B({0x1B, 0x74, 0x03})}, {pc850, B({0x1B, 0x74, 0x02})}, {pc860, B({0x1B, 0x74, 0x04})},
               {pcUTF8, B({0x1B, 0x74, 0x08})}, {pc1252, ""}, {pc852, ""}, {pcNone, ""}};
  for (const TCaso& c : casos)
    EXPECT_EQ(p.PosPrinter().ComandoPaginaCodigo(c.pagina), c.bytes) << static_cast<int>(c.pagina);

  p.SetModelo(ppEscDaruma);
  EXPECT_DOUBLE_EQ(p.PosPrinter().RazaoColunaFonte.Condensada, 0.8421);
  EXPECT_EQ(p.ColunasFonteCondensada(), 57);
  p.ColunasFonteNormal = 40;
  // Condensed columns are the normal ones divided by the ratio, with the fraction cut: 40 / 0.8421
  // = 47.5 gives 47.
  EXPECT_EQ(p.ColunasFonteCondensada(), 47);
  p.SetModelo(ppEscBematech);
  EXPECT_EQ(p.ColunasFonteCondensada(), 53);
}

// Building a long QR code has a side effect: a module width below 4 is raised in ConfigQRCode
// itself, so it also holds for later codes. A larger width is left alone.
TEST(PosPrinterDialects, DarumaLongQrCodeRaisesTheModuleSetting) {
  TDAZoPosPrinter p;
  p.SetModelo(ppEscDaruma);
  p.ConfigQRCode.LarguraModulo = 3;
  const AnsiString codigo(300, 'a');
  // The length counts two bytes beyond the text: 302 is 0x012E, sent as 2E 01. With no error level
  // set, this long code gets M, where the two-letter codes above get 00.
  EXPECT_EQ(p.PosPrinter().ComandoQrCode(codigo), B({0x1B, 0x81, 0x2E, 0x01, 0x04, 'M'}) + codigo);
  EXPECT_EQ(p.ConfigQRCode.LarguraModulo, 4);
  // The second round sets both values, so neither the raised width nor the default error level may
  // override them; only the six header bytes are compared.
  p.ConfigQRCode.LarguraModulo = 6;
  p.ConfigQRCode.ErrorLevel = 3;
  EXPECT_EQ(p.PosPrinter().ComandoQrCode(codigo).substr(0, 6), B({0x1B, 0x81, 0x2E, 0x01, 0x06, 'H'}));
  EXPECT_EQ(p.ConfigQRCode.LarguraModulo, 6);
}

TEST(PosPrinterDialects, ImagesInColumnBands) {
  // One row of 8 dots, the first one printed: one band of 8 columns, three bytes each.
  const AnsiString raster = B({0x80});
  // ESC * in mode 33 takes 24 dots, or three bytes, per column: 8 columns make 24 bytes. The
  // single dot is the top bit of the first byte, followed by 23 zeros.
  AnsiString banda = B({0x1B, 0x2A, 0x21, 0x08, 0x00, 0x80}) + AnsiString(23, '\0');
  const AnsiString espaco16 = B({0x1B, 0x33, 0x10});
  const AnsiString padrao = B({0x1B, 0x32});
  struct TCaso {
    TDAZoPosPrinterModelo modelo;
    AnsiString bytes;
  } casos[] = {{ppEscPosStar, espaco16 + banda + padrao},
               {ppEscBematech, espaco16 + banda + "\n" + padrao},
               {ppCustomPos, espaco16 + banda + "\n" + padrao}};
  // Line spacing is narrowed to 16 for the band and set back to the default after it. PosStar
  // differs only in sending no line feed after the band.
  for (const TCaso& c : casos) {
    TDAZoPosPrinter p;
    p.SetModelo(c.modelo);
    p.ConfigLogo.KeyCode2 = 49;  // the graphics-buffer form of ESC/POS, which these printers never use
    EXPECT_EQ(p.PosPrinter().ComandoImprimirImagemRasterStr(raster, 8, 1), c.bytes) << NomeModelo(c.modelo);
  }
}

TEST(PosPrinterDialects, LogoStoresTheyCannotDo) {
  struct TCaso {
    TDAZoPosPrinterModelo modelo;
    // Each refusal uses codes the dialect does not accept, except on CustomPos, which refuses even
    // the 1 and 0 that the others take.
    int kc1, kc2;
    // Chooses the command under test: true erases the logo, false stores one.
    bool apagar;
    const char* erro;
  } casos[] = {
      {ppEscBematech, 32, 32, false, "Bematech apenas aceitas KeyCode1=1, KeyCode2=0"},
      {ppEscVox, 49, 0, true, "Bematech apenas aceitas KeyCode1=1, KeyCode2=0"},
      {ppCustomPos, 1, 0, false, "Comando GravarLogoRasterStr ainda não suportado na CustomPos"},
      {ppCustomPos, 1, 0, true, "Comando ApagarLogo ainda não suportado na CustomPos"},
      {ppEscZJiang, 49, 50, false, "EscZJiang apenas aceitas KeyCode1=1, KeyCode2=0"},
      {ppEscDatecs, 49, 50, true, "EscDatecs apenas aceitas KeyCode1=1, KeyCode2=0"},
  };
  for (const TCaso& c : casos) {
    TDAZoPosPrinter p;
    p.SetModelo(c.modelo);
    p.ConfigLogo.KeyCode1 = c.kc1;
    p.ConfigLogo.KeyCode2 = c.kc2;
    try {
      // Only the command is built, so the refusal has to come before any port is involved.
      // Returning normally is the failure.
      if (c.apagar) p.PosPrinter().ComandoApagarLogo();
      else p.PosPrinter().ComandoGravarLogoRasterStr(B({0xFF}), 8, 1);
      ADD_FAILURE() << NomeModelo(c.modelo) << " built a logo";
    } catch (const EPosPrinterException& e) {
      EXPECT_STREQ(e.what(), c.erro) << NomeModelo(c.modelo);
    }
  }
  // Key-code logos on Custom always refuse; the legacy numbered one works.
  TDAZoPosPrinter p;
  p.SetModelo(ppCustomPos);
  // KeyCode2 is still at its initial value here, which selects the key-code form; setting it to 0
  // below selects the numbered one, where 49 is read as the digit 1.
  p.ConfigLogo.KeyCode1 = 49;
  EXPECT_THROW(p.PosPrinter().ComandoLogo(), EPosPrinterException);
  p.ConfigLogo.KeyCode2 = 0;
  EXPECT_EQ(p.PosPrinter().ComandoLogo(), B({0x1C, 0x70, 0x01, 0x00}));
  // Bematech stores logo 1 in the legacy form: a blank picture of one column, padded to width x y8 x 8 bytes.
  p.SetModelo(ppEscBematech);
  // KeyCode2 is still 0 from above, as changing the model keeps ConfigLogo; Bematech accepts no
  // other value with KeyCode1 at 1.
  p.ConfigLogo.KeyCode1 = 1;
  // Width and height are both 1, low byte first, so 1 x 1 x 8 gives the eight blank bytes.
  EXPECT_EQ(p.PosPrinter().ComandoApagarLogo(), B({0x1C, 0x71, 0x01, 0x01, 0x00, 0x01, 0x00}) + std::string(8, '\0'));
}

}  // namespace
