/*
 * Signals the start and end of long work to one replaceable hook, through the lifetime of a
 * TBusyCursor.
 */
#include "platform/rtl/busy_cursor.h"

#include <mutex>

namespace {

std::mutex hookMutex;
std::function<void(bool)> current;

void Notify(bool busy) {
  std::function<void(bool)> hook;
  {
    // Copies the hook under the lock and calls it after release, so a hook may itself use the
    // functions below without deadlocking.
    std::lock_guard lock(hookMutex);
    hook = current;
  }
  if (hook) hook(busy);
}

}  // namespace

void SetBusyCursorHook(std::function<void(bool busy)> hook) {
  std::lock_guard lock(hookMutex);
  current = std::move(hook);
}

bool HasBusyCursorHook() {
  std::lock_guard lock(hookMutex);
  return static_cast<bool>(current);
}

TBusyCursor::TBusyCursor() { Notify(true); }

// Restoring the cursor must never throw out of a destructor.
TBusyCursor::~TBusyCursor() {
  try {
    Notify(false);
  } catch (...) {
  }
}
