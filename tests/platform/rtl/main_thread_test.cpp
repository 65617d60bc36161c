/*
 * Exercises the hand-over of calls from workers to the main thread. Synchronize blocks a worker
 * until the main thread has run its call, and ServeMainThreadUntil runs such calls until a
 * condition holds or the time is up. The main thread therefore has to serve before it joins, or
 * both would wait for each other. A worker that changes the condition itself calls
 * NotifyMainThread afterwards, so that the condition is looked at again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/rtl/main_thread.h"

namespace {

// Long enough for a loaded machine; a regression fails here with a message, not at ctest's time-out.
constexpr std::chrono::seconds kDeadline{60};

class CountingWaker : public IMainThreadWaker {
 public:
  void Wake() override { ++wakes; }
  std::atomic<int> wakes{0};
};

TEST(MainThread, AWorkersCallRunsOnTheMainThreadWhileTheWorkerWaits) {
  ASSERT_TRUE(IsMainThread());
  CountingWaker waker;
  SetMainThreadWaker(&waker);
  std::thread::id ranOn;
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    EXPECT_FALSE(IsMainThread());
    EXPECT_FALSE(CheckSynchronize()) << "only the main thread serves";
    Synchronize([&] { ranOn = std::this_thread::get_id(); });
    returned = true;
    NotifyMainThread();
  });
  const bool served = ServeMainThreadUntil([&] { return returned.load(); }, kDeadline);
  if (!served) NotifyMainThread();
  worker.join();
  ASSERT_TRUE(served) << "the worker's call was not served";
  SetMainThreadWaker(nullptr);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  // One wake for the one Synchronize; the worker's NotifyMainThread does not go through the waker.
  EXPECT_EQ(waker.wakes, 1);
  EXPECT_EQ(PendingMainThreadCalls(), 0u);
}

TEST(MainThread, TheCallsExceptionReachesTheWorker) {
  std::atomic<bool> caught{false};
  std::thread worker([&] {
    try {
      Synchronize([] { throw std::runtime_error("falhou"); });
    } catch (const std::runtime_error& e) {
      caught = std::string(e.what()) == "falhou";
    }
    NotifyMainThread();
  });
  EXPECT_TRUE(ServeMainThreadUntil([&] { return caught.load(); }, kDeadline)) << "the exception never came back";
  worker.join();
}

TEST(MainThread, OnTheMainThreadTheCallRunsAtOnce) {
  bool ran = false;
  Synchronize([&] { ran = true; });
  EXPECT_TRUE(ran);
  // Nothing was queued: a call left waiting for the main thread by the main thread itself would
  // never return.
  EXPECT_FALSE(CheckSynchronize());
}

TEST(MainThread, TheBoundedWaitAnswersWhetherTheConditionCameTrue) {
  EXPECT_TRUE(ServeMainThreadUntil([] { return true; }, std::chrono::milliseconds(0))) << "already true";
  int checks = 0;
  // The counter only grows from 1, so the condition stays false and the wait ends by its 20
  // milliseconds.
  EXPECT_FALSE(ServeMainThreadUntil([&] { return ++checks < 0; }, std::chrono::milliseconds(20))) << "never true";
  EXPECT_GE(checks, 1);

  // Calls queued meanwhile are served, and the condition is asked again after each.
  std::atomic<int> served{0};
  std::thread worker([&] {
    // The worker sends no notice here, because the served calls change the condition on the main
    // thread.
    for (int i = 0; i < 3; ++i) Synchronize([&] { ++served; });
  });
  EXPECT_TRUE(ServeMainThreadUntil([&] { return served.load() == 3; }, kDeadline));
  worker.join();
  EXPECT_EQ(served, 3);
}

}  // namespace
