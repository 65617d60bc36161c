#pragma once
// A receipt printer whose port is a capture file in a temporary folder.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "devices/posprinter/pos_printer.h"

// A printer whose port is a capture file; Capturado() closes the port and gives what reached it.
class TCaptura {
 public:
  explicit TCaptura(TDAZoPosPrinterModelo modelo) {
    pasta_ = std::filesystem::temp_directory_path() / ("posprinter_" + std::to_string(::getpid()) + "_" + std::to_string(++n_));
    std::filesystem::create_directories(pasta_);
    impressora.SetModelo(modelo);
    impressora.SetPorta((pasta_ / "saida.prn").string());
    impressora.Ativar();
  }
  ~TCaptura() { std::filesystem::remove_all(pasta_); }
  AnsiString Capturado() {
    impressora.Desativar();
    std::ifstream f(pasta_ / "saida.prn", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  TDAZoPosPrinter impressora;

 private:
  std::filesystem::path pasta_;
  static inline int n_ = 0;
};
