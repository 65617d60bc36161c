// The scale service.
#include "devices/scales/scale_service.h"
#include "support/program_state_scope.h"

namespace {

// Runs at both ends of a scope, with or without an instance.
const testsupport::TStateReset kReset{VELMORA_STATE_LEVEL, [] { TBalancaDAZo::DeleteInstance(); }};

}  // namespace
