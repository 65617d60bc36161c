#pragma once
// The Bluetooth transport: "BTH:" + the start of a paired device's name, over an RFCOMM connection to its
// Serial Port Profile service, sent and read like a serial line.
#include <memory>
#include <string>
#include <vector>

#include "devices/transports/bluetooth.h"
#include "devices/transports/device_class.h"

class TDAZoDeviceBlueTooth : public TDAZoDeviceClass {
 public:
  using TDAZoDeviceClass::TDAZoDeviceClass;
  ~TDAZoDeviceBlueTooth() override;
  std::string ClassName() const override { return "TDAZoDeviceBlueTooth"; }
  // The manager's socket time-out, shared by every connection; 5000 without a manager.
  int TimeOutMilissegundos() const override;
  void SetTimeOutMilissegundos(int valor) override;
  // "Dispositivo [%s] não encontrado ou não pareado" or "Erro ao conectar com Dispositivo [%s]".
  void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
  void Desconectar(bool IgnorarErros = false) override;
  // Pauses for the time the bytes take at 9600 bytes a second (at least 100 ms); a broken connection is
  // reopened and the bytes sent again up to five times.
  void EnviaString(const AnsiString& AString) override;
  // A time-out of 0 is 5000 ms; time-outs return what arrived.
  AnsiString LeString(int ATimeOutMilissegundos = 0, int NumBytes = 0, const AnsiString& Terminador = "") override;

  void AcharPortasBlueTooth(std::vector<std::string>& AStringList, bool TodasPortas);
  // Class of device with bits 9 and 10 set.
  static bool IsPrinterDevice(const TBluetoothDevice& ABluetoothDevice);
  // The first paired device whose name begins with AName, ignoring case.
  bool GetBluetoothDevice(const std::string& AName, TBluetoothDevice& ADevice);
  IBluetoothManager* BlueTooth() const { return BluetoothManager(); }
  IBluetoothSocket* BlueToothSocket() const noexcept { return fsBlueToothSocket.get(); }
  const TBluetoothDevice& BlueToothDevice() const noexcept { return fsBlueToothDevice; }

 private:
  void GarantirHabilitado() const;
  void AbrirConexao();
  AnsiString LerPacote(int timeOutMs);
  std::unique_ptr<IBluetoothSocket> fsBlueToothSocket;
  TBluetoothDevice fsBlueToothDevice;
  bool fsTemDispositivo = false;
  AnsiString fsInternalBuffer;
};
