// The main block: the program folder, then the program.
#include <cstring>
#include <filesystem>
#include <iostream>

#include "platform/rtl/app_paths.h"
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
  // Settings, logs, backups and pictures live in the program folder, apart from the build.
  const std::string pasta = PastaDoPrograma(argc, argv);
  if (!pasta.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(pasta, ec);
    if (ec) {
      std::cerr << "Velmora: não foi possível criar a pasta do programa " << pasta << ": " << ec.message() << "\n";
      return 1;
    }
    SetApplicationFolder(std::filesystem::absolute(pasta).string());
  }
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--senha-do-dia") == 0) return ImprimirSenhaDoDia(std::cout, std::cerr);
  TAplicacao app(argc, argv);
  QApplication::setApplicationName("Velmora");
  QApplication::setApplicationVersion(VELMORA_VERSION);
  return ExecutarPrograma();
}
