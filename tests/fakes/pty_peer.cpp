/*
 * Plays a serial device over a pseudo-terminal: the master end is the device, the slave end the
 * port of the program under test. The master is non-blocking, so Write and ReadSome bound their
 * waits with poll.
 */
#include "fakes/pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace fakes {

TPtyPeer::TPtyPeer() {
  char nome[256] = {};
  termios raw{};
  // Raw mode keeps the terminal from echoing bytes, translating line ends or waiting for a full
  // line.
  cfmakeraw(&raw);
  if (openpty(&master_, &slave_, nome, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
  slavePath_ = nome;
  // The slave stays open here too, so the master never reads EIO between the program's opens.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

TPtyPeer::~TPtyPeer() {
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void TPtyPeer::Write(const std::string& bytes) {
  size_t feitos = 0;
  while (feitos < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + feitos, bytes.size() - feitos);
    if (n > 0) {
      feitos += static_cast<size_t>(n);
    } else {
      // The buffer is full until the program reads; five seconds without room counts as a failure.
      pollfd p{master_, POLLOUT, 0};
      if (poll(&p, 1, 5000) <= 0) throw std::runtime_error("pty master does not take the bytes");
    }
  }
}

// May return more than asked, since ReadSome takes up to 4096 bytes at once. waitMs starts again
// after each piece.
std::string TPtyPeer::Read(size_t bytes, int waitMs) {
  std::string dados;
  while (dados.size() < bytes) {
    std::string parte = ReadSome(waitMs);
    if (parte.empty()) break;
    dados += parte;
  }
  return dados;
}

std::string TPtyPeer::ReadSome(int waitMs) {
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, waitMs) <= 0 || !(p.revents & POLLIN)) return {};
  char bloco[4096];
  ssize_t n = read(master_, bloco, sizeof bloco);
  return n > 0 ? std::string(bloco, static_cast<size_t>(n)) : std::string();
}

}  // namespace fakes

namespace fakes {

int TPtyPeer::PendingAtSlave() const {
  int n = 0;
  return ioctl(slave_, FIONREAD, &n) == 0 ? n : 0;
}

}  // namespace fakes
