/*
 * Checks the receipt printer from tagged text to the bytes that reach the port. Most tests build a
 * TCaptura for a model, print through its impressora and compare Capturado() with the expected
 * commands. The ESC/POS model shows the command bytes, and the plain text model shows layout and
 * character conversion without them. Other tests look at state that outlives a print, such as
 * font, buffer, settings and whether the printer is initialised. A few use a bare printer that was
 * never activated, for calculations and errors that need no port.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "devices/posprinter/dialects/escpos_epson.h"
#include "devices/posprinter/pos_printer.h"
#include "devices/posprinter/capture_port.h"
#include "devices/posprinter/escpos_bytes.h"

namespace {

// ESC 2 and ESC t 2: default line spacing and code page 850. It is expected once, ahead of the
// first data, and again after a reset.
const AnsiString kIniciaEpsonPadrao = B({0x1B, 0x32, 0x1B, 0x74, 0x02});

// Barcode data is adapted to its symbology. Code 128 set C packs digit pairs, so 12345 gains a
// leading zero and becomes 01 17 2D (1, 23, 45), while text that already names its set with "{A"
// is sent as it is. EAN-8 is filled with zeros to seven digits. Out-of-range settings are limited:
// height 300 becomes FF and width 9 becomes 4.
TEST(PosPrinter, EscPosBytesOfTagsAndBuilders) {
  // Font tags add up in one ESC ! mask: 80, then 90, then 91 for <s><a><c>. Inversion has a
  // command of its own, GS B, sent again after each new mask. Numbers over one byte go low byte
  // first, so the width 270 is 0E 01. In the QR store command the length 06 00 counts three header
  // bytes and the three of "abc".
  struct TCaso {
    const char* texto;
    AnsiString bytes;
  } casos[] = {
      {"<qrcode>abc</qrcode>",
       B({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0x04,
          0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x30, 0x1D, 0x28, 0x6B, 0x06, 0x00, 0x31, 0x50, 0x30, 0x61,
          0x62, 0x63, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30})},
      {"<code128c>12345</code128c>",
       B({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x32, 0x1D, 0x48, 0x00, 0x1D, 0x6B, 0x49, 0x05, '{', 'C', 0x01, 0x17, 0x2D})},
      {"<code128>{A12</code128>",
       B({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x32, 0x1D, 0x48, 0x00, 0x1D, 0x6B, 0x49, 0x04, '{', 'A', '1', '2'})},
      {"<barra_altura>300</barra_altura><barra_largura>9</barra_largura><barra_mostrar>1</barra_mostrar>"
       "<ean8>1</ean8>",
       B({0x1D, 0x77, 0x04, 0x1D, 0x68, 0xFF, 0x1D, 0x48, 0x02, 0x1D, 0x6B, 0x44, 0x07, '0', '0', '0', '0', '0', '0',
          '1'})},
      {"<e><in><n>", B({0x1B, 0x21, 0x20, 0x1D, 0x42, 0x01, 0x1B, 0x21, 0x28, 0x1D, 0x42, 0x01})},
      {"<abre_gaveta>2</abre_gaveta>", B({0x1B, 0x70, 0x01, 0x32, 0xC8})},
      {"<abre_gaveta>x</abre_gaveta></abre_gaveta>", B({0x1B, 0x70, 0x00, 0x32, 0xC8, 0x1B, 0x70, 0x00, 0x32, 0xC8})},
      {"<logo_kc2>0</logo_kc2><logo_kc1>49</logo_kc1></logo>", B({0x1C, 0x70, 0x01, 0x00})},
      {"<logo_kc2>0</logo_kc2><logo_kc1>49</logo_kc1><logo_fatorx>2</logo_fatorx><logo_fatory>2</logo_fatory>"
       "</logo>",
       B({0x1C, 0x70, 0x01, 0x03})},
      {"<logo_imprimir>0</logo_imprimir></logo>", ""},
      {"a<i>b</i>c", "abc"},
      {"<msi>123</msi>", "123"},
      {"</corte_total>", B({0x1D, 0x56, 0x00})},
      {"</ce></beep>", B({0x1B, 0x61, 0x01, 0x1B, 0x28, 0x41, 0x05, 0x00, 0x61, 0x64, 0x01, 0x32, 0x32})},
      {"<mp_pos>15</mp_pos>", B({0x1B, 0x24, 0x0F, 0x00, 0x1D, 0x24, 0x00, 0x00})},
      {"<mp_direcao>1</mp_direcao><mp_esquerda>1</mp_esquerda><mp_topo>2</mp_topo><mp_largura>270</mp_largura>"
       "<mp_altura>250</mp_altura></mp_configurar>",
       B({0x1B, 0x54, 0x03, 0x1B, 0x32, 0x1B, 0x57, 0x01, 0x00, 0x02, 0x00, 0x0E, 0x01, 0xFA, 0x00})},
      {"<mp>x</mp>", B({0x1B, 0x4C, 'x', 0x1B, 0x0C, 0x1B, 0x53})},
      {"linha1\r\nlinha2\rlinha3", "linha1\nlinha2\nlinha3"},
      {"</fb></fa></fn>", B({0x1B, 0x4D, 0x01, 0x1B, 0x4D, 0x00, 0x1B, 0x21, 0x00})},
      {"</ae></ad>", B({0x1B, 0x61, 0x00, 0x1B, 0x61, 0x02})},
      {"<s><a><c>", B({0x1B, 0x21, 0x80, 0x1B, 0x21, 0x90, 0x1B, 0x21, 0x91})},
      {"</corte_parcial></corte>", B({0x1D, 0x56, 0x01, 0x1D, 0x56, 0x00})},
      {"</mp_imprimir>", B({0x1B, 0x0C})},
  };
  // Each case has its own printer, since tags such as barra_altura change settings that last. A
  // text that yields no bytes, like the switched-off logo, must not send the initialisation
  // either.
  for (const TCaso& c : casos) {
    TCaptura t(TDAZoPosPrinterModelo::ppEscPosEpson);
    t.impressora.Imprimir(c.texto);
    EXPECT_EQ(t.Capturado(), c.bytes.empty() ? AnsiString() : kIniciaEpsonPadrao + c.bytes) << c.texto;
  }
}

// These functions return bytes or throw without sending anything, so the printer is never
// activated.
TEST(PosPrinter, EpsonBuildersWithoutTags) {
  TDAZoPosPrinter p;
  p.SetModelo(TDAZoPosPrinterModelo::ppEscPosEpson);
  // The reference form of the cast throws if the model did not create an Epson dialect, which
  // would end the test here.
  auto& d = dynamic_cast<TDAZoEscPosEpson&>(p.PosPrinter());
  EXPECT_EQ(d.ComandoPaginaCodigo(TDAZoPosPaginaCodigo::pc860), B({0x1B, 0x74, 0x03}));
  // GS ( L has a two-byte length, so 65535 is the most it can describe. One byte more switches to
  // GS 8 L, whose four-byte length reads 00 00 01 00.
  EXPECT_EQ(EmbrulharGraficoEpson(AnsiString(65535, 'x')).substr(0, 5), B({0x1D, 0x28, 0x4C, 0xFF, 0xFF}));
  EXPECT_EQ(EmbrulharGraficoEpson(AnsiString(65536, 'x')).substr(0, 7), B({0x1D, 0x38, 0x4C, 0x00, 0x00, 0x01, 0x00}));
  // 31 is one below the lowest key code accepted.
  p.ConfigLogo.KeyCode1 = 31;
  try {
    d.ComandoLogo();
    FAIL() << "no error";
  } catch (const EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "KeyCode1 deve estar entre 32 a 126");
  }
  EXPECT_THROW(MontarLogoFSq("", 1, 1, 2), EPosPrinterException);
}

// Layout is done with spaces in 48 columns: "abc" leaves 45, split into 22 before and 23 after. A
// right-aligned block of 50 is cut to 48. Codes print as their text, the EAN-13 filled to 12
// digits, and the cut becomes the two blank lines set in LinhasEntreCupons.
TEST(PosPrinter, PlainTextWidthsAndCuts) {
  TCaptura t(TDAZoPosPrinterModelo::ppTexto);
  t.impressora.LinhasEntreCupons = 2;
  t.impressora.Imprimir("<ce>abc</ce>|<ad>" + std::string(50, 'x') + "</ad>|<ean13>123</ean13>|</corte_total>|"
                        "<qrcode>q</qrcode>");
  EXPECT_EQ(t.Capturado(), std::string(22, ' ') + "abc" + std::string(23, ' ') + "|" + std::string(48, 'x') +
                               "|000000000123| \n \n|q");
}

// The current font decides the width of lines and blocks: 64 columns condensed, 24 expanded. So
// the double rule is 64 signs long, and "ab" is followed by 22 spaces. The block is padded in this
// way rather than with an alignment command.
TEST(PosPrinter, ColumnsFollowTheFontState) {
  TCaptura t(TDAZoPosPrinterModelo::ppEscPosEpson);
  EXPECT_EQ(t.impressora.ColunasFonteCondensada(), 64);
  EXPECT_EQ(t.impressora.ColunasFonteExpandida(), 24);
  t.impressora.Imprimir("<c></linha_dupla></c><e><ae>ab</ae>");
  EXPECT_EQ(t.Capturado(), kIniciaEpsonPadrao + B({0x1B, 0x21, 0x01}) + std::string(64, '=') + B({0x1B, 0x21, 0x00}) +
                               B({0x1B, 0x21, 0x20}) + "ab" +
                               std::string(22, ' '));
}

TEST(PosPrinter, PrintingRulesAndInitialisation) {
  TDAZoPosPrinter p;
  // Printing while inactive fails, and it also discards what was waiting in the buffer.
  p.AdicionarLinhaBuffer("x");
  try {
    p.Imprimir("a");
    FAIL() << "no error";
  } catch (const EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "Não está Ativo");
  }
  EXPECT_TRUE(p.Buffer().empty());

  TCaptura t(TDAZoPosPrinterModelo::ppEscPosEpson);
  t.impressora.AdicionarLinhaBuffer("nada");
  // With 0 as the last argument nothing is sent, yet the buffered "nada" is dropped. The capture
  // below starts with the reset command.
  t.impressora.Imprimir("x", false, true, true, 0);
  EXPECT_TRUE(t.impressora.Buffer().empty());
  t.impressora.ImprimirCmd(B({0x1B, 0x40}));  // a lone reset carries no initialisation
  // After a bare ESC @ the printer still counts as not initialised, so the next data must bring
  // the initialisation.
  EXPECT_FALSE(t.impressora.Inicializada());
  t.impressora.ImprimirCmd(kIniciaEpsonPadrao + "k");  // already holds it
  // No second initialisation precedes "z", because the command before it already carried one. The
  // true argument adds the line feed at the end.
  t.impressora.Imprimir("z", true);
  EXPECT_EQ(t.Capturado(), B({0x1B, 0x40}) + kIniciaEpsonPadrao + "kz\n");
}

TEST(PosPrinter, DirectCommandsFollowTheBufferUnconverted) {
  TCaptura t(TDAZoPosPrinterModelo::ppEscPosEpson);
  // The waiting line goes out before the command, converted to code page 850 (41 87 C6 6F) with
  // its line feed. The command's own bytes are left alone: C7 is not converted, and 3C 6E 3E stays
  // the text "<n>" instead of turning bold on.
  t.impressora.AdicionarLinhaBuffer("Ação");
  t.impressora.ImprimirCmd(B({0xC7, 0x3C, 0x6E, 0x3E}));
  EXPECT_EQ(t.Capturado(), kIniciaEpsonPadrao + B({0x41, 0x87, 0xC6, 0x6F, 0x0A, 0xC7}) + "<n>");
  TCaptura r(TDAZoPosPrinterModelo::ppEscPosEpson);
  r.impressora.Imprimir("</reset>");  // a lone reset carries no initialisation
  EXPECT_EQ(r.Capturado(), B({0x1B, 0x40}));
  TCaptura z(TDAZoPosPrinterModelo::ppEscPosEpson);
  // The tag expands to ESC @ plus the initialisation. Since the data then contains it, none is put
  // in front of "x".
  z.impressora.Imprimir("x</zera>");  // holds the initialisation already
  EXPECT_EQ(z.Capturado(), "x" + B({0x1B, 0x40}) + kIniciaEpsonPadrao);
}

// The dialect has no command for <i>, so the tag must change neither the bytes nor the font state,
// and must not be logged as translated.
TEST(PosPrinter, UnsupportedTagsLeaveNoTrace) {
  TCaptura t(TDAZoPosPrinterModelo::ppEscPosEpson);
  std::vector<std::string> log;
  t.impressora.OnGravarLog = [&](const std::string& l, bool&) { log.push_back(l); };
  t.impressora.Imprimir("a<i>b");
  EXPECT_EQ(t.impressora.FonteStatus(), TDAZoPosFonte{TDAZoPosTipoFonte::ftNormal});
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("TraduzirTag"); }),
            0);
  EXPECT_EQ(t.Capturado(), kIniciaEpsonPadrao + "ab");
}

TEST(PosPrinter, HandledSendsNeverReachTheDevice) {
  TCaptura t(TDAZoPosPrinterModelo::ppEscPosEpson);
  AnsiString visto;
  t.impressora.OnEnviarStringDevice = [&](const AnsiString& bytes, bool& tratado) {
    visto += bytes;
    // Setting the flag tells the printer that the hook has dealt with the bytes, so the port
    // receives none. The hook sees them in final form, initialisation included.
    tratado = true;
  };
  t.impressora.Imprimir("<n>x");
  EXPECT_EQ(visto, kIniciaEpsonPadrao + B({0x1B, 0x21, 0x08}) + "x");
  EXPECT_EQ(t.Capturado(), "");
}

// Zerar sends ESC @ and the initialisation together, so the printer stays initialised. It clears
// bold but keeps font B in the state. Reset sends ESC @ alone, so the next output, the blank
// lines, brings the initialisation with it.
TEST(PosPrinter, ResetsAndLineFeeds) {
  TCaptura t(TDAZoPosPrinterModelo::ppEscPosEpson);
  t.impressora.Imprimir("</fb><n>");
  t.impressora.Zerar();
  EXPECT_EQ(t.impressora.FonteStatus(), (TDAZoPosFonte{TDAZoPosTipoFonte::ftNormal, TDAZoPosTipoFonte::ftFonteB}));
  EXPECT_TRUE(t.impressora.Inicializada());
  t.impressora.Reset();
  EXPECT_FALSE(t.impressora.Inicializada());
  t.impressora.PularLinhas(0);  // no lines between receipts: nothing sent
  // PularLinhas(0) takes its number of lines from this setting. Each skipped line is a space and a
  // line feed.
  t.impressora.LinhasEntreCupons = 2;
  t.impressora.PularLinhas(0);
  EXPECT_EQ(t.Capturado(), kIniciaEpsonPadrao + B({0x1B, 0x4D, 0x01, 0x1B, 0x21, 0x08}) + B({0x1B, 0x40}) + kIniciaEpsonPadrao +
                               B({0x1B, 0x40}) + kIniciaEpsonPadrao + " \n \n");
}

// The buffer empties when a line takes it past LinhasBuffer, not on reaching it: with a limit of
// 2, the third line triggers the print and all three go out together.
TEST(PosPrinter, BufferPrintsWhenFull) {
  TCaptura t(TDAZoPosPrinterModelo::ppTexto);
  t.impressora.LinhasBuffer = 2;
  std::vector<std::string> log;
  t.impressora.OnGravarLog = [&](const std::string& l, bool&) { log.push_back(l); };
  t.impressora.AdicionarLinhaBuffer("1");
  t.impressora.AdicionarLinhaBuffer("2");
  t.impressora.AdicionarLinhaBuffer("3");
  EXPECT_TRUE(t.impressora.Buffer().empty());
  EXPECT_NE(std::find(log.begin(), log.end(), "Esvaziando Buffer: 3 linhas"), log.end());
  EXPECT_EQ(t.Capturado(), "1\n2\n3\n");
}

// The letter ã tells the pages apart: E3 in 1252, C6 in 850 and 84 in 860. Pages 437 and 852 lack
// it, so a question mark (3F) takes its place. Without a page, accents are removed and the plain
// letters remain.
TEST(PosPrinter, CodePages) {
  struct TCaso {
    TDAZoPosPaginaCodigo pagina;
    AnsiString bytes;
  } casos[] = {
      {TDAZoPosPaginaCodigo::pc1252, B({0x41, 0xE7, 0xE3, 0x6F})},
      {TDAZoPosPaginaCodigo::pc850, B({0x41, 0x87, 0xC6, 0x6F})},
      {TDAZoPosPaginaCodigo::pc860, B({0x41, 0x87, 0x84, 0x6F})},
      {TDAZoPosPaginaCodigo::pc437, B({0x41, 0x87, 0x3F, 0x6F})},
      {TDAZoPosPaginaCodigo::pc852, B({0x41, 0x87, 0x3F, 0x6F})},
      {TDAZoPosPaginaCodigo::pcNone, "Acao"},
  };
  for (const TCaso& c : casos) {
    TCaptura t(TDAZoPosPrinterModelo::ppTexto);
    t.impressora.PaginaDeCodigo = c.pagina;
    t.impressora.Imprimir("Ação");
    EXPECT_EQ(t.Capturado(), c.bytes);
  }
}

// Text from elsewhere, such as a product name, may look like tags. Once escaped it has to print
// character by character, and neither cut the paper nor change the font.
TEST(PosPrinter, OutsideTextIsEscaped) {
  TCaptura t(TDAZoPosPrinterModelo::ppEscPosEpson);
  const std::string nome = "<n>PROMO</n> 10<20> </corte_total>";
  t.impressora.Imprimir(TDAZoPosPrinter::EscaparTexto(nome));
  EXPECT_EQ(t.Capturado(), kIniciaEpsonPadrao + nome);
  EXPECT_EQ(t.impressora.FonteStatus(), TDAZoPosFonte{TDAZoPosTipoFonte::ftNormal});
}

TEST(PosPrinter, TagRegistry) {
  TDAZoPosPrinter p;
  std::vector<std::string> tags;
  p.RetornarTags(tags, true);
  // Stops on a wrong count, since the checks below index up to entry 78. The positions are fixed,
  // so a tag added or moved in the registry means changing this test.
  ASSERT_EQ(tags.size(), 79u);
  EXPECT_EQ(tags[0], "<e> - Liga Expandido");
  EXPECT_EQ(tags[35], "<ce> - Bloco - Texto Centralizado");
  EXPECT_NE(std::find(tags.begin(), tags.end(), "</lf> - Pula para a própxima linha"), tags.end());
  EXPECT_EQ(tags[77], "<ignorar_tags> - Bloco - Ignora todas as Tags contidas no Bloco");
  EXPECT_EQ(tags[78].substr(0, 5), "</lt>");
}

// The list is printed condensed and ends with a cut. The tag names in it must come out as text: if
// "<e>" were obeyed, the expected start would not match.
TEST(PosPrinter, PrintsItsTagsVerbatim) {
  TCaptura t(TDAZoPosPrinterModelo::ppEscPosEpson);
  t.impressora.ImprimirTags();
  const AnsiString saida = t.Capturado();
  EXPECT_TRUE(saida.starts_with(B({0x1B, 0x40}) + kIniciaEpsonPadrao + B({0x1B, 0x21, 0x01}) + "\n<e> - Liga Expandido\n"));
  EXPECT_NE(saida.find("\n<ce> - Bloco - Texto Centralizado\n"), AnsiString::npos);
  EXPECT_TRUE(saida.ends_with("\n" + B({0x1D, 0x56, 0x00}) + "\n"));
}

// Changing the model switches an active printer off. The external model cannot be chosen by name,
// and the failed attempt leaves the previous choice in place.
TEST(PosPrinter, ModelSelection) {
  TCaptura t(TDAZoPosPrinterModelo::ppTexto);
  t.impressora.SetModelo(TDAZoPosPrinterModelo::ppEscPosEpson);
  EXPECT_FALSE(t.impressora.Ativo());
  EXPECT_THROW(t.impressora.SetModelo(TDAZoPosPrinterModelo::ppExterno), EPosPrinterException);
  EXPECT_EQ(t.impressora.Modelo(), TDAZoPosPrinterModelo::ppEscPosEpson);
  {
    TDAZoPosPrinter dono;
    // An external dialect belongs to the caller. It is declared outside the inner scope so that it
    // outlives the printer using it, and neither switching models nor destroying that printer may
    // delete it.
    TDAZoEscPosEpson externo(dono);
    {
      TDAZoPosPrinter p;
      p.SetModeloExterno(&externo);
      EXPECT_EQ(p.Modelo(), TDAZoPosPrinterModelo::ppExterno);
      p.SetModelo(TDAZoPosPrinterModelo::ppTexto);
      // Set again so that the printer is destroyed while still using the external dialect.
      p.SetModeloExterno(&externo);
    }
    EXPECT_EQ(externo.ModeloStr, "EscPosEpson");  // still alive after its user went
  }
}

// The port name "DLL" asks for a library hook. With none set, activation throws and the printer
// stays inactive.
TEST(PosPrinter, LibraryPortWithoutHook) {
  TDAZoPosPrinter p;
  p.SetPorta("DLL");
  try {
    p.Ativar();
    FAIL() << "no error";
  } catch (const EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "Nenhuma biblioteca de modo USB encontrada");
  }
  EXPECT_FALSE(p.Ativo());
}

TEST(PosPrinter, SizesOfLayouts) {
  TDAZoPosPrinter p;
  // The size grows in steps: the 61st character needs the next symbol, 32 dots taller. A text too
  // long for the calculation throws instead of returning a size.
  EXPECT_EQ(p.CalcularAlturaQRCodeAlfaNumM(std::string(60, 'A')), 312);
  EXPECT_EQ(p.CalcularAlturaQRCodeAlfaNumM(std::string(61, 'A')), 344);
  EXPECT_THROW(p.CalcularAlturaQRCodeAlfaNumM(std::string(600, 'A')), EPosPrinterException);
  // The height argument comes before the width: 250 ends up in mp_altura and 270 in mp_largura.
  EXPECT_EQ(p.ConfigurarRegiaoModoPagina(0, 0, 250, 270),
            "<mp_esquerda>0</mp_esquerda><mp_topo>0</mp_topo><mp_altura>250</mp_altura><mp_largura>270</mp_largura>"
            "<mp_espaco>0</mp_espaco></mp_configurar>");
  EXPECT_EQ(p.CalcularAlturaTexto(5), 310);
  // With a spacing of 28 the five lines work out at 30 dots each, against 62 each while the
  // spacing is left at its default.
  p.EspacoEntreLinhas = 28;
  EXPECT_EQ(p.CalcularAlturaTexto(5), 150);
  // An EAN-13 code is brought to 12 digits, with zeros in front when short and cut after the
  // twelfth when long. Interleaved codes need an even count, so 12345 gains a zero. Code 39 has no
  // lower-case letters, and they are dropped.
  struct TCaso {
    const char* codigo;
    const char* tag;
    std::string esperado;
  } casos[] = {
      {"12345678", "<ean13>", "000012345678"}, {"12345678901234", "<ean13>", "123456789012"},
      {"12345", "<inter>", "012345"},          {"ABcd12", "<code39>", "AB12"},
  };
  for (const TCaso& c : casos) EXPECT_EQ(p.AjustarCodBarras(c.codigo, c.tag), c.esperado) << c.codigo;
  // The barcode command holds the data length in a single byte, so 255 is the most it can state.
  EXPECT_EQ(p.AjustarCodBarras(std::string(300, 'x'), "<code128>").size(), 255u);
}

// The plain text model has no page mode, so the tags that place the regions vanish, and their
// texts print in the order written.
TEST(PosPrinter, WithoutPageModeTheRegionsFollowEachOther) {
  TCaptura t(TDAZoPosPrinterModelo::ppTexto);
  TDAZoPosPrinter& p = t.impressora;
  p.Imprimir("<mp>" + p.ConfigurarRegiaoModoPagina(0, 0, 250, 270) + "esquerda" +
             p.ConfigurarRegiaoModoPagina(270, 0, 250, 300) + "direita</mp>");
  EXPECT_EQ(t.Capturado(), "esquerdadireita");
}

// Settings given in tags stay on the printer after the print. Numbers are limited to the range
// allowed, so a module width of 0 becomes 1 and 40 becomes 16, and text that is no number counts
// as 0.
TEST(PosPrinter, SettingTagsClampAndLast) {
  TCaptura t(TDAZoPosPrinterModelo::ppEscPosEpson);
  t.impressora.Imprimir("<qrcode_largura>0</qrcode_largura><qrcode_error>9</qrcode_error><mp_direcao>x</mp_direcao>");
  EXPECT_EQ(t.impressora.ConfigQRCode.LarguraModulo, 1);
  EXPECT_EQ(t.impressora.ConfigQRCode.ErrorLevel, 3);
  EXPECT_EQ(t.impressora.ConfigModoPagina.Direcao, TDAZoPosDirecao::dirEsquerdaParaDireita);
  t.impressora.Imprimir("<qrcode_largura>40</qrcode_largura><barra_altura>abc</barra_altura>");
  EXPECT_EQ(t.impressora.ConfigQRCode.LarguraModulo, 16);
  EXPECT_EQ(t.impressora.ConfigBarras.Altura, 0);
}

// A file port can be written but not read. Asking for the status reports this as a value, while
// asking for information throws.
TEST(PosPrinter, WriteOnlyPortStatus) {
  TCaptura t(TDAZoPosPrinterModelo::ppEscPosEpson);
  EXPECT_EQ(t.impressora.LerStatusImpressora(0), TDAZoPosPrinterStatus{TDAZoPosTipoStatus::stApenasEscrita});
  EXPECT_THROW(t.impressora.LerInfoImpressora(), EPosPrinterException);
  // Needs no failure call after the read, because the check above already proves that it throws.
  // This block compares the message.
  try {
    t.impressora.LerInfoImpressora();
  } catch (const EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "Leitura de Informações não disponível na porta: dtFile");
  }
  // Does not throw on such a port. The capabilities stay at -1, which keeps "not known" apart from
  // yes and no.
  t.impressora.LerCapacidades();
  EXPECT_EQ(t.impressora.TemGuilhotina, -1);
  EXPECT_EQ(t.impressora.TemMICR, -1);
}

}  // namespace
