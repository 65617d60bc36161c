/*
 * Blocks SIGPIPE for the calling thread, then restores the old mask, so guards can nest.
 */
#include "platform/rtl/sigpipe_guard.h"

#include <pthread.h>

#include <ctime>

SigpipeGuard::SigpipeGuard() {
  sigemptyset(&set_);
  sigaddset(&set_, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &set_, &old_);
}

SigpipeGuard::~SigpipeGuard() {
  // A signal pending before the guard is not ours to consume.
  if (!pendingBefore_) {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) == 1) {
      timespec zero{};
      // Taken without waiting, and before the mask is restored, or it would be delivered then.
      sigtimedwait(&set_, nullptr, &zero);
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}
