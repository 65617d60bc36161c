/*
 * Drives the USB hooks of two printer makers against fake copies of their libraries, both directly
 * and through TDAZoPosPrinter. A hook loads its library in Init, opens a port, and then takes the
 * writes and reads that would otherwise go to the ordinary device. A test installs a library in
 * its own program folder, scripts results by function name, runs the code and compares the
 * library's call log or the error text. Installing has to come before scripting or reading the
 * log, since both go through the test's own handle to the library.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "devices/posprinter/dialects/usb_printer_hooks.h"
#include "devices/posprinter/escpos_bytes.h"
#include "devices/posprinter/pos_printer.h"
#include "platform/dynlib/library.h"
#include "platform/rtl/app_paths.h"
#include "support/program_state_scope.h"

namespace {

namespace fs = std::filesystem;
using enum TDAZoPosPrinterModelo;

const fs::path kFakes = VELMORA_FAKE_VENDOR_DIR;
const char* const kElgin = "HprtPrinter.so";
const char* const kEpson = "InterfaceEpsonNF.so";

// The program folder of a test, holding copies of the maker libraries it names; the test speaks to each copy
// through the library's own script functions.
class UsbPrinterHooksTest : public ::testing::Test {
 protected:
  // Process id and counter keep the folder apart from those of parallel runs and earlier tests.
  // Elgin is registered before Epson, and that order decides which library a port without a brand
  // takes.
  void SetUp() override {
    pasta_ = fs::temp_directory_path() / ("usbhooks_" + std::to_string(::getpid()) + "_" + std::to_string(++n_));
    fs::create_directories(pasta_);
    SetApplicationFolder(pasta_.string());
    RegistrarClasseHook<TElginUSBPrinter>();
    RegistrarClasseHook<TEpsonUSBPrinter>();
  }
  // The handles are closed before the folder holding the library files is deleted. One test also
  // calls this between its cases, so it has to bear running more than once.
  void TearDown() override {
    elgin_.Close();
    epson_.Close();
    fs::remove_all(pasta_);
  }
  void Instalar(const char* biblioteca, const char* variante = "completas") {
    // The test opens the same copy that the hook will load, so both share one loaded library and
    // the results scripted here are the ones the hook meets.
    fs::copy_file(kFakes / variante / biblioteca, pasta_ / biblioteca);
    (std::string(biblioteca) == kElgin ? elgin_ : epson_).Open(biblioteca);
  }
  static void Resultado(dynlib::TLibrary& lib, const char* funcao, int codigo) {
    lib.RequireFunction<void(const char*, int)>("FakeResultado")(funcao, codigo);
  }
  static void Texto(dynlib::TLibrary& lib, const char* funcao, const char* texto) {
    lib.RequireFunction<void(const char*, const char*)>("FakeTexto")(funcao, texto);
  }
  static std::string Chamadas(dynlib::TLibrary& lib) {
    // The text is copied before the library clears its log, since the pointer belongs to the
    // library. Clearing makes the next call report just what came after this one.
    std::string r = lib.RequireFunction<const char*()>("FakeChamadas")();
    lib.RequireFunction<void()>("FakeLimparChamadas")();
    return r;
  }
  // Fails when nothing is thrown or the message differs; an exception of another type is not
  // caught here and fails the test.
  template <class F>
  static void EsperarErro(F&& f, const std::string& mensagem) {
    try {
      f();
      ADD_FAILURE() << "no error, expected: " << mensagem;
    } catch (const EPosPrinterException& e) {
      EXPECT_EQ(e.Message(), mensagem);
    }
  }

  // First: it resets the program's state before the other members and after them.
  testsupport::TProgramStateScope estado_;
  fs::path pasta_;
  dynlib::TLibrary elgin_;
  dynlib::TLibrary epson_;
  static inline int n_ = 0;
};

TEST_F(UsbPrinterHooksTest, EpsonPortRoutesThroughTheLibrary) {
  Instalar(kEpson);
  TDAZoPosPrinter p;
  p.SetPorta("DLL:EPSON");
  p.Ativar();
  ASSERT_NE(p.Hook(), nullptr);
  EXPECT_EQ(p.Hook()->ClassName(), "TEpsonUSBPrinter");
  EXPECT_EQ(p.Modelo(), ppEscPosEpson);
  EXPECT_TRUE(p.Hook()->Initialized());
  p.Imprimir("<n>x");
  p.Desativar();
  // DLL:EPSON reaches the library as USB, and the whole print goes out in one ComandoTX: five
  // initialisation bytes, 1B 21 08 for the n tag, then 78 for x.
  EXPECT_EQ(Chamadas(epson_), "IniciaPorta(USB)\nComandoTX(1B 32 1B 74 02 1B 21 08 78)\nFechaPorta()\n");
}

TEST_F(UsbPrinterHooksTest, EpsonAnswersStatusAndIdentificationItself) {
  Instalar(kEpson);
  // The hook recognises these requests and builds the printer's reply from library calls.
  // Le_Status 32, for example, becomes 0x20 for the request ending in 0x02 and 0x60 for the one
  // ending in 0x04. Model and serial number are trimmed, and a serial number call that returns 0
  // gives an empty reply.
  struct TCaso {
    AnsiString pedido;
    const char* funcao;
    int codigo;
    const char* texto;
    AnsiString resposta;
  } casos[] = {
      {B({0x10, 0x04, 0x01}), "Le_Status_Gaveta", 2, nullptr, B({0x04})},
      {B({0x10, 0x04, 0x01}), "Le_Status_Gaveta", 0, nullptr, B({0x00})},
      {B({0x10, 0x04, 0x02}), "Le_Status", 0, nullptr, B({0x40})},
      {B({0x10, 0x04, 0x02}), "Le_Status", 9, nullptr, B({0x04})},
      {B({0x10, 0x04, 0x02}), "Le_Status", 32, nullptr, B({0x20})},
      {B({0x10, 0x04, 0x04}), "Le_Status", 5, nullptr, B({0x0C})},
      {B({0x10, 0x04, 0x04}), "Le_Status", 32, nullptr, B({0x60})},
      {B({0x10, 0x04, 0x05}), "Le_Status_Slip", 1, "1111", B({0x0E})},
      {B({0x10, 0x04, 0x05}), "Le_Status_Slip", 1, "0000", B({0x66})},
      {B({0x10, 0x04, 0x03}), "Le_Status", 0, nullptr, B({0x00})},
      {B({0x1D, 0x49, 0x41}), "LeModelo", 1, "TM-T20", "A"},
      {B({0x1D, 0x49, 0x42}), "LeModelo", 1, "TM-T20", "_EPSON"},
      {B({0x1D, 0x49, 0x32}), "LeModelo", 1, "TM-H6000IV", B({0x0A})},
      {B({0x1D, 0x49, 0x32}), "LeModelo", 1, "TM-T20", B({0x02})},
      {B({0x1D, 0x49, 0x43}), "LeModelo", 1, " TM-T20 ", "TM-T20"},
      {B({0x1D, 0x49, 0x44}), "LeNumeroSerie", 1, " X123 ", "X123"},
      {B({0x1D, 0x49, 0x44}), "LeNumeroSerie", 0, "X123", ""},
      {B({0x1C, 0x62}), "LeMICR", 1, "", ""},
      {B({0x1D, 0x49}), "LeModelo", 1, "", ""},
  };
  for (const TCaso& c : casos) {
    TEpsonUSBPrinter hook;
    hook.Init();
    hook.Open("USB");
    Resultado(epson_, c.funcao, c.codigo);
    if (c.texto) Texto(epson_, c.funcao, c.texto);
    hook.WriteData(c.pedido);
    EXPECT_EQ(hook.ReadData(1, 500), c.resposta) << c.funcao << " " << c.codigo;
    EXPECT_EQ(hook.ReadData(1, 500), "") << "answered once";
  }
  // None of the requests reached the printer.
  EXPECT_EQ(Chamadas(epson_).find("ComandoTX"), std::string::npos);
}

TEST_F(UsbPrinterHooksTest, EpsonStatusAndIdentificationThroughTheDialect) {
  Instalar(kEpson);
  Resultado(epson_, "Le_Status", 32);
  Resultado(epson_, "Le_Status_Gaveta", 2);
  Texto(epson_, "LeModelo", "TM-T20");
  Texto(epson_, "LeNumeroSerie", "X9");
  TDAZoPosPrinter p;
  p.SetPorta("DLL:EPSON");
  // Le_Status 32 arrives as the no-paper bits and Le_Status_Gaveta 2 as 0x04, the closed drawer,
  // so the dialect decodes them like replies from a printer.
  const TDAZoPosPrinterStatus st = p.LerStatusImpressora(0);
  EXPECT_TRUE(st.contains(TDAZoPosTipoStatus::stSemPapel));
  EXPECT_FALSE(st.contains(TDAZoPosTipoStatus::stGavetaAberta));
  EXPECT_FALSE(st.contains(TDAZoPosTipoStatus::stErroLeitura));
  const std::string info = p.LerInfoImpressora();
  EXPECT_TRUE(info.starts_with("Fabricante=EPSON\r\nFirmware=A\r\nModelo=TM-T20\r\nSerial=X9\r\n")) << info;
}

TEST_F(UsbPrinterHooksTest, PortWithoutBrandTakesTheFirstPresentLibrary) {
  struct TCaso {
    std::vector<const char*> bibliotecas;
    // The middle case installs Epson first and still gets Elgin: registration order decides, not
    // the order of copying.
    const char* classe;
  } casos[] = {{{kEpson}, "TEpsonUSBPrinter"}, {{kEpson, kElgin}, "TElginUSBPrinter"}, {{kElgin}, "TElginUSBPrinter"}};
  for (const TCaso& c : casos) {
    // Calling both by hand gives each case an empty folder. The printer of the case before is
    // already destroyed, and registering the classes again adds no entries.
    TearDown();
    SetUp();
    for (const char* b : c.bibliotecas) Instalar(b);
    TDAZoPosPrinter p;
    p.SetPorta("DLL");
    p.Ativar();
    ASSERT_NE(p.Hook(), nullptr);
    EXPECT_EQ(p.Hook()->ClassName(), c.classe);
  }
}

TEST_F(UsbPrinterHooksTest, OpenNamesThePort) {
  Instalar(kEpson);
  struct TCaso {
    const char* porta;
    // DLL and USB, in capitals or small letters and with or without a brand, open as USB; another
    // name such as COM3 is passed on as it stands.
    const char* aberta;
  } casos[] = {{"DLL", "USB"}, {"usb", "USB"}, {"USB", "USB"}, {"dll:EPSON", "USB"}, {"COM3", "COM3"}};
  for (const TCaso& c : casos) {
    TEpsonUSBPrinter hook;
    hook.Init();
    Chamadas(epson_);  // the hook of the case before closed its port
    hook.Open(c.porta);
    EXPECT_TRUE(hook.Connected());
    EXPECT_EQ(hook.Port(), c.aberta);
    hook.Open("outra");  // connected already: nothing
    EXPECT_EQ(Chamadas(epson_), std::string("IniciaPorta(") + c.aberta + ")\n");
  }
}

TEST_F(UsbPrinterHooksTest, InitAndShutdownHappenOnce) {
  Instalar(kElgin);
  {
    TElginUSBPrinter hook;
    hook.Shutdown();  // never initialised: nothing
    EXPECT_FALSE(hook.Initialized());
    hook.Init();
    hook.Init();
    EXPECT_TRUE(hook.Initialized());
    hook.Open("DLL");
    hook.WriteData("ab");
    Texto(elgin_, "PrtDirectIO", "\x06");
    EXPECT_EQ(hook.ReadData(5, 100), "\x06");
    hook.Shutdown();
    EXPECT_FALSE(hook.Initialized());
    EXPECT_FALSE(hook.Connected());
    hook.Shutdown();
  }
  // One creation and one close appear despite two Init and three Shutdown calls, and destroying
  // the hook adds nothing. ReadData was asked for 5 bytes, yet the library call carries 1024.
  EXPECT_EQ(Chamadas(elgin_),
            "PrtPrinterCreatorW(i7)\nPrtPortOpenW(h,USB)\nPrtDirectIO(h,61 62,0)\nPrtDirectIO(h,,1024)\n"
            "PrtPortClose(h)\n");
}

TEST_F(UsbPrinterHooksTest, LibraryRefusalsAndMisuse) {
  Instalar(kElgin);
  Instalar(kEpson);
  {
    TEpsonUSBPrinter hook;
    EsperarErro([&] { hook.Open("USB"); }, "TEpsonUSBPrinter não foi inicializada");
    EXPECT_FALSE(hook.Connected());
    hook.Init();
    EsperarErro([&] { hook.WriteData("x"); }, "Não conectado a impressora EPSON");
    EsperarErro([&] { hook.ReadData(1, 10); }, "Não conectado a impressora EPSON");
    // For Epson's port and write calls 0 is the failure and 1 the success; Elgin's calls below
    // work the other way, with 0 for success and other codes for failure.
    Resultado(epson_, "IniciaPorta", 0);
    EsperarErro([&] { hook.Open("USB"); }, "Erro ao Abrir porta USB da impressora EPSON");
    EXPECT_FALSE(hook.Connected());
    EXPECT_EQ(hook.Port(), "");
    Resultado(epson_, "IniciaPorta", 1);
    hook.Open("USB");
    Resultado(epson_, "ComandoTX", 0);
    EsperarErro([&] { hook.WriteData("x"); }, "Erro ao Enviar Dados para porta USB da impressora EPSON");
    Resultado(epson_, "FechaPorta", 0);
    EsperarErro([&] { hook.Close(); }, "Erro ao Fechar a porta USB da impressora EPSON");
    // A failed close raises, yet the hook counts as disconnected afterwards.
    EXPECT_FALSE(hook.Connected());
  }
  {
    TElginUSBPrinter hook;
    Resultado(elgin_, "PrtPrinterCreatorW", 5);
    EsperarErro([&] { hook.Init(); }, "Erro ao criar instância do Objeto da impressora ELGIN: 5");
    EXPECT_FALSE(hook.Initialized());
    Resultado(elgin_, "PrtPrinterCreatorW", 0);
    // A refused creation does not spoil the hook: Init can be called again and succeeds once the
    // library answers 0.
    hook.Init();
    Resultado(elgin_, "PrtPortOpenW", 3);
    EsperarErro([&] { hook.Open("USB"); }, "Erro ao Abrir porta USB da impressora ELGIN");
    EXPECT_FALSE(hook.Connected());
    Resultado(elgin_, "PrtPortOpenW", 0);
    hook.Open("USB");
    // A receipt the library refused is not reported as printed.
    Resultado(elgin_, "PrtDirectIO", 1);
    EsperarErro([&] { hook.WriteData("x"); }, "Erro ao Enviar Dados para porta USB da impressora ELGIN");
    Resultado(elgin_, "PrtPortClose", 2);
    EsperarErro([&] { hook.Close(); }, "Erro ao Fechar a porta USB da impressora ELGIN");
    EXPECT_FALSE(hook.Connected());
  }
}

TEST_F(UsbPrinterHooksTest, LibraryWithoutAnEntryPoint) {
  Instalar(kEpson, "sem_lemicr");
  // Init needs LeMICR even if no cheque will be read, so a library without it is refused at once.
  // Through the printer the same error comes out of Ativar, which leaves the port inactive and no
  // hook behind.
  TEpsonUSBPrinter hook;
  EsperarErro([&] { hook.Init(); }, "Erro ao carregar a função: LeMICR na Biblioteca: InterfaceEpsonNF.so");
  EXPECT_FALSE(hook.Initialized());
  TDAZoPosPrinter p;
  p.SetPorta("DLL:EPSON");
  EsperarErro([&] { p.Ativar(); }, "Erro ao carregar a função: LeMICR na Biblioteca: InterfaceEpsonNF.so");
  EXPECT_FALSE(p.Ativo());
  EXPECT_EQ(p.Hook(), nullptr);
}

TEST_F(UsbPrinterHooksTest, ActivationPicksKeepsAndDropsHooks) {
  TDAZoPosPrinter p;
  p.SetPorta("DLL");
  EsperarErro([&] { p.Ativar(); }, "Nenhuma biblioteca de modo USB encontrada");
  EXPECT_FALSE(p.Ativo());
  Instalar(kEpson);
  Instalar(kElgin);
  p.SetPorta("DLL:XYZ");
  EsperarErro([&] { p.Ativar(); }, "Marca XYZ, não tem suporte em modo USB");
  EXPECT_FALSE(p.Ativo());
  EXPECT_EQ(p.Hook(), nullptr);
  // A refused activation must leave no callbacks on the device, or a later port would still be
  // routed to a hook that is gone.
  EXPECT_FALSE(p.Device().HookAtivar());
  EXPECT_FALSE(p.Device().HookEnviaString());

  p.SetPorta("DLL:EPSON");
  p.Ativar();
  TDAZoPosPrinterHook* primeiro = p.Hook();
  p.Desativar();
  p.Ativar();
  // Deactivating keeps the hook, so activating again on an unchanged port reuses the same object.
  EXPECT_EQ(p.Hook(), primeiro);
  p.Desativar();
  // Blanks and letter case in the brand do not matter, and the new brand replaces the Epson hook.
  p.SetPorta("DLL: elgin ");
  p.Ativar();
  ASSERT_NE(p.Hook(), nullptr);
  EXPECT_EQ(p.Hook()->ClassName(), "TElginUSBPrinter");
  p.Desativar();
  // An open refused by the library: inactive, hook dropped, routing cleared.
  Resultado(elgin_, "PrtPortOpenW", 1);
  TDAZoPosPrinter q;
  q.SetPorta("DLL:ELGIN");
  EsperarErro([&] { q.Ativar(); }, "Erro ao Abrir porta USB da impressora ELGIN");
  EXPECT_FALSE(q.Ativo());
  EXPECT_EQ(q.Hook(), nullptr);
  EXPECT_FALSE(q.Device().HookAtivar());
  // Another port type drops the hook.
  p.SetPorta((pasta_ / "saida.prn").string());
  p.Ativar();
  EXPECT_EQ(p.Hook(), nullptr);
}

TEST_F(UsbPrinterHooksTest, RegistryKeepsOrderWithoutRepeats) {
  // SetUp has registered both classes already, so these repeats must leave two entries in the same
  // order.
  RegistrarClasseHook<TElginUSBPrinter>();
  RegistrarClasseHook<TEpsonUSBPrinter>();
  ASSERT_EQ(ClassesHook().size(), 2u);
  EXPECT_EQ(ClassesHook()[0].Brand(), "ELGIN");
  EXPECT_EQ(ClassesHook()[1].Brand(), "EPSON");
  // With the registry empty the brand has no support, even though its library is installed.
  LiberarClassesHook();
  EXPECT_TRUE(ClassesHook().empty());
  Instalar(kEpson);
  TDAZoPosPrinter p;
  p.SetPorta("DLL:EPSON");
  EsperarErro([&] { p.Ativar(); }, "Marca EPSON, não tem suporte em modo USB");
}

}  // namespace
