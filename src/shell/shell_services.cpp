/*
 * Keeps one registry, built on first use; clearing assigns a default-constructed one.
 */
#include "shell/shell_services.h"

TServicosShell& ServicosShell() {
  static TServicosShell servicos;
  return servicos;
}

void LimparServicosShell() { ServicosShell() = TServicosShell{}; }
