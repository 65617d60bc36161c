#pragma once
// Serves the calls worker threads hand to the main thread (Synchronize) from Qt's event loop.
#include "platform/rtl/main_thread.h"

class TQtMainThreadWaker : public IMainThreadWaker {
 public:
  // Posts one CheckSynchronize to the application's event loop.
  void Wake() override;
};
