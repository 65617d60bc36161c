#pragma once
// The print spooler as the raw transport sees it: installed printers in the system's order, the default
// printer, and raw jobs. The program's spooler is CUPS; tests give their own.
#include <memory>
#include <string>
#include <vector>

// One opened printer; closing it (freeing the object) ends its use.
class ISpoolerPrinter {
 public:
  virtual ~ISpoolerPrinter() = default;
  // Each answers false with the spooler's description in erro.
  virtual bool IniciarDocumento(const std::string& nomeDocumento, const std::string& tipoDados, std::string& erro) = 0;
  virtual bool Gravar(const std::string& dados, std::string& erro) = 0;
  virtual bool TerminarDocumento(std::string& erro) = 0;
};

class ISpooler {
 public:
  virtual ~ISpooler() = default;
  // Network printers appear as "\\" + server + "\" + name.
  virtual std::vector<std::string> Impressoras() = 0;
  // Index in Impressoras, or -1 when there is no default.
  virtual int ImpressoraPadrao() = 0;
  // Null with the description in erro when the printer cannot be opened.
  virtual std::unique_ptr<ISpoolerPrinter> Abrir(const std::string& nome, std::string& erro) = 0;
};

// The process's spooler: CUPS unless one was set.
std::shared_ptr<ISpooler> Spooler();
// Null goes back to CUPS.
void SetSpooler(std::shared_ptr<ISpooler> spooler);
std::shared_ptr<ISpooler> CriarSpoolerCups();
