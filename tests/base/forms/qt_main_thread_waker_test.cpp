#include "base/forms/qt_main_thread_waker.h"

#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <thread>

namespace {

TEST(QtMainThreadWaker, AWorkersCallRunsOnTheMainThreadFromTheEventLoop) {
  TQtMainThreadWaker waker;
  SetMainThreadWaker(&waker);
  std::atomic<bool> ranOnMain{false}, done{false};
  std::thread worker([&] {
    Synchronize([&] { ranOnMain = IsMainThread(); });
    done = true;
  });
  // Only the event loop runs here: nothing calls CheckSynchronize by hand.
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 30000));
  worker.join();
  EXPECT_TRUE(ranOnMain);
  SetMainThreadWaker(nullptr);
}

}  // namespace
