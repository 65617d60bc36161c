#pragma once
// The database dump runner: the MySQL installation's dump tool writes DataBase into the file Local.
#include <string>

#include "database/schema_environment.h"
#include "platform/db/connection.h"

class TBackup : public IBackupRunner {
 public:
  std::string DataBase;
  // Server, user, password and port of the dump; the connection's own when these are empty.
  db::TConnectionParams Conect;
  // The full name of the dump file; its folder is created when missing.
  std::string Local;

  // Dumps and waits; true when the dump was started. Without a dump tool: the message (with aMsg), the machine
  // setting BackupAutomatico switched off, and false.
  bool Execute(bool aMsg);

  bool Execute(const std::string& database, const db::TConnectionParams& connection, const std::string& fileName,
               bool showMessages) override;

  // The dump tool on the PATH ("mariadb-dump", then "mysqldump"), or "".
  static std::string ProcurarFerramenta();
};
