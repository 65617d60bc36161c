#pragma once
// Receipt printers reached through their maker's library instead of a port. TDAZoPosPrinterHook is the base of
// the library adapters: the component routes its device's open, close, send and read to the hook, and the ESC/POS
// bytes of the dialects pass through the library. The registry lists the hook classes the program offers; the
// program fills it at start and empties it at exit.
#include <memory>
#include <string>
#include <vector>

#include "devices/posprinter/pos_printer.h"
#include "platform/dynlib/library.h"

class EDAZoPosPrinterHook : public EPosPrinterException {
 public:
  using EPosPrinterException::EPosPrinterException;
};

class TDAZoPosPrinterHook {
 public:
  // Name "NONE", no library, model ppEscPosEpson, not initialised.
  TDAZoPosPrinterHook();
  // Shuts down; errors of the library are swallowed.
  virtual ~TDAZoPosPrinterHook();
  TDAZoPosPrinterHook(const TDAZoPosPrinterHook&) = delete;
  TDAZoPosPrinterHook& operator=(const TDAZoPosPrinterHook&) = delete;

  virtual bool Initialized() const { return fpInitialized; }
  virtual bool Connected() const { return fpConnected; }
  // The TDAZoPosPrinterModelo whose bytes the library passes on.
  int PosPrinterModel() const noexcept { return fpPosPrinterModel; }
  const std::string& PrinterName() const noexcept { return fpPrinterName; }
  // The library's file name, looked for in the program's folder.
  const std::string& LibName() const noexcept { return fpLibName; }
  const std::string& Port() const noexcept { return fpPort; }
  virtual std::string ClassName() const { return "TDAZoPosPrinterHook"; }

  // Binds the library's entry points; nothing when initialised. A missing one raises
  // "Erro ao carregar a função: <f> na Biblioteca: <lib>".
  virtual void Init();
  // Closes and frees the library; nothing when not initialised.
  virtual void Shutdown();
  // "USB" for a port text beginning with USB or DLL (any case), else the text; nothing when connected.
  // Raises "<class> não foi inicializada" before Init.
  virtual void Open(const std::string& APort);
  // Nothing when not connected.
  virtual void Close();
  // Raise "Não conectado a impressora <name>" when not connected.
  virtual void WriteData(const AnsiString& AData);
  virtual AnsiString ReadData(int NumBytes, int ATimeOut);

  // Class functions: whether the class can run here, and its brand.
  static bool CanInitilize() { return true; }
  static std::string Brand() { return "NONE"; }

 protected:
  void VerificarInicializada() const;
  void VerificarConectada() const;
  virtual void CarregarFuncoes() {}
  virtual void DescarregarFuncoes();
  // Binds one entry point of fpLibName, loaded from the program's folder; clears it and raises when missing.
  template <class F>
  void CarregarFuncao(F*& AEntrada, const std::string& ANome) {
    AEntrada = reinterpret_cast<F*>(EnderecoFuncao(ANome));
  }
  // The base's part of Close: no port, not connected.
  void Desconectar();
  // After the library refused to open the port: disconnected, then "Erro ao Abrir porta <p> da impressora <n>".
  [[noreturn]] void FalhaAoAbrir();
  // After the library's close: disconnected; raises "Erro ao Fechar a porta <p> da impressora <n>" unless accepted.
  void ConcluirFechamento(bool Aceito);
  // "Erro ao Enviar Dados para porta <p> da impressora <n>".
  [[noreturn]] void FalhaAoEnviar() const;
  // For the destructors of the hooks: Shutdown, errors swallowed.
  void FinalizarSemErros() noexcept;

  bool fpInitialized = false;
  bool fpConnected = false;
  std::string fpPrinterName = "NONE";
  std::string fpLibName;
  int fpPosPrinterModel = static_cast<int>(TDAZoPosPrinterModelo::ppEscPosEpson);
  std::string fpPort;

 private:
  void* EnderecoFuncao(const std::string& ANome);

  dynlib::TLibrary fpBiblioteca;
};

// ---- the registry of hook classes ----

struct TDAZoPosPrinterHookClass {
  std::string (*Brand)();
  bool (*CanInitilize)();
  std::unique_ptr<TDAZoPosPrinterHook> (*Create)();
};

// Appends the class unless it is listed already.
void RegistrarClasseHook(const TDAZoPosPrinterHookClass& AClasse);
template <class T>
void RegistrarClasseHook() {
  RegistrarClasseHook(TDAZoPosPrinterHookClass{&T::Brand, &T::CanInitilize, [] {
                                                 return std::unique_ptr<TDAZoPosPrinterHook>(std::make_unique<T>());
                                               }});
}
// In registration order.
const std::vector<TDAZoPosPrinterHookClass>& ClassesHook();
void LiberarClassesHook();

// The brand of a library port: the text after ":" (trimmed, upper case), else the brand of the first registered
// class whose CanInitilize is true; raises "Nenhuma biblioteca de modo USB encontrada".
std::string MarcaHookDaPorta(const std::string& APorta);
// A new hook of the registered class of that brand; raises "Marca <b>, não tem suporte em modo USB".
std::unique_ptr<TDAZoPosPrinterHook> CriarHookDaMarca(const std::string& AMarca);
