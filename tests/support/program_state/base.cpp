// The settings file and its reader, the company in use, the dialogs, the program's title, version and machine
// and the random source.
#include "base/config_ini.h"
#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/file_routines.h"
#include "base/text_routines.h"
#include "support/program_state_scope.h"

namespace {

const testsupport::TStateReset kReset{VELMORA_STATE_LEVEL, [] {
                                        TConfigIni::DeleteInstance();
                                        ArquivoConfig.clear();
                                        ChaveConfig = 0;
                                        DadosEmpresa = TEmpresa{};
                                        ModoPosto = false;
                                        SetDialogProvider(nullptr);
                                        SetApplicationTitle("");
                                        SetExecutableVersionInfo(nullptr);
                                        SetMachineIdSource(nullptr);
                                        ClearMachineIdCache();
                                        SetRandomSource(nullptr);
                                      }};

}  // namespace
