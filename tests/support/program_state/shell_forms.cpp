// The shell's windows.
#include "shell/forms/shell_windows.h"
#include "support/program_state_scope.h"

namespace {

const testsupport::TStateReset kReset{VELMORA_STATE_LEVEL, [] { LimparJanelasShell(); }};

}  // namespace
