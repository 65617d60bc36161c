#pragma once
// A scale component timer that never fires: tests read the scale on request only.
#include <functional>

#include "devices/scales/scale.h"

class TTestTimer : public ITimerBAL {
 public:
  void SetOnTimer(std::function<void()>) override {}
  bool Enabled() const override { return fEnabled; }
  void SetEnabled(bool value) override { fEnabled = value; }
  int Interval() const override { return fInterval; }
  void SetInterval(int value) override { fInterval = value; }
  bool fEnabled = false;
  int fInterval = 100;
};
