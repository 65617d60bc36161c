#pragma once
// TDAZoDevice: the one object through which receipt printers, scales and other attached devices are
// reached. One port string names the port; the component deduces its kind, opens the matching transport and
// offers the same send and read operations whatever the transport, with a log of the whole conversation.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/transports/device_class.h"
#include "devices/transports/device_hook.h"
#include "devices/transports/serial_port.h"
#include "devices/transports/usb_devices.h"

class TDAZoDeviceSerial;
class TDAZoDeviceTCP;
class TDAZoDeviceLPT;
class TDAZoDeviceRaw;
class TDAZoDeviceWinUSB;
class TDAZoDeviceBlueTooth;
class TBlockSocket;
class IBluetoothManager;

// Print head position of ImprimePos: X the line, Y the column.
struct TPosImp {
  int X = 0;
  int Y = 0;
};

// Barcode settings shared by the printer components.
struct TDAZoECFConfigBarras {
  bool MostrarCodigo = false;
  int Altura = 0;
  int LarguraLinha = 0;
  int Margem = 0;
};

class TDAZoDevice : public TDAZoComponent, public IDonoTransporte {
 public:
  TDAZoDevice();
  // Frees the transports without closing first; each releases what it holds.
  ~TDAZoDevice() override;
  TDAZoDevice(const TDAZoDevice&) = delete;
  TDAZoDevice& operator=(const TDAZoDevice&) = delete;

  std::string ClassName() const { return "TDAZoDevice"; }
  // Serial parameters back to 9600 8 N 1, no handshake; PosImp to (0, 0).
  void SetDefaultValues();
  // Raises "Porta não definida" for an empty or unknown port; the transport's error leaves it closed.
  void Ativar();
  // Closes the transport ignoring its errors.
  void Desativar();
  bool Ativo() const noexcept { return fsAtivo; }
  void SetAtivo(bool valor);

  const std::string& Porta() const noexcept { return fsPorta; }
  // Trimmed; COM and LPT ports upper-cased. Raises while open.
  void SetPorta(const std::string& valor) override;
  TDAZoDeviceType DeviceType() const noexcept override { return fsDeviceType; }
  // Raises "Tipo de dispositivo informado não condiz com o valor da Porta" when the kind does not fit.
  void SetDeviceType(TDAZoDeviceType valor);
  TDAZoDeviceType DeduzirTipoPorta(const std::string& APorta);

  void EnviaString(const AnsiString& AString);
  void EnviaByte(uint8_t AByte);
  // A time-out below 1 is TimeOutMilissegundos.
  AnsiString LeString(int ATimeOutMilissegundos = 0, int NumBytes = 0, const AnsiString& Terminador = "");
  uint8_t LeByte(int ATimeOutMilissegundos = 0);
  void Limpar();
  int BytesParaLer();
  bool EmLinha(int ATimeOutSegundos = 1);
  // Line-printer positioning: form feed, line feeds, carriage return and blanks before the text.
  void ImprimePos(int Linha, int Coluna, const AnsiString& AString);
  // Form feed; line position 0.
  void Eject();

  bool IsSerialPort() const { return fsDeviceType == TDAZoDeviceType::dtSerial; }
  bool IsParallelPort() const { return fsDeviceType == TDAZoDeviceType::dtParallel; }
  bool IsTXTFilePort() const { return fsDeviceType == TDAZoDeviceType::dtFile; }
  bool IsTCPPort() const { return fsDeviceType == TDAZoDeviceType::dtTCP; }
  bool IsRawPort() const { return fsDeviceType == TDAZoDeviceType::dtRawPrinter; }
  bool IsDLLPort() const { return fsDeviceType == TDAZoDeviceType::dtHook; }
  bool IsUSBPort() const { return fsDeviceType == TDAZoDeviceType::dtUSB; }

  void AcharPortasSeriais(std::vector<std::string>& AStringList, int UltimaPorta = 64);
  void AcharPortasRAW(std::vector<std::string>& AStringList);
  void AcharPortasUSB(std::vector<std::string>& AStringList);
  void AcharPortasBlueTooth(std::vector<std::string>& AStringList, bool TodasPortas = false);
  // ProtocoloDAZo := 0; for serial and USB ports asks the USB transport, which may change Porta.
  void DetectarTipoEProtocoloDispositivoUSB(TDAZoUSBHardwareType& TipoHardware, int& ProtocoloDAZo);

  // The serial parameter string; with OnlyException only what differs from the defaults.
  std::string DeviceToString(bool OnlyException) override;
  std::string ParamsString() { return DeviceToString(true); }
  // Defaults first; unknown keys and non-numbers keep the current values.
  void SetParamsString(const std::string& valor);

  int Baud() const;
  void SetBaud(int valor);
  int Data() const;
  void SetData(int valor);
  TDAZoSerialParity Parity() const;
  void SetParity(TDAZoSerialParity valor);
  TDAZoSerialStop Stop() const;
  void SetStop(TDAZoSerialStop valor);
  TDAZoHandShake HandShake() const;
  void SetHandShake(TDAZoHandShake valor);
  bool SoftFlow() const;
  void SetSoftFlow(bool valor);
  bool HardFlow() const;
  void SetHardFlow(bool valor);
  TSerialStatus OnStatus() const;
  void SetOnStatus(TSerialStatus valor);

  int MaxBandwidth() const;
  void SetMaxBandwidth(int valor);
  int SendBytesCount() const noexcept override { return fsSendBytesCount; }
  void SetSendBytesCount(int valor) { fsSendBytesCount = valor; }
  int SendBytesInterval() const noexcept override { return fsSendBytesInterval; }
  void SetSendBytesInterval(int valor) { fsSendBytesInterval = valor; }
  // Empty becomes the class name.
  std::string NomeDocumento() override;
  void SetNomeDocumento(const std::string& valor);
  bool ProcessMessages() const noexcept override { return fProcessMessages; }
  void SetProcessMessages(bool valor) { fProcessMessages = valor; }
  // Seconds: at least 1.
  int TimeOut() const;
  void SetTimeOut(int valor);
  int TimeOutMilissegundos() const noexcept { return fsTimeOutMilissegundos; }
  void SetTimeOutMilissegundos(int valor);
  const std::string& ArqLOG() const noexcept { return fsArqLOG; }
  void SetArqLOG(const std::string& valor);
  bool TemArqLog() const { return !fsArqLOG.empty(); }
  TPosImp PosImp() const noexcept { return fsPosImp; }

  TDAZoDeviceHookAtivar HookAtivar() const;
  void SetHookAtivar(TDAZoDeviceHookAtivar valor);
  TDAZoDeviceHookDesativar HookDesativar() const;
  void SetHookDesativar(TDAZoDeviceHookDesativar valor);
  TDAZoDeviceHookEnviaString HookEnviaString() const;
  void SetHookEnviaString(TDAZoDeviceHookEnviaString valor);
  TDAZoDeviceHookLeString HookLeString() const;
  void SetHookLeString(TDAZoDeviceHookLeString valor);

  // Copies the serial settings, bandwidth, pieces, message processing, status event and hooks; not the port,
  // the time-out, the document name or the log.
  void Assign(const TDAZoDevice& Source);

  // "-- dd/mm hh:nn:ss:zzz " + text appended to ArqLOG; write errors are swallowed.
  void GravaLog(const std::string& AString, bool Traduz = false) const override;
  // Logs class name + ": " + message, then raises E.
  template <class E>
  [[noreturn]] void DoException(const E& e) const {
    GravaLog(ClassName() + ": " + e.Message());
    throw e;
  }

  TBlockSerial& Serial();
  TBlockSocket& Socket();
  TDAZoUSBWinDeviceAPI& WinUSB();
  IBluetoothManager* BlueTooth();
  TDAZoDeviceSerial& DeviceSerial() { return *fsDeviceSerial; }
  TDAZoDeviceTCP& DeviceTCP() { return *fsDeviceTCP; }
  TDAZoDeviceLPT& DeviceLPT() { return *fsDeviceLPT; }
  TDAZoDeviceHook& DeviceHook() { return *fsDeviceHook; }
  TDAZoDeviceRaw& DeviceRaw() { return *fsDeviceRaw; }
  TDAZoDeviceWinUSB& DeviceWinUSB() { return *fsDeviceWinUSB; }
  TDAZoDeviceBlueTooth& DeviceBlueTooth() { return *fsDeviceBlueTooth; }
  TDAZoDeviceClass& DeviceAtivo() { return *fsDeviceAtivo; }

 private:
  void SelecionarTransporte(TDAZoDeviceType tipo);

  TDAZoDeviceClass* fsDeviceAtivo = nullptr;
  std::unique_ptr<TDAZoDeviceClass> fsDeviceNenhum;
  std::unique_ptr<TDAZoDeviceSerial> fsDeviceSerial;
  std::unique_ptr<TDAZoDeviceTCP> fsDeviceTCP;
  std::unique_ptr<TDAZoDeviceLPT> fsDeviceLPT;
  std::unique_ptr<TDAZoDeviceHook> fsDeviceHook;
  std::unique_ptr<TDAZoDeviceRaw> fsDeviceRaw;
  std::unique_ptr<TDAZoDeviceWinUSB> fsDeviceWinUSB;
  std::unique_ptr<TDAZoDeviceBlueTooth> fsDeviceBlueTooth;
  TPosImp fsPosImp;
  std::string fsPorta;
  std::string fsNomeDocumento;
  TDAZoDeviceType fsDeviceType = TDAZoDeviceType::dtNenhum;
  int fsTimeOutMilissegundos = 3000;
  bool fsAtivo = false;
  int fsSendBytesCount = 0;
  int fsSendBytesInterval = 0;
  bool fProcessMessages = true;
  std::string fsArqLOG;
};
