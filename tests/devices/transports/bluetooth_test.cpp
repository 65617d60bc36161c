/*
 * Drives TDAZoDevice on BTH: ports against a fake Bluetooth manager, then checks the program's own
 * manager where no Bluetooth stack exists. The manager is one program-wide setting: it is
 * installed before a device opens and set back to null when the test ends. What a device sends is
 * read from the fake's latest peer descriptor, and what a test writes to that peer is what the
 * device reads.
 */
#include <gtest/gtest.h>
#include <bluetooth/bluetooth.h>
#include <bluetooth/rfcomm.h>
#include <sys/socket.h>

#include "devices/transports/transports_fixture.h"
#include "devices/transports/device.h"
#include "devices/transports/device_bluetooth.h"

using devtest::TFakeBluetooth;
using devtest::TFakeClock;

namespace {

class BluetoothTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bt_ = std::make_shared<TFakeBluetooth>();
    bt_->paired = {{"JBL Tune", "00:11:22:33:44:01", 0x240404},
                   {"MPT-II", "00:11:22:33:44:02", 0x0680},
                   {"MPT-III", "00:11:22:33:44:03", 0x0680}};
    SetBluetoothManager(bt_);
  }
  void TearDown() override { SetBluetoothManager(nullptr); }
  // Blocks until enough bytes have come, or returns fewer when the stream ends or fails. It reads
  // the latest peer only, so after a reopening it sees just the new connection's bytes.
  std::string Received(size_t bytes) {
    std::string data;
    char buf[8192];
    while (data.size() < bytes) {
      ssize_t n = ::read(bt_->peers.back(), buf, sizeof buf);
      if (n <= 0) break;
      data.append(buf, static_cast<size_t>(n));
    }
    return data;
  }
  std::shared_ptr<TFakeBluetooth> bt_;
};

TEST_F(BluetoothTest, PortNamesTheStartOfAPairedDevice) {
  struct Case {
    const char* port;
    const char* device;
  };
  // Names match by their start, ignoring case and outer spaces, and the first paired entry that
  // fits wins: "mpt" fits both MPT-II and MPT-III and gives MPT-II, while an empty name gives the
  // first entry, JBL Tune.
  const Case cases[] = {{"BTH:mpt", "MPT-II"}, {"bth:MPT-III", "MPT-III"}, {"BTH:", "JBL Tune"}, {"BTH: jbl ", "JBL Tune"}};
  for (const Case& c : cases) {
    TDAZoDevice device;
    device.SetPorta(c.port);
    device.Ativar();
    EXPECT_EQ(bt_->connectedTo.back(), c.device) << c.port;
    EXPECT_EQ(device.DeviceBlueTooth().BlueToothDevice().Name, c.device);
    device.Desativar();
    EXPECT_EQ(device.DeviceBlueTooth().BlueToothSocket(), nullptr);
  }
  EXPECT_EQ(bt_->lastUuid, "00001101-0000-1000-8000-00805F9B34FB");
  EXPECT_FALSE(bt_->lastSecure);
}

TEST_F(BluetoothTest, OnlyPrintersAreListedUnlessAllAreAsked) {
  bt_->enabled = false;
  TDAZoDevice device;
  std::vector<std::string> ports;
  device.AcharPortasBlueTooth(ports, false);
  EXPECT_EQ(ports, (std::vector<std::string>{"BTH:MPT-II", "BTH:MPT-III"}));
  // Listing switches the adapter on by itself; the second listing finds it on, so the count stays
  // at 1.
  EXPECT_EQ(bt_->enableCalls, 1);
  ports.clear();
  device.AcharPortasBlueTooth(ports, true);
  EXPECT_EQ(ports, (std::vector<std::string>{"BTH:JBL Tune", "BTH:MPT-II", "BTH:MPT-III"}));
  EXPECT_EQ(bt_->enableCalls, 1);
}

TEST_F(BluetoothTest, DisabledAdapterIsEnabledBeforeConnecting) {
  bt_->enabled = false;
  TDAZoDevice device;
  device.SetPorta("BTH:MPT");
  device.Ativar();
  EXPECT_TRUE(bt_->enabled);
  EXPECT_EQ(bt_->enableCalls, 1);
}

TEST_F(BluetoothTest, ConnectionFailuresNameThePortOrTheDevice) {
  EXPECT_EQ(devtest::OpenError("BTH:Zebra"), "Dispositivo [BTH:Zebra] não encontrado ou não pareado");
  bt_->createFails = true;
  EXPECT_EQ(devtest::OpenError("BTH:MPT"), "Erro ao conectar com Dispositivo [MPT-II]");
  // Cleared so that the next attempt gets past creating the socket and fails in the connect step
  // instead.
  bt_->createFails = false;
  bt_->connectFails = true;
  EXPECT_EQ(devtest::OpenError("BTH:MPT"), "Erro ao conectar com Dispositivo [MPT-II]");
}

TEST_F(BluetoothTest, SendPausesForTheBytesAtNinetySixHundredPerSecond) {
  TDAZoDevice device;
  device.SetPorta("BTH:MPT");
  device.Ativar();
  TFakeClock clock;
  std::string big(4800, 'x');
  std::thread reader([&] { EXPECT_EQ(Received(4800), big); });
  device.EnviaString(big);
  reader.join();
  device.EnviaString("0123456789");
  EXPECT_EQ(Received(10), "0123456789");
  // 4800 bytes at 9600 per second take 500 ms. Ten bytes would take about 1 ms, but the pause does
  // not go below 100 ms.
  EXPECT_EQ(clock.Sleeps(), (std::vector<int>{500, 100}));
}

TEST_F(BluetoothTest, BrokenConnectionIsReopenedUpToFiveTimes) {
  TDAZoDevice device;
  device.SetPorta("BTH:MPT");
  device.Ativar();
  TFakeClock clock;
  // Three failed sends cost three reopenings: with the first connection that makes four, and the
  // fourth attempt delivers the text. Four attempts go with four pauses of 100 ms.
  bt_->failSends = 3;
  device.EnviaString("cupom");
  EXPECT_EQ(Received(5), "cupom");
  EXPECT_EQ(bt_->connectedTo.size(), 4u);
  EXPECT_EQ(clock.Sleeps(), (std::vector<int>{100, 100, 100, 100}));

  // The first try and five reopened ones use up all six failures, so the error gets out; 4 + 5
  // gives nine connections.
  bt_->failSends = 6;
  EXPECT_THROW(device.EnviaString("lost"), EBluetoothError);
  EXPECT_EQ(bt_->connectedTo.size(), 9u);

  // Reopening depends on the error's text: with this one a single failure is raised at once and
  // the count stays at nine.
  bt_->failSends = 1;
  bt_->failText = "Tempo esgotado";
  EXPECT_THROW(device.EnviaString("x"), EBluetoothError);
  EXPECT_EQ(bt_->connectedTo.size(), 9u);
}

TEST_F(BluetoothTest, ReadsCollectPacketsAndKeepTheRest) {
  TDAZoDevice device;
  device.SetPorta("BTH:MPT");
  device.Ativar();
  int peer = bt_->peers.back();
  ::send(peer, "OK", 2, 0);
  // A time-out of 0 is the transport's own 5000 ms.
  EXPECT_EQ(device.DeviceBlueTooth().LeString(0, 2), "OK");
  EXPECT_EQ(bt_->receiveTimeOuts.back(), 5000);
  ::send(peer, "ABCDEF", 6, 0);
  // Two of the six bytes are taken and "CDEF" stays buffered; the next read finds its terminator
  // there and returns "CDE" without it.
  EXPECT_EQ(device.LeString(1000, 2), "AB");
  EXPECT_EQ(device.LeString(1000, 0, "F"), "CDE");
  ::send(peer, "ab", 2, 0);
  EXPECT_EQ(device.LeString(30, 5), "ab");
  EXPECT_EQ(device.LeString(30, 0, "\r"), "");
  ::send(peer, "\x06", 1, 0);
  EXPECT_EQ(device.LeString(1000), "\x06");
}

TEST_F(BluetoothTest, DevicesShareOneSocketTimeOut) {
  TDAZoDevice first, second;
  first.SetPorta("BTH:MPT-II");
  second.SetPorta("BTH:MPT-III");
  first.Ativar();
  second.Ativar();
  first.SetTimeOutMilissegundos(1234);
  EXPECT_EQ(second.DeviceBlueTooth().TimeOutMilissegundos(), 1234);
  EXPECT_EQ(bt_->timeOut, 1234);
}

// The program's own manager on a machine without a Bluetooth adapter: nothing paired, no connection, no crash.
TEST(BlueZManagerTest, WithoutAnAdapterNothingIsFoundOrConnected) {
  int probe = ::socket(AF_BLUETOOTH, SOCK_STREAM, BTPROTO_RFCOMM);
  if (probe >= 0) {
    ::close(probe);
    GTEST_SKIP() << "this machine has a Bluetooth stack";
  }
  std::shared_ptr<IBluetoothManager> bluez = CriarBluetoothBlueZ();
  SetBluetoothManager(bluez);
  EXPECT_EQ(bluez->SocketTimeOut(), 5000);
  bluez->SetSocketTimeOut(200);
  EXPECT_EQ(devtest::OpenError("BTH:velmora-no-such-printer"),
            "Dispositivo [BTH:velmora-no-such-printer] não encontrado ou não pareado");
  // A socket object comes back even with no adapter. Connect does not raise either, so callers
  // have to ask Connected; only Send raises.
  std::unique_ptr<IBluetoothSocket> socket =
      bluez->CreateSocket({"MPT-II", "00:11:22:33:44:55", 0x0680}, kUUIDPortaSerial, false);
  ASSERT_NE(socket, nullptr);
  socket->Connect();
  EXPECT_FALSE(socket->Connected());
  EXPECT_THROW(socket->Send("x"), EBluetoothError);
  EXPECT_EQ(socket->Receive(10), "");
  SetBluetoothManager(nullptr);
}

TEST(BluetoothNoManagerTest, WithoutAPlatformManagerTheTimeOutIsFiveSeconds) {
  SetBluetoothManager(std::make_shared<TFakeBluetooth>());
  TDAZoDevice device;
  EXPECT_EQ(device.DeviceBlueTooth().TimeOutMilissegundos(), 5000);
  // The three calls differ only in the class number, so that alone decides what counts as a
  // printer.
  EXPECT_TRUE(TDAZoDeviceBlueTooth::IsPrinterDevice({"", "", 0x0680}));
  EXPECT_FALSE(TDAZoDeviceBlueTooth::IsPrinterDevice({"", "", 0x0404}));
  EXPECT_FALSE(TDAZoDeviceBlueTooth::IsPrinterDevice({"", "", 0x0200}));
  SetBluetoothManager(nullptr);
}

}  // namespace
