#pragma once
// The payment windows on a database with the whole schema: the data module on the test's database, an MDI main
// window and the scripted message boxes.
#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

#include "base/forms/mdi.h"
#include "base/scripted_dialogs.h"
#include "database/data_module.h"
#include "support/schema_db_test.h"

class PaymentFormsTest : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Releases the windows that closed.
  static void Liberar();
  template <class T>
  T* Aberto() const {
    return qobject_cast<T*>(MDI->FindForm(T::staticMetaObject.className()));
  }
  // One value as another station sees it ("<none>" without a row, "<null>").
  std::string Comitado(const std::string& sql);
  void Exec(const std::string& sql) { Conn().ExecDirect(sql); }
  std::vector<std::string> Mensagens() const;

  TScriptedDialogs dialogs;
  TDialogProviderScope dialogScope{dialogs};
  std::unique_ptr<TDM1> dm;
  std::unique_ptr<QMainWindow> principal;
};
