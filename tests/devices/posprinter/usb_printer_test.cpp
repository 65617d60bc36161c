/*
 * Runs the printer component over USB with no hardware behind it. The fixture swaps the program's
 * USB system for a fake, each test adds a device to it before choosing the port USB, and what the
 * printer sends is read back from the socket the fake keeps for each opening. Log lines gathered
 * by the fixture show what the port did where the bytes alone cannot.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "devices/transports/transports_fixture.h"
#include "devices/posprinter/escpos_bytes.h"
#include "devices/posprinter/pos_printer.h"
#include "fakes/escpos_printer.h"
#include "platform/rtl/app_paths.h"
#include "support/program_state_scope.h"
#include "support/temp_dir.h"

namespace {

using devtest::TFakeUSB;
using devtest::TForwardUSB;
using devtest::UsbInfo;

class PosPrinterUsb : public ::testing::Test {
 protected:
  void SetUp() override {
    SetApplicationFolder(dir_.Path().string());
    // The factory hands out a new forwarder each time, while usb_ stays with the fixture, so tests
    // can still look at its openings afterwards.
    SetUSBSystemFactory([this] { return std::make_unique<TForwardUSB>(usb_); });
    impressora_.OnGravarLog = [this](const std::string& l, bool&) { log_.push_back(l); };
  }
  void TearDown() override {
    // The factory captured this fixture, so it must be gone before the fixture is.
    SetUSBSystemFactory(nullptr);
  }
  void ComEpson() { usb_.Add(kGUIDImpressorasUSB, UsbInfo("04b8", "0e03", "/dev/usb/lp0", "usb-1-1")); }
  // What reached the node opened as number `n`.
  std::string Recebido(size_t n) {
    // Takes only what is already waiting: MSG_DONTWAIT makes recv fail instead of blocking once
    // the socket is empty, which ends the loop. A number that was not opened throws from at().
    std::string r;
    char buf[4096];
    for (ssize_t k; (k = ::recv(usb_.opened.at(n).second, buf, sizeof buf, MSG_DONTWAIT)) > 0;)
      r.append(buf, static_cast<size_t>(k));
    return r;
  }
  // First: it resets the program's state before the other members and after them.
  testsupport::TProgramStateScope estado_;
  testsupport::TempDir dir_;
  TFakeUSB usb_;
  TDAZoPosPrinter impressora_;
  std::vector<std::string> log_;
};

TEST_F(PosPrinterUsb, ALabelPrinterIsRefused) {
  usb_.Add(kGUIDTodosUSB, UsbInfo("0a5f", "00d3", "/dev/bus/usb/001/5", "usb-1-5"));
  impressora_.SetPorta("USB");
  try {
    impressora_.Ativar();
    FAIL() << "no error";
  } catch (const EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "Porta: USB não está conectada a uma Impressora");
  }
  EXPECT_FALSE(impressora_.Ativo());
  EXPECT_FALSE(impressora_.Device().Ativo());
}

TEST_F(PosPrinterUsb, APrinterOfProtocolOneSpeaksEscPos) {
  ComEpson();
  impressora_.SetPorta("USB");
  impressora_.Ativar();
  EXPECT_TRUE(impressora_.Ativo());
  EXPECT_EQ(impressora_.Modelo(), TDAZoPosPrinterModelo::ppEscPosEpson);
  impressora_.Imprimir("<n>x");
  // The first five bytes are the start sequence, 1B 21 08 comes from the <n> tag, and the text
  // follows.
  EXPECT_EQ(Recebido(0), B({0x1B, 0x32, 0x1B, 0x74, 0x02, 0x1B, 0x21, 0x08}) + "x");
  EXPECT_NE(std::find_if(log_.begin(), log_.end(),
                         [](const std::string& l) { return l.find("  - Tipo...: USB") != std::string::npos; }),
            log_.end());
}

TEST_F(PosPrinterUsb, PortControlInitialisesEveryPrint) {
  ComEpson();
  impressora_.SetPorta("USB");
  impressora_.ControlePorta = true;
  impressora_.Imprimir("a");
  impressora_.Imprimir("b");
  EXPECT_FALSE(impressora_.Device().Ativo());
  // Two prints mean two openings. It must be an ASSERT, because Recebido(1) below needs the second
  // one.
  ASSERT_EQ(usb_.opened.size(), 2u);
  const std::string inicia = B({0x1B, 0x32, 0x1B, 0x74, 0x02});
  EXPECT_EQ(Recebido(0), inicia + "a");
  EXPECT_EQ(Recebido(1), inicia + "b");
}

TEST_F(PosPrinterUsb, AnEmptyAnswerSkipsItsRequest) {
  ComEpson();
  impressora_.SetPorta("USB");
  impressora_.Ativar();
  fakes::TEscPosPrinterPeer peer(fakes::TEscPosPrinterPeer::TLigacao::Pty);
  peer.Attach(usb_.Peer());
  // Only two requests get an answer; the second one's 0C accounts for the low paper status.
  peer.Answer(B({0x10, 0x04, 0x01}), B({0x04}));
  peer.Answer(B({0x10, 0x04, 0x04}), B({0x0C}));
  // A USB read that times out is no error: 10 04 02 gives nothing and the reading goes on.
  EXPECT_EQ(impressora_.LerStatusImpressora(0), TDAZoPosPrinterStatus{TDAZoPosTipoStatus::stPoucoPapel});
  EXPECT_EQ(std::count_if(log_.begin(), log_.end(), [](const std::string& l) { return l.starts_with("TX -> "); }), 3);
}

}  // namespace
