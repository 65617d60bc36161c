/*
 * Runs the serial side of TDAZoDevice against pseudo-terminals in place of real ports. A test that
 * needs a working port links a COM name to the slave end of a TPtyPeer before calling Ativar, then
 * plays the equipment through the master end. Tests that count pauses install a TFakeClock, which
 * records waits instead of sleeping, and TFakeLines supplies the modem lines a pseudo-terminal
 * lacks. Failure tests check the exception and the state the device is left in.
 */
#include <gtest/gtest.h>
#include <termios.h>

#include <filesystem>
#include <fstream>

#include "devices/transports/transports_fixture.h"
#include "devices/transports/device.h"
#include "devices/transports/device_serial.h"
#include "fakes/pty_peer.h"
#include "support/program_state_scope.h"
#include "support/temp_dir.h"

using devtest::TFakeClock;
using fakes::TPtyPeer;

namespace {

// Modem lines of a port without any: RTS and DTR recorded, CTS and DSR as the test sets them.
class TFakeLines : public ISerialLines {
 public:
  bool rts = false, dtr = false;
  // CTS reads false this many times, then true; -1 never.
  int ctsAfter = 0;
  int ctsReads = 0;
  void SetRTS(int, bool on) override { rts = on; }
  void SetDTR(int, bool on) override { dtr = on; }
  // The count is compared before it grows: with ctsAfter = 3, reads 0, 1 and 2 give false and the
  // fourth gives true. A negative ctsAfter leaves ctsReads untouched.
  bool CTS(int) override { return ctsAfter >= 0 && ctsReads++ >= ctsAfter; }
  bool DSR(int) override { return true; }
};

class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override { SetPastaDispositivos(dir_.Path().string()); }
  // The device folder's node for COMn points at the peer's pseudo-terminal.
  void Link(int com, const TPtyPeer& peer) {
    // COM numbers start at 1 and node names at 0, so COM3 becomes ttyS2. Linking the same number
    // twice in a test throws.
    std::filesystem::create_symlink(peer.SlavePath(), dir_ / ("ttyS" + std::to_string(com - 1)));
  }
  // First: it resets the program's state before the other members and after them.
  testsupport::TProgramStateScope estado_;
  testsupport::TempDir dir_;
};

TEST_F(SerialTest, OpeningConfiguresTheLineAndDiscardsPendingInput) {
  TPtyPeer peer;
  Link(3, peer);
  peer.Write("stale answer");
  // The bytes are on the program's side before it opens the port.
  for (int i = 0; i < 500 && peer.PendingAtSlave() < 12; ++i) peer.ReadSome(10);
  // The loop gives up after 500 rounds; without this check, the later count of 0 could pass
  // because the 12 bytes never came.
  ASSERT_EQ(peer.PendingAtSlave(), 12);
  TDAZoDevice device;
  device.SetPorta("COM3");
  device.SetParamsString("BAUD=19200 DATA=7 PARITY=E STOP=2");
  device.Ativar();
  ASSERT_TRUE(device.Ativo());

  termios t{};
  // On Linux the master end reports the slave's settings, which are the ones the device wrote.
  ASSERT_EQ(tcgetattr(peer.MasterFd(), &t), 0);
  // A pseudo-terminal keeps the rate and the stop bits; it forces eight bits without parity.
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_FALSE(t.c_cflag & CRTSCTS);
  EXPECT_FALSE(t.c_iflag & IXON);
  EXPECT_FALSE(t.c_lflag & ICANON);
  EXPECT_EQ(device.BytesParaLer(), 0);

  // Changes on an open port apply at once.
  device.SetBaud(38400);
  device.SetStop(TDAZoSerialStop::s1);
  ASSERT_EQ(tcgetattr(peer.MasterFd(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B38400));
  EXPECT_FALSE(t.c_cflag & CSTOPB);
  // One and a half stop bits are written as two.
  device.SetStop(TDAZoSerialStop::s1eMeio);
  ASSERT_EQ(tcgetattr(peer.MasterFd(), &t), 0);
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  // Rates without a constant of their own go through the free-rate call.
  EXPECT_NO_THROW(device.SetBaud(14400));
  device.SetBaud(19200);
  device.SetHandShake(TDAZoHandShake::hsRTS_CTS);
  ASSERT_EQ(tcgetattr(peer.MasterFd(), &t), 0);
  EXPECT_TRUE(t.c_cflag & CRTSCTS);
  // A new handshake must also undo the former one, so CRTSCTS has to be cleared as well as IXON
  // and IXOFF set.
  device.SetHandShake(TDAZoHandShake::hsXON_XOFF);
  ASSERT_EQ(tcgetattr(peer.MasterFd(), &t), 0);
  EXPECT_FALSE(t.c_cflag & CRTSCTS);
  EXPECT_TRUE(t.c_iflag & IXON);
  EXPECT_TRUE(t.c_iflag & IXOFF);
  EXPECT_EQ(t.c_cc[VSTOP], 0x13);
}

TEST_F(SerialTest, SendGoesInPiecesWithAPauseAfterEach) {
  TPtyPeer peer;
  Link(1, peer);
  TDAZoDevice device;
  device.SetArqLOG((dir_ / "serial.log").string());
  device.SetPorta("COM1");
  device.SetSendBytesCount(10);
  device.SetSendBytesInterval(50);
  device.Ativar();
  TFakeClock clock;
  std::vector<size_t> arrived;
  size_t total = 0;
  // Runs inside each pause and reads just what should be there by then: 10, 10, then min(30, 25) -
  // 20 = 5. This proves that each piece is out before its pause begins.
  clock.onSleep = [&](int) {
    size_t expected = std::min<size_t>(total + 10, 25);
    std::string piece = peer.Read(expected - total);
    total += piece.size();
    arrived.push_back(piece.size());
  };
  device.EnviaString("ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_EQ(arrived, (std::vector<size_t>{10, 10, 5}));
  EXPECT_EQ(clock.Sleeps(), (std::vector<int>{50, 50, 50}));
  std::vector<std::string> lines = devtest::LogLines(dir_ / "serial.log");
  auto send = std::find(lines.begin(), lines.end(), "  TDAZoDeviceSerial.EnviaString");
  ASSERT_NE(send, lines.end());
  // The serial log gives the configured piece size, so the last piece, of 5 bytes, also shows as
  // 10.
  EXPECT_EQ(std::vector<std::string>(send + 1, lines.end()),
            (std::vector<std::string>{"  BytesToSend:10", "  Sleep(50)", "  BytesToSend:10", "  Sleep(50)",
                                      "  BytesToSend:10", "  Sleep(50)"}));
}

TEST_F(SerialTest, ReadsByCountTerminatorAndPacket) {
  TPtyPeer peer;
  Link(1, peer);
  TDAZoDevice device;
  device.SetPorta("COM1");
  device.Ativar();
  peer.Write("ABC12\r\x06");
  // One burst is taken apart by count, by terminator, and by whatever waits. The carriage return
  // is consumed but not returned; if it stayed behind, the third read would begin with it.
  EXPECT_EQ(device.LeString(2000, 3), "ABC");
  EXPECT_EQ(device.LeString(2000, 0, "\r"), "12");
  EXPECT_EQ(device.LeString(2000), "\x06");
  peer.Write("Z");
  EXPECT_EQ(device.LeByte(2000), 'Z');
  // Nothing is waiting, so both reads run out of time. The error must leave the port open for the
  // sends below.
  EXPECT_THROW(device.LeString(30, 1), ESerialError);
  EXPECT_THROW(device.LeString(30, 0, "\r"), ESerialError);
  EXPECT_TRUE(device.Ativo());
  device.EnviaString("ok");
  EXPECT_EQ(peer.Read(2), "ok");
  device.EnviaByte(0x1B);
  EXPECT_EQ(peer.Read(1), "\x1B");
}

TEST_F(SerialTest, LimparDiscardsWhatWaits) {
  TPtyPeer peer;
  Link(1, peer);
  TDAZoDevice device;
  device.SetPorta("COM1");
  device.Ativar();
  peer.Write("old");
  // Reading one byte waits for the answer to arrive and leaves "ld" to discard. If that stayed,
  // the last read would give "ldn".
  EXPECT_EQ(device.LeString(2000, 1), "o");
  device.Limpar();
  peer.Write("new");
  EXPECT_EQ(device.LeString(2000, 3), "new");
}

TEST_F(SerialTest, PortThatTakesNothingFailsAfterTenTries) {
  TPtyPeer peer;
  Link(3, peer);
  TDAZoDevice device;
  device.SetPorta("COM3");
  device.SetTimeOutMilissegundos(20);
  device.SetSendBytesCount(1);
  device.Ativar();
  // Nobody reads the master, so the line's buffer fills and then every write takes nothing.
  try {
    device.EnviaString(std::string(256 * 1024, 'x'));
    ADD_FAILURE();
  } catch (const EDAZoDeviceException& e) {
    EXPECT_STREQ(e.what(), "Erro ao enviar dados para a porta: COM3");
  }
  EXPECT_TRUE(device.Ativo());
}

TEST_F(SerialTest, MissingNodeIsNotFoundAndLeavesTheDeviceClosed) {
  TDAZoDevice device;
  device.SetArqLOG((dir_ / "serial.log").string());
  device.SetPorta("COM9");
  try {
    device.Ativar();
    ADD_FAILURE();
  } catch (const EDAZoDeviceException& e) {
    EXPECT_STREQ(e.what(), "Porta COM9 não encontrada");
  }
  EXPECT_FALSE(device.Ativo());
  EXPECT_EQ(devtest::LogLines(dir_ / "serial.log").back(), "TDAZoDeviceSerial: Porta COM9 não encontrada");
}

TEST_F(SerialTest, PortHeldByAnotherOpenerIsRefused) {
  TPtyPeer peer;
  Link(2, peer);
  TBlockSerial other;
  // Stays in scope until the test ends, so the port is still held when the device tries to open
  // it.
  other.Connect("COM2");
  TDAZoDevice device;
  device.SetPorta("COM2");
  EXPECT_THROW(device.Ativar(), EDAZoDeviceException);
  EXPECT_FALSE(device.Ativo());
}

// No port is needed, as the setters check the range themselves. 49 and 4000001 lie just outside
// it, and a refused value leaves the former one in place.
TEST_F(SerialTest, RateAndDataBitsAreCheckedAndKeptOnRefusal) {
  TDAZoDevice device;
  try {
    device.SetBaud(49);
    ADD_FAILURE();
  } catch (const EDAZoDeviceException& e) {
    EXPECT_STREQ(e.what(),
                 "Valor deve estar na faixa de 50 a 4000000.\nNormalmente os equipamentos Seriais utilizam: 9600");
  }
  EXPECT_EQ(device.Baud(), 9600);
  device.SetBaud(4000000);
  EXPECT_EQ(device.Baud(), 4000000);
  EXPECT_THROW(device.SetBaud(4000001), EDAZoDeviceException);
  for (int bits : {4, 9}) {
    try {
      device.SetData(bits);
      ADD_FAILURE();
    } catch (const EDAZoDeviceException& e) {
      EXPECT_STREQ(e.what(), "Valor deve estar na faixa de 5 a 8.\nNormalmente os equipamentos Seriais utilizam: 7 ou 8");
    }
  }
  EXPECT_EQ(device.Data(), 8);
  device.SetData(5);
  EXPECT_EQ(device.Data(), 5);
}

// SetHardFlow(true) selects RTS/CTS, yet HardFlow() still reads false; SetHandShake makes the
// matching flag read true. Turning off a flow control that is not selected leaves the handshake
// alone.
TEST_F(SerialTest, FlowFlagsOnlySelectTheHandshake) {
  TDAZoDevice device;
  device.SetHardFlow(true);
  EXPECT_EQ(device.HandShake(), TDAZoHandShake::hsRTS_CTS);
  EXPECT_FALSE(device.HardFlow());
  EXPECT_EQ(device.ParamsString(), "HANDSHAKE=RTS/CTS");
  device.SetSoftFlow(false);
  EXPECT_EQ(device.HandShake(), TDAZoHandShake::hsRTS_CTS);
  device.SetHardFlow(false);
  EXPECT_EQ(device.HandShake(), TDAZoHandShake::hsNenhum);
  device.SetHandShake(TDAZoHandShake::hsXON_XOFF);
  EXPECT_TRUE(device.SoftFlow());
  EXPECT_FALSE(device.HardFlow());
  device.SetHandShake(TDAZoHandShake::hsRTS_CTS);
  EXPECT_TRUE(device.HardFlow());
  EXPECT_FALSE(device.SoftFlow());
}

TEST_F(SerialTest, HandshakeRaisesRtsAndOnLineWaitsForCts) {
  TPtyPeer peer;
  Link(1, peer);
  auto lines = std::make_shared<TFakeLines>();
  lines->ctsAfter = 3;
  TDAZoDevice device;
  device.Serial().SetLineStatus(lines);
  device.SetPorta("COM1");
  device.SetHandShake(TDAZoHandShake::hsRTS_CTS);
  // The three pauses expected below rely on this call, made while closed, not using up a CTS read.
  EXPECT_FALSE(device.EmLinha(1));
  device.Ativar();
  EXPECT_TRUE(lines->rts);
  TFakeClock clock;
  EXPECT_TRUE(device.EmLinha(1));
  EXPECT_EQ(clock.Sleeps(), (std::vector<int>{10, 10, 10}));

  lines->ctsAfter = -1;
  EXPECT_FALSE(device.EmLinha(1));
  // CTS never comes now, so the full second passes in 100 pauses of 10 ms, added to the 3 already
  // recorded.
  EXPECT_EQ(clock.Sleeps().size(), 3u + 100u);
}

TEST_F(SerialTest, WithoutHandshakeOnLineIsTheOpenState) {
  TPtyPeer peer;
  Link(1, peer);
  TDAZoDevice device;
  device.SetPorta("COM1");
  EXPECT_FALSE(device.EmLinha(1));
  device.Ativar();
  TFakeClock clock;
  EXPECT_TRUE(device.EmLinha(1));
  EXPECT_TRUE(clock.Sleeps().empty());
}

TEST_F(SerialTest, SearchListsThePortsThatOpen) {
  TPtyPeer first, held, fourth;
  Link(1, first);
  Link(2, held);
  Link(4, fourth);
  TBlockSerial other;
  other.Connect("COM2");
  // A node that is no terminal is not a serial port.
  std::ofstream(dir_ / "ttyS4") << "plain file";
  TDAZoDevice device;
  std::vector<std::string> found;
  // Of the six numbers tried, 1 and 4 open, 2 is held, 3 and 6 have no node, and 5 is the plain
  // file.
  device.AcharPortasSeriais(found, 6);
  EXPECT_EQ(found, (std::vector<std::string>{"COM1", "COM4"}));
  found.clear();
  device.AcharPortasSeriais(found, 0);
  EXPECT_TRUE(found.empty());
}

TEST_F(SerialTest, ConversationLogMatchesTheGoldenFile) {
  TPtyPeer peer;
  Link(3, peer);
  std::filesystem::path log = dir_ / "device.log";
  {
    // The inner block destroys the device before its log is read, so the comparison sees the
    // finished log.
    TDAZoDevice device;
    device.SetArqLOG(log.string());
    device.SetPorta("COM3");
    device.SetParamsString("BAUD=19200");
    device.SetSendBytesCount(10);
    device.Ativar();
    device.EnviaString("\x1B@ Caixa 01\n");
    EXPECT_EQ(peer.Read(12), "\x1B@ Caixa 01\n");
    peer.Write("\x06OK\r");
    EXPECT_EQ(device.LeString(2000, 1), "\x06");
    EXPECT_EQ(device.LeString(2000, 0, "\r"), "OK");
    device.Desativar();
  }
  // Time stamps are masked and carriage returns dropped; the rest must match exactly, including
  // the 12-byte send split at 10.
  EXPECT_EQ(devtest::MaskedLog(log), devtest::ReadFile(std::filesystem::path(DEVICE_TEST_DATA) / "serial_conversation.log"));
}

}  // namespace
