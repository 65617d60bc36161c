#pragma once
// The two maker libraries the program drives: Elgin's "HprtPrinter" (results 0 = success, UTF-16 texts) and
// Epson's "InterfaceEpsonNF" (results 1 = success), both with the Linux suffix ".so" in the program's folder.
#include <cstdint>
#include <string>

#include "devices/posprinter/dialects/pos_printer_hook.h"

class TElginUSBPrinter final : public TDAZoPosPrinterHook {
 public:
  TElginUSBPrinter();
  ~TElginUSBPrinter() override;

  // Initialised exactly while it holds the library's printer object.
  bool Initialized() const override { return FPrinter != nullptr; }
  std::string ClassName() const override { return "TElginUSBPrinter"; }
  // Creates the printer object of model "i7"; a refusal raises
  // "Erro ao criar instância do Objeto da impressora ELGIN: <code>" and leaves the hook uninitialised.
  void Init() override;
  void Shutdown() override;
  // Raises "Erro ao Abrir porta <p> da impressora ELGIN" and stays disconnected when the library refuses.
  void Open(const std::string& APort) override;
  // Disconnected afterwards; raises "Erro ao Fechar a porta <p> da impressora ELGIN" on a refusal.
  void Close() override;
  // Raises "Erro ao Enviar Dados para porta <p> da impressora ELGIN" when the library refuses the bytes.
  void WriteData(const AnsiString& AData) override;
  // What the printer holds, up to 1024 bytes.
  AnsiString ReadData(int NumBytes, int ATimeOut) override;

  static bool CanInitilize();
  static std::string Brand() { return "ELGIN"; }

 protected:
  void CarregarFuncoes() override;
  void DescarregarFuncoes() override;

 private:
  void* FPrinter = nullptr;
  int (*xPrtPrinterCreatorW)(void** Handle, const char16_t* Modelo) = nullptr;
  int (*xPrtPortOpenW)(void* Handle, const char16_t* Porta) = nullptr;
  int (*xPrtPortClose)(void* Handle) = nullptr;
  int (*xPrtDirectIO)(void* Handle, const unsigned char* Escrever, unsigned int NumEscrever, unsigned char* Ler,
                      unsigned int NumLer, unsigned int* NumLidos) = nullptr;
};

// The Epson library cannot pass the ESC/POS status and identification requests on: the hook keeps the request
// and answers the following read itself, with the byte the ESC/POS dialect expects.
class TEpsonUSBPrinter final : public TDAZoPosPrinterHook {
 public:
  TEpsonUSBPrinter();
  ~TEpsonUSBPrinter() override;

  std::string ClassName() const override { return "TEpsonUSBPrinter"; }
  // Also forgets a pending request and the model name.
  void Init() override;
  // Raises "Erro ao Abrir porta <p> da impressora EPSON" and stays disconnected when the library refuses.
  void Open(const std::string& APort) override;
  // Disconnected afterwards; raises "Erro ao Fechar a porta <p> da impressora EPSON" on a refusal.
  void Close() override;
  // Status (10 04 n), identification (1D 49 n) and cheque-band (1C 62) requests are kept, not sent; other bytes
  // go to ComandoTX, whose refusal raises "Erro ao Enviar Dados para porta <p> da impressora EPSON".
  void WriteData(const AnsiString& AData) override;
  // The answer to the kept request, or empty.
  AnsiString ReadData(int NumBytes, int ATimeOut) override;

  static bool CanInitilize();
  static std::string Brand() { return "EPSON"; }

 protected:
  void CarregarFuncoes() override;
  void DescarregarFuncoes() override;

 private:
  std::string Modelo();

  int (*xEpsonIniciaPorta)(const char* Porta) = nullptr;
  int (*xEpsonFechaPorta)() = nullptr;
  int (*xEpsonComandoTX)(const char* Comando, int Tamanho) = nullptr;
  int (*xEpsonLeStatus)() = nullptr;
  int (*xEpsonLeStatusSlip)(char* Buffer) = nullptr;
  int (*xEpsonLeStatusGaveta)() = nullptr;
  int (*xEpsonLeModelo)(char* Buffer) = nullptr;
  int (*xEpsonLeNumeroSerie)(char* Buffer) = nullptr;
  int (*xEpsonLeMICR)(char* Buffer) = nullptr;
  uint8_t FStatusToRead = 0;
  uint8_t FInfoToRead = 32;
  std::string FModelo;
};
