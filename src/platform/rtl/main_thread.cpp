#include "platform/rtl/main_thread.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace {

struct TPendingCall {
  const std::function<void()>* call;
  std::exception_ptr error;
  bool done = false;
};

struct TMainThreadQueue {
  std::mutex mutex;
  std::condition_variable changed;  // a call queued or finished, or a condition to check again
  std::deque<TPendingCall*> calls;
  IMainThreadWaker* waker = nullptr;
};

TMainThreadQueue& Queue() {
  static TMainThreadQueue queue;
  return queue;
}

// Static initialisation runs on the thread that starts the program.
const std::thread::id kMainThreadId = std::this_thread::get_id();

// Runs one call outside the lock; false when none waits. Lock held on entry and on return.
bool RunOne(std::unique_lock<std::mutex>& lock) {
  TMainThreadQueue& q = Queue();
  if (q.calls.empty()) return false;
  TPendingCall* pending = q.calls.front();
  q.calls.pop_front();
  lock.unlock();
  try {
    (*pending->call)();
  } catch (...) {
    pending->error = std::current_exception();
  }
  lock.lock();
  pending->done = true;
  q.changed.notify_all();
  return true;
}

// Without a deadline it returns only once `finished` holds.
bool ServeUntil(const std::function<bool()>& finished, const std::chrono::steady_clock::time_point* giveUp) {
  TMainThreadQueue& q = Queue();
  bool serve = IsMainThread();
  std::unique_lock lock(q.mutex);
  while (!finished()) {
    if (giveUp && std::chrono::steady_clock::now() >= *giveUp) return false;
    if (serve && RunOne(lock)) continue;
    if (!giveUp)
      q.changed.wait(lock);
    else
      q.changed.wait_until(lock, *giveUp);
  }
  return true;
}

}  // namespace

void SetMainThreadWaker(IMainThreadWaker* waker) {
  std::lock_guard lock(Queue().mutex);
  Queue().waker = waker;
}

IMainThreadWaker* MainThreadWaker() {
  std::lock_guard lock(Queue().mutex);
  return Queue().waker;
}

bool IsMainThread() { return std::this_thread::get_id() == kMainThreadId; }

void Synchronize(const std::function<void()>& call) {
  if (IsMainThread()) {
    call();
    return;
  }
  TMainThreadQueue& q = Queue();
  TPendingCall pending{&call, nullptr};
  std::unique_lock lock(q.mutex);
  q.calls.push_back(&pending);
  q.changed.notify_all();
  if (q.waker) q.waker->Wake();
  q.changed.wait(lock, [&] { return pending.done; });
  lock.unlock();
  if (pending.error) std::rethrow_exception(pending.error);
}

bool CheckSynchronize() {
  if (!IsMainThread()) return false;
  std::unique_lock lock(Queue().mutex);
  // Only the calls queued before now: a call that queues another must not keep us here.
  size_t count = Queue().calls.size();
  bool ran = false;
  while (count-- > 0 && RunOne(lock)) ran = true;
  return ran;
}

void ServeMainThreadUntil(const std::function<bool()>& finished) { ServeUntil(finished, nullptr); }

bool ServeMainThreadUntil(const std::function<bool()>& finished, std::chrono::milliseconds timeout) {
  const auto giveUp = std::chrono::steady_clock::now() + timeout;
  return ServeUntil(finished, &giveUp);
}

void NotifyMainThread() {
  std::lock_guard lock(Queue().mutex);
  Queue().changed.notify_all();
}

size_t PendingMainThreadCalls() {
  std::lock_guard lock(Queue().mutex);
  return Queue().calls.size();
}
