#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/rtl/main_thread.h"

namespace {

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
  ServeMainThreadUntil([&] { return returned.load(); });
  worker.join();
  SetMainThreadWaker(nullptr);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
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
  ServeMainThreadUntil([&] { return caught.load(); });
  worker.join();
}

TEST(MainThread, OnTheMainThreadTheCallRunsAtOnce) {
  bool ran = false;
  Synchronize([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(CheckSynchronize());
}

}  // namespace
