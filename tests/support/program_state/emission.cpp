// The NF-e emitters and the SAT settings they read.
#include "emission/emissor_nfe.h"
#include "support/program_state_scope.h"

namespace {

const testsupport::TStateReset kReset{VELMORA_STATE_LEVEL, [] {
                                        nfe::TEmissorNFe::DescartarTudo();
                                        nfe::SetProvedorSATEmissor(nullptr);
                                      }};

}  // namespace
