// The main block: splash, data module, start-up check, main window.
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QUrl>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "base/dialogs.h"
#include "base/file_routines.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/mdi.h"
#include "base/forms/qt_dialogs.h"
#include "base/forms/qt_main_thread_waker.h"
#include "platform/rtl/app_paths.h"
#include "database/data_module.h"
#include "database/forms/frm_selecao_empresa.h"
#include "database/schema/def_vlmr.h"
#include "database/schema_environment.h"
#include "fiscal/toolkit/mail.h"
#include "shell/atualizador.h"
#include "shell/backup.h"
#include "shell/forms/program_entry.h"
#include "shell/forms/shell_windows.h"
#include "shell/shell_services.h"
#include "program_wiring.h"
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
  TQtDialogs dialogs;
  SetDialogProvider(&dialogs);
  // Mail threads and the toolkit's thread timer hand their events to the GUI thread.
  TQtMainThreadWaker waker;
  SetMainThreadWaker(&waker);

  // A mail sent in its own thread without an error handler reports its failure in the error log.
  SetMailErrorLog([](const std::string& mensagem) { GravarErro(mensagem); });

  TBackup backup;
  SetBackupRunner(&backup);
  TAtualizador atualizador;
  // The windows and services of the layers above the shell register here as they are built.
  ServicosShell().AbrirUrl = [](const std::string& endereco) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(endereco)));
  };

  RegistrarServicosDoPrograma();

  TEntrada entrada;
  entrada.Animacao = ApplicationFolder() + "Imagens/Abertura.gif";
  entrada.PrepararBanco = [&atualizador](TDM1& dm) {
    dm.ParametrosPadrao = ParametrosPadrao();
    dm.Startup.EscolherEmpresa = [](std::string& arquivo) {
      TfrmSelecaoEmpresa escolha;
      if (escolha.exec() != QDialog::Accepted) return false;
      arquivo = escolha.cbEmpresas()->currentText().toStdString();
      return true;
    };
    dm.Startup.CriarDefinicao = [](db::TConnection& c, bool s) { return CriarDefinicaoVLMR(c, s); };
    dm.Startup.CriarMDI = [] { MDI = std::make_unique<TMDI>(); };
    dm.Startup.Atualizador = &atualizador;
  };
  int rc = ExecutarEntrada(entrada);
  LiberarServicosDoPrograma();
  LimparJanelasShell();
  LimparServicosShell();
  SetBackupRunner(nullptr);
  SetDialogProvider(nullptr);
  SetMainThreadWaker(nullptr);
  return rc;
}
