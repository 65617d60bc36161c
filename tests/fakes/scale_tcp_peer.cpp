/*
 * Plays a scale on one loopback connection. The server's callback runs Serve, which publishes the
 * socket under the mutex, collects the bytes and replies when they end with the request; meanwhile
 * another thread may read what arrived through Received, or push a frame through Send, which waits
 * up to five seconds for the socket.
 */
#include "fakes/scale_tcp_peer.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>

namespace fakes {

TScaleTcpPeer::TScaleTcpPeer(std::string request, std::vector<std::string> frames)
    : request_(std::move(request)),
      frames_(std::move(frames)),
      server_(std::make_unique<TLoopbackServer>([this](int fd) { Serve(fd); })) {}

TScaleTcpPeer::~TScaleTcpPeer() { server_->Stop(); }

std::string TScaleTcpPeer::Received() {
  std::lock_guard lock(mutex_);
  return received_;
}

void TScaleTcpPeer::Send(const std::string& frame) {
  std::unique_lock lock(mutex_);
  connected_.wait_for(lock, std::chrono::seconds(5), [this] { return fd_ >= 0; });
  if (fd_ >= 0) ::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL);
}

void TScaleTcpPeer::Serve(int fd) {
  {
    std::lock_guard lock(mutex_);
    fd_ = fd;
  }
  connected_.notify_all();
  std::string pending;
  char buf[1024];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    std::string reply;
    {
      std::lock_guard lock(mutex_);
      received_.append(buf, static_cast<size_t>(n));
      pending.append(buf, static_cast<size_t>(n));
      if (!request_.empty() && pending.ends_with(request_) && !frames_.empty()) {
        // With two frames, requests one, two and three get frames 0, 1 and 1: next_ keeps counting
        // but the index stops at the last frame.
        reply = frames_[std::min(next_, frames_.size() - 1)];
        ++next_;
        pending.clear();
      }
    }
    if (!reply.empty()) ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
  }
  std::lock_guard lock(mutex_);
  // Cleared only if still this connection's, so the end of an older one does not hide a newer
  // socket from Send.
  if (fd_ == fd) fd_ = -1;
}

}  // namespace fakes
