#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "dfe/thread_timer.h"
#include "platform/rtl/main_thread.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Long enough for a loaded machine; a timer that stopped ticking fails with a message, not at ctest's time-out.
constexpr std::chrono::seconds kDeadline{60};

// The test's main loop: serves the timer's calls until the condition holds (checked after each call); false
// when it did not hold by the deadline.
[[nodiscard]] bool RunMainLoopUntil(const std::function<bool()>& done) { return ServeMainThreadUntil(done, kDeadline); }

TEST(ThreadTimer, TicksRunOnTheMainThreadOneIntervalAfterThePreviousHandlerEnded) {
  TDAZoThreadTimer timer;
  EXPECT_FALSE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 100);
  std::vector<Clock::time_point> starts, ends;
  bool onMain = true;
  timer.SetInterval(30);
  timer.SetOnTimer([&](TDAZoThreadTimer* sender) {
    onMain = onMain && IsMainThread() && sender == &timer;
    starts.push_back(Clock::now());
    std::this_thread::sleep_for(milliseconds(20));
    ends.push_back(Clock::now());
  });
  Clock::time_point enabledAt = Clock::now();
  timer.SetEnabled(true);
  const bool ticked = RunMainLoopUntil([&] { return ends.size() >= 4; });
  timer.SetEnabled(false);
  ASSERT_TRUE(ticked) << "four ticks did not come; " << ends.size() << " did";
  EXPECT_TRUE(onMain);
  EXPECT_GE(starts[0] - enabledAt, milliseconds(30)) << "enabling starts a full interval";
  for (size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - ends[i - 1], milliseconds(30)) << i;
}

TEST(ThreadTimer, IntervalZeroDisables) {
  TDAZoThreadTimer timer;
  timer.SetEnabled(true);
  timer.SetInterval(0);
  EXPECT_FALSE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 0);
}

TEST(ThreadTimer, RewritingEnabledDoesNotRestartTheWait) {
  TDAZoThreadTimer timer;
  int ticks = 0;
  timer.SetInterval(200);
  timer.SetOnTimer([&](TDAZoThreadTimer*) { ++ticks; });
  timer.SetEnabled(true);
  // Were each rewrite to restart the 200 ms wait, no tick would ever come while we rewrite every 10 ms.
  Clock::time_point giveUp = Clock::now() + std::chrono::seconds(30);
  while (ticks == 0 && Clock::now() < giveUp) {
    timer.SetEnabled(true);
    CheckSynchronize();
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_GE(ticks, 1);
}

TEST(ThreadTimer, DestroyingWhileATickWaitsForTheMainThreadReturns) {
  for (int run = 0; run < 300; ++run) {
    auto timer = std::make_unique<TDAZoThreadTimer>();
    std::atomic<int> ticks{0};
    timer->SetInterval(1);
    timer->SetOnTimer([&](TDAZoThreadTimer*) { ++ticks; });
    timer->SetEnabled(true);
    if (run % 2 == 0) {
      // Exactly the case: the tick is queued and its thread blocked in the call to the main thread.
      // Not served: the tick must stay queued.
      const Clock::time_point giveUp = Clock::now() + kDeadline;
      while (PendingMainThreadCalls() == 0 && Clock::now() < giveUp) std::this_thread::yield();
      ASSERT_GT(PendingMainThreadCalls(), 0u) << "run " << run << ": no tick was queued";
    } else {
      // Anywhere in the cycle.
      std::this_thread::sleep_for(std::chrono::microseconds(run % 7 * 150));
    }
    timer.reset();
    EXPECT_EQ(PendingMainThreadCalls(), 0u) << "run " << run;
    EXPECT_EQ(ticks, 0) << "a tick dropped at destruction does not run the handler";
  }
}

TEST(ThreadTimer, AFailingHandlerDoesNotStopTheTimer) {
  TDAZoThreadTimer timer;
  int ticks = 0;
  timer.SetInterval(1);
  timer.SetOnTimer([&](TDAZoThreadTimer*) {
    if (++ticks == 1) throw std::runtime_error("falha no manipulador");
  });
  timer.SetEnabled(true);
  EXPECT_TRUE(RunMainLoopUntil([&] { return ticks >= 3; })) << "the timer stopped after " << ticks << " ticks";
}

}  // namespace
