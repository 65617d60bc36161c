/*
 * Holds the single window registry, built on first use.
 */
#include "shell/forms/shell_windows.h"

TJanelasShell& JanelasShell() {
  static TJanelasShell janelas;
  return janelas;
}

void LimparJanelasShell() { JanelasShell() = TJanelasShell{}; }
