#pragma once
// Classic Bluetooth as the Bluetooth transport sees it: the adapter's power, the paired devices with name and
// class of device, and RFCOMM client sockets. The program's manager is BlueZ; tests give their own. The manager
// is the process's, so its socket time-out is shared by every connection.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/transports/device_types.h"

struct TBluetoothDevice {
  std::string Name;
  std::string Address;
  uint32_t ClassOfDevice = 0;
};

// A send or receive failure of the socket; the text of a broken connection contains "IOException".
class EBluetoothError : public EDAZoDeviceException {
 public:
  using EDAZoDeviceException::EDAZoDeviceException;
};

class IBluetoothSocket {
 public:
  virtual ~IBluetoothSocket() = default;
  virtual void Connect() = 0;
  virtual bool Connected() const = 0;
  // Raises EBluetoothError.
  virtual void Send(const std::string& dados) = 0;
  // What arrives within the time-out; empty when nothing did.
  virtual std::string Receive(int timeOutMs) = 0;
  virtual void Close() = 0;
};

class IBluetoothManager {
 public:
  virtual ~IBluetoothManager() = default;
  virtual bool Enabled() = 0;
  virtual void Enable() = 0;
  // In the platform's order.
  virtual std::vector<TBluetoothDevice> PairedDevices() = 0;
  virtual int SocketTimeOut() = 0;
  virtual void SetSocketTimeOut(int milissegundos) = 0;
  // Null when no socket can be made.
  virtual std::unique_ptr<IBluetoothSocket> CreateSocket(const TBluetoothDevice& device, const std::string& uuid,
                                                         bool secure) = 0;
};

// The Serial Port Profile, which every connection asks for.
inline constexpr const char* kUUIDPortaSerial = "00001101-0000-1000-8000-00805F9B34FB";

// The process's manager (BlueZ unless one was set); null when the platform has none.
IBluetoothManager* BluetoothManager();
// Null goes back to BlueZ.
void SetBluetoothManager(std::shared_ptr<IBluetoothManager> manager);
// BlueZ over D-Bus for the adapter and paired devices; RFCOMM sockets on the channel SDP gives for the service.
std::shared_ptr<IBluetoothManager> CriarBluetoothBlueZ();
