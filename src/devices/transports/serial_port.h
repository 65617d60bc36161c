#pragma once
// The serial port object: a port opened by name on termios, poll and ioctls, with an exclusive lock, the line
// settings, control lines, time-outs and a send-rate limit. Port names map to the device folder.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "devices/transports/fd_reader.h"

// Where "COMn" ("ttyS(n-1)") and "LPTn" ("lp(n-1)") are found; "/dev/" unless a test points elsewhere.
std::string PastaDispositivos();
// An empty folder goes back to "/dev/".
void SetPastaDispositivos(const std::string& pasta);
// The node of a port name: COMn and LPTn in the device folder, "\\.\" + name as name, paths unchanged.
std::string CaminhoPorta(const std::string& porta);

// The modem control lines of an open port; pseudo-terminals have none, so tests give their own.
class ISerialLines {
 public:
  virtual ~ISerialLines() = default;
  virtual void SetRTS(int fd, bool ligado) = 0;
  virtual void SetDTR(int fd, bool ligado) = 0;
  virtual bool CTS(int fd) = 0;
  virtual bool DSR(int fd) = 0;
};
// The serial ioctls (TIOCMBIS, TIOCMBIC, TIOCMGET).
std::shared_ptr<ISerialLines> LinhasSerialSistema();

// The port object's status event: the reason (a short word) and a value.
using TSerialStatus = std::function<void(const std::string& motivo, const std::string& valor)>;

class TBlockSerial {
 public:
  // With raiseExcept every failed operation raises ESerialError; otherwise LastError tells.
  explicit TBlockSerial(bool raiseExcept = true);
  ~TBlockSerial();
  TBlockSerial(const TBlockSerial&) = delete;
  TBlockSerial& operator=(const TBlockSerial&) = delete;

  // Opens the port by name (O_NOCTTY, exclusive); errors map to 2 (not found) and 5 (in use or refused).
  void Connect(const std::string& porta);
  // parity: N, O, E, M or S; stop: 0 one, 1 one and a half (written as two), 2 two.
  void Config(int baud, int bits, char parity, int stop, bool softflow, bool hardflow);
  void SetRTS(bool ligado);
  void SetDTR(bool ligado);
  bool CTS();
  bool DSR();
  // The bytes written before the dead-lock time-out; 0 when the port took none.
  int SendBuffer(const char* dados, int tamanho);
  void SendByte(uint8_t byte);
  std::string RecvBufferStr(int bytes, int timeOutMs);
  std::string RecvTerminated(int timeOutMs, const std::string& terminador);
  std::string RecvPacket(int timeOutMs);
  uint8_t RecvByte(int timeOutMs);
  int WaitingData() const;
  // Discards input and output held by the system and by the object.
  void Purge();
  void CloseSocket();

  bool InstanceActive() const noexcept { return fd_ >= 0; }
  int Handle() const noexcept { return fd_; }
  const std::string& Device() const noexcept { return device_; }
  int LastError() const noexcept { return lastError_; }
  const std::string& LastErrorDesc() const noexcept { return lastErrorDesc_; }
  bool RaiseExcept = true;
  // Longest a single blocking write may take, in milliseconds.
  int DeadlockTimeout = 60000;
  // Bytes per second; 0 = no limit.
  int MaxBandwidth = 0;
  TSerialStatus OnStatus;
  void SetLineStatus(std::shared_ptr<ISerialLines> linhas) { lines_ = std::move(linhas); }

 private:
  // Records the error and raises it when RaiseExcept is on; false when it did not raise.
  bool Falha(int codigo, const std::string& descricao);
  bool Pronta();
  void Status(const std::string& motivo, const std::string& valor) const;
  int fd_ = -1;
  std::string device_;
  int lastError_ = 0;
  std::string lastErrorDesc_;
  TFdReader reader_;
  std::shared_ptr<ISerialLines> lines_;
};
