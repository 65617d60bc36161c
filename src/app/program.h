#pragma once
// The program as the executable runs it, factored so that a test runs the very same sequence in-process:
// program folder, Qt's own Portuguese texts, the services the program plugs in, splash, start-up check, main window.
#include <functional>
#include <string>

class IDialogProvider;
class TfrmPrincipal;
namespace net {
class IConnectivity;
}

struct TPrograma {
  // The message boxes and other dialogs; null: the Qt ones.
  IDialogProvider* Dialogos = nullptr;
  // Whether the machine is online for the update check; null: the system's routing tables.
  const net::IConnectivity* Conectividade = nullptr;
  // Trusted roots of the update exchange; empty: the system store.
  std::string CaAtualizacao;
  // Called once the main window is shown, before the message loop.
  std::function<void(TfrmPrincipal& principal)> AoCriarPrincipal;
};

// The program folder named by "--home DIR" (or "--home=DIR") or else by VELMORA_HOME; "" when neither names one
// (the executable's folder then). `env` reads one variable; by default the process's.
std::string PastaDoPrograma(int argc, char** argv, const std::function<std::string(const char*)>& env = {});

// Core dumps off for the process: a core would hold the opened certificate's password and other secrets in
// clear. False when the system refused.
bool DesligarDespejosDeMemoria();

// Runs the whole program on the running QApplication; the message loop's exit code.
int ExecutarPrograma(const TPrograma& programa = {});
