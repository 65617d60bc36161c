/*
 * Takes the program from splash to exit code in a fixed order. The splash plays in a local event
 * loop and stays up through the database check, and the main window is built only if that check
 * leaves BancoPronto set and nothing has asked to terminate.
 */
#include "shell/forms/program_entry.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <memory>

#include "base/dialogs.h"
#include "base/file_routines.h"
#include "base/forms/mdi.h"
#include "database/data_module.h"
#include "shell/forms/frm_abertura.h"
#include "shell/forms/frm_principal.h"

int ExecutarEntrada(const TEntrada& entrada) {
  AberturaEmAndamento = true;
  TraduzirTitulosDosDialogos();
  auto splash = std::make_unique<TfrmAbertura>(entrada.Animacao);
  splash->Observador = entrada.Observador;
  {
    QEventLoop espera;
    QObject::connect(splash.get(), &TfrmAbertura::Parou, &espera, &QEventLoop::quit);
    splash->show();
    TfrmAbertura* label = splash.get();
    SetLabelStatus([label](const std::string& texto) { label->SetStatus(texto); });
    // A quit sent before exec is lost, so the loop is entered only while the flag is still up.
    if (AberturaEmAndamento) espera.exec();
  }
  SetApplicationTitle("Velmora");
  QGuiApplication::setApplicationDisplayName("Velmora");

  int resultado = 0;
  {
    TDM1 dm;
    TDM1* anterior = DM1;
    DM1 = &dm;
    // The sequence itself ends the program: no message loop has started yet to be told.
    bool terminar = false;
    dm.OnTerminate = [&terminar] { terminar = true; };
    if (entrada.PrepararBanco) entrada.PrepararBanco(dm);
    dm.ChkBanco();
    std::unique_ptr<TfrmPrincipal> principal;
    if (BancoPronto && !terminar) {
      dm.CriaUpdateSQL();
      principal = std::make_unique<TfrmPrincipal>();
      // Where no window manager honours the request to maximise, the window takes the screen's free area itself.
      if (const QScreen* tela = principal->screen()) principal->setGeometry(tela->availableGeometry());
      principal->showMaximized();
    }
    splash->hide();
    splash.reset();
    SetLabelStatus(nullptr);
    if (principal) {
      // From here on a request to terminate must stop the message loop, as the local flag is no
      // longer read.
      dm.OnTerminate = [] { QApplication::exit(0); };
      if (entrada.AoCriarPrincipal) entrada.AoCriarPrincipal(*principal);
      if (principal->isVisible()) resultado = QApplication::exec();
    }
    // The window goes before dm, which it may still use, and DM1 must not keep pointing at a
    // local.
    principal.reset();
    MDI.reset();
    DM1 = anterior;
  }
  return resultado;
}
