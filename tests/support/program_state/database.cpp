// The data module's program-wide state and the backup runner.
#include "database/program_state.h"
#include "database/schema_environment.h"
#include "support/program_state_scope.h"

namespace {

// The constructor registers this lambda during static initialisation; it must capture nothing to
// convert to the plain function pointer. It runs when a scope opens and again when it closes, so
// each line must also work on state already at its default.
const testsupport::TStateReset kReset{VELMORA_STATE_LEVEL, [] {
                                        ServicoTef.reset();
                                        ServicoSat.reset();
                                        // Clears the pointer only; a fixture such as MdiFormsTest
                                        // owns the module and deletes it.
                                        DM1 = nullptr;
                                        BancoPronto = false;
                                        VersaoBDPrograma = 0;
                                        IdOperador.clear();
                                        VendaEmAndamento = false;
                                        NomeOperador.clear();
                                        TipoListaMovimentacao.clear();
                                        SequenciaItem = 0;
                                        NaturezaTransferencia = false;
                                        SetNomeEstacao("");
                                        SetBackupRunner(nullptr);
                                        SetReinicioPrograma(nullptr);
                                      }};

}  // namespace
