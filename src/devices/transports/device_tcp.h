#pragma once
// The TCP transport: network printers on "TCP:" + address, optionally ":" + port (9100 when none).
#include <string>

#include "devices/transports/device_class.h"
#include "devices/transports/tcp_socket.h"

class TDAZoDeviceTCP : public TDAZoDeviceClass {
 public:
  using TDAZoDeviceClass::TDAZoDeviceClass;
  std::string ClassName() const override { return "TDAZoDeviceTCP"; }
  int MaxSendBandwidth() const override { return fsSocket.MaxSendBandwidth; }
  int TimeOutMilissegundos() const override { return fsSocket.ConnectionTimeout; }
  void SetMaxSendBandwidth(int valor) override { fsSocket.MaxSendBandwidth = valor; }
  void SetTimeOutMilissegundos(int valor) override { fsSocket.ConnectionTimeout = valor; }
  // Connects and drops what came before; the socket's error when it fails.
  void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
  void Desconectar(bool IgnorarErros = false) override;
  int BytesParaLer() override { return fsSocket.WaitingData(); }
  void EnviaString(const AnsiString& AString) override;
  void EnviaByte(uint8_t AByte) override;
  // A time-out raises the socket's error.
  AnsiString LeString(int ATimeOutMilissegundos = 0, int NumBytes = 0, const AnsiString& Terminador = "") override;
  uint8_t LeByte(int ATimeOutMilissegundos = 0) override;
  void Limpar() override { fsSocket.Purge(); }

  // "TCP:10.1.1.9:6001" -> "10.1.1.9" and "6001"; the port cut to five characters, "9100" when none.
  static void DividirPorta(const std::string& APorta, std::string& AIP, std::string& APortaIP);
  const std::string& IP() const noexcept { return fsIP; }
  const std::string& PortaIP() const noexcept { return fsPorta; }
  TBlockSocket& Socket() noexcept { return fsSocket; }

 private:
  TBlockSocket fsSocket;
  std::string fsIP;
  std::string fsPorta;
};
