#pragma once
// The blocking TCP client socket: connect within a time-out, complete sends, the three read forms within a
// time-out, bytes waiting, discarding pending input and a send-rate limit. Failures raise ESocketError.
#include <cstdint>
#include <string>

#include "devices/transports/fd_reader.h"

class TBlockSocket {
 public:
  TBlockSocket() = default;
  ~TBlockSocket();
  TBlockSocket(const TBlockSocket&) = delete;
  TBlockSocket& operator=(const TBlockSocket&) = delete;

  // Names are resolved; the connection must come within ConnectionTimeout.
  void Connect(const std::string& endereco, const std::string& porta);
  // Every byte, or an error.
  void SendString(const std::string& dados);
  void SendByte(uint8_t byte);
  std::string RecvBufferStr(int bytes, int timeOutMs);
  std::string RecvTerminated(int timeOutMs, const std::string& terminador);
  std::string RecvPacket(int timeOutMs);
  uint8_t RecvByte(int timeOutMs);
  int WaitingData() const;
  // Reads and drops what the socket has waiting.
  void Purge();
  void CloseSocket();
  bool Connected() const noexcept { return fd_ >= 0; }

  bool RaiseExcept = true;
  int ConnectionTimeout = 3000;
  // Bytes per second; 0 = no limit.
  int MaxSendBandwidth = 0;
  int LastError() const noexcept { return lastError_; }

 private:
  void Falha(int erro);
  int fd_ = -1;
  int lastError_ = 0;
  TFdReader reader_;
};
