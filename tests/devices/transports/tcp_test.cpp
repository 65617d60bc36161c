/*
 * Checks the TCP side of TDAZoDevice over real loopback connections. TNetworkPrinter plays the
 * equipment: its Serve loop collects incoming bytes and may answer, while the test waits in
 * Received or Send for that loop to reach the state it needs. The mutex guards the bytes, the
 * descriptor and the closed flag they share, and the condition variable announces changes. The
 * tests cover splitting the port string, sending in pieces, time-outs, a refused connection and
 * discarding input.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "devices/transports/transports_fixture.h"
#include "devices/transports/device.h"
#include "devices/transports/device_tcp.h"
#include "fakes/loopback_server.h"
#include "support/temp_dir.h"

namespace {

// A network printer: records what it receives; after `request` bytes it writes `reply`.
class TNetworkPrinter {
 public:
  explicit TNetworkPrinter(size_t request = 0, std::string reply = "") : request_(request), reply_(std::move(reply)) {}
  ~TNetworkPrinter() { server_.Stop(); }
  int Port() const { return server_.Port(); }
  // What came, once `bytes` did (or the connection ended).
  std::string Received(size_t bytes) {
    // The ten-second limit turns a stalled transfer into a failed comparison rather than a hang,
    // since whatever has come so far is returned.
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return received_.size() >= bytes || closed_; });
    return received_;
  }
  void Send(const std::string& bytes) {
    // Opening the device can finish before Serve has stored the descriptor, hence the wait. The
    // lock is held through the send, so Serve cannot clear fd_ halfway.
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return fd_ >= 0; });
    ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }

 private:
  void Serve(int fd) {
    {
      std::lock_guard lock(mutex_);
      fd_ = fd;
    }
    changed_.notify_all();
    bool replied = false;
    char buf[4096];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      std::lock_guard lock(mutex_);
      received_.append(buf, static_cast<size_t>(n));
      // Compares the running total, not one read, because the request may come split: pieces of 4,
      // 4 and 2 bytes reach a request of 10 only at the last. The reply goes out once.
      if (!replied && request_ > 0 && received_.size() >= request_) {
        ::send(fd, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        replied = true;
      }
      changed_.notify_all();
    }
    // Waking the waiters here lets Received return early when the connection ends before enough
    // bytes have come.
    std::lock_guard lock(mutex_);
    closed_ = true;
    fd_ = -1;
    changed_.notify_all();
  }

  size_t request_;
  std::string reply_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string received_;
  bool closed_ = false;
  int fd_ = -1;
  // Declared last so that the mutex, the buffer and the other members Serve uses exist before the
  // server can call it.
  fakes::TLoopbackServer server_{[this](int fd) { Serve(fd); }};
};

std::string Port(int port) { return "TCP:127.0.0.1:" + std::to_string(port); }

TEST(TcpTest, PortStringSplitsIntoAddressAndPort) {
  struct Case {
    const char* port;
    const char* ip;
    const char* tcpPort;
  };
  // A missing or empty port becomes 9100, and a longer one is cut to five characters, so 1234567
  // gives 12345. "TCP:" alone gives an empty address.
  const Case cases[] = {{"TCP:10.1.1.9", "10.1.1.9", "9100"},
                        {"TCP:10.1.1.9:6001", "10.1.1.9", "6001"},
                        {"TCP:10.1.1.9:1234567", "10.1.1.9", "12345"},
                        {"TCP:impressora.local:", "impressora.local", "9100"},
                        {"TCP:", "", "9100"}};
  for (const Case& c : cases) {
    std::string ip, port;
    TDAZoDeviceTCP::DividirPorta(c.port, ip, port);
    EXPECT_EQ(ip, c.ip) << c.port;
    EXPECT_EQ(port, c.tcpPort) << c.port;
  }
}

TEST(TcpTest, SendsEveryPieceAndReadsTheStatusAnswer) {
  TNetworkPrinter printer(10, "\x10\x0FOK\r\x06");
  testsupport::TempDir dir;
  TDAZoDevice device;
  device.SetArqLOG((dir / "tcp.log").string());
  device.SetPorta(Port(printer.Port()));
  device.SetSendBytesCount(4);
  device.Ativar();
  EXPECT_EQ(device.DeviceTCP().IP(), "127.0.0.1");
  device.EnviaString("ABCDEFGHIJ");
  EXPECT_EQ(printer.Received(10), "ABCDEFGHIJ");
  EXPECT_EQ(device.LeString(5000, 2), "\x10\x0F");
  EXPECT_EQ(device.LeString(5000, 0, "\r"), "OK");
  EXPECT_EQ(device.LeString(5000), "\x06");
  device.Desativar();

  std::vector<std::string> lines = devtest::LogLines(dir / "tcp.log");
  std::vector<std::string> pieces;
  for (const std::string& l : lines)
    if (l.rfind("  BytesToSend:", 0) == 0) pieces.push_back(l);
  // Here the log shows the real size of each piece, so 10 bytes in fours end with a 2.
  EXPECT_EQ(pieces, (std::vector<std::string>{"  BytesToSend:4", "  BytesToSend:4", "  BytesToSend:2"}));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  IP:127.0.0.1, Porta:" + std::to_string(printer.Port())),
            lines.end());
}

TEST(TcpTest, ReadTimeOutRaisesTheSocketErrorAndKeepsTheDeviceOpen) {
  TNetworkPrinter printer;
  TDAZoDevice device;
  device.SetPorta(Port(printer.Port()));
  device.Ativar();
  EXPECT_THROW(device.LeString(30, 1), ESocketError);
  EXPECT_THROW(device.LeString(30, 0, "\r"), ESocketError);
  EXPECT_THROW(device.LeString(30), ESocketError);
  EXPECT_TRUE(device.Ativo());
  // Bytes that came before a time-out are not lost.
  printer.Send("AB");
  EXPECT_THROW(device.LeString(200, 3), ESocketError);
  printer.Send("C");
  EXPECT_EQ(device.LeString(5000, 3), "ABC");
}

TEST(TcpTest, RefusedConnectionRaisesAndLeavesTheDeviceClosed) {
  // Binding to port 0 lets the system pick a free port, and getsockname tells which. Closing the
  // socket leaves nobody listening there, so the connection is refused.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  ::close(fd);
  TDAZoDevice device;
  device.SetPorta(Port(port));
  try {
    device.Ativar();
    ADD_FAILURE();
  } catch (const ESocketError& e) {
    EXPECT_EQ(e.ErrorCode(), ECONNREFUSED);
  }
  EXPECT_FALSE(device.Ativo());
}

TEST(TcpTest, LimparDiscardsWhatIsWaiting) {
  TNetworkPrinter printer;
  TDAZoDevice device;
  device.SetPorta(Port(printer.Port()));
  device.Ativar();
  printer.Send("old status");
  // Wait for the bytes to be there, as a printer's answer would be.
  EXPECT_EQ(device.LeString(5000, 1), "o");
  // "old status" has 10 bytes and one is read, so 9 must be waiting. Clearing sooner could let
  // late bytes through ahead of "new". The poll has no descriptors and only sleeps, for about 5
  // seconds at most in all.
  for (int i = 0; i < 500 && device.BytesParaLer() < 9; ++i) ::poll(nullptr, 0, 10);
  EXPECT_EQ(device.BytesParaLer(), 9);
  device.Limpar();
  EXPECT_EQ(device.BytesParaLer(), 0);
  printer.Send("new");
  EXPECT_EQ(device.LeString(5000, 3), "new");
}

}  // namespace
