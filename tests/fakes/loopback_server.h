#pragma once
// The listening side the simulators share: a socket on 127.0.0.1 with a port of its own, each accepted
// connection served on a thread of its own.
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/test_ca.h"

namespace fakes {

class TLoopbackServer {
 public:
  // serve gets each connection's descriptor; the descriptor is shut down and closed after it returns. port 0
  // takes a free one; another raises when it is taken.
  explicit TLoopbackServer(std::function<void(int fd)> serve, int port = 0);
  // Stops, if the owner has not.
  ~TLoopbackServer();
  TLoopbackServer(const TLoopbackServer&) = delete;
  TLoopbackServer& operator=(const TLoopbackServer&) = delete;

  int Port() const { return port_; }
  // Accepts no more, shuts the open connections down (their reads fail) and waits for their threads. The
  // owner calls it before anything the threads use goes away.
  void Stop();

 private:
  void AcceptLoop();
  void Serve(int fd);

  std::function<void(int fd)> serve_;
  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  int port_ = 0;
  std::thread acceptThread_;
  std::mutex mutex_;
  bool stopping_ = false;
  std::vector<std::thread> connections_;
  std::vector<int> openFds_;
};

void WriteTestFile(const std::filesystem::path& path, const std::string& data);

// A TLS server context (SSL_CTX*, TLS 1.2 at least) showing the certificate, whose files are written into
// the folder as name + ".pem" and name + ".key".
void* NewServerTlsContext(const TPemPair& identity, const std::filesystem::path& folder, const std::string& name);

}  // namespace fakes
