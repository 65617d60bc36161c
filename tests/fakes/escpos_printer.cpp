#include "fakes/escpos_printer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace fakes {

TEscPosPrinterPeer::TEscPosPrinterPeer()
    : server_(std::make_unique<TLoopbackServer>([this](int fd) { Serve(fd); })) {}

TEscPosPrinterPeer::~TEscPosPrinterPeer() { server_->Stop(); }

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

void TEscPosPrinterPeer::Serve(int fd) {
  std::string pending;
  char buf[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    std::string reply;
    {
      std::lock_guard lock(mutex_);
      received_.append(buf, static_cast<size_t>(n));
      pending.append(buf, static_cast<size_t>(n));
      // The longest scripted request that ends what came so far is the one being asked.
      const std::string* match = nullptr;
      for (const auto& [request, answer] : answers_)
        if (pending.ends_with(request) && (!match || request.size() > match->size())) match = &request;
      if (match) {
        TAnswers& a = answers_[*match];
        if (!a.inTurn.empty()) reply = a.inTurn[std::min(a.next, a.inTurn.size() - 1)];
        ++a.next;
        pending.clear();
      }
    }
    if (!reply.empty()) ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
  }
}

}  // namespace fakes
