#include "dfe/thread_timer.h"

#include <chrono>

#include "platform/rtl/main_thread.h"

void TDAZoThreadTimer::TEvent::Set() {
  std::lock_guard lock(fMutex);
  fSet = true;
  fSignalled.notify_all();
}

void TDAZoThreadTimer::TEvent::Reset() {
  std::lock_guard lock(fMutex);
  fSet = false;
}

bool TDAZoThreadTimer::TEvent::WaitFor(int milliseconds) {
  std::unique_lock lock(fMutex);
  if (milliseconds < 0) {
    fSignalled.wait(lock, [this] { return fSet; });
    return true;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  return fSignalled.wait_until(lock, deadline, [this] { return fSet; });
}

TDAZoThreadTimer::TDAZoThreadTimer() : fThread([this] { Execute(); }) {}

TDAZoThreadTimer::~TDAZoThreadTimer() {
  fsEnabled = false;
  fTerminated = true;
  fsEvent.Set();
  // A tick may be waiting for the main thread: serve it (it does nothing now) until the thread has ended.
  ServeMainThreadUntil([this] { return fFinished.load(); });
  fThread.join();
}

TDAZoThreadTimer::TNotifyEvent TDAZoThreadTimer::OnTimer() const {
  std::lock_guard lock(fsHandlerMutex);
  return fsOnTimer;
}

void TDAZoThreadTimer::SetOnTimer(TNotifyEvent handler) {
  std::lock_guard lock(fsHandlerMutex);
  fsOnTimer = std::move(handler);
}

void TDAZoThreadTimer::SetEnabled(bool value) {
  if (fsEnabled.exchange(value) != value) fsEvent.Set();
}

void TDAZoThreadTimer::SetInterval(int value) {
  fsInterval = value;
  if (value == 0) SetEnabled(false);
}

void TDAZoThreadTimer::Tick() {
  // Checked again on the main thread: the timer may have been disabled or be going while the call waited.
  if (fTerminated || !fsEnabled) return;
  TNotifyEvent handler = OnTimer();
  if (handler) handler(this);
}

void TDAZoThreadTimer::Execute() {
  while (!fTerminated) {
    fsEvent.Reset();
    if (fTerminated) break;  // the destructor's signal may have come just before the reset
    if (fsEnabled) {
      fsEvent.WaitFor(fsInterval);
      if (!fTerminated && fsEnabled && OnTimer()) {
        try {
          Synchronize([this] { Tick(); });
        } catch (...) {
          // A failing handler must not take the process down; the next tick comes as usual.
        }
      }
    } else {
      fsEvent.WaitFor(-1);
    }
  }
  fFinished = true;
  NotifyMainThread();
}
