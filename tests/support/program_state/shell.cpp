// The shell's services and the update's waiting window.
#include "shell/atualizador.h"
#include "shell/shell_services.h"
#include "support/program_state_scope.h"

namespace {

const testsupport::TStateReset kReset{VELMORA_STATE_LEVEL, [] {
                                        LimparServicosShell();
                                        SetFabricaJanelaAguarde(nullptr);
                                      }};

}  // namespace
