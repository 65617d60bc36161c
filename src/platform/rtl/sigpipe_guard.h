#pragma once
// A write to a peer that has gone (a closed socket or pipe) must fail with EPIPE, not end the program: SIGPIPE
// is blocked in this thread while the guard lives, and a signal raised meanwhile is consumed.
#include <csignal>

class SigpipeGuard {
 public:
  SigpipeGuard();
  ~SigpipeGuard();
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t set_;
  sigset_t old_;
  bool pendingBefore_ = false;
};
