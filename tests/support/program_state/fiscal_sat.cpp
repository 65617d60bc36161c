// The SAT service, its settings and the installation values, and the validator's test key.
#include "fiscal/sat/sat.h"
#include "fiscal/sat/sat_config.h"
#include "fiscal/sat/vfpe.h"
#include "support/program_state_scope.h"

namespace {

const testsupport::TStateReset kReset{VELMORA_STATE_LEVEL, [] {
                                        sat::TSat::DeleteInstance();
                                        TConfigSATBlo::DeleteInstance();
                                        sat::InstalacaoSat() = sat::TSatInstalacao{};
                                        SetChaveAcessoValidadorTeste("");
                                      }};

}  // namespace
