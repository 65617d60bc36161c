// The correction notices' screen openers.
#include "registry/correcoes.h"
#include "support/program_state_scope.h"

namespace {

const testsupport::TStateReset kReset{VELMORA_STATE_LEVEL, [] { TCorrecao::LimparAbridores(); }};

}  // namespace
