// The main block: the program folder, then the program.
#include <cstring>
#include <iostream>

#include "program.h"
#include "velmora_version.h"

int main(int argc, char** argv) {
  DesligarDespejosDeMemoria();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << "Velmora " << VELMORA_VERSION << "\n";
      return 0;
    }
  }
  // Settings, logs, backups, pictures and the secrets' key live in the program folder, apart from the build.
  if (!AdotarPastaDoPrograma(PastaDoPrograma(argc, argv), std::cerr)) return 1;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--senha-do-dia") == 0) return ImprimirSenhaDoDia(std::cout, std::cerr);
  TAplicacao app(argc, argv);
  QApplication::setApplicationName("Velmora");
  QApplication::setApplicationVersion(VELMORA_VERSION);
  return ExecutarPrograma();
}
