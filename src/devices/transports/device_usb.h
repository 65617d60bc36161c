#pragma once
// The USB transport: a printer found by the USB device manager, opened at its node and read and written
// directly. Identification tells the printer's kind and dialect and may switch a USB port to its serial node.
#include <string>
#include <vector>

#include "devices/transports/device_class.h"
#include "devices/transports/usb_devices.h"

class TDAZoDeviceWinUSB : public TDAZoDeviceClass {
 public:
  using TDAZoDeviceClass::TDAZoDeviceClass;
  std::string ClassName() const override { return "TDAZoDeviceWinUSB"; }
  int TimeOutMilissegundos() const override { return fsWinUSB.TimeOut; }
  void SetTimeOutMilissegundos(int valor) override { fsWinUSB.TimeOut = valor; }
  void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
  void Desconectar(bool IgnorarErros = false) override;
  void EnviaString(const AnsiString& AString) override;
  // Read time-outs return what arrived.
  AnsiString LeString(int ATimeOutMilissegundos = 0, int NumBytes = 0, const AnsiString& Terminador = "") override;

  void AcharPortasUSB(std::vector<std::string>& AStringList);
  // Matches the port to a device found: "COMn" or a serial node by the name in parentheses, a node path by its
  // start, "USB[:name]" by the COM-neutral name. A USB port whose device is a serial adapter becomes that port.
  void DetectarTipoEProtocoloDispositivoUSB(const std::string& APorta, TDAZoUSBHardwareType& TipoHardware,
                                            int& ProtocoloDAZo);
  TDAZoUSBWinDeviceAPI& WinUSB() noexcept { return fsWinUSB; }

 private:
  TDAZoUSBWinDeviceAPI fsWinUSB;
};
