/*
 * Implements the simulated spooler, USB system and Bluetooth platform that the device tests use.
 * Each fake hands the program an object or descriptor and keeps the other side for the test: print
 * jobs stay in the spooler, and socket pairs carry USB and Bluetooth bytes. Printers and Bluetooth
 * sockets refer back to the fake that made them, so it must outlive them.
 */
#include "devices/transports/transports_fixture.h"

#include <poll.h>

#include <cerrno>

namespace devtest {

namespace {

class TFakePrinter : public ISpoolerPrinter {
 public:
  TFakePrinter(TFakeSpooler& spooler, std::string name) : spooler_(spooler), name_(std::move(name)) {}
  ~TFakePrinter() override { --spooler_.open; }
  bool IniciarDocumento(const std::string& doc, const std::string& type, std::string& erro) override {
    if (spooler_.refuse == "start") return Refuse(erro);
    spooler_.jobs.push_back({name_, doc, type, "", false});
    return true;
  }
  bool Gravar(const std::string& bytes, std::string& erro) override {
    if (spooler_.refuse == "write") return Refuse(erro);
    // Needs a document started first, as the bytes go to the spooler's newest job. A refused start
    // adds no job.
    spooler_.jobs.back().bytes += bytes;
    return true;
  }
  bool TerminarDocumento(std::string& erro) override {
    if (spooler_.refuse == "end") return Refuse(erro);
    spooler_.jobs.back().finished = true;
    return true;
  }

 private:
  bool Refuse(std::string& erro) {
    erro = "The printer is out of paper";
    return false;
  }
  TFakeSpooler& spooler_;
  std::string name_;
};

class TFakeBtSocket : public IBluetoothSocket {
 public:
  TFakeBtSocket(TFakeBluetooth& manager, int fd, std::string name) : manager_(manager), fd_(fd), name_(std::move(name)) {}
  ~TFakeBtSocket() override { Close(); }
  void Connect() override {
    // Failure is silent here: no exception is thrown, and the caller learns of it only because
    // Connected() stays false.
    if (manager_.connectFails) return;
    connected_ = true;
    manager_.connectedTo.push_back(name_);
  }
  bool Connected() const override { return connected_; }
  void Send(const std::string& data) override {
    {
      std::lock_guard lock(manager_.mutex);
      if (manager_.failSends > 0) {
        // Counts down to recovery: with failSends = 2, two sends throw and the third goes through.
        --manager_.failSends;
        throw EBluetoothError(manager_.failText);
      }
    }
    if (::send(fd_, data.data(), data.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(data.size()))
      throw EBluetoothError("IOException: send");
  }
  std::string Receive(int timeOutMs) override {
    manager_.receiveTimeOuts.push_back(timeOutMs);
    pollfd p{fd_, POLLIN, 0};
    // A time-out, a poll error and a connection ended by the peer all come back as an empty
    // string.
    if (poll(&p, 1, timeOutMs) <= 0) return {};
    char buf[1024];
    ssize_t n = read(fd_, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }
  void Close() override {
    // Forgetting the descriptor makes a second Close harmless, such as the destructor's after an
    // explicit one; the number may belong to another file by then.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    connected_ = false;
  }

 private:
  TFakeBluetooth& manager_;
  int fd_;
  std::string name_;
  bool connected_ = false;
};

}  // namespace

std::unique_ptr<ISpoolerPrinter> TFakeSpooler::Abrir(const std::string& nome, std::string& erro) {
  if (nome == refuseOpen) {
    erro = "not found";
    return nullptr;
  }
  ++open;
  return std::make_unique<TFakePrinter>(*this, nome);
}

bool TFakeUSB::Listar(const std::string& classGUID, std::vector<TUSBInterfaceInfo>& out) {
  for (auto& [guid, info] : interfaces)
    if (guid == classGUID) out.push_back(info);
  return true;
}

int TFakeUSB::Abrir(const std::string& path) {
  for (const std::string& m : missing)
    if (m == path) {
      errno = ENOENT;
      return -1;
    }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair) != 0) return -1;
  // The test's end is closed by the fake's destructor; the returned end is the caller's to close.
  // Both are non-blocking.
  opened.emplace_back(path, pair[1]);
  return pair[0];
}

std::unique_ptr<IBluetoothSocket> TFakeBluetooth::CreateSocket(const TBluetoothDevice& device,
                                                               const std::string& uuid, bool secure) {
  // Recorded before the failure check, so a test can inspect the request even when createFails is
  // set.
  lastUuid = uuid;
  lastSecure = secure;
  if (createFails) return nullptr;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return nullptr;
  peers.push_back(pair[1]);
  return std::make_unique<TFakeBtSocket>(*this, pair[0], device.Name);
}

}  // namespace devtest
