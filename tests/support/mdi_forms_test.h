#pragma once
// Windows on a database with the whole schema: the data module on the test's database (operator 7), the test
// company of São Paulo (EmpresaSP) as the program's company, an MDI main window with the program's registry, and
// the scripted message boxes. A test sets only what its case needs differently.
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "base/forms/mdi.h"
#include "base/scripted_dialogs.h"
#include "database/data_module.h"
#include "support/schema_db_test.h"

namespace testsupport {

class MdiFormsTest : public SchemaDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Releases the windows that closed.
  static void Liberar();
  // Replaces an editor's text as the operator does: focus, select all, type.
  static void Digitar(QLineEdit* edit, const QString& texto) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, texto);
  }
  template <class T>
  T* Aberto() const {
    return qobject_cast<T*>(MDI->FindForm(T::staticMetaObject.className()));
  }
  // The texts of the message boxes shown so far.
  std::vector<std::string> Mensagens() const;
  // One statement on the data module's connection, committed.
  void ExecutarComitado(const std::string& sql);
  // One setting written and committed on the program's connection.
  void ConfigurarComitado(const std::string& grupo, const std::string& chave, const std::string& valor);

  TScriptedDialogs dialogs;
  TDialogProviderScope dialogScope{dialogs};
  std::unique_ptr<TDM1> dm;
  std::unique_ptr<QMainWindow> principal;
};

}  // namespace testsupport
