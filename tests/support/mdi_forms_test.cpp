/*
 * Gives each test a data module on the test's database, a main window with an MDI area and the
 * form registry, and takes them down again in reverse. The helpers commit what they write on the
 * data module's connection.
 */
#include "support/mdi_forms_test.h"

#include <QApplication>
#include <QMdiArea>
#include <QTest>

#include "platform/db/query.h"
#include "support/sp_company.h"
#include "support/textos_mensagens.h"

namespace testsupport {

void MdiFormsTest::SetUp() {
  SchemaDbTest::SetUp();
  // A fatal assertion in the base SetUp only returns from that function, so without this check the
  // setup would go on.
  if (HasFatalFailure()) return;
  dm = std::make_unique<TDM1>();
  DM1 = dm.get();
  dm->FDConnection.SetParams(Params());
  dm->FDConnection.Open();
  IdOperador = std::to_string(7);  // not a literal: GCC 12 warns falsely on that assignment
  DadosEmpresa = EmpresaSP();
  principal = std::make_unique<QMainWindow>();
  principal->setCentralWidget(new QMdiArea());
  principal->resize(900, 600);
  MDI = std::make_unique<TMDI>();
  MDI->SetFormPai(principal.get());
  principal->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(principal.get()));
}

void MdiFormsTest::TearDown() {
  // principal is still null when SetUp returned early.
  if (principal) {
    principal->findChild<QMdiArea*>()->closeAllSubWindows();
    Liberar();
  }
  MDI.reset();
  principal.reset();
  // Delivers deletions posted while the main window was destroyed, before the data module goes.
  Liberar();
  dm.reset();
  DM1 = nullptr;
  SchemaDbTest::TearDown();
}

void MdiFormsTest::Liberar() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void MdiFormsTest::ExecutarComitado(const std::string& sql) {
  db::TQuery q(dm->FDConnection, sql);
  q.ExecSQL();
  dm->FDConnection.Commit();
}

void MdiFormsTest::ConfigurarComitado(const std::string& grupo, const std::string& chave, const std::string& valor) {
  Configurar(dm->FDConnection, grupo, chave, valor);
  dm->FDConnection.Commit();
}

std::vector<std::string> MdiFormsTest::Mensagens() const { return testsupport::TextosMensagens(dialogs); }

}  // namespace testsupport
