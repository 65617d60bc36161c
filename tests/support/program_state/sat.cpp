// The SAT service, its settings and the installation values, and the validator's test key.
#include "sat/sat.h"
#include "sat/sat_config.h"
#include "sat/vfpe.h"
#include "support/program_state_scope.h"

namespace {

const testsupport::TStateReset kReset{VELMORA_STATE_LEVEL, [] {
                                        sat::TSat::DeleteInstance();
                                        TConfigSATBlo::DeleteInstance();
                                        sat::InstalacaoSat() = sat::TSatInstalacao{};
                                        SetChaveAcessoValidadorTeste("");
                                      }};

}  // namespace
