// The main block: splash, data module, start-up check, main window.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "base/dialogs.h"
#include "base/file_routines.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/mdi.h"
#include "base/forms/qt_dialogs.h"
#include "database/data_module.h"
#include "database/forms/frm_selecao_empresa.h"
#include "database/schema/def_vlmr.h"
#include "database/schema_environment.h"
#include "fiscal/toolkit/mail.h"
#include "shell/atualizador.h"
#include "shell/backup.h"
#include "shell/forms/frm_principal.h"
#include "velmora_version.h"

namespace {

// The connection values a new settings file gets: the local server that scripts/run starts, when there is one.
db::TConnectionParams ParametrosPadrao() {
  db::TConnectionParams p;
  p.database = "velmora";
  p.host = "localhost";
  p.user = "root";
  auto env = [](const char* n) { return std::getenv(n) ? std::string(std::getenv(n)) : std::string(); };
  if (!env("VELMORA_DB_HOST").empty()) p.host = env("VELMORA_DB_HOST");
  if (!env("VELMORA_DB_USER").empty()) p.user = env("VELMORA_DB_USER");
  if (!env("VELMORA_DB_PASSWORD_FILE").empty()) std::getline(std::ifstream(env("VELMORA_DB_PASSWORD_FILE")), p.password);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << "Velmora " << VELMORA_VERSION << "\n";
      return 0;
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("Velmora");
  QApplication::setApplicationVersion(VELMORA_VERSION);
  SetApplicationTitle("Velmora");
  TQtDialogs dialogs;
  SetDialogProvider(&dialogs);

  auto* splash = new QDialog(nullptr, Qt::SplashScreen);
  auto* layout = new QVBoxLayout(splash);
  layout->addWidget(new QLabel("Velmora", splash));
  auto* status = new QLabel(splash);
  layout->addWidget(status);
  splash->show();
  // A mail sent in its own thread without an error handler reports its failure in the error log.
  SetMailErrorLog([](const std::string& mensagem) { GravarErro(mensagem); });
  SetLabelStatus([status](const std::string& texto) { status->setText(QString::fromStdString(texto)); });

  TBackup backup;
  SetBackupRunner(&backup);
  TAtualizador atualizador;
  TDM1 dm;
  DM1 = &dm;
  dm.ParametrosPadrao = ParametrosPadrao();
  dm.OnTerminate = [] { QApplication::exit(0); };
  dm.Startup.EscolherEmpresa = [](std::string& arquivo) {
    TfrmSelecaoEmpresa escolha;
    if (escolha.exec() != QDialog::Accepted) return false;
    arquivo = escolha.cbEmpresas()->currentText().toStdString();
    return true;
  };
  dm.Startup.CriarDefinicao = [](db::TConnection& c, bool s) { return CriarDefinicaoVLMR(c, s); };
  dm.Startup.CriarMDI = [] { MDI = std::make_unique<TMDI>(); };
  dm.Startup.Atualizador = &atualizador;
  dm.ChkBanco();

  std::unique_ptr<TfrmPrincipal> principal;
  if (BancoPronto) {
    dm.CriaUpdateSQL();
    principal = std::make_unique<TfrmPrincipal>();
    principal->show();
  }
  SetLabelStatus(nullptr);
  delete splash;
  int rc = principal ? QApplication::exec() : 0;
  principal.reset();
  MDI.reset();
  DM1 = nullptr;
  SetDialogProvider(nullptr);
  return rc;
}
