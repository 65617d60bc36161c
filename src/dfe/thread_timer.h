#pragma once
// A timer with its own thread whose handler runs on the main thread (through Synchronize). A tick comes one
// interval after the previous handler has finished.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class TDAZoThreadTimer {
 public:
  using TNotifyEvent = std::function<void(TDAZoThreadTimer* Sender)>;

  TDAZoThreadTimer();
  // May run on the main thread while a tick waits for it: the tick is dropped, never deadlocked.
  ~TDAZoThreadTimer();
  TDAZoThreadTimer(const TDAZoThreadTimer&) = delete;
  TDAZoThreadTimer& operator=(const TDAZoThreadTimer&) = delete;

  TNotifyEvent OnTimer() const;
  void SetOnTimer(TNotifyEvent handler);
  bool Enabled() const { return fsEnabled; }
  // Only a change wakes the thread: rewriting the current value does not restart the wait.
  void SetEnabled(bool value);
  int Interval() const { return fsInterval; }
  // Milliseconds, from the next wait on; 0 also disables the timer.
  void SetInterval(int value);

 private:
  // Manual-reset event.
  class TEvent {
   public:
    void Set();
    void Reset();
    // False when the time ran out; a negative time waits for ever.
    bool WaitFor(int milliseconds);

   private:
    std::mutex fMutex;
    std::condition_variable fSignalled;
    bool fSet = false;
  };

  void Execute();
  void Tick();

  mutable std::mutex fsHandlerMutex;
  TNotifyEvent fsOnTimer;
  std::atomic<bool> fsEnabled{false};
  std::atomic<int> fsInterval{100};
  std::atomic<bool> fTerminated{false};
  std::atomic<bool> fFinished{false};
  TEvent fsEvent;
  std::thread fThread;  // last: starts once everything it uses exists
};
