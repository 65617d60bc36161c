// The receipt printers on a maker's library.
#include "devices/posprinter/dialects/pos_printer_hook.h"
#include "support/program_state_scope.h"

namespace {

const testsupport::TStateReset kReset{VELMORA_STATE_LEVEL, [] { LiberarClassesHook(); }};

}  // namespace
