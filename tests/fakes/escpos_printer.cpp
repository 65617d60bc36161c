/*
 * Reads bytes from a socket or a pseudo-terminal and sends back scripted replies. Serve (TCP and
 * attached descriptors) and ServePty differ only in how they wait and stop; both hand each chunk
 * to Take, which records it and picks the reply. The record and the script are shared between
 * threads under mutex_, while the unanswered bytes stay local to each loop.
 */
#include "fakes/escpos_printer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace fakes {

TEscPosPrinterPeer::TEscPosPrinterPeer(TLigacao ligacao) {
  if (ligacao == TLigacao::Tcp) {
    server_ = std::make_unique<TLoopbackServer>([this](int fd) { Serve(fd); });
    return;
  }
  pty_ = std::make_unique<TPtyPeer>();
  // The pipe must exist before the thread starts, since ServePty polls it from its first pass.
  if (pipe(wakePipe_) != 0) throw std::runtime_error("pipe failed");
  ptyThread_ = std::thread([this] { ServePty(); });
}

TEscPosPrinterPeer::~TEscPosPrinterPeer() {
  if (server_) server_->Stop();
  if (attachedThread_.joinable()) {
    ::shutdown(attached_, SHUT_RDWR);
    attachedThread_.join();
  }
  if (ptyThread_.joinable()) {
    const char c = 0;
    [[maybe_unused]] ssize_t n = write(wakePipe_[1], &c, 1);
    ptyThread_.join();
  }
  for (int fd : wakePipe_)
    if (fd >= 0) close(fd);
}

void TEscPosPrinterPeer::Attach(int fd) {
  // Serve takes a failed recv as the end, so a non-blocking descriptor would stop it at the first
  // idle moment.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  attached_ = fd;
  attachedThread_ = std::thread([this, fd] { Serve(fd); });
}

void TEscPosPrinterPeer::Answer(const std::string& request, const std::string& answer) {
  AnswerInTurn(request, {answer});
}

void TEscPosPrinterPeer::AnswerInTurn(const std::string& request, std::vector<std::string> answers) {
  std::lock_guard lock(mutex_);
  answers_[request] = TAnswers{std::move(answers), 0};
}

std::string TEscPosPrinterPeer::Received() {
  std::lock_guard lock(mutex_);
  return received_;
}

std::string TEscPosPrinterPeer::Take(const char* bytes, size_t n, std::string& pending) {
  std::lock_guard lock(mutex_);
  received_.append(bytes, n);
  pending.append(bytes, n);
  const std::string* match = nullptr;
  // Requests may arrive split: with "B" and "AB" scripted, "A" then "B" leaves "AB" pending and
  // the longer one wins.
  for (const auto& [request, answer] : answers_)
    if (pending.ends_with(request) && (!match || request.size() > match->size())) match = &request;
  if (!match) return {};
  pending.clear();
  TAnswers& a = answers_[*match];
  std::string reply;
  // With two answers, next 0, 1, 2 picks index 0, 1, 1.
  if (!a.inTurn.empty()) reply = a.inTurn[std::min(a.next, a.inTurn.size() - 1)];
  ++a.next;
  return reply;
}

void TEscPosPrinterPeer::Serve(int fd) {
  std::string pending;
  char buf[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    const std::string reply = Take(buf, static_cast<size_t>(n), pending);
    if (!reply.empty()) ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
  }
}

void TEscPosPrinterPeer::ServePty() {
  std::string pending;
  char buf[4096];
  for (;;) {
    pollfd fds[2] = {{pty_->MasterFd(), POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) return;
    // The destructor's byte in the pipe ends a poll that has no timeout.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    ssize_t n = ::read(pty_->MasterFd(), buf, sizeof buf);
    if (n <= 0) continue;
    const std::string reply = Take(buf, static_cast<size_t>(n), pending);
    if (!reply.empty()) pty_->Write(reply);
  }
}

}  // namespace fakes
