#pragma once
// The kinds of port, serial line settings and errors shared by the device component and its transports.
#include <string>

#include "dfe/component.h"
#include "platform/rtl/encoding.h"

enum class TDAZoDeviceType { dtNenhum, dtFile, dtSerial, dtParallel, dtTCP, dtRawPrinter, dtHook, dtUSB, dtBlueTooth };
enum class TDAZoSerialParity { pNone, pOdd, pEven, pMark, pSpace };
enum class TDAZoSerialStop { s1, s1eMeio, s2 };
enum class TDAZoHandShake { hsNenhum, hsXON_XOFF, hsRTS_CTS, hsDTR_DSR };

// The value name as logged ("dtSerial", "pEven", "s1eMeio", "hsRTS_CTS").
std::string NomeTipoDispositivo(TDAZoDeviceType tipo);
std::string NomeParidade(TDAZoSerialParity paridade);
std::string NomeStop(TDAZoSerialStop stop);
std::string NomeHandShake(TDAZoHandShake handShake);

// Errors raised by the device component and its transports.
class EDAZoDeviceException : public EDAZoException {
 public:
  using EDAZoException::EDAZoException;
};

// A failure of the serial port object; ErrorCode follows the system codes callers test (2 not found,
// 5 refused or busy, 13 invalid data).
class ESerialError : public EDAZoDeviceException {
 public:
  ESerialError(int code, std::string message) : EDAZoDeviceException(std::move(message)), code_(code) {}
  int ErrorCode() const noexcept { return code_; }

 private:
  int code_;
};

// A failure of the TCP socket object: errno of the call, with the system's description.
class ESocketError : public EDAZoDeviceException {
 public:
  ESocketError(int code, std::string message) : EDAZoDeviceException(std::move(message)), code_(code) {}
  int ErrorCode() const noexcept { return code_; }

 private:
  int code_;
};

// A port that cannot be opened as a stream.
class EStreamError : public EDAZoDeviceException {
 public:
  using EDAZoDeviceException::EDAZoDeviceException;
};

// Read time-out errors of the serial port and of the socket carry this code.
inline constexpr int kErroTimeOut = 9997;

// The system text of an errno value.
std::string DescricaoErroSistema(int erro);
// A message with its "%s" markers filled in order.
std::string FormatarMensagem(const char* modelo, const std::string& valor);
std::string FormatarMensagem(const char* modelo, const std::string& valor1, const std::string& valor2);
// "-- dd/mm hh:nn:ss:zzz" of the local time, which starts every device log line.
std::string CarimboLog();
