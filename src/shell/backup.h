#pragma once
// Dump and load of the company database with the client tools of the MariaDB installation.
#include <cstdint>
#include <string>

#include "database/schema_environment.h"
#include "persistence/result_records.h"
#include "platform/db/connection.h"
#include "platform/rtl/datetime.h"

// Where the client tools are: the folder named by the machine setting "CaminhoMySQL" (default "/usr/bin"),
// taken by absolute path so that no file planted beside the program runs with the database password.
class TMySQL {
 public:
  TMySQL() = delete;
  // Value: the folder that holds the dump tool; HasError with the "not installed" text otherwise.
  static TReturnString Find();
  // The dump tool and the client tool of that folder ("" when missing).
  static std::string Ferramenta(const std::string& pasta, bool cliente);
};

class TBackup : public IBackupRunner {
 public:
  TBackup() = default;
  void Clear();

  // The program's connection: the source of every value left empty.
  db::TConnection* Conector = nullptr;
  // The full name of the dump file; empty asks the operator.
  std::string Local;
  std::string Senha;
  std::string DataBase;
  int32_t Porta = 0;
  std::string Usuario;
  std::string HostName;
  // The server's unix socket, when the connection uses one.
  std::string Socket;
  // Why the last Execute failed (a folder that cannot be written, the dump tool's own message); "" otherwise.
  std::string Erro;

  int32_t GetQuantidadeTabelas();
  int32_t GetQuantidadeRegistros();

  // Dumps DataBase into Local and waits. The dump goes to a temporary file beside Local, which takes the name
  // only once the tool ended well, the whole file was read back as a complete dump and it is on disk: a failed
  // or killed dump leaves the file of that name as it was. The password reaches the tool in an option file that
  // lives in memory only. True when the backup is in place; a failure is reported (with aMsg) naming the folder
  // or giving the tool's message. Without the tools: the message (with aMsg), "BackupAutomatico" switched off,
  // false.
  bool Execute(bool aMsg);
  bool Execute(const std::string& database, const db::TConnectionParams& connection, const std::string& fileName,
               bool showMessages) override;

  // Deletes the "*.sql" files of the executable's "Backup" folder last written more than a month ago.
  void ApagarAntigos();

  // "LOJA 20210118 153012.sql": the name the backup window proposes.
  static std::string NomeProposto(const std::string& database, TDateTime agora);
  // The file the save dialog proposes: NomeProposto in the program folder's Backup/, which it creates, so that
  // the dialog opens there and not in the folder the program was started from.
  static std::string LocalProposto(const std::string& database, TDateTime agora);
  // "<executable folder>/Backup/<database>_autoBkp_yyyymmdd.sql": the dump on exit.
  static std::string NomeBackupAutomatico(const std::string& database, TDateTime dia);

 private:
  void Completar();
  int64_t ContarNoCatalogo(const std::string& expressao);
};

class TRestore {
 public:
  TRestore() = default;
  void Clear();

  db::TConnection* Conector = nullptr;
  std::string Arquivo;

  // The file chooser; on OK Arquivo and the argument become the chosen file, on cancel both stay.
  bool SelecionaArquivo(std::string& arquivo);
  // Loads Arquivo into the database it names (else the connection's). The whole file is read first: one that is
  // not a complete dump, or holds several databases, is refused and nothing is touched. Before the load the
  // database is copied (NomeCopiaAntesDoRestore; a failed copy refuses the restore); a load that fails is undone
  // from the copy, the tables it added dropped, and the message says so (or names the copy when even that
  // failed). True only when the client tool ended well. The program's open transaction is rolled back first: the
  // load replaces the data and would wait on its locks.
  bool Execute();
  // "<executable folder>/Backup/<database>_antesRestore_yyyymmdd_hhnnss.sql": the copy taken before a restore,
  // kept afterwards to undo it.
  static std::string NomeCopiaAntesDoRestore(const std::string& database, TDateTime agora);
};
