#pragma once
// The program's entry sequence: splash played once, data module, start-up check, main window, message loop.
#include <functional>
#include <string>

class TDM1;
class TfrmPrincipal;

struct TEntrada {
  // The opening animation (a GIF file of the installation); missing: no wait.
  std::string Animacao;
  // Fills the data module's start-up hooks before the check runs.
  std::function<void(TDM1& dm)> PrepararBanco;
  // Sees every status text the splash shows (tests record them).
  std::function<void(const std::string& texto)> Observador;
  // Called once the main window exists and is shown, before the message loop (tests drive it from here).
  std::function<void(TfrmPrincipal& principal)> AoCriarPrincipal;
};

// Runs the whole sequence on the running QApplication; the message loop's exit code, 0 without a main window.
int ExecutarEntrada(const TEntrada& entrada);
