/*
 * Gives blocking calls on top of a non-blocking socket. Connect tries the resolved addresses until
 * one accepts and hands the descriptor to reader_; the receive methods draw on that reader, while
 * SendString writes to the descriptor directly. Waits use poll, bounded by ConnectionTimeout for
 * connecting and sending and by the caller's time-out for reading. Socket failures go through
 * Falha, which records the code and throws when RaiseExcept is on.
 */
#include "devices/transports/tcp_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "devices/transports/device_types.h"
#include "platform/rtl/datetime.h"

// CloseSocket can reach Falha, and an exception leaving a destructor ends the program, so raising
// is turned off first.
TBlockSocket::~TBlockSocket() {
  RaiseExcept = false;
  CloseSocket();
}

void TBlockSocket::Falha(int erro) {
  lastError_ = erro;
  if (!RaiseExcept) return;
  if (erro == kErroTimeOut) throw ESocketError(erro, "Connection timed out");
  throw ESocketError(erro, DescricaoErroSistema(erro));
}

void TBlockSocket::Connect(const std::string& endereco, const std::string& porta) {
  CloseSocket();
  lastError_ = 0;
  addrinfo dica{};
  dica.ai_family = AF_UNSPEC;
  dica.ai_socktype = SOCK_STREAM;
  addrinfo* lista = nullptr;
  int r = getaddrinfo(endereco.c_str(), porta.c_str(), &dica, &lista);
  if (r != 0) {
    lastError_ = r;
    if (RaiseExcept) throw ESocketError(r, gai_strerror(r));
    return;
  }
  // Keeps the error of the last address that failed, reported when none connects.
  // ConnectionTimeout applies to each address, so three silent ones take about 9 seconds at the
  // default of 3000.
  int erro = ECONNREFUSED;
  for (addrinfo* a = lista; a != nullptr; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      erro = errno;
      continue;
    }
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        erro = errno;
        close(fd);
        continue;
      }
      pollfd p{fd, POLLOUT, 0};
      int pronto;
      do {
        pronto = poll(&p, 1, ConnectionTimeout);
      } while (pronto < 0 && errno == EINTR);
      if (pronto <= 0) {
        erro = pronto == 0 ? kErroTimeOut : errno;
        close(fd);
        continue;
      }
      // poll also reports a refused connection as ready; SO_ERROR tells whether the connect
      // succeeded.
      int so = 0;
      socklen_t tamanho = sizeof so;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &so, &tamanho);
      if (so != 0) {
        erro = so;
        close(fd);
        continue;
      }
    }
    int um = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
    fd_ = fd;
    reader_.Attach(fd);
    break;
  }
  freeaddrinfo(lista);
  if (fd_ < 0) Falha(erro);
}

void TBlockSocket::SendString(const std::string& dados) {
  if (fd_ < 0) return Falha(ENOTCONN);
  size_t enviados = 0;
  while (enviados < dados.size()) {
    ssize_t n = send(fd_, dados.data() + enviados, dados.size() - enviados, MSG_NOSIGNAL);
    if (n > 0) {
      enviados += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return Falha(errno);
    // The system's send buffer is full. The wait starts afresh at each stall, so ConnectionTimeout
    // bounds one stall and not the whole send.
    pollfd p{fd_, POLLOUT, 0};
    int pronto = poll(&p, 1, ConnectionTimeout);
    if (pronto == 0) return Falha(kErroTimeOut);
    if (pronto < 0 && errno != EINTR) return Falha(errno);
  }
  // The limit is kept by pausing after the send: 500 bytes at 1000 bytes per second sleep 500 ms.
  if (MaxSendBandwidth > 0 && !dados.empty())
    Sleep(static_cast<int>(static_cast<int64_t>(dados.size()) * 1000 / MaxSendBandwidth));
}

void TBlockSocket::SendByte(uint8_t byte) { SendString(std::string(1, static_cast<char>(byte))); }

std::string TBlockSocket::RecvBufferStr(int bytes, int timeOutMs) {
  std::string dados;
  if (fd_ < 0)
    Falha(ENOTCONN);
  else if (!reader_.RecvBufferEx(dados, bytes, timeOutMs))
    Falha(reader_.LastError());
  return dados;
}

std::string TBlockSocket::RecvTerminated(int timeOutMs, const std::string& terminador) {
  std::string dados;
  if (fd_ < 0)
    Falha(ENOTCONN);
  else if (!reader_.RecvTerminated(dados, terminador, timeOutMs))
    Falha(reader_.LastError());
  return dados;
}

std::string TBlockSocket::RecvPacket(int timeOutMs) {
  std::string dados;
  if (fd_ < 0)
    Falha(ENOTCONN);
  else if (!reader_.RecvPacket(dados, timeOutMs))
    Falha(reader_.LastError());
  return dados;
}

// With raising off, 0 can mean either a zero byte or nothing received.
uint8_t TBlockSocket::RecvByte(int timeOutMs) {
  std::string dados = RecvBufferStr(1, timeOutMs);
  return dados.empty() ? 0 : static_cast<uint8_t>(dados[0]);
}

int TBlockSocket::WaitingData() const { return fd_ < 0 ? 0 : reader_.WaitingData(); }

void TBlockSocket::Purge() {
  if (fd_ >= 0) reader_.Discard();
}

void TBlockSocket::CloseSocket() {
  if (fd_ < 0) return;
  reader_.Detach();
  int fd = fd_;
  // Cleared before close, so the object already counts as disconnected if Falha throws.
  fd_ = -1;
  if (close(fd) != 0) Falha(errno);
}
