#pragma once
// The base transport of the device component: the null transport's behaviour, the owner's log and the
// common read forms. Every transport is owned by one TDAZoDevice, which it sees through IDonoTransporte, so no
// transport needs the device's header (the device builds them all).
#include <cstdint>
#include <functional>
#include <string>

#include "devices/transports/device_types.h"

// What a transport asks of the device that owns it (TDAZoDevice).
class IDonoTransporte {
 public:
  virtual ~IDonoTransporte() = default;
  virtual TDAZoDeviceType DeviceType() const noexcept = 0;
  virtual void SetPorta(const std::string& valor) = 0;
  // The serial parameter string; with OnlyException only what differs from the defaults.
  virtual std::string DeviceToString(bool OnlyException) = 0;
  // Bytes per chunk of a send (0: all at once) and the pause after each chunk, in ms.
  virtual int SendBytesCount() const noexcept = 0;
  virtual int SendBytesInterval() const noexcept = 0;
  virtual std::string NomeDocumento() = 0;
  virtual bool ProcessMessages() const noexcept = 0;
  virtual void GravaLog(const std::string& AString, bool Traduz = false) const = 0;
};

class TDAZoDeviceClass {
 public:
  // Raises "Dono de TDAZoDeviceClass deve ser TDAZoDevice" when the owner is not a device.
  explicit TDAZoDeviceClass(TDAZoComponent* AOwner);
  virtual ~TDAZoDeviceClass() = default;
  TDAZoDeviceClass(const TDAZoDeviceClass&) = delete;
  TDAZoDeviceClass& operator=(const TDAZoDeviceClass&) = delete;

  virtual std::string ClassName() const { return "TDAZoDeviceClass"; }
  // Send-rate limit in bytes per second; the base keeps none.
  virtual int MaxSendBandwidth() const { return 0; }
  virtual int TimeOutMilissegundos() const { return 100; }
  virtual void SetMaxSendBandwidth(int) {}
  virtual void SetTimeOutMilissegundos(int) {}
  // Logs the call and remembers the port.
  virtual void Conectar(const std::string& APorta, int ATimeOutMilissegundos);
  virtual void Desconectar(bool IgnorarErros = false);
  virtual bool EmLinha(int ATimeOutMilissegundos);
  virtual int BytesParaLer();
  // Sends every byte or raises.
  virtual void EnviaString(const AnsiString& AString);
  virtual void EnviaByte(uint8_t AByte);
  // NumBytes > 0: that many bytes; else up to a non-empty Terminador (consumed); else one packet.
  virtual AnsiString LeString(int ATimeOutMilissegundos = 0, int NumBytes = 0, const AnsiString& Terminador = "");
  // 0 when nothing came.
  virtual uint8_t LeByte(int ATimeOutMilissegundos = 0);
  // Reads until a read of 100 ms brings nothing.
  virtual void Limpar();

  void GravaLog(const std::string& AString, bool Traduz = false) const;
  // Logs class name + ": " + message, then raises E.
  template <class E>
  [[noreturn]] void DoException(const E& e) const {
    GravaLog(ClassName() + ": " + e.Message());
    throw e;
  }
  // Inside a catch block: logs class name + ": " + message and raises the caught exception again, its class kept.
  [[noreturn]] void DoRethrow(const std::exception& e) const {
    GravaLog(ClassName() + ": " + e.what());
    throw;
  }
  IDonoTransporte* Owner() const noexcept { return fpOwner; }
  const std::string& Porta() const noexcept { return fpPorta; }

 protected:
  // Cuts the string into the device's pieces, logging each and pausing after it.
  void EnviarEmPedacos(const AnsiString& AString, const std::function<void(const AnsiString& pedaco)>& enviar);
  IDonoTransporte* fpOwner;
  std::string fpPorta;
};
