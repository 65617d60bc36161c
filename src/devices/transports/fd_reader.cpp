/*
 * Gives timed reads over a descriptor that delivers bytes in arbitrary pieces. The receive methods
 * look in buffer_ first and call Fill until it holds enough, then take their part and leave the
 * rest for the next call. Attach must come before reading; without a descriptor Fill fails with
 * EBADF.
 */
#include "devices/transports/fd_reader.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "devices/transports/device_types.h"
#include "platform/rtl/datetime.h"

void TFdReader::Attach(int fd) {
  fd_ = fd;
  buffer_.clear();
  lastError_ = 0;
}

void TFdReader::Detach() {
  fd_ = -1;
  buffer_.clear();
}

bool TFdReader::Fill(int64_t deadline) {
  if (fd_ < 0) {
    lastError_ = EBADF;
    return false;
  }
  for (;;) {
    int64_t restante = deadline - TickCount();
    // A deadline already past still polls once with zero wait, so bytes that are ready are taken
    // even with a time-out of 0.
    if (restante < 0) restante = 0;
    pollfd p{fd_, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(restante));
    if (r < 0) {
      // A signal cut the wait short; the next turn waits for just the time that remains.
      if (errno == EINTR) continue;
      lastError_ = errno;
      return false;
    }
    // A poll that waited the remaining time ends the read, even when a test's clock stands still.
    if (r == 0) {
      lastError_ = kErroTimeOut;
      return false;
    }
    char bloco[4096];
    ssize_t n = read(fd_, bloco, sizeof bloco);
    if (n > 0) {
      buffer_.append(bloco, static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // Readable with zero bytes means end of stream, for which errno is not set.
    lastError_ = n == 0 ? ECONNRESET : errno;
    return false;
  }
}

bool TFdReader::RecvBufferEx(std::string& destino, int bytes, int timeOutMs) {
  destino.clear();
  if (bytes <= 0) return true;
  int64_t deadline = TickCount() + timeOutMs;
  // The deadline covers the whole request, not each piece. If it passes, the bytes that came stay
  // in buffer_: asking for 4 when 3 arrive fails, and a later read still gets those 3.
  while (buffer_.size() < static_cast<size_t>(bytes))
    if (!Fill(deadline)) return false;
  destino = buffer_.substr(0, static_cast<size_t>(bytes));
  buffer_.erase(0, static_cast<size_t>(bytes));
  return true;
}

bool TFdReader::RecvTerminated(std::string& destino, const std::string& terminador, int timeOutMs) {
  destino.clear();
  int64_t deadline = TickCount() + timeOutMs;
  size_t pos;
  while ((pos = buffer_.find(terminador)) == std::string::npos)
    if (!Fill(deadline)) return false;
  destino = buffer_.substr(0, pos);
  buffer_.erase(0, pos + terminador.size());
  return true;
}

bool TFdReader::RecvPacket(std::string& destino, int timeOutMs) {
  destino.clear();
  if (buffer_.empty() && !Fill(TickCount() + timeOutMs)) return false;
  destino.swap(buffer_);
  return true;
}

int TFdReader::WaitingData() const {
  int sistema = 0;
  if (fd_ >= 0 && ioctl(fd_, FIONREAD, &sistema) != 0) sistema = 0;
  return static_cast<int>(buffer_.size()) + sistema;
}

void TFdReader::Discard() {
  buffer_.clear();
  if (fd_ < 0) return;
  char bloco[4096];
  // Ends when the read has nothing more to give, which needs the descriptor to be non-blocking.
  while (read(fd_, bloco, sizeof bloco) > 0) {
  }
}
