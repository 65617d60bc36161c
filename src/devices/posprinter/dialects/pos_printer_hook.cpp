/*
 * Drives printers reached through a loaded library instead of an ordinary port. AtivarHook finds
 * the brand from the port name or the registry, creates that brand's hook and points the device's
 * open, close, send and read callbacks at it. A hook goes through Init, Open, data, Close and
 * Shutdown, and the flags fpInitialized and fpConnected guard that order. The registry is one list
 * for the whole program, so a class must be registered before its brand can be used.
 */
#include "devices/posprinter/dialects/pos_printer_hook.h"

#include <algorithm>

#include "platform/rtl/text.h"

TDAZoPosPrinterHook::TDAZoPosPrinterHook() = default;

// A derived hook has shut itself down already; this frees what the base holds.
TDAZoPosPrinterHook::~TDAZoPosPrinterHook() { FinalizarSemErros(); }

// Swallows the error of a failed close, because the destructor calls this and an exception leaving
// it would end the program.
void TDAZoPosPrinterHook::FinalizarSemErros() noexcept {
  try {
    Shutdown();
  } catch (const std::exception&) {
  }
}

// A second call does nothing. If loading fails halfway, the library is released and the hook stays
// uninitialized, so Init can be tried again.
void TDAZoPosPrinterHook::Init() {
  if (Initialized()) return;
  try {
    CarregarFuncoes();
  } catch (...) {
    DescarregarFuncoes();
    throw;
  }
  fpInitialized = true;
  fpConnected = false;
  fpPort.clear();
}

// Closes before unloading, since closing may still need the library's functions. When Close
// throws, the hook still ends unloaded and uninitialized before the error goes on.
void TDAZoPosPrinterHook::Shutdown() {
  if (!Initialized()) return;
  try {
    Close();
  } catch (...) {
    DescarregarFuncoes();
    fpInitialized = false;
    throw;
  }
  DescarregarFuncoes();
  fpInitialized = false;
}

// While connected, a further call is ignored, even for another port. At this level just the port
// name and the flag change.
void TDAZoPosPrinterHook::Open(const std::string& APort) {
  if (Connected()) return;
  const std::string inicio = UpperCase(APort.substr(0, 3));
  // The brand part is dropped: "dll:abc" is kept as "USB", while any other port keeps its full
  // name.
  fpPort = inicio == "USB" || inicio == "DLL" ? "USB" : APort;
  VerificarInicializada();
  fpConnected = true;
}

void TDAZoPosPrinterHook::Close() {
  if (Connected()) Desconectar();
}

void TDAZoPosPrinterHook::Desconectar() {
  fpPort.clear();
  fpConnected = false;
}

void TDAZoPosPrinterHook::FalhaAoAbrir() {
  // Copied first, because Desconectar clears fpPort and the message needs it.
  const std::string porta = fpPort;
  Desconectar();
  throw EDAZoPosPrinterHook("Erro ao Abrir porta " + porta + " da impressora " + fpPrinterName);
}

// The state is cleared before the result is checked, so even a refused close leaves the hook
// disconnected.
void TDAZoPosPrinterHook::ConcluirFechamento(bool Aceito) {
  const std::string porta = fpPort;
  Desconectar();
  if (!Aceito) throw EDAZoPosPrinterHook("Erro ao Fechar a porta " + porta + " da impressora " + fpPrinterName);
}

void TDAZoPosPrinterHook::FalhaAoEnviar() const {
  throw EDAZoPosPrinterHook("Erro ao Enviar Dados para porta " + fpPort + " da impressora " + fpPrinterName);
}

// Sends nothing at this level; it only insists on an open connection.
void TDAZoPosPrinterHook::WriteData(const AnsiString&) { VerificarConectada(); }

AnsiString TDAZoPosPrinterHook::ReadData(int, int) {
  VerificarConectada();
  return {};
}

void TDAZoPosPrinterHook::VerificarInicializada() const {
  if (!Initialized()) throw EDAZoPosPrinterHook(ClassName() + " não foi inicializada");
}

void TDAZoPosPrinterHook::VerificarConectada() const {
  if (!Connected()) throw EDAZoPosPrinterHook("Não conectado a impressora " + fpPrinterName);
}

void TDAZoPosPrinterHook::DescarregarFuncoes() { fpBiblioteca.Close(); }

// The first lookup loads the library. A library that fails to load and a missing function raise
// the same error, which names both.
void* TDAZoPosPrinterHook::EnderecoFuncao(const std::string& ANome) {
  void* endereco = nullptr;
  try {
    if (!fpBiblioteca.Loaded()) fpBiblioteca.Open(fpLibName);
    endereco = fpBiblioteca.Symbol(ANome);
  } catch (const dynlib::EDynLibError&) {
  }
  if (!endereco)
    throw EDAZoPosPrinterHook("Erro ao carregar a função: " + ANome + " na Biblioteca: " + fpLibName);
  return endereco;
}

// ---- registry ----

namespace {
std::vector<TDAZoPosPrinterHookClass>& Registro() {
  // Built on first use, so classes may register during static initialization whatever the order of
  // the source files.
  static std::vector<TDAZoPosPrinterHookClass> classes;
  return classes;
}
}  // namespace

void RegistrarClasseHook(const TDAZoPosPrinterHookClass& AClasse) {
  auto& classes = Registro();
  // Compares the Brand members themselves, not the text they return. The first registration stays,
  // and its place in the list matters to MarcaHookDaPorta.
  const bool listada = std::any_of(classes.begin(), classes.end(),
                                   [&](const TDAZoPosPrinterHookClass& c) { return c.Brand == AClasse.Brand; });
  if (!listada) classes.push_back(AClasse);
}

const std::vector<TDAZoPosPrinterHookClass>& ClassesHook() { return Registro(); }

void LiberarClassesHook() { Registro().clear(); }

// "usb: abc" gives "ABC". With no colon, or nothing after it, the first registered class that
// reports it can start is taken.
std::string MarcaHookDaPorta(const std::string& APorta) {
  const size_t doisPontos = APorta.find(':');
  std::string marca = doisPontos == std::string::npos ? std::string() : UpperCase(Trim(APorta.substr(doisPontos + 1)));
  if (marca.empty()) {
    for (const TDAZoPosPrinterHookClass& c : Registro())
      if (c.CanInitilize()) {
        marca = c.Brand();
        break;
      }
  }
  if (marca.empty()) throw EPosPrinterException("Nenhuma biblioteca de modo USB encontrada");
  return marca;
}

std::unique_ptr<TDAZoPosPrinterHook> CriarHookDaMarca(const std::string& AMarca) {
  // The match is exact and the port's brand was put in upper case, so Brand must return upper case
  // to be found by port name.
  for (const TDAZoPosPrinterHookClass& c : Registro())
    if (c.Brand() == AMarca) return c.Create();
  throw EPosPrinterException("Marca " + AMarca + ", não tem suporte em modo USB");
}

// ---- the component's library-port step, kept beside the hooks it drives ----

void TDAZoPosPrinter::AtivarHook() {
  const std::string marca = MarcaHookDaPorta(fDevice->Porta());
  // The hook in place is kept, with its callbacks, when its PrinterName equals the brand.
  if (fHook && fHook->PrinterName() == marca) return;
  // The old hook goes before the new one is created, so a failure from here on leaves neither hook
  // nor callbacks.
  LiberarHook();
  std::unique_ptr<TDAZoPosPrinterHook> hook = CriarHookDaMarca(marca);
  SetModelo(static_cast<TDAZoPosPrinterModelo>(hook->PosPrinterModel()));
  hook->Init();
  fHook = std::move(hook);
  // The callbacks hold this bare pointer and do not own the hook, so they must be removed before
  // fHook is reset.
  TDAZoPosPrinterHook* h = fHook.get();
  fDevice->SetHookAtivar([h](const std::string& APort, const std::string&) { h->Open(APort); });
  fDevice->SetHookDesativar([h](const std::string&) { h->Close(); });
  fDevice->SetHookEnviaString([h](const AnsiString& ACmd) { h->WriteData(ACmd); });
  fDevice->SetHookLeString([h](int NumBytes, int ATimeOut, AnsiString& Retorno) {
    Retorno = h->ReadData(NumBytes, ATimeOut);
  });
}

// Clears the callbacks first; in the reverse order the device could call into a destroyed hook.
void TDAZoPosPrinter::LiberarHook() {
  fDevice->SetHookAtivar(nullptr);
  fDevice->SetHookDesativar(nullptr);
  fDevice->SetHookEnviaString(nullptr);
  fDevice->SetHookLeString(nullptr);
  fHook.reset();
}
