// The stock service, the chooser, the sale's printed forms and mini printer.
#include "sale/escolha.h"
#include "sale/estoque.h"
#include "sale/venda_impressao.h"
#include "support/program_state_scope.h"

namespace {

const testsupport::TStateReset kReset{VELMORA_STATE_LEVEL, [] {
                                        TEstoque::DeleteInstance();
                                        SetEscolhedor(nullptr);
                                        SetFormulariosVenda(nullptr);
                                        SetFabricaMiniImpressora(nullptr);
                                      }};

}  // namespace
