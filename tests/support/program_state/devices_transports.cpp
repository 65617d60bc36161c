// The folder of the device files and the printing system's spooler.
#include "devices/transports/serial_port.h"
#include "devices/transports/spooler.h"
#include "support/program_state_scope.h"

namespace {

const testsupport::TStateReset kReset{VELMORA_STATE_LEVEL, [] {
                                        SetPastaDispositivos("");
                                        SetSpooler(nullptr);
                                      }};

}  // namespace
