#pragma once
// USB devices reached without a vendor driver: the identifier table of known devices, the devices found, and
// the manager that finds them and reads and writes the chosen device's node.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dfe/component.h"
#include "platform/rtl/mem_ini.h"

enum class TDAZoUSBHardwareType { htUnknown, htPOSPrinter, htLabelPrinter, htFiscal };

// The interface classes a search asks for, in their usual text form.
inline constexpr const char* kGUIDImpressorasUSB = "{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}";
inline constexpr const char* kGUIDPortas = "{4D36E978-E325-11CE-BFC1-08002BE10318}";
inline constexpr const char* kGUIDClasseImpressoras = "{4D36E979-E325-11CE-BFC1-08002BE10318}";
inline constexpr const char* kGUIDTM = "{5DD901C0-BCF4-11D1-9738-008029E6A5B3}";
inline constexpr const char* kGUIDTodosUSB = "{A5DCBF10-6530-11D2-901F-00C04FB951ED}";

// One device interface the system lists.
struct TUSBInterfaceInfo {
  std::string VendorID;
  std::string ProductID;
  // The node to open.
  std::string Path;
  // What identifies the physical device; interfaces of one device share it.
  std::string GUID;
  std::string Location;
  std::string HardwareID;
  std::string FriendlyName;
};

// The system's device list and nodes: sysfs in the program, a fake in tests.
class IUSBSystem {
 public:
  virtual ~IUSBSystem() = default;
  // False when the system refuses the list.
  virtual bool Listar(const std::string& classGUID, std::vector<TUSBInterfaceInfo>& interfaces) = 0;
  // A non-blocking descriptor, or -1 with errno set.
  virtual int Abrir(const std::string& path) = 0;
};
// Devices under /sys/bus/usb/devices: printing interfaces (/dev/usb/lp*), serial adapters (/dev/ttyUSB*,
// /dev/ttyACM*, named with their node in parentheses) and every device for the known-device search.
std::unique_ptr<IUSBSystem> CriarUSBSysfs(const std::string& raizSysfs = "/sys/bus/usb/devices",
                                          const std::string& pastaDev = "/dev/");
// The system the managers created from now on use; null goes back to sysfs.
void SetUSBSystemFactory(std::function<std::unique_ptr<IUSBSystem>()> fabrica);

// The table of known identifiers: "DAZoUSBID.ini" beside the program, over the built-in copy.
class TDAZoUSBIDDataBase {
 public:
  TDAZoUSBIDDataBase(const std::string& ADataBaseFileName = "", const std::string& AResourceName = "");
  bool Load();
  const std::string& FileName() const noexcept { return FFileName; }
  // Raises "Arquivo: %s não encontrado" for a name of no existing file.
  void SetFileName(const std::string& valor);
  const std::string& ResourceName() const noexcept { return FResourceName; }
  bool Loaded() const noexcept { return FLoaded; }
  // True when the vendor or the model is known; raises "%S inválido [%s]" for an identifier not hexadecimal.
  bool FindDeviceByID(const std::string& AVendorID, const std::string& AProductID, TDAZoUSBHardwareType& ADeviceKind,
                      int& ADAZoProtocol, std::string& AProductModel, std::string& AVendorName);

 private:
  std::string FFileName;
  std::string FResourceName;
  bool FLoaded = false;
  TMemIniFile FIni;
};

// The built-in identifier table.
const std::string& TabelaUSBEmbutida();
// Raises "%S inválido [%s]" with the field name when the value is not all hexadecimal digits.
void ValidarIdUSB(const std::string& campo, const std::string& valor);
// "(COMn)" or "(/dev/tty...)" in a name replaced by "(VCOM)"; other names unchanged.
std::string NomeSemPortaCOM(const std::string& nome);
// The serial port named in parentheses ("COM4", "/dev/ttyUSB0"), or empty.
std::string PortaCOMDoNome(const std::string& nome);

class TDAZoUSBWinDeviceList;

class TDAZoUSBWinDevice {
 public:
  explicit TDAZoUSBWinDevice(TDAZoUSBWinDeviceList* AOwner) : FOwner(AOwner) {}
  int DAZoProtocol();
  const std::string& ClassGUID() const noexcept { return FClassGUID; }
  void SetClassGUID(const std::string& valor);
  TDAZoUSBHardwareType DeviceKind();
  const std::string& FrendlyName() const noexcept { return FFrendlyName; }
  void SetFrendlyName(const std::string& valor) { FFrendlyName = valor; }
  const std::string& GUID() const noexcept { return FGUID; }
  void SetGUID(const std::string& valor);
  const std::string& HardwareID() const noexcept { return FHardwareID; }
  void SetHardwareID(const std::string& valor) { FHardwareID = valor; }
  const std::string& DeviceInterface() const noexcept { return FDeviceInterface; }
  void SetDeviceInterface(const std::string& valor) { FDeviceInterface = valor; }
  const std::string& ProductID() const noexcept { return FProductID; }
  void SetProductID(const std::string& valor);
  std::string ProductModel();
  const std::string& USBPort() const noexcept { return FUSBPort; }
  void SetUSBPort(const std::string& valor) { FUSBPort = valor; }
  const std::string& VendorID() const noexcept { return FVendorID; }
  void SetVendorID(const std::string& valor);
  std::string VendorName();
  // Vendor and model from the table ("Epson, TM-T20"), or vendor id + ", " + product id.
  std::string DeviceDAZoName();
  // The friendly name when there is one, else DeviceDAZoName.
  std::string DeviceName();

 private:
  void CarregarDescricoes();
  int FDAZoProtocol = 0;
  std::string FClassGUID;
  TDAZoUSBHardwareType FDeviceKind = TDAZoUSBHardwareType::htUnknown;
  std::string FFrendlyName;
  std::string FGUID;
  std::string FHardwareID;
  TDAZoUSBWinDeviceList* FOwner;
  std::string FDeviceInterface;
  std::string FProductID;
  std::string FProductModel;
  std::string FUSBPort;
  std::string FVendorID;
  std::string FVendorName;
  bool FDescriptionsLoaded = false;
};

class TDAZoUSBWinDeviceList {
 public:
  TDAZoUSBIDDataBase& Database() noexcept { return FDatabase; }
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  TDAZoUSBWinDevice& Items(int Index) { return *FItems.at(static_cast<size_t>(Index)); }
  void Clear() { FItems.clear(); }
  void Delete(int Index) { FItems.erase(FItems.begin() + Index); }
  // An invalid identifier raises and adds nothing.
  TDAZoUSBWinDevice& New(const std::string& AVendorID, const std::string& AProductID);
  int FindDeviceByGUID(const std::string& AGUID);
  // The first device whose COM-neutral name begins with the COM-neutral name asked, ignoring case; 0 for "".
  int FindDeviceByDescription(const std::string& ADeviceName);

 private:
  TDAZoUSBIDDataBase FDatabase;
  std::vector<std::unique_ptr<TDAZoUSBWinDevice>> FItems;
};

class TDAZoUSBWinDeviceAPI {
 public:
  TDAZoUSBWinDeviceAPI();
  ~TDAZoUSBWinDeviceAPI();
  TDAZoUSBWinDeviceAPI(const TDAZoUSBWinDeviceAPI&) = delete;
  TDAZoUSBWinDeviceAPI& operator=(const TDAZoUSBWinDeviceAPI&) = delete;

  void LoadAPI();
  void UnLoadAPI();
  bool Loaded() const noexcept { return FSystem != nullptr; }
  // Null lists mean the manager's own. Printers: printing interfaces, ports, printers, then known devices.
  int FindUSBPrinters(TDAZoUSBWinDeviceList* ADeviceList = nullptr);
  int FindUSBKnownDevices(TDAZoUSBWinDeviceList* ADeviceList = nullptr);
  // -1 when the system refuses the list.
  int FindUSBDevicesByGUID(const std::string& AGUID, TDAZoUSBWinDeviceList* ADeviceList = nullptr,
                           const std::string& DeviceSufix = "");
  TDAZoUSBWinDeviceList& DeviceList() noexcept { return FDeviceList; }
  TDAZoUSBIDDataBase& DataBase() noexcept { return FDeviceList.Database(); }
  int DeviceIndex() const noexcept { return FDeviceIndex; }
  // Raises "Dispositivo USB num: %d não existe" past the list.
  void SetDeviceIndex(int valor);
  TDAZoUSBHardwareType HardwareType = TDAZoUSBHardwareType::htUnknown;
  int USBHandle() const noexcept { return FUSBHandle; }
  const std::string& InterfaceName() const noexcept { return FInterfaceName; }
  bool Active() const noexcept { return FUSBHandle >= 0; }
  int TimeOut = 1000;
  TDAZoGravarLog OnLog;
  std::string LogFile;

  // "USB", "USB:" + the start of a name, or a node path.
  void Connect(const std::string& AInterfaceName);
  void Close();
  // A time-out of 0 means TimeOut. Raises on time-out and failure.
  int SendData(const std::string& AData, int ATimeout = 0);
  // Read time-outs are no errors: what arrived is returned, the rest of a read kept for the next.
  std::string ReceiveNumBytes(int BytesToRead, int ATimeout = 0);
  std::string ReceiveTerminated(const std::string& ATerminator, int ATimeOut = 0);
  std::string ReceivePacket(int ATimeOut = 0);
  void DoLog(const std::string& AMessage, bool Translate = false, bool AddTimeStamp = true);

 private:
  IUSBSystem& Sistema();
  bool FLoaded = false;
  TDAZoUSBWinDeviceList FDeviceList;
  int FUSBHandle = -1;
  std::string FInterfaceName;
  int FDeviceIndex = -1;
  std::string FInternalBuffer;
  std::unique_ptr<IUSBSystem> FSystem;
};
