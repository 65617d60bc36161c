#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "devices/transports/transports_fixture.h"
#include "devices/transports/device.h"
#include "devices/transports/device_raw.h"
#include "devices/transports/spooler.h"
#include "fakes/pty_peer.h"
#include "support/program_state_scope.h"

using devtest::TFakeSpooler;

namespace {

TEST(HookTest, OpenAndCloseCallTheCallersRoutines) {
  TDAZoDevice device;
  std::vector<std::string> calls;
  device.SetHookAtivar([&](const std::string& port, const std::string& params) { calls.push_back(port + "|" + params); });
  device.SetHookDesativar([&](const std::string& port) { calls.push_back("off " + port); });
  device.SetBaud(19200);
  device.SetPorta("DLL:vendor");
  device.Ativar();
  device.Desativar();
  EXPECT_EQ(calls, (std::vector<std::string>{"DLL:vendor|BAUD=19200 DATA=8 PARITY=N STOP=1 HANDSHAKE= MAXBANDWIDTH=0 "
                                             "SENDBYTESCOUNT=0 SENDBYTESINTERVAL=0",
                                             "off DLL:vendor"}));
}

TEST(HookTest, ReadsFollowWhatTheRoutineReturns) {
  TDAZoDevice device;
  std::deque<AnsiString> pieces;
  std::vector<int> asked;
  device.SetHookLeString([&](int numBytes, int, AnsiString& retorno) {
    asked.push_back(numBytes);
    if (!pieces.empty()) {
      retorno = pieces.front();
      pieces.pop_front();
    }
  });
  device.SetPorta("DLL");
  device.Ativar();

  // Answer and terminator in one piece: one call.
  pieces = {"STATUS\r", "more"};
  EXPECT_EQ(device.LeString(1000, 0, "\r"), "STATUS");
  EXPECT_EQ(asked, (std::vector<int>{1}));

  // No count and no terminator: asks for one byte and stops at the first bytes.
  asked.clear();
  pieces = {"ABC", "DEF"};
  EXPECT_EQ(device.LeString(1000), "ABC");
  EXPECT_EQ(asked, (std::vector<int>{1}));

  // A count collects pieces until it is reached.
  asked.clear();
  pieces = {"AB", "CD", "EF"};
  EXPECT_EQ(device.LeString(1000, 5), "ABCDEF");
  EXPECT_EQ(asked, (std::vector<int>{5, 5, 5}));

  // A terminator is looked for only at the end of a piece; inside one it stays.
  pieces = {"A\rB", "C\r"};
  EXPECT_EQ(device.LeString(1000, 0, "\r"), "A\rB");

  // Nothing comes: the loop ends at the deadline with nothing.
  pieces.clear();
  EXPECT_EQ(device.LeString(20, 3), "");
}

// A vendor library's read as the USB printer libraries do it: whatever the port holds now, at once.
TEST(HookTest, WaitingForAnAnswerPausesBetweenEmptyReads) {
  fakes::TPtyPeer impressora;
  const int porta = ::open(impressora.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(porta, 0);
  termios modo{};
  ASSERT_EQ(tcgetattr(porta, &modo), 0);
  cfmakeraw(&modo);
  ASSERT_EQ(tcsetattr(porta, TCSANOW, &modo), 0);

  TDAZoDevice device;
  int leituras = 0;
  device.SetHookLeString([&](int numBytes, int, AnsiString& retorno) {
    ++leituras;
    char buffer[64];
    const ssize_t n = ::read(porta, buffer, std::min<size_t>(sizeof buffer, static_cast<size_t>(numBytes)));
    if (n > 0) retorno.assign(buffer, static_cast<size_t>(n));
  });
  device.SetPorta("DLL");
  device.Ativar();

  // The answer comes after a while; the reads in between find nothing.
  std::thread resposta([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    impressora.Write("_EPSON");
  });
  EXPECT_EQ(device.LeString(2000, 6), "_EPSON");
  resposta.join();
  // Asking again at once would be many thousands of calls in 150 ms.
  EXPECT_LT(leituras, 150);

  // Nothing at all: the wait ends at its deadline, a few dozen reads later.
  leituras = 0;
  EXPECT_EQ(device.LeString(200, 6), "");
  EXPECT_LT(leituras, 150);
  EXPECT_GT(leituras, 1);
  ::close(porta);
}

TEST(HookTest, UnassignedRoutinesDoNothingAndErrorsPropagate) {
  TDAZoDevice device;
  device.SetPorta("DLL");
  device.Ativar();
  device.EnviaString("x");
  EXPECT_EQ(device.LeString(10, 2), "");
  EXPECT_EQ(device.LeByte(10), 0);
  device.Limpar();
  device.Desativar();

  device.SetHookEnviaString([](const AnsiString&) { throw EDAZoException("Impressora desligada"); });
  device.Ativar();
  try {
    device.EnviaString("x");
    ADD_FAILURE();
  } catch (const EDAZoException& e) {
    EXPECT_STREQ(e.what(), "Impressora desligada");
  }
  EXPECT_TRUE(device.Ativo());
}

class RawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    spooler_ = std::make_shared<TFakeSpooler>();
    spooler_->printers = {"Escritorio", "Caixa", "\\\\server\\Balcao"};
    SetSpooler(spooler_);
  }
  std::string JobPrinter(const std::string& port) {
    TDAZoDevice device;
    device.SetPorta(port);
    device.Ativar();
    device.EnviaString("x");
    return spooler_->jobs.empty() ? "" : spooler_->jobs.back().printer;
  }
  // First: it resets the program's state before the other members and after them.
  testsupport::TProgramStateScope estado_;
  std::shared_ptr<TFakeSpooler> spooler_;
};

TEST_F(RawTest, PortsFindTheirPrinter) {
  spooler_->defaultPrinter = 1;
  EXPECT_EQ(JobPrinter("*"), "Caixa");
  spooler_->defaultPrinter = -1;
  EXPECT_EQ(JobPrinter("*"), "Escritorio");
  EXPECT_EQ(JobPrinter("RAW:caixa"), "Caixa");
  EXPECT_EQ(JobPrinter("raw:Balcao"), "\\\\server\\Balcao");
  EXPECT_EQ(JobPrinter("RAW:\\\\server\\Balcao"), "\\\\server\\Balcao");
  EXPECT_EQ(JobPrinter("CAIXA"), "Caixa");
  EXPECT_EQ(devtest::OpenError("RAW:Cozinha"), "Impressora não encontrada [Cozinha]");
  spooler_->printers.clear();
  EXPECT_EQ(devtest::OpenError("*"), "Erro Nenhuma impressora Padrão foi detectada");
}

TEST_F(RawTest, EachSendIsOneRawJobWithTheExactBytes) {
  TDAZoDevice device;
  device.SetPorta("RAW:Caixa");
  device.Ativar();
  const std::string bytes("\x1B@\x00\xFF\xE7 total\n", 11);
  device.EnviaString(bytes);
  device.SetNomeDocumento("Cupom 33");
  device.EnviaString("second");
  ASSERT_EQ(spooler_->jobs.size(), 2u);
  EXPECT_EQ(spooler_->jobs[0].document, "TDAZoDevice");
  EXPECT_EQ(spooler_->jobs[0].dataType, "RAW");
  EXPECT_EQ(spooler_->jobs[0].bytes, bytes);
  EXPECT_TRUE(spooler_->jobs[0].finished);
  EXPECT_EQ(spooler_->jobs[1].document, "Cupom 33");
  EXPECT_EQ(spooler_->jobs[1].bytes, "second");
  EXPECT_EQ(spooler_->open, 0);
  EXPECT_EQ(device.LeString(10, 1), "");
  EXPECT_EQ(device.BytesParaLer(), 0);
}

TEST_F(RawTest, RefusedJobIsReportedAfterThePrinterIsReleased) {
  for (const char* step : {"start", "write", "end"}) {
    spooler_->refuse = step;
    TDAZoDevice device;
    device.SetPorta("RAW:Caixa");
    device.Ativar();
    try {
      device.EnviaString("receipt");
      ADD_FAILURE() << step;
    } catch (const EDAZoDeviceException& e) {
      EXPECT_NE(std::string(e.what()).find("The printer is out of paper"), std::string::npos) << step;
    }
    EXPECT_EQ(spooler_->open, 0) << step;
    EXPECT_TRUE(device.Ativo());
  }
  spooler_->refuse.clear();
  spooler_->refuseOpen = "Caixa";
  TDAZoDevice device;
  device.SetPorta("RAW:Caixa");
  device.Ativar();
  try {
    device.EnviaString("receipt");
    ADD_FAILURE();
  } catch (const EDAZoDeviceException& e) {
    EXPECT_STREQ(e.what(), "Impressora não encontrada [Caixa]");
  }
}

TEST_F(RawTest, PrinterPortsAreListed) {
  TDAZoDevice device;
  std::vector<std::string> ports;
  device.AcharPortasRAW(ports);
  EXPECT_EQ(ports, (std::vector<std::string>{"RAW:Escritorio", "RAW:Caixa", "RAW:\\\\server\\Balcao"}));
}

// The program's own spooler, where this machine has a print queue.
TEST(CupsSpoolerTest, ListsQueuesAndTheDefaultWithinTheList) {
  // Only a local scheduler is asked: without one the library would look for printers on the network.
  if (!std::filesystem::exists("/run/cups/cups.sock")) GTEST_SKIP() << "no local print scheduler";
  std::shared_ptr<ISpooler> cups = CriarSpoolerCups();
  std::vector<std::string> printers = cups->Impressoras();
  if (printers.empty()) GTEST_SKIP() << "no print queue on this machine";
  int def = cups->ImpressoraPadrao();
  EXPECT_GE(def, -1);
  EXPECT_LT(def, static_cast<int>(printers.size()));
  std::string erro;
  EXPECT_NE(cups->Abrir(printers.front(), erro), nullptr) << erro;
  EXPECT_EQ(cups->Abrir("velmora-no-such-queue", erro), nullptr);
}

}  // namespace
