#pragma once
// The hourglass while long work blocks the GUI thread. The program installs the hook that really
// changes the cursor; without one (tests, tools) nothing happens.
#include <functional>

// Called with true when work begins and false when it ends (nested uses are counted by the hook's owner).
void SetBusyCursorHook(std::function<void(bool busy)> hook);
// Whether a hook is installed.
bool HasBusyCursorHook();

class TBusyCursor {
 public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};
