/*
 * Checks the dialects that ask the printer something and act on the answer: status decoding,
 * identification text, Daruma's self-configuration and the change of dialect on a USB port.
 * Answers are scripted per request on a TCP peer, a pseudo-terminal served by a thread, or a plain
 * file in a made-up device tree. Answers must be in place before the call that opens the port,
 * because identification may run at that moment. The serial and USB tests redirect process-wide
 * settings and put them back before they end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "devices/posprinter/capture_port.h"
#include "devices/posprinter/dialects/escpos_daruma.h"
#include "devices/posprinter/escpos_bytes.h"
#include "devices/posprinter/pos_printer.h"
#include "devices/transports/usb_devices.h"
#include "devices/transports/serial_port.h"
#include "fakes/escpos_printer.h"
#include "fakes/pty_peer.h"
#include "platform/rtl/app_paths.h"

namespace {

using enum TDAZoPosTipoStatus;
using enum TDAZoPosPrinterModelo;

// The peer is declared first, so it outlives the printer connected to it. The port is not opened
// here, which leaves a test time to script its answers.
struct TImpressoraTcp {
  fakes::TEscPosPrinterPeer peer;
  TDAZoPosPrinter impressora;
  explicit TImpressoraTcp(TDAZoPosPrinterModelo modelo) {
    impressora.SetModelo(modelo);
    impressora.SetPorta(peer.PortString());
  }
};

// The answer to ESC E5: cutter at the 9th character, columns at the 12th, code page at the 40th.
std::string RespostaE5(char guilhotina, char colunas, char pagina) {
  // The array indexes are one less than the positions named above, and the leading colon counts as
  // the first character.
  std::string r(41, '0');
  r[0] = ':';
  r[8] = guilhotina;
  r[11] = colunas;
  r[39] = pagina;
  return r + "\r";
}

// What a Daruma printer answers to the identification its activation asks.
void ResponderIdentificacaoDaruma(fakes::TEscPosPrinterPeer& peer, const std::string& modelo, char colunas) {
  peer.Answer(B({0x1B, 0xC7}), "v1.02\r");
  peer.Answer(B({0x1B, 0xC3}), ":" + modelo + "\r");
  peer.Answer(B({0x1B, 0xE5}), RespostaE5('1', colunas, '2'));
}

// Answers with nothing to report are not zeros: Bematech's has 0x90 as its second byte, and
// Daruma's two bytes are both 0x10. Daruma's first byte 0x30 differs from that by bit 0x20 alone,
// which is the paper-out state. A missing answer adds stErroLeitura without dropping what was
// already read.
TEST(PosPrinterDialectExchanges, StatusAnswers) {
  const std::string bema = B({0x1D, 0xF8, 0x31});
  const std::string enq = B({0x05});
  const std::string gsEnq = B({0x1D, 0x05});
  struct TCaso {
    TDAZoPosPrinterModelo modelo;
    std::vector<std::pair<std::string, std::string>> respostas;
    TDAZoPosPrinterStatus esperado;
  } casos[] = {
      // A one-byte answer is no status.
      {ppEscBematech, {{bema, B({0x00})}}, {stErroLeitura}},
      {ppEscBematech, {{bema, B({0x00, 0x90, 0x00, 0x00, 0x00})}}, {}},
      {ppEscBematech, {{bema, B({0x0C, 0x26, 0x00, 0x00, 0x00})}}, {stImprimindo, stOffLine, stPoucoPapel, stSemPapel,
                                                                  stGavetaAberta, stTampaAberta}},
      {ppEscBematech, {{bema, B({0x10, 0xD0, 0x00, 0x00, 0x00})}}, {stImprimindo, stErro}},
      {ppEscVox, {{enq, B({0x01})}}, {stTampaAberta}},
      {ppEscVox, {{enq, B({0x1E})}}, {stOffLine, stSemPapel, stGavetaAberta, stPoucoPapel}},
      {ppEscVox, {}, {stErroLeitura}},
      {ppEscDaruma, {{enq, B({0x10})}, {gsEnq, B({0x10})}}, {}},
      {ppEscDaruma, {{enq, B({0xA9})}, {gsEnq, B({0xCB})}},
       {stImprimindo, stErro, stOffLine, stSemPapel, stTampaAberta, stPoucoPapel, stGavetaAberta}},
      // The second request unanswered: what the first gave stays.
      {ppEscDaruma, {{enq, B({0x30})}, {gsEnq, ""}}, {stSemPapel, stErroLeitura}},
  };
  for (const TCaso& c : casos) {
    TImpressoraTcp t(c.modelo);
    // Daruma identifies the printer when its port opens, so those answers are needed before the
    // status ones matter.
    if (c.modelo == ppEscDaruma) ResponderIdentificacaoDaruma(t.peer, "2000", '1');
    for (const auto& [pedido, resposta] : c.respostas) t.peer.Answer(pedido, resposta);
    // No Ativar comes before this: reading the status opens the port by itself.
    EXPECT_EQ(t.impressora.LerStatusImpressora(0), c.esperado) << NomeModelo(c.modelo);
  }
}

TEST(PosPrinterDialectExchanges, DarumaConfiguresAPrinterThatAnswers) {
  // The command takes 40 characters, and only the 31st varies: the digit that depends on the
  // model, 0 for 21000 and 1 for 2000 and DR700.
  const std::string configuracao = B({0x1B, 0xC6}) + std::string(30, 'X');
  struct TCaso {
    const char* modelo;
    char colunas;
    int colunasEsperadas;
    char digito;
    double razao;
  } casos[] = {{"2000", '1', 52, '1', 0.8421}, {"21000", '2', 34, '0', 0.75}, {"DR700", '9', 48, '1', 0.8421}};
  for (const TCaso& c : casos) {
    TImpressoraTcp t(ppEscDaruma);
    ResponderIdentificacaoDaruma(t.peer, c.modelo, c.colunas);
    t.impressora.Ativar();
    // Casting to a reference throws if the model did not create a Daruma dialect, which fails the
    // test at once.
    auto& d = dynamic_cast<TDAZoEscDaruma&>(t.impressora.PosPrinter());
    EXPECT_TRUE(d.Configurado());
    EXPECT_EQ(t.impressora.ColunasFonteNormal, c.colunasEsperadas);
    EXPECT_DOUBLE_EQ(d.RazaoColunaFonte.Condensada, c.razao);
    // Configured: the initialisation no longer carries the command.
    EXPECT_EQ(d.ComandoInicializa(), B({0x1B, 0x32}));
    // Once a request is answered, the printer has taken every byte sent before it.
    t.peer.Answer(B({0x05}), B({0x10}));
    EXPECT_EQ(t.impressora.TxRx(B({0x05})), B({0x10}));
    t.impressora.Desativar();
    const std::string recebido = t.peer.Received();
    EXPECT_NE(recebido.find(configuracao + c.digito + std::string(9, 'X')), std::string::npos) << c.modelo;
  }

  TImpressoraTcp t(ppEscDaruma);
  ResponderIdentificacaoDaruma(t.peer, "2000", '1');
  EXPECT_EQ(t.impressora.LerInfoImpressora(),
            "Fabricante=Daruma\r\nFirmware=1.02\r\nModelo=2000\r\nGuilhotina=1\r\nColunas=52\r\nCodPage=2\r\n");
}

TEST(PosPrinterDialectExchanges, DarumaConfiguresItselfOnASerialPort) {
  namespace fs = std::filesystem;
  const fs::path pasta = fs::temp_directory_path() / ("darumaserial_" + std::to_string(::getpid()));
  fs::create_directories(pasta);
  fakes::TPtyPeer peer;
  // COM1 is looked up as ttyS0 in the device folder, so this link leads the printer to the
  // pseudo-terminal.
  fs::create_symlink(peer.SlavePath(), pasta / "ttyS0");
  SetPastaDispositivos(pasta.string());
  // The printer on the line: it answers its three identification requests and takes everything else.
  const std::vector<std::pair<std::string, std::string>> respostas = {
      {B({0x1B, 0xC7}), "v2.10\r"}, {B({0x1B, 0xC3}), ":30000\r"}, {B({0x1B, 0xE5}), RespostaE5('0', '2', '1')}};
  std::atomic<bool> fim{false}, viuRecibo{false};
  std::string recebido;  // the printer's own until it is joined
  std::thread impressora([&] {
    std::string pendente;
    while (!fim) {
      const std::string chegou = peer.ReadSome(20);
      recebido += chegou;
      pendente += chegou;
      if (recebido.ends_with("fim")) viuRecibo = true;
      // A request is matched at the end of what is pending, so bytes sent before it do not hide
      // it. Clearing the buffer after an answer keeps the same request from being answered twice.
      for (const auto& [pedido, resposta] : respostas)
        if (pendente.ends_with(pedido)) {
          peer.Write(resposta);
          pendente.clear();
        }
    }
  });
  {
    TDAZoPosPrinter p;
    p.SetModelo(ppEscDaruma);
    p.SetPorta("COM1");
    p.Ativar();
    auto& d = dynamic_cast<TDAZoEscDaruma&>(p.PosPrinter());
    EXPECT_TRUE(d.Configurado());
    EXPECT_EQ(p.ColunasFonteNormal, 34);
    EXPECT_DOUBLE_EQ(d.RazaoColunaFonte.Condensada, 0.75);
    p.Imprimir("fim");
    p.Desativar();
  }
  // What the printer took ends with the configuration of a large model and the receipt.
  const std::string esperado = B({0x1B, 0xC6}) + std::string(30, 'X') + "0" + std::string(9, 'X');
  // Closing the port does not mean the thread has read everything, so wait up to five seconds for
  // the receipt before telling it to stop. Only after the join may recebido be read here.
  for (int i = 0; i < 500 && !viuRecibo; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  fim = true;
  impressora.join();
  SetPastaDispositivos("");
  fs::remove_all(pasta);
  EXPECT_NE(recebido.find(esperado), std::string::npos);
  EXPECT_TRUE(recebido.ends_with(B({0x1B, 0x32}) + "fim")) << recebido;
}

// With no answer to identify the model, the configuration travels in the initialisation instead,
// with 1 as its digit.
TEST(PosPrinterDialectExchanges, DarumaOnAPortThatCannotAnswer) {
  TCaptura t(ppEscDaruma);
  auto& d = dynamic_cast<TDAZoEscDaruma&>(t.impressora.PosPrinter());
  EXPECT_FALSE(d.Configurado());
  t.impressora.Imprimir("x");
  EXPECT_EQ(t.Capturado(), B({0x1B, 0xC6}) + std::string(30, 'X') + "1" + std::string(9, 'X') + B({0x1B, 0x32}) + "x");
}

TEST(PosPrinterDialectExchanges, IdentificationOfTheDerivedDialects) {
  {
    TImpressoraTcp t(ppEscBematech);
    t.peer.Answer(B({0x1D, 0xF9, 0x27, 0x00}), "MP-4200 TH");
    t.peer.Answer(B({0x1D, 0xF9, 0x27, 0x01}), "SN123");
    t.peer.Answer(B({0x1D, 0xF9, 0x27, 0x03}), "1.5");
    t.peer.Answer(B({0x1D, 0xF8, 0x31}), B({0x00, 0x00, 0x04, 0x00, 0x00}));
    EXPECT_EQ(t.impressora.LerInfoImpressora(), "Modelo=MP-4200 TH\r\nSerial=SN123\r\nFirmware=1.5\r\nGuilhotina=0\r\n");
  }
  {
    TImpressoraTcp t(ppEscDiebold);
    EXPECT_EQ(t.impressora.LerInfoImpressora(), "Fabricante=Diebold\r\n");
  }
  // The type answer selects the next question: 8E leads to a two-byte model code under GS I FF,
  // the other types to a one-byte code under GS I 05. An unlisted code is shown as text, so 01
  // becomes [SOH].
  struct TCaso {
    std::string tipo, pergunta, resposta, modelo;
  } custom[] = {
      {B({0x8E}), B({0x1D, 0x49, 0xFF}), B({0x02, 0x29}), "Q3X"},
      {"_", B({0x1D, 0x49, 0x05}), B({0xBC}), "KUBE II"},
      {"e", B({0x1D, 0x49, 0x05}), B({0x01}), "[SOH]"},
  };
  for (const TCaso& c : custom) {
    TImpressoraTcp t(ppCustomPos);
    t.peer.Answer(B({0x1D, 0x49, 0x03}), "1.23");
    t.peer.Answer(B({0x1D, 0x49, 0x01}), c.tipo);
    t.peer.Answer(c.pergunta, c.resposta);
    t.peer.Answer(B({0x1D, 0x49, 0x02}), B({0x02}));
    EXPECT_EQ(t.impressora.LerInfoImpressora(),
              "Fabricante=CUSTOM\r\nFirmware=1.23\r\nModelo=" + c.modelo + "\r\nGuilhotina=1\r\n");
  }
  {
    TImpressoraTcp t(ppEscDatecs);
    // The padding makes the first part 22 characters long, underscore included, with the firmware
    // after it. Model and serial are returned trimmed.
    t.peer.Answer(B({0x1B, 0x5A}), "_DPP-250" + std::string(14, ' ') + "1.0");
    t.peer.Answer(B({0x1B, 0x4E}), " 9988 ");
    EXPECT_EQ(t.impressora.LerInfoImpressora(),
              "Fabricante=Datecs\r\nFirmware=1.0\r\nModelo=DPP-250\r\nSerial=9988\r\nGuilhotina=0\r\n");
  }
}

TEST(PosPrinterDialectExchanges, UsbPrinterOfProtocolTwoSpeaksBematech) {
  // A Bematech MP-4200 TH in a device tree of our own; its printing node is a plain file.
  namespace fs = std::filesystem;
  const fs::path raiz = fs::temp_directory_path() / ("usbposprinter_" + std::to_string(::getpid()));
  auto escrever = [](const fs::path& p, const std::string& v) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << v << "\n";
  };
  escrever(raiz / "sys" / "1-1" / "idVendor", "0b1b");
  escrever(raiz / "sys" / "1-1" / "idProduct", "0003");
  escrever(raiz / "sys" / "1-1" / "1-1:1.0" / "bInterfaceClass", "07");
  fs::create_directories(raiz / "sys" / "1-1" / "1-1:1.0" / "usbmisc" / "lp0");
  escrever(raiz / "dev" / "usb" / "lp0", "");
  // escrever ends its text with a newline; emptying the node leaves only what the printer writes
  // to be compared.
  fs::resize_file(raiz / "dev" / "usb" / "lp0", 0);
  SetApplicationFolder(raiz.string());
  // The lambda holds raiz by reference, so the factory is removed before raiz goes out of scope.
  SetUSBSystemFactory([&] { return CriarUSBSysfs((raiz / "sys").string(), (raiz / "dev").string() + "/"); });
  {
    TDAZoPosPrinter p;
    // Epson is chosen on purpose: opening the port must replace it with the dialect of the device
    // found, as the Bematech cut 1B 77 confirms.
    p.SetModelo(ppEscPosEpson);
    p.SetPorta("USB");
    p.Ativar();
    EXPECT_EQ(p.Modelo(), ppEscBematech);
    p.Imprimir("</corte_total>");
    p.Desativar();
  }
  SetUSBSystemFactory(nullptr);
  SetApplicationFolder("");
  std::ifstream f(raiz / "dev" / "usb" / "lp0", std::ios::binary);
  std::stringstream bytes;
  bytes << f.rdbuf();
  EXPECT_EQ(bytes.str(), B({0x1D, 0xF9, 0x20, 0x00, 0x1B, 0x32, 0x1B, 0x74, 0x02, 0x1B, 0x77}));
  fs::remove_all(raiz);
}

}  // namespace
