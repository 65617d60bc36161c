#pragma once
// What the schema run needs of the program around it, injectable for tests.
#include <functional>
#include <string>

#include "platform/db/connection.h"

// Dumps one database to a file (the shell's backup sets it at start).
class IBackupRunner {
 public:
  virtual ~IBackupRunner() = default;
  // false when no dump was written.
  virtual bool Execute(const std::string& database, const db::TConnectionParams& connection,
                       const std::string& fileName, bool showMessages) = 0;
};

struct TSchemaEnvironment {
  // The status line of the splash window.
  std::function<void(const std::string&)> status;
  // Saves a failed statement into Log/<fileName> beside the executable.
  std::function<void(const std::string& fileName, const std::string& text)> saveLog;
  // The executable's "FileVersion" ("4.0.0.12").
  std::function<std::string()> fileVersion;
  // The executable's folder, ending with "/".
  std::function<std::string()> executableFolder;
  // The machine setting BackupAutomatico.
  std::function<bool()> backupAutomatico;
  IBackupRunner* backup = nullptr;
  // Starts a new instance of the program, and ends this one (after a repair of the triggers).
  std::function<void()> restart;
  std::function<void()> terminate;

  void Status(const std::string& text) const {
    if (status) status(text);
  }
};

// The database name as the schema texts may carry it unquoted: lower case, [a-z0-9_$]{1,64}, not digits only.
// Lower-cases the name; EParamError naming the setting when it does not fit.
std::string ValidarNomeBanco(const std::string& nome);

// The program's own: the splash status line, Log/ and Backup/ beside the executable, the executable's version,
// the machine setting BackupAutomatico and the dump runner the program set at start.
TSchemaEnvironment AmbienteDoPrograma();
// Set by the program at start (the shell's TBackup); not owned.
void SetBackupRunner(IBackupRunner* runner);
IBackupRunner* BackupRunner();
// The program's restart (a new instance with the same arguments and program folder, then this one ends), set by
// the program at start; also the schema run's restart. ReiniciarPrograma does nothing while none is set.
void SetReinicioPrograma(std::function<void()> reiniciar);
void ReiniciarPrograma();
