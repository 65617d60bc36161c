#pragma once
// Reads of a byte channel on a non-blocking descriptor within a time-out; bytes that came beyond a request
// stay for the next read. The serial port and the TCP socket read through it.
#include <cstdint>
#include <string>

class TFdReader {
 public:
  // Forgets the buffer.
  void Attach(int fd);
  void Detach();
  int Fd() const noexcept { return fd_; }
  // False with LastError (kErroTimeOut, or errno; ECONNRESET when the peer closed) when the bytes did not come.
  bool RecvBufferEx(std::string& destino, int bytes, int timeOutMs);
  // The bytes before the terminator; the terminator is consumed.
  bool RecvTerminated(std::string& destino, const std::string& terminador, int timeOutMs);
  // What is buffered, else the first bytes arriving within the time-out.
  bool RecvPacket(std::string& destino, int timeOutMs);
  // Buffered bytes plus what the system holds.
  int WaitingData() const;
  // Drops the buffer and everything the descriptor has ready.
  void Discard();
  void ClearBuffer() { buffer_.clear(); }
  int LastError() const noexcept { return lastError_; }

 private:
  // Appends what arrives before the deadline; false on time-out or failure.
  bool Fill(int64_t deadline);
  int fd_ = -1;
  std::string buffer_;
  int lastError_ = 0;
};
