/*
 * Checks the component-based printers through an Epson preset that prints into a capture file.
 * Adding text, barcodes, a logo or a cut only puts tagged lines into the buffer, which the first
 * tests compare directly. Imprimir then sends the buffer in blocks with pauses between them, and
 * the fixture records both as a list of events. Later tests read the bytes in the capture file,
 * after destroying the printer or deactivating its component. The drawer is the exception to the
 * buffer, since its command goes out at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "devices/miniprinter/pos_mini_impressora.h"
#include "miniprinter_fixture.h"
#include "platform/rtl/datetime.h"

namespace {

namespace fs = std::filesystem;

// An Epson preset printing into the capture file; every pause and every send is recorded in order.
class MiniPosPrinterTest : public TMiniEnvTest {
 protected:
  void SetUp() override {
    // The base goes first because it points the program folder at the temporary one before the
    // settings are asked for.
    TMiniEnvTest::SetUp();
    Config().SetPorta(Captura());
    // Replaces the real wait, so pauses are recorded with their length and the tests do not spend
    // that time.
    SetSleepHandler([this](int ms) { eventos_.push_back("pausa " + std::to_string(ms)); });
  }
  std::unique_ptr<TEpsonPos> Criar() {
    auto p = std::make_unique<TEpsonPos>();
    // Installed after construction, so whatever the preset sends while being created is not among
    // the recorded events.
    p->GetDAZoPosPrinter()->OnEnviarStringDevice = [this](const AnsiString& bytes, bool&) {
      // The lines of a block are its line feeds; a send without any is the cut.
      const auto n = std::count(bytes.begin(), bytes.end(), '\n');
      eventos_.push_back(n ? "bloco " + std::to_string(n) : "corte");
    };
    return p;
  }
  std::vector<std::string> eventos_;
};

TEST_F(MiniPosPrinterTest, TextFormatsWrapInnermostFirst) {
  using enum TAlinhamento;
  using enum TDensidade;
  struct TCaso {
    TFonteMiniImpressora fonte;
    std::string linha;
  };
  // Reading a tagged line from the inside out gives the order of wrapping: alignment, bold,
  // italic, underline, density, double height, elite font. Left alignment is written too, unlike
  // in the library printer. The elite font is a pair of two different tags, fb before the text and
  // fa after it.
  const std::vector<TCaso> casos = {
      {{}, "<ae>x</ae>"},
      {{.Alinhamento = Centralizado}, "<ce>x</ce>"},
      {{.Alinhamento = ADireita}, "<ad>x</ad>"},
      {{.Negrito = true}, "<n><ae>x</ae></n>"},
      {{.Italico = true, .Densidade = Condensado}, "<c><i><ae>x</ae></i></c>"},
      {{.Sublinhado = true, .Densidade = Expandido}, "<e><s><ae>x</ae></s></e>"},
      {{.DuplaAltura = true}, "<a><ae>x</ae></a>"},
      {{.FonteElite = true}, "</fb><ae>x</ae></fa>"},
      {{true, true, true, Centralizado, Expandido, true, true},
       "</fb><a><e><s><i><n><ce>x</ce></n></i></s></e></a></fa>"},
  };
  auto p = Criar();
  for (const TCaso& c : casos) p->AddTexto("x", &c.fonte);
  p->AddTexto("x");
  ASSERT_EQ(p->Texto().size(), casos.size() + 1);
  for (size_t i = 0; i < casos.size(); ++i) EXPECT_EQ(p->Texto()[i], casos[i].linha) << i;
  // Text without a font gets the same line as text with a default one.
  EXPECT_EQ(p->Texto().back(), "<ae>x</ae>");
}

TEST_F(MiniPosPrinterTest, BarcodesLogoAndCut) {
  using enum TCodigoBarras;
  const std::string mostrar = "<barra_mostrar>1</barra_mostrar><barra_altura>80</barra_altura>";
  struct TCaso {
    TCodigoBarras tipo;
    std::string codigo;
    std::vector<std::string> linhas;
  };
  // The line that shows the digits and sets the height to 80 is left out for an empty code and for
  // the QR code. PDF gets no barcode tag: its data stands as a plain line. An ordinary barcode
  // thus takes three lines of the buffer and a QR code two, which matters for the block count when
  // printing.
  const std::vector<TCaso> casos = {
      {ean13, "7891234567895", {mostrar, "</ce>", "<n><ean13>7891234567895</ean13></n>"}},
      {ean8, "1", {mostrar, "</ce>", "<n><ean8>1</ean8></n>"}},
      {upc_a, "1", {mostrar, "</ce>", "<n><upca>1</upca></n>"}},
      {code93, "1", {mostrar, "</ce>", "<n><code93>1</code93></n>"}},
      {code39, "1", {mostrar, "</ce>", "<n><code39>1</code39></n>"}},
      {codabar, "1", {mostrar, "</ce>", "<n><codabar>1</codabar></n>"}},
      {msi, "1", {mostrar, "</ce>", "<n><msi>1</msi></n>"}},
      {code11, "1", {mostrar, "</ce>", "<n><code11>1</code11></n>"}},
      {pdf, "1", {mostrar, "</ce>", "1"}},
      {code128, "1", {mostrar, "</ce>", "<n><code128>1</code128></n>"}},
      {i2of5, "1", {mostrar, "</ce>", "<n><inter>1</inter></n>"}},
      {s2of5, "1", {mostrar, "</ce>", "<n><std>1</std></n>"}},
      {ean13, "", {"</ce>", "<n><ean13></ean13></n>"}},
      {qrCode, "http://x",
       {"</ce>", "<qrcode_tipo>2</qrcode_tipo><qrcode_largura>8</qrcode_largura><qrcode_error>0</qrcode_error>"
                 "<qrcode>http://x</qrcode>"}},
      {qrCode, "", {"</ce>", "<qrcode_tipo>2</qrcode_tipo><qrcode_largura>8</qrcode_largura><qrcode_error>0"
                             "</qrcode_error><qrcode></qrcode>"}},
  };
  auto p = Criar();
  for (const TCaso& c : casos) {
    p->LimparBuf();
    p->AddCodigoBarras(c.codigo, c.tipo);
    EXPECT_EQ(p->Texto(), c.linhas) << static_cast<int>(c.tipo) << " " << c.codigo;
  }
  p->LimparBuf();
  p->AddImagem();
  p->AddCorte();
  EXPECT_EQ(p->Texto(), (std::vector<std::string>{"</ce></logo></ae>", "</corte_total>"}));
}

TEST_F(MiniPosPrinterTest, BlocksOfFifteenLinesAfterTheFirstOne) {
  struct TCaso {
    int linhas;
    bool pularLinha;
    bool linhaALinha;
    std::vector<std::string> eventos;
  };
  // The first line goes alone, then blocks of fifteen, each after a pause; a shorter rest follows
  // without one. So 17 lines give 1 + 15 + 1 with two pauses. With the five blank lines, 11 texts
  // make 16 and 12 make 17. Line by line there are no pauses, and 2 texts with 5 blanks make seven
  // sends. The cut is a send of its own in each case.
  const std::vector<TCaso> casos = {
      {1, false, false, {"pausa 150", "bloco 1", "corte"}},
      {16, false, false, {"pausa 150", "bloco 1", "pausa 150", "bloco 15", "corte"}},
      {31, false, false, {"pausa 150", "bloco 1", "pausa 150", "bloco 15", "pausa 150", "bloco 15", "corte"}},
      {17, false, false, {"pausa 150", "bloco 1", "pausa 150", "bloco 15", "bloco 1", "corte"}},
      // The five blank lines count as lines of the buffer.
      {11, true, false, {"pausa 150", "bloco 1", "pausa 150", "bloco 15", "corte"}},
      {12, true, false, {"pausa 150", "bloco 1", "pausa 150", "bloco 15", "bloco 1", "corte"}},
      {3, false, true, {"bloco 1", "bloco 1", "bloco 1", "corte"}},
      {2, true, true, {"bloco 1", "bloco 1", "bloco 1", "bloco 1", "bloco 1", "bloco 1", "bloco 1", "corte"}},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(std::to_string(c.linhas) + (c.pularLinha ? " pular" : "") + (c.linhaALinha ? " linha" : ""));
    auto p = Criar();
    // Set in each case because the Epson preset turns it on, which would add five lines to every
    // count.
    p->PularLinha = c.pularLinha;
    p->SetLinhaALinha(c.linhaALinha);
    for (int i = 0; i < c.linhas; ++i) p->AddTexto("linha " + std::to_string(i));
    // Drops what creating the printer may have recorded, so the events compared come from Imprimir
    // alone.
    eventos_.clear();
    EXPECT_TRUE(p->Imprimir(true));
    EXPECT_EQ(eventos_, c.eventos);
    EXPECT_TRUE(p->Texto().empty());
  }
}

TEST_F(MiniPosPrinterTest, EmptyBufferPrintsNothing) {
  auto p = Criar();
  EXPECT_FALSE(p->Imprimir(true));
  EXPECT_TRUE(eventos_.empty());
  EXPECT_TRUE(Capturado().empty());
}

TEST_F(MiniPosPrinterTest, BufferKeptForASecondPrintUnlessCleared) {
  auto p = Criar();
  p->AddTexto("um");
  EXPECT_TRUE(p->Imprimir(false));
  EXPECT_EQ(p->Texto().size(), 1u);
  EXPECT_TRUE(p->Imprimir(true));
  EXPECT_TRUE(p->Texto().empty());
  // Destroying the printer ends its use of the port before the capture file is read.
  p.reset();
  const std::string saida = Capturado();
  EXPECT_NE(saida.find("um"), std::string::npos);
  // The second search starts two characters after the first match, past "um" itself, so it finds
  // the text only if the second print sent it again.
  EXPECT_NE(saida.find("um", saida.find("um") + 2), std::string::npos);
}

TEST_F(MiniPosPrinterTest, FailedPrintEmptiesTheBufferWhenAsked) {
  for (bool limpar : {true, false}) {
    auto p = Criar();
    TDAZoPosPrinter& c = *p->GetDAZoPosPrinter();
    c.Desativar();
    c.ControlePorta = true;
    // The printer is created on the working port and then moved to one whose folder does not
    // exist, so that the failure comes from Imprimir and not from the constructor.
    c.SetPorta((dir_ / "falta" / "saida.prn").string());
    p->AddTexto("um");
    EXPECT_THROW(p->Imprimir(limpar), Exception);
    // The buffer is emptied exactly when asked, even though the print throws; with false the text
    // stays for another attempt.
    EXPECT_EQ(p->Texto().empty(), limpar);
  }
}

TEST_F(MiniPosPrinterTest, CallerTextNeverActsAsMarkup) {
  auto p = Criar();
  TFonteMiniImpressora negrito;
  negrito.Negrito = true;
  p->AddTexto("<n>TV</n> </corte>", &negrito);
  p->AddCodigoBarras("12</ce>34", TCodigoBarras::code128);
  EXPECT_TRUE(p->Imprimir(true));
  p.reset();
  const std::string saida = Capturado();
  // ESC ! with the bold bit, right before the text.
  const std::string bold = std::string("\x1B\x21\x08", 3);
  const size_t texto = saida.find("<n>TV</n> </corte>");
  ASSERT_NE(texto, std::string::npos);
  // The three bytes before the text must be the bold command. This shows that the font's own tag
  // was translated while the same tag inside the caller's text was printed as characters.
  EXPECT_EQ(saida.substr(texto - 3, 3), bold);
  // The barcode's data carries the characters as they are.
  EXPECT_NE(saida.find("12</ce>34"), std::string::npos);
  // One cut only: the full cut of the print, not the caller's "</corte>".
  const std::string corte = std::string("\x1D\x56", 2);
  // The first and the last match being at the same place means there is no second cut.
  EXPECT_EQ(saida.find(corte), saida.rfind(corte));
}

TEST_F(MiniPosPrinterTest, DrawerOpensAtOnceAndReportsItsFailure) {
  auto p = Criar();
  p->AddTexto("fica no buffer");
  p->AbrirGaveta();
  EXPECT_EQ(p->Texto().size(), 1u);
  TDAZoPosPrinter& c = *p->GetDAZoPosPrinter();
  // The expected bytes are asked of the component's own command set, so the test does not repeat
  // them.
  const std::string gaveta = c.PosPrinter().ComandoGaveta(1);
  c.Desativar();
  EXPECT_NE(Capturado().find(gaveta), std::string::npos);
  // Opening the drawer must not flush the buffer: the text added before it stays there and is
  // absent from the port.
  EXPECT_EQ(Capturado().find("fica no buffer"), std::string::npos);

  // The component was deactivated above, so the drawer has to open the port again and fails on the
  // missing folder. The error comes back as EMiniImpressora, with a prefix before the cause.
  c.SetPorta((dir_ / "falta" / "saida.prn").string());
  try {
    p->AbrirGaveta();
    ADD_FAILURE() << "no error";
  } catch (const EMiniImpressora& e) {
    const std::string prefixo = "PosPrinter: Erro em AbrirGaveta\r";
    EXPECT_EQ(e.Message().rfind(prefixo, 0), 0u) << e.Message();
    EXPECT_GT(e.Message().size(), prefixo.size());
  }
}

// A small receipt as the Epson preset sends it, checked byte by byte against the command set: ESC 3 40 and
// ESC t 2 (page 850) first; the bold title centred by padding to 48 columns; the item with "é" as 82h; the
// barcode's settings line as a bare LF, ESC a 1, then ESC ! 8, GS w 2, GS h 80, GS H 2, GS k 67 with twelve
// digits; five lines of one blank; GS V 0.
TEST_F(MiniPosPrinterTest, EpsonReceiptBytes) {
  auto p = Criar();
  TFonteMiniImpressora titulo;
  titulo.Alinhamento = TAlinhamento::Centralizado;
  titulo.Negrito = true;
  p->AddTexto("LOJA", &titulo);
  p->AddTexto("Caf\xC3\xA9 1,50");
  p->AddCodigoBarras("7891234567895", TCodigoBarras::ean13);
  EXPECT_TRUE(p->Imprimir(true));
  p.reset();
  const std::string esperado = Ler(fs::path(VELMORA_MINI_DATA_DIR) / "recibo_epson.prn");
  // Ler gives an empty string for a file it cannot open, so a missing reference file is reported
  // here instead of as a difference in bytes.
  ASSERT_FALSE(esperado.empty());
  EXPECT_EQ(Capturado(), esperado);
}

}  // namespace
