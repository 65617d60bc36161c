// The error log of mail sent in its own thread.
#include "fiscal/toolkit/mail.h"
#include "support/program_state_scope.h"

namespace {

const testsupport::TStateReset kReset{VELMORA_STATE_LEVEL, [] { SetMailErrorLog(nullptr); }};

}  // namespace
