/*
 * Drives the two maker libraries through one life cycle: Init binds the entry points by way of
 * CarregarFuncoes, Open hands over the port the base has prepared, WriteData and ReadData move
 * bytes, and Close and Shutdown undo it. The Elgin hook passes bytes straight through in both
 * directions, using the printer object it got in Init. The Epson hook sends ordinary bytes but
 * holds back status and identification requests, and its next read makes up the answer from the
 * library's own query functions. A read on the Epson side therefore depends on the write before
 * it.
 */
#include "devices/posprinter/dialects/usb_printer_hooks.h"

#include <cstring>

#include "platform/rtl/text.h"

namespace {

const char* const kBibliotecaElgin = "HprtPrinter.so";
const char* const kBibliotecaEpson = "InterfaceEpsonNF.so";

// Widens each byte to one UTF-16 unit, which equals a real conversion for ASCII port texts such as
// "USB".
std::u16string Utf16(const std::string& texto) {
  std::u16string r;
  for (unsigned char c : texto) r.push_back(c);
  return r;
}

// A text the library wrote into a buffer of `tamanho` characters, not necessarily terminated.
std::string TextoDoBuffer(const char* buffer, size_t tamanho) { return Trim(std::string(buffer, strnlen(buffer, tamanho))); }

}  // namespace

// ---- Elgin ----

TElginUSBPrinter::TElginUSBPrinter() {
  fpPrinterName = "ELGIN";
  fpLibName = kBibliotecaElgin;
}

// The clean-up runs here and not only in the base destructor, because by then virtual calls no
// longer reach this class's Shutdown and Close.
TElginUSBPrinter::~TElginUSBPrinter() { FinalizarSemErros(); }

bool TElginUSBPrinter::CanInitilize() { return dynlib::Exists(kBibliotecaElgin); }

void TElginUSBPrinter::CarregarFuncoes() {
  CarregarFuncao(xPrtPrinterCreatorW, "PrtPrinterCreatorW");
  CarregarFuncao(xPrtPortOpenW, "PrtPortOpenW");
  CarregarFuncao(xPrtPortClose, "PrtPortClose");
  CarregarFuncao(xPrtDirectIO, "PrtDirectIO");
}

void TElginUSBPrinter::DescarregarFuncoes() {
  xPrtPrinterCreatorW = nullptr;
  xPrtPortOpenW = nullptr;
  xPrtPortClose = nullptr;
  xPrtDirectIO = nullptr;
  TDAZoPosPrinterHook::DescarregarFuncoes();
}

// The base must run first, since it binds the creator function called below. Initialized() turns
// true only when FPrinter is stored at the end.
void TElginUSBPrinter::Init() {
  if (Initialized()) return;
  TDAZoPosPrinterHook::Init();
  void* impressora = nullptr;
  const int r = xPrtPrinterCreatorW(&impressora, u"i7");
  if (r != 0) {
    // Undoes the base's part by hand, so that a later Init starts again from nothing.
    fpInitialized = false;
    DescarregarFuncoes();
    throw EDAZoPosPrinterHook("Erro ao criar instância do Objeto da impressora ELGIN: " + std::to_string(r));
  }
  FPrinter = impressora;
}

void TElginUSBPrinter::Shutdown() {
  if (!Initialized()) return;
  // FPrinter is cleared on leaving, even when the base throws. It can't be cleared earlier: Close
  // still passes it to the library, and Initialized() depends on it.
  struct TEsquecer {
    TElginUSBPrinter& h;
    ~TEsquecer() { h.FPrinter = nullptr; }
  } esquecer{*this};
  TDAZoPosPrinterHook::Shutdown();
}

void TElginUSBPrinter::Open(const std::string& APort) {
  if (Connected()) return;
  TDAZoPosPrinterHook::Open(APort);
  // Taken from fpPort, not APort, because the base has already reduced the text to what the
  // library expects.
  const std::u16string porta = Utf16(fpPort);
  if (xPrtPortOpenW(FPrinter, porta.c_str()) != 0) FalhaAoAbrir();
}

void TElginUSBPrinter::Close() {
  if (!Connected()) return;
  ConcluirFechamento(xPrtPortClose(FPrinter) == 0);
}

void TElginUSBPrinter::WriteData(const AnsiString& AData) {
  VerificarConectada();
  const int r = xPrtDirectIO(FPrinter, reinterpret_cast<const unsigned char*>(AData.data()),
                             static_cast<unsigned int>(AData.size()), nullptr, 0, nullptr);
  // A refused receipt must not pass for printed.
  if (r != 0) FalhaAoEnviar();
}

// Both parameters are ignored: the buffer sets the limit, and no time limit is passed on.
AnsiString TElginUSBPrinter::ReadData(int, int) {
  VerificarConectada();
  unsigned char buffer[1024];
  // Starts at 0, so a call that leaves it untouched yields an empty answer.
  unsigned int lidos = 0;
  xPrtDirectIO(FPrinter, nullptr, 0, buffer, sizeof buffer, &lidos);
  // Keeps a reported count above 1024 from reading past the buffer.
  if (lidos > sizeof buffer) lidos = sizeof buffer;
  return AnsiString(reinterpret_cast<const char*>(buffer), lidos);
}

// ---- Epson ----

TEpsonUSBPrinter::TEpsonUSBPrinter() {
  fpPrinterName = "EPSON";
  fpLibName = kBibliotecaEpson;
}

TEpsonUSBPrinter::~TEpsonUSBPrinter() { FinalizarSemErros(); }

bool TEpsonUSBPrinter::CanInitilize() { return dynlib::Exists(kBibliotecaEpson); }

// Each name must be found: one missing entry point makes Init fail.
void TEpsonUSBPrinter::CarregarFuncoes() {
  CarregarFuncao(xEpsonIniciaPorta, "IniciaPorta");
  CarregarFuncao(xEpsonFechaPorta, "FechaPorta");
  CarregarFuncao(xEpsonComandoTX, "ComandoTX");
  CarregarFuncao(xEpsonLeStatus, "Le_Status");
  CarregarFuncao(xEpsonLeStatusSlip, "Le_Status_Slip");
  CarregarFuncao(xEpsonLeStatusGaveta, "Le_Status_Gaveta");
  CarregarFuncao(xEpsonLeModelo, "LeModelo");
  CarregarFuncao(xEpsonLeNumeroSerie, "LeNumeroSerie");
  CarregarFuncao(xEpsonLeMICR, "LeMICR");
}

void TEpsonUSBPrinter::DescarregarFuncoes() {
  xEpsonIniciaPorta = nullptr;
  xEpsonFechaPorta = nullptr;
  xEpsonComandoTX = nullptr;
  xEpsonLeStatus = nullptr;
  xEpsonLeStatusSlip = nullptr;
  xEpsonLeStatusGaveta = nullptr;
  xEpsonLeModelo = nullptr;
  xEpsonLeNumeroSerie = nullptr;
  xEpsonLeMICR = nullptr;
  TDAZoPosPrinterHook::DescarregarFuncoes();
}

void TEpsonUSBPrinter::Init() {
  if (Initialized()) return;
  TDAZoPosPrinterHook::Init();
  // 0 and 32 are the resting values that ReadData takes as "no request pending".
  FStatusToRead = 0;
  FInfoToRead = 32;
  FModelo.clear();
}

void TEpsonUSBPrinter::Open(const std::string& APort) {
  if (Connected()) return;
  TDAZoPosPrinterHook::Open(APort);
  if (xEpsonIniciaPorta(fpPort.c_str()) != 1) FalhaAoAbrir();
}

void TEpsonUSBPrinter::Close() {
  if (!Connected()) return;
  ConcluirFechamento(xEpsonFechaPorta() == 1);
}

// A request must come alone and at the start of AData, because its remaining bytes are not sent.
// Thus 10 04 02 stores 2 and sends nothing, while 10 04 without a third byte stores 0, so no
// status is pending. A newer request replaces the older one of its kind.
void TEpsonUSBPrinter::WriteData(const AnsiString& AData) {
  VerificarConectada();
  auto terceiro = [&](uint8_t ausente) { return AData.size() > 2 ? static_cast<uint8_t>(AData[2]) : ausente; };
  if (AData.starts_with("\x10\x04")) {
    FStatusToRead = terceiro(0);
  } else if (AData.starts_with("\x1D\x49")) {
    FInfoToRead = terceiro(32);
  } else if (AData.starts_with("\x1C\x62")) {
    // ReadData has no case for this value, so the following read is empty and clears the request.
    FInfoToRead = 0x62;
  } else if (xEpsonComandoTX(AData.c_str(), static_cast<int>(AData.size())) != 1) {
    FalhaAoEnviar();
  }
}

std::string TEpsonUSBPrinter::Modelo() {
  // Only a successful, non-empty reading is kept; after a failure the next call asks the library
  // again.
  if (FModelo.empty()) {
    char buffer[33] = {};
    if (xEpsonLeModelo(buffer) == 1) FModelo = TextoDoBuffer(buffer, 32);
  }
  return FModelo;
}

AnsiString TEpsonUSBPrinter::ReadData(int, int) {
  VerificarConectada();
  AnsiString resposta;
  // A pending status goes before a pending identification, and one read answers one request.
  if (FStatusToRead > 0) {
    uint8_t b = 0;
    switch (FStatusToRead) {
      case 1:
        if (xEpsonLeStatusGaveta() == 2) b |= 0x04;
        break;
      case 2: {
        // The same library code maps to different bits for each request: 32 gives 0x20 here and
        // 0x60 under request 4.
        const int s = xEpsonLeStatus();
        if (s == 0) b |= 0x40;
        else if (s == 9) b |= 0x04;
        else if (s == 32) b |= 0x20;
        break;
      }
      case 4: {
        const int s = xEpsonLeStatus();
        if (s == 5) b |= 0x0C;
        else if (s == 32) b |= 0x60;
        break;
      }
      case 5: {
        // With "111" in the buffer the answer is 0x0E; if the library leaves it untouched, it is
        // 0x66.
        b = 0x06;
        char slip[5] = {};
        xEpsonLeStatusSlip(slip);
        if (slip[0] == '1') b |= 0x08;
        if (slip[1] != '1') b |= 0x20;
        if (slip[2] != '1') b |= 0x40;
        break;
      }
      // An unknown status number is still answered, with a zero byte.
      default: break;
    }
    FStatusToRead = 0;
    resposta.push_back(static_cast<char>(b));
  } else if (FInfoToRead != 32) {
    switch (FInfoToRead) {
      // A model that can't be read answers 0x02 as well.
      case '2': resposta = Modelo().find("H6000") != std::string::npos ? '\x0A' : '\x02'; break;
      case 'A': resposta = 'A'; break;
      case 'B': resposta = "_EPSON"; break;
      case 'C': resposta = Modelo(); break;
      case 'D': {
        char buffer[33] = {};
        if (xEpsonLeNumeroSerie(buffer) == 1) resposta = TextoDoBuffer(buffer, 32);
        break;
      }
      default: break;
    }
    FInfoToRead = 32;
  }
  return resposta;
}
