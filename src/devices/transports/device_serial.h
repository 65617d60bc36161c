#pragma once
// The serial transport: COM ports and serial nodes. It also keeps the device's serial parameters whichever
// transport is active, so they can be set before the port is known.
#include <string>
#include <vector>

#include "devices/transports/device_class.h"
#include "devices/transports/serial_port.h"

class TDAZoDeviceSerial : public TDAZoDeviceClass {
 public:
  explicit TDAZoDeviceSerial(TDAZoComponent* AOwner);
  std::string ClassName() const override { return "TDAZoDeviceSerial"; }

  int MaxSendBandwidth() const override { return fsSerial.MaxBandwidth; }
  int TimeOutMilissegundos() const override { return fsSerial.DeadlockTimeout; }
  void SetMaxSendBandwidth(int valor) override { fsSerial.MaxBandwidth = valor; }
  void SetTimeOutMilissegundos(int valor) override { fsSerial.DeadlockTimeout = valor; }
  // Opens, configures and purges; "Porta %s não encontrada" when the node does not exist.
  void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
  void Desconectar(bool IgnorarErros = false) override;
  // CTS or DSR as the handshake says, polled every 10 ms; false on a closed port.
  bool EmLinha(int ATimeOutMilissegundos) override;
  int BytesParaLer() override;
  // Raises "Erro ao enviar dados para a porta: %s" after 10 writes in a row that took nothing.
  void EnviaString(const AnsiString& AString) override;
  void EnviaByte(uint8_t AByte) override;
  // A read time-out raises the port's error.
  AnsiString LeString(int ATimeOutMilissegundos = 0, int NumBytes = 0, const AnsiString& Terminador = "") override;
  uint8_t LeByte(int ATimeOutMilissegundos = 0) override;
  // Purges the system's buffers; nothing is read.
  void Limpar() override;

  // Applies the parameters to an open port; raises RTS or DTR as the handshake asks.
  void ConfigurarSerial();
  void ValoresPadroes();
  std::string ParametrosSerial(bool ApenasExcecoes);
  // COM1 .. COM<UltimaPorta> that open; those missing, in use or refused are left out.
  void AcharPortasSeriais(std::vector<std::string>& AStringList, int UltimaPorta);

  int Baud() const noexcept { return fsBaud; }
  // Raises outside 50 .. 4000000, keeping the old rate.
  void SetBaud(int valor);
  int Data() const noexcept { return fsData; }
  // Raises outside 5 .. 8.
  void SetData(int valor);
  TDAZoSerialParity Parity() const;
  char ParityLetter() const noexcept { return fsParity; }
  void SetParity(TDAZoSerialParity valor);
  TDAZoSerialStop Stop() const { return static_cast<TDAZoSerialStop>(fsStop); }
  void SetStop(TDAZoSerialStop valor);
  TDAZoHandShake HandShake() const noexcept { return fsHandShake; }
  void SetHandShake(TDAZoHandShake valor);
  bool SoftFlow() const noexcept { return fsSoftFlow; }
  // Only selects the handshake; the flags follow it on the next SetHandShake.
  void SetSoftFlow(bool valor);
  bool HardFlow() const noexcept { return fsHardFlow; }
  void SetHardFlow(bool valor);
  TBlockSerial& Serial() noexcept { return fsSerial; }
  std::string ParamsString() { return ParametrosSerial(true); }

 private:
  TBlockSerial fsSerial;
  bool fsHardFlow = false;
  bool fsSoftFlow = false;
  TDAZoHandShake fsHandShake = TDAZoHandShake::hsNenhum;
  char fsParity = 'N';
  int fsData = 8;
  int fsBaud = 9600;
  int fsStop = 0;
};
