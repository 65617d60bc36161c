// The cancelling of an account's origin and the counter sale's services.
#include "entities/contas_origem.h"
#include "entities/servicos_venda_balcao.h"
#include "support/program_state_scope.h"

namespace {

const testsupport::TStateReset kReset{VELMORA_STATE_LEVEL, [] {
                                        SetCancelarContasOrigem(nullptr);
                                        SetServicosVendaBalcao(nullptr);
                                      }};

}  // namespace
