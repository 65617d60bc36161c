#pragma once
// An Ethernet scale on loopback TCP: each time the bytes it received end with the model's request, it answers
// with the next scripted frame (the last one repeats); it can also transmit by itself, as scales that send
// their weight continuously do.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/loopback_server.h"

namespace fakes {

class TScaleTcpPeer {
 public:
  TScaleTcpPeer(std::string request, std::vector<std::string> frames);
  ~TScaleTcpPeer();
  TScaleTcpPeer(const TScaleTcpPeer&) = delete;
  TScaleTcpPeer& operator=(const TScaleTcpPeer&) = delete;

  std::string PortString() const { return "TCP:127.0.0.1:" + std::to_string(server_->Port()); }
  std::string Received();
  // Sends on the program's connection, once it is there (a bound for a broken program, never a measured time).
  void Send(const std::string& frame);

 private:
  void Serve(int fd);

  std::string request_;
  std::vector<std::string> frames_;
  size_t next_ = 0;
  std::mutex mutex_;
  std::condition_variable connected_;
  int fd_ = -1;
  std::string received_;
  std::unique_ptr<TLoopbackServer> server_;
};

}  // namespace fakes
