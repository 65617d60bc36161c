#pragma once
// Shared pieces of the device tests: a clock whose pauses are recorded, log reading with masked time stamps, and
// simulators of the spooler, the USB system and the Bluetooth platform.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "devices/transports/bluetooth.h"
#include "devices/transports/device.h"
#include "devices/transports/spooler.h"
#include "devices/transports/usb_devices.h"
#include "platform/rtl/datetime.h"

namespace devtest {

// Pauses are recorded instead of slept and move the tick forward; onSleep runs at each pause.
class TFakeClock {
 public:
  TFakeClock() {
    SetTickSource([this] {
      std::lock_guard lock(mutex_);
      return tick_;
    });
    SetSleepHandler([this](int ms) {
      {
        std::lock_guard lock(mutex_);
        sleeps_.push_back(ms);
        tick_ += ms;
      }
      if (onSleep) onSleep(ms);
    });
  }
  ~TFakeClock() {
    SetSleepHandler(nullptr);
    SetTickSource(nullptr);
  }
  std::vector<int> Sleeps() {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }
  std::function<void(int)> onSleep;

 private:
  std::mutex mutex_;
  int64_t tick_ = 1000000;
  std::vector<int> sleeps_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lines without their CR, time stamps replaced by "-- dd/mm hh:nn:ss:zzz ".
inline std::string MaskedLog(const std::filesystem::path& path) {
  static const std::regex stamp(R"(^-- \d\d/\d\d \d\d:\d\d:\d\d:\d\d\d )");
  std::istringstream in(ReadFile(path));
  std::string line, out;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += std::regex_replace(line, stamp, "-- dd/mm hh:nn:ss:zzz ") + "\n";
  }
  return out;
}

inline std::vector<std::string> LogLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(MaskedLog(path));
  std::string line;
  while (std::getline(in, line)) lines.push_back(line.substr(std::min<size_t>(line.size(), 22)));
  return lines;
}

// The message of opening the port, which must leave the device closed; "opened" when it opened.
inline std::string OpenError(const std::string& port) {
  TDAZoDevice device;
  device.SetPorta(port);
  try {
    device.Ativar();
  } catch (const EDAZoDeviceException& e) {
    EXPECT_FALSE(device.Ativo()) << port;
    return e.what();
  }
  return "opened";
}

// The spooler: printers, default, and every job with its printer, document name, data type and bytes.
class TFakeSpooler : public ISpooler {
 public:
  struct Job {
    std::string printer, document, dataType, bytes;
    bool finished = false;
  };
  std::vector<std::string> printers;
  int defaultPrinter = -1;
  // Refuses that step of a job: "start", "write" or "end"; a printer name refuses to open.
  std::string refuse;
  std::string refuseOpen;
  std::vector<Job> jobs;
  int open = 0;

  std::vector<std::string> Impressoras() override { return printers; }
  int ImpressoraPadrao() override { return defaultPrinter; }
  std::unique_ptr<ISpoolerPrinter> Abrir(const std::string& nome, std::string& erro) override;
};

// The USB system: interfaces per class and nodes opened as one end of a socket pair.
class TFakeUSB : public IUSBSystem {
 public:
  std::vector<std::pair<std::string, TUSBInterfaceInfo>> interfaces;
  // Node path -> the test's end of the pair, filled when the program opens it.
  std::vector<std::pair<std::string, int>> opened;
  std::vector<std::string> missing;

  void Add(const std::string& guid, TUSBInterfaceInfo info) { interfaces.emplace_back(guid, std::move(info)); }
  bool Listar(const std::string& classGUID, std::vector<TUSBInterfaceInfo>& out) override;
  int Abrir(const std::string& path) override;
  // The test's end of the node last opened.
  int Peer() const { return opened.empty() ? -1 : opened.back().second; }
  ~TFakeUSB() override {
    for (auto& o : opened) close(o.second);
  }
};

// One interface of the USB system.
inline TUSBInterfaceInfo UsbInfo(const std::string& vid, const std::string& pid, const std::string& path,
                                 const std::string& guid, const std::string& friendly = "") {
  TUSBInterfaceInfo i;
  i.VendorID = vid;
  i.ProductID = pid;
  i.Path = path;
  i.GUID = guid;
  i.Location = guid.substr(4);
  i.FriendlyName = friendly;
  return i;
}

// Every manager reaches the one fake system of the test.
class TForwardUSB : public IUSBSystem {
 public:
  explicit TForwardUSB(TFakeUSB& usb) : usb_(usb) {}
  bool Listar(const std::string& guid, std::vector<TUSBInterfaceInfo>& out) override { return usb_.Listar(guid, out); }
  int Abrir(const std::string& path) override { return usb_.Abrir(path); }

 private:
  TFakeUSB& usb_;
};

// The Bluetooth platform: paired devices, adapter power, one shared socket time-out, sockets over socket pairs
// that fail with an I/O error a number of times on demand.
class TFakeBluetooth : public IBluetoothManager {
 public:
  std::vector<TBluetoothDevice> paired;
  bool enabled = true;
  int enableCalls = 0;
  int timeOut = 5000;
  bool createFails = false;
  bool connectFails = false;
  // Sends that fail next, and the text they fail with.
  int failSends = 0;
  std::string failText = "java.io.IOException: Broken pipe";
  std::vector<std::string> connectedTo;
  std::vector<int> receiveTimeOuts;
  // The test's ends of the sockets, in creation order.
  std::vector<int> peers;
  std::mutex mutex;

  bool Enabled() override { return enabled; }
  void Enable() override {
    ++enableCalls;
    enabled = true;
  }
  std::vector<TBluetoothDevice> PairedDevices() override { return paired; }
  int SocketTimeOut() override { return timeOut; }
  void SetSocketTimeOut(int ms) override { timeOut = ms; }
  std::unique_ptr<IBluetoothSocket> CreateSocket(const TBluetoothDevice& device, const std::string& uuid,
                                                 bool secure) override;
  std::string lastUuid;
  bool lastSecure = true;
  ~TFakeBluetooth() override {
    for (int fd : peers) close(fd);
  }
};

}  // namespace devtest
