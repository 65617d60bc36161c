#include <gtest/gtest.h>

#include "devices/miniprinter/daruma_dll.h"
#include "miniprinter_fixture.h"
#include "platform/dynlib/library.h"
#include "platform/report/bitmap.h"
#include "platform/rtl/text.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFakes = VELMORA_FAKE_VENDOR_DIR;

// The program folder holds a copy of the test-built library; the test keeps its own handle on it to script
// codes and read the calls.
class MiniDarumaTest : public TMiniEnvTest {
 protected:
  // Call it at most once per test: copy_file without options throws when the target already
  // exists. The variant names the subfolder to copy from, so a test can install a library that
  // lacks an entry point.
  void Instalar(const char* variante = "completas") {
    fs::copy_file(kFakes / variante / TDarumaDLL::kBiblioteca, dir_ / TDarumaDLL::kBiblioteca);
    biblioteca_.Open(TDarumaDLL::kBiblioteca);
  }
  void TearDown() override {
    biblioteca_.Close();
    TMiniEnvTest::TearDown();
  }
  // A scripted code stays in force until it is set again: one -51 for iImprimirTexto makes two
  // prints in a row fail.
  void Resultado(const char* funcao, int codigo) {
    biblioteca_.RequireFunction<void(const char*, int)>("FakeResultado")(funcao, codigo);
  }
  std::string Chamadas() {
    // The returned pointer comes from the library, so the text is copied into a string before the
    // record behind it is cleared.
    std::string r = biblioteca_.RequireFunction<const char*()>("FakeChamadas")();
    biblioteca_.RequireFunction<void()>("FakeLimparChamadas")();
    return r;
  }
  template <class F>
  static std::string ErroDe(F&& f) {
    try {
      f();
    } catch (const Exception& e) {
      return e.Message();
    }
    // Doubles as the expected value where a call has to succeed, as for code 1 in ReturnCodes.
    return "no error";
  }
  std::string Imagem(int largura, int altura) {
    const fs::path arquivo = dir_ / ("logo_" + std::to_string(largura) + "x" + std::to_string(altura) + ".bmp");
    report::TBitmap(largura, altura, 1).SaveToBmpFile(arquivo.string());
    return arquivo.string();
  }

  dynlib::TLibrary biblioteca_;
};

TEST_F(MiniDarumaTest, CreationSearchesThePortAndChecksItsCode) {
  Instalar();
  { TDarumaDLL p; }
  EXPECT_EQ(Chamadas(), "eBuscarPortaVelocidade()\n");
  // The port search runs in the constructor, so an off-line code makes the creation itself throw
  // and no printer object exists afterwards.
  Resultado("eBuscarPortaVelocidade", -50);
  EXPECT_EQ(ErroDe([] { TDarumaDLL p; }), "Mini-impressora Daruma:\rImpressora OFF-LINE.");
  // The failed creation released its use of the library: a new printer loads it again and works.
  Resultado("eBuscarPortaVelocidade", 1);
  TDarumaDLL p;
  p.AddTexto("ok");
  EXPECT_TRUE(p.Imprimir(true));
}

TEST_F(MiniDarumaTest, MissingLibraryOrEntryPoints) {
  EXPECT_EQ(ErroDe([] { TDarumaDLL p; }), "Erro ao carregar a biblioteca Daruma32.dll");
  Instalar("sem_leiturax");
  EXPECT_EQ(ErroDe([] { TDarumaDLL p; }), "Erro ao carregar as funções da biblioteca Daruma32.dll");
  // The entry points are resolved before anything is called: with one of them absent, not even the
  // port search is recorded.
  EXPECT_EQ(Chamadas(), "");
}

TEST_F(MiniDarumaTest, PrintEndsWithFourBlankLinesAndTheCut) {
  Instalar();
  TDarumaDLL p;
  Chamadas();
  // An empty buffer returns false before the ending is added, so the library gets neither blank
  // lines nor a cut.
  EXPECT_FALSE(p.Imprimir(true));
  EXPECT_EQ(Chamadas(), "");
  p.AddTexto("Caf\xC3\xA9");
  p.AddCodigoBarras("http://x", TCodigoBarras::qrCode);
  // The QR code leaves no line in this printer's buffer; the one entry is the text added before
  // it.
  EXPECT_EQ(p.Texto().size(), 1u);
  // Line by line does not split the ending here: the text goes in one call, and the four blanks
  // and the cut follow together in a second one.
  p.SetLinhaALinha(true);
  EXPECT_TRUE(p.Imprimir(false));
  // Texts reach the library in the program's 8-bit code page.
  EXPECT_EQ(Chamadas(), "iImprimirTexto(Caf\xE9,0)\niImprimirTexto( | | | |<gui></gui>,0)\n");
  // Seventeen lines with the ending: the first alone, fifteen, and the last one.
  for (int i = 1; i < 12; ++i) p.AddTexto(Concat("l", std::to_string(i)));
  // The 17 lines are the first text, kept by Imprimir(false), plus 11 from the loop and 5 of the
  // ending. The second call carries l1 to l11 and the four blanks, 11 + 4 = 15, which leaves the
  // cut for a call of its own.
  EXPECT_TRUE(p.Imprimir(true));
  EXPECT_EQ(Chamadas(),
            "iImprimirTexto(Caf\xE9,0)\n"
            "iImprimirTexto(l1|l2|l3|l4|l5|l6|l7|l8|l9|l10|l11| | | | ,0)\n"
            "iImprimirTexto(<gui></gui>,0)\n");
  EXPECT_TRUE(p.Texto().empty());
}

TEST_F(MiniDarumaTest, MarkupOfTheLibrary) {
  Instalar();
  TDarumaDLL p;
  using enum TAlinhamento;
  using enum TDensidade;
  using enum TCodigoBarras;
  const TFonteMiniImpressora todas{true, true, true, Centralizado, Condensado, true, true};
  const TFonteMiniImpressora direita{.Alinhamento = ADireita, .Densidade = Expandido};
  // Without a font the text enters the buffer as it stands, the caller's own tags included. With
  // one, the default left alignment adds no tag, and the alignment tag sits outside the bold one
  // but inside the density one.
  p.AddTexto("<n>a</n>");
  p.AddTexto("x", &todas);
  p.AddTexto("x", &direita);
  p.AddCodigoBarras("789", ean13);
  p.AddCodigoBarras("1", upc_a);
  p.AddCodigoBarras("1", pdf);
  p.AddCodigoBarras("1", i2of5);
  p.AddCodigoBarras("1", s2of5);
  p.AddImagem();
  p.AddCorte();
  EXPECT_EQ(p.Texto(), (std::vector<std::string>{
                           "<n>a</n>",
                           "<fe><da><c><ce><s><i><b>x</b></i></s></ce></c></da></fe>",
                           "<e><ad>x</ad></e>",
                           "<n><ean13><txt><h80>789</h80></txt></ean13></n>",
                           "<n><upc-a><txt><h80>1</h80></txt></upc-a></n>",
                           "<n><pdf><txt><h80>1</h80></txt></pdf></n>",
                           "<n><i2of5><txt><h80>1</h80></txt></i2of5></n>",
                           "<n><s2of5><txt><h80>1</h80></txt></s2of5></n>",
                           "<bmp></bmp>",
                           "<gui></gui>",
                       }));
}

TEST_F(MiniDarumaTest, ReturnCodes) {
  Instalar();
  TDarumaDLL p;
  const std::vector<std::pair<int, std::string>> codigos = {
      {0, "Erro de comunicação, não foi possível enviar o método."},
      {-1, "Erro de atualização de Chave."},
      {-2, "Linhas e Colunas inválidas."},
      {-3, "BMP não é monocromatico."},
      {-4, "A chave ou Valor no Arquivo do Registro(Registry) não foi encontada."},
      {-8, "Não foi possível localizar o arquivo."},
      {-9, "Não foi possível criar arquivo temporário"},
      {-10, "Impressora não possui modo gráfico, não permite este tipo de impressão"},
      {-11, "Impressora matricial, não permite este tipo de impressão"},
      {-27, "Erro Genérico."},
      {-50, "Impressora OFF-LINE."},
      {-51, "Impressora sem papel."},
      {-52, "Impressora inicializando."},
      {-99, "Método não executado, parâmetro inválido."},
      {65536 - 51, "Impressora sem papel."},  // the low 16 bits, signed
  };
  // 65536 - 51 is 65485, whose low 16 bits read as a signed number are -51, so it must give the
  // same message as -51 itself.
  for (const auto& [codigo, texto] : codigos)
    EXPECT_EQ(ErroDe([&] { p.VerificarRetorno(codigo); }), "Mini-impressora Daruma:\r" + texto) << codigo;
  // 65537 leaves 1 in its low 16 bits and so counts as success. A negative code absent from the
  // table above, such as -5, raises nothing either.
  for (int codigo : {1, 2, -5, 65537}) EXPECT_EQ(ErroDe([&] { p.VerificarRetorno(codigo); }), "no error") << codigo;
}

TEST_F(MiniDarumaTest, PrintErrorRaisesAndEmptiesTheBufferWhenAsked) {
  Instalar();
  TDarumaDLL p;
  Resultado("iImprimirTexto", -51);
  p.AddTexto("a");
  EXPECT_EQ(ErroDe([&] { p.Imprimir(false); }), "Mini-impressora Daruma:\rImpressora sem papel.");
  EXPECT_EQ(p.Texto().size(), 1u);
  // The buffer is emptied even though the print throws, so a failed receipt is not printed again
  // with the next one.
  EXPECT_EQ(ErroDe([&] { p.Imprimir(true); }), "Mini-impressora Daruma:\rImpressora sem papel.");
  EXPECT_TRUE(p.Texto().empty());
}

TEST_F(MiniDarumaTest, LogoSizes) {
  Instalar();
  TDarumaDLL p;
  Chamadas();
  for (const auto& [largura, altura] : {std::pair{576, 200}, {200, 200}, {120, 300}}) {
    const std::string arquivo = Imagem(largura, altura);
    p.CarregarImagem(arquivo);
    EXPECT_EQ(Chamadas(), "iEnviarBMP(" + arquivo + ")\n");
  }
  const auto mensagens = dialogs_.CallsOf(TDialogCallKind::Mensagem);
  // One success message for each of the three images sent. The count is taken again at the end and
  // must still be 3, since neither a refused size nor an error code from the library may announce
  // success.
  ASSERT_EQ(mensagens.size(), 3u);
  EXPECT_EQ(mensagens[0].Texto, "Logomarca adicionada com sucesso.");
  EXPECT_EQ(mensagens[0].Titulo, "LOGOTIPO (.BIN, .BMP)");
  for (const auto& [largura, altura] : {std::pair{576, 300}, {577, 200}, {300, 200}}) {
    const std::string arquivo = Imagem(largura, altura);
    EXPECT_EQ(ErroDe([&] { p.CarregarImagem(arquivo); }), "A imagem deve ter tamanho igual a 200x200 ou 576x200 pixels.");
  }
  // The size is checked before the library is involved: the refused images leave no recorded call.
  EXPECT_EQ(Chamadas(), "");
  Resultado("iEnviarBMP", -3);
  EXPECT_EQ(ErroDe([&] { p.CarregarImagem(Imagem(200, 200)); }), "Mini-impressora Daruma:\rBMP não é monocromatico.");
  EXPECT_EQ(dialogs_.CallsOf(TDialogCallKind::Mensagem).size(), 3u);
}

TEST_F(MiniDarumaTest, DrawerRefusalIsReported) {
  Instalar();
  TDarumaDLL p;
  Chamadas();
  p.AbrirGaveta();
  EXPECT_EQ(Chamadas(), "iAcionarGaveta()\n");
  Resultado("iAcionarGaveta", 0);
  // The drawer puts its own prefix in front of the complete message for the return code, so both
  // prefixes appear.
  EXPECT_EQ(ErroDe([&] { p.AbrirGaveta(); }),
            "Daruma: Erro em AbrirGaveta\rMini-impressora Daruma:\rErro de comunicação, não foi possível enviar o "
            "método.");
}

TEST_F(MiniDarumaTest, LibraryStaysLoadedWhileAPrinterLives) {
  Instalar();
  auto primeira = std::make_unique<TDarumaDLL>();
  auto segunda = std::make_unique<TDarumaDLL>();
  // Only the library's users hold it: the test lets go of its own handle.
  biblioteca_.Close();
  // With the test's handle closed, only the two printers keep the library loaded. If destroying
  // the first one unloaded it, the second could not print.
  primeira.reset();
  segunda->AddTexto("segunda");
  EXPECT_TRUE(segunda->Imprimir(true));
  // Opened again while the second printer still holds the library, so this is the same loaded copy
  // and its record still has the call to look for.
  biblioteca_.Open(TDarumaDLL::kBiblioteca);
  EXPECT_NE(Chamadas().find("iImprimirTexto(segunda,0)\n"), std::string::npos);
  segunda.reset();
}

}  // namespace
