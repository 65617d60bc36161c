#include <QApplication>

#include <cstring>
#include <iostream>

#include "shell/forms/frm_principal.h"
#include "velmora_version.h"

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
  TfrmPrincipal principal;
  principal.show();
  return QApplication::exec();
}
