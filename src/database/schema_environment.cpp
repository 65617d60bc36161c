#include "database/schema_environment.h"

#include "base/config_ini.h"
#include "base/file_routines.h"
#include "platform/rtl/app_paths.h"

namespace {
IBackupRunner* gBackup = nullptr;
std::function<void()> gReinicio;
}

void SetBackupRunner(IBackupRunner* runner) { gBackup = runner; }
IBackupRunner* BackupRunner() { return gBackup; }
void SetReinicioPrograma(std::function<void()> reiniciar) { gReinicio = std::move(reiniciar); }
void ReiniciarPrograma() {
  if (gReinicio) gReinicio();
}

TSchemaEnvironment AmbienteDoPrograma() {
  TSchemaEnvironment env;
  env.status = [](const std::string& texto) { AtualizarStatus(texto); };
  env.saveLog = [](const std::string& arquivo, const std::string& texto) { SalvarLog(arquivo, {texto}); };
  env.fileVersion = [] { return GetFileVersion(ApplicationFile()); };
  env.executableFolder = [] { return ApplicationFolder(); };
  env.backupAutomatico = [] { return TConfigIni::GetInstance().BackupAutomatico(); };
  env.backup = gBackup;
  if (gReinicio) env.restart = gReinicio;
  return env;
}
