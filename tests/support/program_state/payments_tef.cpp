// The TEF's input and dialogs.
#include "payments/tef/dialogos_sitef.h"
#include "payments/tef/tefd_entrada.h"
#include "support/program_state_scope.h"

namespace {

// The level sets when this runs: ResetProgramState goes from the highest level down, whatever the
// order of registration.
const testsupport::TStateReset kReset{VELMORA_STATE_LEVEL, [] {
                                        SetEntradaTEFD(nullptr);
                                        SetDialogosSiTef(nullptr);
                                      }};

}  // namespace
