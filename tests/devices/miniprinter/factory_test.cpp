/*
 * Checks how the factory turns the machine settings into a printer. A test writes the settings,
 * asks for a model by number and inspects the object that comes back: its class, port, device
 * parameters and logo codes, or a null pointer for a number without a printer. Construction errors
 * come back with the factory's prefix. Model 0, the library one, also depends on an XML settings
 * file in the program folder, and the order matters there: the network address is written before
 * the library is loaded. The choice lists offered to the user are checked at the end.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "devices/miniprinter/daruma_dll.h"
#include "devices/miniprinter/mini_impressora.h"
#include "devices/miniprinter/pos_mini_impressora.h"
#include "miniprinter_fixture.h"
#include "platform/dynlib/library.h"

namespace {

namespace fs = std::filesystem;
using enum TDAZoPosPrinterModelo;
using enum TDAZoPosPaginaCodigo;

const fs::path kPastaFakes = VELMORA_FAKE_VENDOR_DIR;
const std::string kPrefixo = "TMiniImpressoraFactory.GetAMiniImpressora: ";
const std::string kXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DARUMAFRAMEWORK><START><LocalArquivos>c:\\</LocalArquivos></START>"
    "<DUAL><PortaComunicacao>COM1</PortaComunicacao><Velocidade>9600</Velocidade></DUAL></DARUMAFRAMEWORK>\n";

class MiniFactoryTest : public TMiniEnvTest {
 protected:
  // The factory takes no argument and reads the model from the settings, so the number has to be
  // stored first. Port, printer name and key codes must be set before this call too.
  std::unique_ptr<AMiniImpressora> Criar(int fabricante) {
    Config().SetFabricante(fabricante);
    return TMiniImpressoraFactory::GetAMiniImpressora();
  }
  std::string ErroDe(int fabricante) {
    try {
      Criar(fabricante);
    } catch (const Exception& e) {
      return e.Message();
    }
    return "no error";
  }
  // The parameter text a device shows for the given settings string ("" keeps the defaults).
  static std::string Parametros(const std::string& texto) {
    // Expected and actual parameters both pass through a device, so the comparison does not depend
    // on how the text is laid out or on which defaults it leaves out.
    TDAZoDevice d;
    if (!texto.empty()) d.SetParamsString(texto);
    return d.ParamsString();
  }
};

// What one model number must produce. The key codes here are those of the preset, which apply when
// the settings hold a negative first code.
struct TModelo {
  int fabricante;
  // A type_info cannot be copied, so the row keeps a reference; the object it refers to lives
  // until the program ends.
  const std::type_info& classe;
  TDAZoPosPrinterModelo modelo;
  bool spooler;  // port from impressora
  std::string parametros;
  int pausa;
  bool pularLinha;
  int keyCode1, keyCode2;
  TDAZoPosPaginaCodigo pagina;
};

const std::vector<TModelo>& Modelos() {
  static const std::vector<TModelo> modelos = {
      {1, typeid(TBematechPos), ppEscBematech, false, "BAUD=19200", 50, false, 32, 32, pc850},
      {2, typeid(TSpooler), ppEscPosEpson, true, "", 150, true, 48, 48, pc850},
      {4, typeid(TEpsonPos), ppEscPosEpson, false, "BAUD=38400 HANDSHAKE=DTR/DSR", 150, true, 32, 32, pc850},
      {5, typeid(TDarumaPos), ppEscDaruma, false, "BAUD=19200", 0, true, 1, 0, pc1252},
      {6, typeid(TElginSpooler), ppEscPosEpson, true, "", 150, true, 48, 48, pc850},
      {7, typeid(TElginPos), ppEscPosEpson, false, "BAUD=38400 HANDSHAKE=DTR/DSR", 150, true, 48, 48, pc850},
      {8, typeid(TTancaPos), ppEscPosEpson, false, "BAUD=115200 HANDSHAKE=DTR/DSR", 150, true, 1, 0, pc850},
  };
  return modelos;
}

TEST_F(MiniFactoryTest, EveryComponentModelIsItsPresetConfiguredAndActive) {
  Config().SetPorta(Captura());
  Config().SetImpressora("Caixa");
  // Models 4, 7 and 8 expect their own speeds, 38400 and 115200, in spite of this setting.
  Config().SetBaudRate(19200);
  for (const TModelo& m : Modelos()) {
    SCOPED_TRACE(m.fabricante);
    // The sign of the first code decides for both. With -1 and 7 the preset's pair is used and the
    // 7 is ignored; with 0 and 5 both settings are taken, so zero counts as a real value.
    for (const auto& [kc1, kc2] : {std::pair{-1, 7}, std::pair{0, 5}}) {
      Config().SetKeyCode1(kc1);
      Config().SetKeyCode2(kc2);
      std::unique_ptr<AMiniImpressora> p = Criar(m.fabricante);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(typeid(*p), m.classe);
      // Casting to a reference throws if the printer is not a TPosPrinter, so a wrong class fails
      // here instead of through a null pointer.
      auto& pos = dynamic_cast<TPosPrinter&>(*p);
      TDAZoPosPrinter* c = p->GetDAZoPosPrinter();
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->Modelo(), m.modelo);
      EXPECT_EQ(c->Porta(), m.spooler ? "RAW:Caixa" : Captura());
      EXPECT_EQ(c->Device().ParamsString(), Parametros(m.parametros));
      EXPECT_EQ(pos.TimeSleep, m.pausa);
      EXPECT_EQ(pos.PularLinha, m.pularLinha);
      EXPECT_EQ(c->PaginaDeCodigo, m.pagina);
      EXPECT_EQ(c->ConfigLogo.KeyCode1, kc1 < 0 ? m.keyCode1 : 0);
      EXPECT_EQ(c->ConfigLogo.KeyCode2, kc1 < 0 ? m.keyCode2 : 5);
      EXPECT_EQ(c->EspacoEntreLinhas, 40);
      // The component is already active when the factory returns it, which is why the tests need a
      // port that can be opened, here the capture file.
      EXPECT_TRUE(c->Ativo());
      EXPECT_TRUE(c->VerificarImpressora);
      EXPECT_FALSE(p->LinhaALinha());
      EXPECT_FALSE(p->Spooler());
      EXPECT_TRUE(p->Texto().empty());
    }
  }
}

TEST_F(MiniFactoryTest, SpoolerPortKeepsARawPrefix) {
  for (const auto& [impressora, porta] : {std::pair<std::string, std::string>{"RAW:Caixa", "RAW:Caixa"},
                                          {"Caixa", "RAW:Caixa"}}) {
    Config().SetImpressora(impressora);
    // The prefix is added only where it is missing, so a name that already carries it does not get
    // a second one.
    for (int fabricante : {2, 6}) EXPECT_EQ(Criar(fabricante)->GetDAZoPosPrinter()->Porta(), porta) << impressora;
  }
}

TEST_F(MiniFactoryTest, PresetsTakeAPortInPlaceOfTheSetting) {
  Config().SetPorta((dir_ / "outra.prn").string());
  EXPECT_EQ(TEpsonPos(Captura()).GetDAZoPosPrinter()->Porta(), Captura());
  // A name passed to the constructor gets the RAW prefix just as one from the settings does.
  EXPECT_EQ(TElginSpooler("Balcão").GetDAZoPosPrinter()->Porta(), "RAW:Balcão");
}

TEST_F(MiniFactoryTest, NoPrinterAndUnknownModelsGiveNothing) {
  // Model 3 is the "Nenhuma" of the choice list and the others lie outside 0 to 8; all give a null
  // pointer rather than an exception.
  for (int fabricante : {3, 9, 10, -1}) EXPECT_EQ(Criar(fabricante), nullptr) << fabricante;
}

TEST_F(MiniFactoryTest, ConstructionFailuresComeBackPrefixed) {
  // The folder "falta" is not created, so opening the port fails while the printer is being built.
  Config().SetPorta((dir_ / "falta" / "saida.prn").string());
  const std::string erro = ErroDe(4);
  EXPECT_EQ(erro.rfind(kPrefixo, 0), 0u) << erro;
  EXPECT_GT(erro.size(), kPrefixo.size());
  Config().SetPorta("COM3");
  EXPECT_EQ(ErroDe(0), kPrefixo + "Erro ao carregar a biblioteca Daruma32.dll");
}

TEST_F(MiniFactoryTest, LibraryModelWritesOnlyANetworkAddressIntoItsSettingsFile) {
  const fs::path xml = dir_ / TDarumaDLL::kArquivoConfiguracao;
  for (const char* porta : {"com3", "COM10", "Usb", "lpt2"}) {
    Escrever(xml, kXml);
    Config().SetPorta(porta);
    // A serial, USB or parallel name in upper, lower or mixed case is not taken for an address:
    // the file stays the same byte for byte, and the call fails later, on the absent library.
    EXPECT_EQ(ErroDe(0), kPrefixo + "Erro ao carregar a biblioteca Daruma32.dll") << porta;
    EXPECT_EQ(Ler(xml), kXml) << porta;
  }
  // Written before the library is loaded: the library is missing and the address is there.
  Config().SetPorta("192.168.0.9");
  EXPECT_EQ(ErroDe(0), kPrefixo + "Erro ao carregar a biblioteca Daruma32.dll");
  std::string esperado = kXml;
  // The six characters of ">COM1<" are replaced with their brackets, so only the element's text
  // may differ from the original file.
  esperado.replace(esperado.find(">COM1<"), 6, ">192.168.0.9<");
  EXPECT_EQ(Ler(xml), esperado);

  fs::copy_file(kPastaFakes / "completas" / TDarumaDLL::kBiblioteca, dir_ / TDarumaDLL::kBiblioteca);
  Config().SetPorta("10.0.0.7");
  std::unique_ptr<AMiniImpressora> p = Criar(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(typeid(*p), typeid(TDarumaDLL));
  // The library model has no component behind it, so callers must expect a null pointer from this
  // method.
  EXPECT_EQ(p->GetDAZoPosPrinter(), nullptr);
  EXPECT_NE(Ler(xml).find("<PortaComunicacao>10.0.0.7</PortaComunicacao>"), std::string::npos);
}

TEST_F(MiniFactoryTest, AddressWithoutItsSettingsFileOrElementFailsThroughTheFactory) {
  Config().SetPorta("192.168.0.9");
  const fs::path xml = dir_ / TDarumaDLL::kArquivoConfiguracao;
  for (const char* conteudo : {"", "<DARUMAFRAMEWORK><DUAL></DUAL></DARUMAFRAMEWORK>",
                               "<DARUMAFRAMEWORK><PortaComunicacao>COM1</PortaComunicacao></DARUMAFRAMEWORK>"}) {
    fs::remove(xml);
    // An empty entry stands for a missing file, since the file was removed just above. The other
    // two have no port element, or have it outside DUAL, where it does not count.
    if (*conteudo) Escrever(xml, conteudo);
    const std::string erro = ErroDe(0);
    EXPECT_EQ(erro.rfind(kPrefixo, 0), 0u) << erro;
    // The message does not name the library, so the failure comes from the settings file, before
    // any loading is tried.
    EXPECT_EQ(erro.find("Daruma32"), std::string::npos) << erro;
  }
  // Markup in the address stays text.
  Escrever(xml, kXml);
  TDarumaDLL::SetIp("a<b>&c");
  EXPECT_NE(Ler(xml).find("<PortaComunicacao>a&lt;b&gt;&amp;c</PortaComunicacao>"), std::string::npos);
}

TEST_F(MiniFactoryTest, ChoiceLists) {
  // The number in brackets is the model, not the position in the list: "[3] Nenhuma" comes first,
  // so an index cannot be used as the model number.
  EXPECT_EQ(AMiniImpressora::GetModeloImpressoras(),
            (std::vector<std::string>{"[3] Nenhuma", "[0] Daruma DLL", "[1] Bematech POS", "[2] Spooler",
                                      "[4] Epson POS", "[5] Daruma POS", "[6] Elgin Spooler", "[7] Elgin POS",
                                      "[8] Tanca POS"}));
  const std::vector<std::string> serial = {"COM1", "COM2", "COM3", "COM4", "COM5",
                                           "COM6", "COM7", "COM8", "COM9", "COM10"};
  EXPECT_EQ(AMiniImpressora::GetPortas(true), serial);
  std::vector<std::string> todas = serial;
  todas.insert(todas.end(), {"USB", "LPT1", "LPT2", "LPT3"});
  EXPECT_EQ(AMiniImpressora::GetPortas(false), todas);
  EXPECT_EQ(AMiniImpressora::GetBaud(),
            (std::vector<std::string>{"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400",
                                      "56000", "57600", "115200", "230400"}));
  EXPECT_EQ(AMiniImpressora::GetData(), (std::vector<std::string>{"5", "6", "7", "8"}));
}

TEST_F(MiniFactoryTest, PrinterListsComeFromTheSpoolerForTheSpoolerModels) {
  for (int modelo = -1; modelo <= 9; ++modelo) {
    const auto lista = AMiniImpressora::GetImpressoras(modelo);
    // No value means an unknown model, while an empty list means a known model that does not print
    // through the spooler.
    if (modelo < 0 || modelo > 8) {
      EXPECT_FALSE(lista.has_value()) << modelo;
    } else {
      ASSERT_TRUE(lista.has_value()) << modelo;
      EXPECT_EQ(*lista, (modelo == 2 || modelo == 6 ? spooler_->printers : std::vector<std::string>{})) << modelo;
    }
  }
}

}  // namespace
