// The delivery of an authorised NF-e.
#include "emission/builder/emissao_nfe_blo.h"
#include "support/program_state_scope.h"

namespace {

const testsupport::TStateReset kReset{VELMORA_STATE_LEVEL, [] { nfe::SetEntregaNFe({}); }};

}  // namespace
