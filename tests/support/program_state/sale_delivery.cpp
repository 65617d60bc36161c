// The delivery status dispatcher's clients.
#include "sale/delivery/despachar_status.h"
#include "support/program_state_scope.h"

namespace {

const testsupport::TStateReset kReset{VELMORA_STATE_LEVEL, [] { delivery::TDespachanteDelivery::GetInstance().Limpar(); }};

}  // namespace
