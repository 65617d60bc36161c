#pragma once
// Calls that worker threads hand to the main thread and wait for. The main thread runs them from its event
// loop: the program installs a waker that posts to the GUI thread, which then calls CheckSynchronize; a
// thread waiting on the main thread for a worker serves them meanwhile (ServeMainThreadUntil), so a worker
// blocked in Synchronize never deadlocks the one that waits for it.
#include <chrono>
#include <cstddef>
#include <functional>

// Told when a call is queued, from the queuing thread; it must return at once (post, never run the call).
class IMainThreadWaker {
 public:
  virtual ~IMainThreadWaker() = default;
  virtual void Wake() = 0;
};

// nullptr: nobody is told (the main thread serves from its own loop).
void SetMainThreadWaker(IMainThreadWaker* waker);
IMainThreadWaker* MainThreadWaker();

// The thread that ran the program's static initialisation.
bool IsMainThread();

// Runs `call` on the main thread and returns after it ran; on the main thread it runs at once. An exception
// of the call is raised again in the calling thread.
void Synchronize(const std::function<void()>& call);

// On the main thread: runs the calls queued so far; true when any ran. Elsewhere it does nothing.
bool CheckSynchronize();

// Blocks until `finished` holds. On the main thread it runs queued calls meanwhile. `finished` is checked
// again after every queued call and after NotifyMainThread; it must not itself wait on the main thread.
void ServeMainThreadUntil(const std::function<bool()>& finished);
// The same, giving up after `timeout`: true when `finished` held, false when the time ran out first (tests
// wait so, to fail with a message instead of hanging).
bool ServeMainThreadUntil(const std::function<bool()>& finished, std::chrono::milliseconds timeout);

// From any thread: makes ServeMainThreadUntil check its condition again.
void NotifyMainThread();

// Calls waiting for the main thread just now.
size_t PendingMainThreadCalls();
