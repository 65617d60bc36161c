#include "fakes/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace fakes {

// A file that cannot be opened, for example in a missing folder, leaves the stream failed and ends
// in the exception.
void WriteTestFile(const std::filesystem::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
  if (!out) throw std::runtime_error("test server: cannot write " + path.string());
}

// The caller owns the returned context and frees it with SSL_CTX_free.
void* NewServerTlsContext(const TPemPair& identity, const std::filesystem::path& folder, const std::string& name) {
  const std::filesystem::path cert = folder / (name + ".pem");
  const std::filesystem::path key = folder / (name + ".key");
  WriteTestFile(cert, identity.certPem);
  WriteTestFile(key, identity.keyPem);
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) throw std::runtime_error("test server: SSL_CTX_new");
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // The certificate goes first: OpenSSL then checks the key against it, so a mismatched pair fails
  // here and not in a handshake.
  if (SSL_CTX_use_certificate_file(ctx, cert.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(ctx);
    throw std::runtime_error("test server: server certificate");
  }
  return ctx;
}

TLoopbackServer::TLoopbackServer(std::function<void(int fd)> serve, int port) : serve_(std::move(serve)) {
  // Writes to a peer that already hung up must fail, not end the test program.
  ::signal(SIGPIPE, SIG_IGN);
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("test server: socket");
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 32) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("test server: bind/listen on port " + std::to_string(port));
  }
  // With port 0 the system picked the port during bind, so the real number is read back for
  // Port().
  socklen_t len = sizeof addr;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  if (::pipe2(wakePipe_, O_CLOEXEC) != 0) throw std::runtime_error("test server: pipe");
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

TLoopbackServer::~TLoopbackServer() { Stop(); }

void TLoopbackServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    // Shutting a socket down makes a read blocked in its thread return, without which the joins
    // below could wait forever. The lock is released before joining because Serve needs it to
    // finish.
    for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
  }
  char byte = 0;
  if (::write(wakePipe_[1], &byte, 1) < 0) {
    // The accept loop also ends when the pipe closes below.
  }
  acceptThread_.join();
  for (std::thread& t : connections_) t.join();
  ::close(listenFd_);
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
}

void TLoopbackServer::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // The wake pipe is looked at before the listener, so a stop wins over a connection that
    // arrived in the same poll.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // Stop may have gone through openFds_ between the accept and this lock. A connection added now
    // would miss its shutdown, so it is closed unserved.
    if (stopping_) {
      ::close(fd);
      return;
    }
    openFds_.push_back(fd);
    connections_.emplace_back([this, fd] { Serve(fd); });
  }
}

void TLoopbackServer::Serve(int fd) {
  serve_(fd);
  ::shutdown(fd, SHUT_RDWR);
  // The descriptor is closed here; the stop path only shuts down the ones still listed.
  std::lock_guard lock(mutex_);
  // Removal and close happen under one lock, so Stop cannot shut down a number the system has
  // already given to another descriptor.
  openFds_.erase(std::remove(openFds_.begin(), openFds_.end(), fd), openFds_.end());
  ::close(fd);
}

}  // namespace fakes
