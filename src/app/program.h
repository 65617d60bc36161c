#pragma once
// The program as the executable runs it, factored so that a test runs the very same sequence in-process:
// program folder, Qt's own Portuguese texts, the services the program plugs in, splash, start-up check, main window.
#include <QApplication>
#include <functional>
#include <iosfwd>
#include <string>

#include "program_wiring.h"

class TfrmPrincipal;

// The program's application object: what an event handler lets through (a lost database connection after its
// box, say) is shown in an error box instead of ending the program.
class TAplicacao : public QApplication {
 public:
  TAplicacao(int& argc, char** argv) : QApplication(argc, argv) {}
  // QApplication's delivery under the one guard of handlers; false for an event whose handler raised.
  bool notify(QObject* receiver, QEvent* event) override;
};

struct TPrograma {
  // The dialogs, the network view and the trusted roots of the update the program's services use.
  TOpcoesServicos Servicos;
  // Called once the main window is shown, before the message loop.
  std::function<void(TfrmPrincipal& principal)> AoCriarPrincipal;
};

// The program folder named by "--home DIR" (or "--home=DIR") or else by VELMORA_HOME; "" when neither names one
// (the executable's folder then). `env` reads one variable; by default the process's.
std::string PastaDoPrograma(int argc, char** argv, const std::function<std::string(const char*)>& env = {});

// Makes the named program folder (none: the executable's) the running program's, creating it when missing, and
// moves into it the secrets' key file that earlier versions kept per user. False, with the reason written to
// `erros`, when the folder cannot be made or the old key file is refused.
bool AdotarPastaDoPrograma(const std::string& pasta, std::ostream& erros);

// Core dumps off for the process: a core would hold the opened certificate's password and other secrets in
// clear. False when the system refused.
bool DesligarDespejosDeMemoria();

// Runs the whole program on the running QApplication; the message loop's exit code.
// --senha-do-dia: prints today's support code of the program folder's installation (scripts/senha-do-dia).
// Refuses (1) while the settings file does not exist: the program's first start writes it.
int ImprimirSenhaDoDia(std::ostream& saida, std::ostream& erros);

int ExecutarPrograma(const TPrograma& programa = {});
