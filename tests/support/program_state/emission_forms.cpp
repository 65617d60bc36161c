// The NF-e item form and the CNPJ query of the emission window.
#include "emission/forms/servicos_emissao_nfe.h"
#include "support/program_state_scope.h"

namespace {

const testsupport::TStateReset kReset{VELMORA_STATE_LEVEL, [] {
                                        nfe::SetFichaItemNFe({});
                                        nfe::SetConsultaCNPJ({});
                                      }};

}  // namespace
