// The runtime's seams: the clock and its zone, sleeping, the tick count, the program's folders, the main-thread waker, the hourglass.
#include "platform/rtl/app_paths.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/main_thread.h"
#include "support/program_state_scope.h"

namespace {

const testsupport::TStateReset kReset{VELMORA_STATE_LEVEL, [] {
                                        SetNowSource(nullptr);
                                        SetClockZone(nullptr);
                                        SetUtcNowSource(nullptr);
                                        SetSleepHandler(nullptr);
                                        SetTickSource(nullptr);
                                        SetApplicationFolder("");
                                        SetPrivateTempFolder("");
                                        SetMainThreadWaker(nullptr);
                                        SetBusyCursorHook(nullptr);
                                      }};

}  // namespace
