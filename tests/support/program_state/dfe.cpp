// The error log of mail sent in its own thread; the shop's clock.
#include "dfe/mail.h"
#include "dfe/time_zone.h"
#include "support/program_state_scope.h"

namespace {

const testsupport::TStateReset kReset{VELMORA_STATE_LEVEL, [] {
                                        SetMailErrorLog(nullptr);
                                        UsarRelogioDaLoja(nullptr);
                                      }};

}  // namespace
