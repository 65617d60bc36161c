#pragma once
// The backup window (modal) and the restore window (an MDI child) over the dump and load of the database.
#include <QDialog>
#include <QWidget>
#include <memory>

#include "shell/backup.h"

class QLabel;
class QPushButton;

namespace db {
class TConnection;
}

// A name the backup window writes, "<database> <yyyymmdd> <hhnnss>.sql" (without its folder): true with the
// database and the date "dd/mm/yyyy hh:nn:ss"; false and both empty for any other name.
bool LerNomeDoBackup(const std::string& nome, std::string& banco, std::string& data);

class TfrmBackup : public QDialog {
  Q_OBJECT

 public:
  // The program's connection unless one is given.
  explicit TfrmBackup(QWidget* parent = nullptr);
  TfrmBackup(db::TConnection& conexao, QWidget* parent = nullptr);

  QLabel* Lbd;
  QLabel* LqtdeTabs;
  QLabel* LqtdeRegs;
  QLabel* LdtBkp;
  QLabel* lStatus;
  QPushButton* btnBackup;
  QPushButton* btnSair;

  void FormShow();
  void btnBackupClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Status(const QString& texto);
  db::TConnection* FConect;
};

class TfrmRestore : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmRestore(QWidget* parent = nullptr);
  TfrmRestore(db::TConnection& conexao, QWidget* parent = nullptr);
  ~TfrmRestore() override;

  QLabel* Lbd;
  QLabel* LdtBkp;
  QLabel* labelArquivo;
  QPushButton* btnRestore;
  QPushButton* BitBtn1;
  QPushButton* btnSair;
  std::unique_ptr<TRestore> restore;

  void BitBtn1Click();
  void btnRestoreClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Montar(db::TConnection& conexao);
};
