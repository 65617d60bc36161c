// The movement list's actions that src/app installs.
#include "movements/acoes_lista.h"
#include "support/program_state_scope.h"

namespace {

const testsupport::TStateReset kReset{VELMORA_STATE_LEVEL, [] { movimentacao_nfe::SetImprimirRomaneio({}); }};

}  // namespace
