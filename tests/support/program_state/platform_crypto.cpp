// The key file of the protected settings.
#include "platform/crypto/secret_protection.h"
#include "support/program_state_scope.h"

namespace {

const testsupport::TStateReset kReset{VELMORA_STATE_LEVEL, [] { crypto::SetArquivoChaveSegredos(""); }};

}  // namespace
