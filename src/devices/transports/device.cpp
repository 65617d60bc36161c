/*
 * Turns a port string into a choice among transport objects that are all built up front, then
 * forwards opening, sending, reading and status calls to the chosen one. SetPorta tidies the
 * string, DeduzirTipoPorta classifies it, and SetDeviceType points fsDeviceAtivo at the matching
 * transport, so the port has to be set before Ativar. Serial settings live in the serial transport
 * and the bandwidth in the active one, while the time-out, piece sizes, print position and log
 * path are kept here. DeviceToString and SetParamsString convert the settings to and from one line
 * of text.
 */
#include "devices/transports/device.h"

#include <algorithm>
#include <cstdio>

#include "devices/transports/device_bluetooth.h"
#include "devices/transports/device_lpt.h"
#include "devices/transports/device_raw.h"
#include "devices/transports/device_serial.h"
#include "devices/transports/device_tcp.h"
#include "devices/transports/device_usb.h"
#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"

namespace {

bool ComecaCom(const std::string& texto, const std::string& prefixo) { return texto.rfind(prefixo, 0) == 0; }

bool TerminaCom(const std::string& texto, const std::string& sufixo) {
  // The size test comes first because the unsigned subtraction would wrap for a text shorter than
  // the suffix.
  return texto.size() >= sufixo.size() && texto.compare(texto.size() - sufixo.size(), sufixo.size(), sufixo) == 0;
}

// The value of a key in an upper-cased parameter string: after the key, a leading "=" dropped, up to a blank.
std::string ValorChave(const std::string& texto, const std::string& chave) {
  // The first occurrence counts, wherever it stands. For BAUD in "BAUD = 9600 DATA=8" the rest is
  // "= 9600 DATA=8", then "9600 DATA=8" without the sign, and "9600" is returned. A missing key
  // gives an empty string, which LerInteiro refuses.
  size_t pos = texto.find(chave);
  if (pos == std::string::npos) return {};
  std::string resto = Trim(texto.substr(pos + chave.size(), 200));
  if (!resto.empty() && resto[0] == '=') resto = Trim(resto.substr(1));
  size_t branco = resto.find(' ');
  return branco == std::string::npos ? resto : resto.substr(0, branco);
}

// Leaves valor untouched on failure, so callers can reuse one variable and act only on true.
bool LerInteiro(const std::string& texto, int& valor) {
  if (texto.empty()) return false;
  try {
    size_t usados = 0;
    long long lido = std::stoll(texto, &usados);
    // stoll stops at the first character it can't use, so the count rejects "9600X". The range
    // test must precede the cast: 3000000000 fits a long long but not an int.
    if (usados != texto.size() || lido < INT32_MIN || lido > INT32_MAX) return false;
    valor = static_cast<int>(lido);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// The transports are built before fsPorta, fsArqLOG and the other members declared after them, so
// their constructors may keep the pointer to this object but must not call back through it.
TDAZoDevice::TDAZoDevice()
    : fsDeviceNenhum(std::make_unique<TDAZoDeviceClass>(this)),
      fsDeviceSerial(std::make_unique<TDAZoDeviceSerial>(this)),
      fsDeviceTCP(std::make_unique<TDAZoDeviceTCP>(this)),
      fsDeviceLPT(std::make_unique<TDAZoDeviceLPT>(this)),
      fsDeviceHook(std::make_unique<TDAZoDeviceHook>(this)),
      fsDeviceRaw(std::make_unique<TDAZoDeviceRaw>(this)),
      fsDeviceWinUSB(std::make_unique<TDAZoDeviceWinUSB>(this)),
      fsDeviceBlueTooth(std::make_unique<TDAZoDeviceBlueTooth>(this)) {
  // Matches the initial dtNenhum, so fsDeviceAtivo points to a real object before any port is set.
  fsDeviceAtivo = fsDeviceNenhum.get();
  SetDefaultValues();
}

TDAZoDevice::~TDAZoDevice() { GravaLog("Destroy"); }

void TDAZoDevice::SetDefaultValues() {
  GravaLog("SetDefaultValues");
  fsDeviceSerial->ValoresPadroes();
  fsPosImp = {};
}

void TDAZoDevice::Ativar() {
  if (fsAtivo) return;
  GravaLog("Ativar - Porta " + NomeTipoDispositivo(fsDeviceType).substr(2) + ": " + fsPorta);
  // dtNenhum is also what an unrecognised port deduces to, so only a port starting with "NULL" may
  // open with it; the calls then go to fsDeviceNenhum.
  if (fsPorta.empty() || (fsDeviceType == TDAZoDeviceType::dtNenhum && !ComecaCom(UpperCase(fsPorta), "NULL")))
    DoException(EDAZoDeviceException("Porta não definida"));
  fsDeviceAtivo->Conectar(fsPorta, fsTimeOutMilissegundos);
  fsAtivo = true;
}

void TDAZoDevice::Desativar() {
  if (!fsAtivo) return;
  GravaLog("Desativar");
  try {
    fsDeviceAtivo->Desconectar(true);
  } catch (const std::exception&) {
    // Closing never fails the caller.
  }
  // Reached even when Desconectar threw, so the port can be changed or opened again.
  fsAtivo = false;
}

void TDAZoDevice::SetAtivo(bool valor) {
  if (valor)
    Ativar();
  else
    Desativar();
}

// Setting the same text again does nothing, even while open; a different one needs the device
// closed first.
void TDAZoDevice::SetPorta(const std::string& valor) {
  if (valor == fsPorta) return;
  GravaLog("SetPorta(" + valor + ")");
  if (fsAtivo) DoException(EDAZoDeviceException("Não é possível mudar a Porta com o Dispositivo Ativo"));
  std::string porta = Trim(valor);
  std::string maiuscula = UpperCase(porta);
  // Other ports keep their case because paths can be case-sensitive: " com3 " becomes "COM3",
  // while "/dev/ttyUSB0" stays as it is.
  if (ComecaCom(maiuscula, "LPT") || ComecaCom(maiuscula, "COM")) porta = maiuscula;
  // Has to be stored before SetDeviceType, which checks the kind against fsPorta.
  fsPorta = porta;
  SetDeviceType(DeduzirTipoPorta(fsPorta));
}

// Checks the wanted kind against the one deduced from fsPorta before switching transport. dtFile
// and dtSerial may stand in for each other, so "/dev/ttyS0", deduced as serial, can be set to
// dtFile and is then written through the LPT transport. Kinds outside both branches are accepted
// without a check.
void TDAZoDevice::SetDeviceType(TDAZoDeviceType valor) {
  if (valor == fsDeviceType) return;
  if (TemArqLog()) GravaLog("SetDeviceType(" + NomeTipoDispositivo(valor) + ")");
  using enum TDAZoDeviceType;
  bool confere = true;
  // Relies on the declaration order of TDAZoDeviceType: kinds from dtTCP onwards must equal the
  // deduced one. Moving an enumerator changes which rule applies to it.
  if (valor >= dtTCP) {
    confere = valor == DeduzirTipoPorta(fsPorta);
  } else if (valor == dtFile || valor == dtSerial) {
    TDAZoDeviceType deduzido = DeduzirTipoPorta(fsPorta);
    confere = deduzido == dtFile || deduzido == dtSerial;
  }
  if (!confere) DoException(EDAZoDeviceException("Tipo de dispositivo informado não condiz com o valor da Porta"));
  fsDeviceType = valor;
  SelecionarTransporte(valor);
}

// fsDeviceAtivo only borrows the object; the unique_ptr members own it. Files and parallel ports
// share the LPT transport.
void TDAZoDevice::SelecionarTransporte(TDAZoDeviceType tipo) {
  using enum TDAZoDeviceType;
  switch (tipo) {
    case dtFile:
    case dtParallel: fsDeviceAtivo = fsDeviceLPT.get(); break;
    case dtSerial: fsDeviceAtivo = fsDeviceSerial.get(); break;
    case dtTCP: fsDeviceAtivo = fsDeviceTCP.get(); break;
    case dtRawPrinter: fsDeviceAtivo = fsDeviceRaw.get(); break;
    case dtHook: fsDeviceAtivo = fsDeviceHook.get(); break;
    case dtUSB: fsDeviceAtivo = fsDeviceWinUSB.get(); break;
    case dtBlueTooth: fsDeviceAtivo = fsDeviceBlueTooth.get(); break;
    case dtNenhum: fsDeviceAtivo = fsDeviceNenhum.get(); break;
  }
}

// The first match wins, so the order of the tests is part of the rule. "compras.txt" is a file
// because the suffix is tested before the "COM" prefix. Printer names are looked up only after the
// prefixes fail, but before the slash test, so a known printer with a backslash in its name is not
// taken for a file.
TDAZoDeviceType TDAZoDevice::DeduzirTipoPorta(const std::string& APorta) {
  GravaLog("DeduzirTipoPorta(" + APorta + ")");
  using enum TDAZoDeviceType;
  // Prefixes such as "TCP:" are matched in any case through this copy, while the "/dev/" prefixes
  // are compared with APorta itself, as an upper-cased path would not match them.
  std::string porta = UpperCase(APorta);
  TDAZoDeviceType tipo;
  if (porta == "*")
    tipo = dtRawPrinter;
  else if (ComecaCom(porta, "NULL"))
    tipo = dtNenhum;
  else if (ComecaCom(porta, "TCP:"))
    tipo = dtTCP;
  else if (ComecaCom(porta, "RAW:"))
    tipo = dtRawPrinter;
  else if (ComecaCom(porta, "BTH:"))
    tipo = dtBlueTooth;
  else if (TerminaCom(porta, ".TXT") || ComecaCom(porta, "FILE:"))
    tipo = dtFile;
  // Parallel nodes: the Linux forms of LPT ports.
  else if (ComecaCom(porta, "LPT") || ComecaCom(APorta, "/dev/lp") || ComecaCom(APorta, "/dev/usb/lp"))
    tipo = dtParallel;
  else if (ComecaCom(porta, "COM") || ComecaCom(APorta, "\\\\.\\") || ComecaCom(APorta, "/dev/tty"))
    tipo = dtSerial;
  else if (ComecaCom(porta, "DLL"))
    tipo = dtHook;
  else if (ComecaCom(porta, "USB") || LowerCase(APorta.substr(0, 7)) == "\\\\?\\usb")
    tipo = dtUSB;
  else if (!APorta.empty() && fsDeviceRaw->GetLabelPrinterIndex(APorta) >= 0)
    tipo = dtRawPrinter;
  else if (APorta.find('\\') != std::string::npos || APorta.find('/') != std::string::npos)
    tipo = dtFile;
  else
    tipo = dtNenhum;
  if (TemArqLog()) GravaLog("  " + NomeTipoDispositivo(tipo));
  return tipo;
}

void TDAZoDevice::EnviaString(const AnsiString& AString) {
  // Logged before sending, so the data is on record even if the transport throws. Control
  // characters are translated because printer commands are full of them.
  GravaLog("EnviaString(" + AString + ")", true);
  fsDeviceAtivo->EnviaString(AString);
}

void TDAZoDevice::EnviaByte(uint8_t AByte) {
  GravaLog("EnviaByte(" + std::to_string(AByte) + ")");
  fsDeviceAtivo->EnviaByte(AByte);
}

AnsiString TDAZoDevice::LeString(int ATimeOutMilissegundos, int NumBytes, const AnsiString& Terminador) {
  // Replaced before logging, so the log shows the wait that is really used.
  if (ATimeOutMilissegundos < 1) ATimeOutMilissegundos = fsTimeOutMilissegundos;
  GravaLog("LeString(" + std::to_string(ATimeOutMilissegundos) + ", " + std::to_string(NumBytes) + ", " + Terminador +
               ")",
           true);
  AnsiString dados = fsDeviceAtivo->LeString(ATimeOutMilissegundos, NumBytes, Terminador);
  GravaLog("  " + dados, true);
  return dados;
}

uint8_t TDAZoDevice::LeByte(int ATimeOutMilissegundos) {
  if (ATimeOutMilissegundos < 1) ATimeOutMilissegundos = fsTimeOutMilissegundos;
  GravaLog("LeByte(" + std::to_string(ATimeOutMilissegundos) + ")");
  uint8_t byte = fsDeviceAtivo->LeByte(ATimeOutMilissegundos);
  GravaLog("  " + std::to_string(byte));
  return byte;
}

void TDAZoDevice::Limpar() {
  GravaLog("Limpar");
  fsDeviceAtivo->Limpar();
}

int TDAZoDevice::BytesParaLer() {
  int bytes = fsDeviceAtivo->BytesParaLer();
  GravaLog("BytesParaLer: " + std::to_string(bytes));
  return bytes;
}

bool TDAZoDevice::EmLinha(int ATimeOutSegundos) {
  GravaLog("EmLinha(" + std::to_string(ATimeOutSegundos) + ")");
  // Seconds become milliseconds with a floor of one second: 0 gives 1000 and 3 gives 3000. Unlike
  // LeString, a low value does not fall back to the configured time-out.
  bool emLinha = fsDeviceAtivo->EmLinha(std::max(ATimeOutSegundos, 1) * 1000);
  GravaLog(std::string("  ") + (emLinha ? "True" : "False"));
  return emLinha;
}

void TDAZoDevice::ImprimePos(int Linha, int Coluna, const AnsiString& AString) {
  if (AString.empty() || Linha < 0 || Coluna < 0) return;
  AnsiString prefixo;
  // Paper can't move back, so an earlier line means a new page; the line feeds are then counted
  // from 0.
  if (Linha < fsPosImp.X) Eject();
  if (fsPosImp.X < Linha) {
    // A line feed is taken to move down without returning to the left, so Y stays as it is.
    prefixo += AnsiString(static_cast<size_t>(Linha - fsPosImp.X), '\x0A');
    fsPosImp.X = Linha;
  }
  if (Coluna < fsPosImp.Y) {
    prefixo += '\x0D';
    fsPosImp.Y = 0;
  }
  if (fsPosImp.Y < Coluna) {
    prefixo += AnsiString(static_cast<size_t>(Coluna - fsPosImp.Y), ' ');
    fsPosImp.Y = Coluna;
  }
  EnviaString(prefixo + AString);
  // Counts bytes, so the position holds for a single line of printable single-byte characters.
  fsPosImp.Y += static_cast<int>(AString.size());
}

void TDAZoDevice::Eject() {
  EnviaString("\x0C");
  // The column is kept, since a form feed is not taken to move the head sideways; ImprimePos adds
  // a carriage return when it needs one.
  fsPosImp.X = 0;
}

// This and the next three searches ask their own transport, whichever is active, so ports can be
// listed before one is chosen.
void TDAZoDevice::AcharPortasSeriais(std::vector<std::string>& AStringList, int UltimaPorta) {
  fsDeviceSerial->AcharPortasSeriais(AStringList, UltimaPorta);
}

void TDAZoDevice::AcharPortasRAW(std::vector<std::string>& AStringList) { fsDeviceRaw->AcharPortasRAW(AStringList); }

void TDAZoDevice::AcharPortasUSB(std::vector<std::string>& AStringList) {
  fsDeviceWinUSB->AcharPortasUSB(AStringList);
}

void TDAZoDevice::AcharPortasBlueTooth(std::vector<std::string>& AStringList, bool TodasPortas) {
  fsDeviceBlueTooth->AcharPortasBlueTooth(AStringList, TodasPortas);
}

void TDAZoDevice::DetectarTipoEProtocoloDispositivoUSB(TDAZoUSBHardwareType& TipoHardware, int& ProtocoloDAZo) {
  ProtocoloDAZo = 0;
  // For other kinds TipoHardware is not written and keeps the caller's value.
  if (fsDeviceType == TDAZoDeviceType::dtSerial || fsDeviceType == TDAZoDeviceType::dtUSB)
    fsDeviceWinUSB->DetectarTipoEProtocoloDispositivoUSB(fsPorta, TipoHardware, ProtocoloDAZo);
}

// Each setting is added with a leading blank, and the first one is trimmed at the end. With
// OnlyException, 115200 baud and the rest at their defaults, the result is "BAUD=115200".
std::string TDAZoDevice::DeviceToString(bool OnlyException) {
  std::string texto;
  const bool todos = !OnlyException;
  if (todos || Baud() != 9600) texto += " BAUD=" + std::to_string(Baud());
  if (todos || Data() != 8) texto += " DATA=" + std::to_string(Data());
  if (todos || Parity() != TDAZoSerialParity::pNone) texto += std::string(" PARITY=") + fsDeviceSerial->ParityLetter();
  // The comma in "1,5" is the spelling that SetParamsString looks for.
  if (todos || Stop() != TDAZoSerialStop::s1)
    texto += std::string(" STOP=") +
             (Stop() == TDAZoSerialStop::s1 ? "1" : Stop() == TDAZoSerialStop::s1eMeio ? "1,5" : "2");
  if (todos || HandShake() != TDAZoHandShake::hsNenhum) {
    // Indexed by the enum's numeric value, so the names must stay in the order of TDAZoHandShake.
    static const char* const nomes[] = {"", "XON/XOFF", "RTS/CTS", "DTR/DSR"};
    texto += std::string(" HANDSHAKE=") + nomes[static_cast<int>(HandShake())];
  }
  // The flow flags carry no value and are written only when on, even in the full list;
  // SetParamsString reads a missing word as off.
  if (HardFlow()) texto += " HARDFLOW";
  if (SoftFlow()) texto += " SOFTFLOW";
  if (todos || MaxBandwidth() > 0) texto += " MAXBANDWIDTH=" + std::to_string(MaxBandwidth());
  if (todos || fsSendBytesCount > 0) texto += " SENDBYTESCOUNT=" + std::to_string(fsSendBytesCount);
  if (todos || fsSendBytesInterval > 0) texto += " SENDBYTESINTERVAL=" + std::to_string(fsSendBytesInterval);
  texto = Trim(texto);
  GravaLog("  DeviceToString: " + texto);
  return texto;
}

// Upper-cases the text and picks out each key by itself, so the keys may come in any order.
// "baud=19200 parity=e data=7 stop=2" sets 19200, even parity, 7 data bits and two stop bits.
void TDAZoDevice::SetParamsString(const std::string& valor) {
  GravaLog("SetParamsString(" + valor + ")");
  // Must come first, so that serial settings absent from the string end at their defaults and not
  // at those of the previous string.
  fsDeviceSerial->ValoresPadroes();
  std::string s = Trim(UpperCase(valor));
  int numero = 0;
  if (LerInteiro(ValorChave(s, "BAUD"), numero)) SetBaud(numero);
  std::string paridade = ValorChave(s, "PARITY");
  if (!paridade.empty()) {
    static const std::string letras = "NOESM";
    // Only the first letter counts: "E" and "EVEN" both give index 2, pEven. The letters and the
    // array must keep the same order; an unknown letter leaves the default.
    size_t indice = letras.find(paridade[0]);
    if (indice != std::string::npos) {
      static const TDAZoSerialParity valores[] = {TDAZoSerialParity::pNone, TDAZoSerialParity::pOdd,
                                                  TDAZoSerialParity::pEven, TDAZoSerialParity::pSpace,
                                                  TDAZoSerialParity::pMark};
      SetParity(valores[indice]);
    }
  }
  if (LerInteiro(ValorChave(s, "DATA"), numero)) SetData(numero);
  std::string stop = ValorChave(s, "STOP");
  // Compared as text because "1,5" is not an integer.
  if (stop == "1")
    SetStop(TDAZoSerialStop::s1);
  else if (stop == "1,5")
    SetStop(TDAZoSerialStop::s1eMeio);
  else if (stop == "2")
    SetStop(TDAZoSerialStop::s2);
  // The presence of the word is enough, whatever follows it, and its absence switches the flag
  // off.
  SetHardFlow(s.find("HARDFLOW") != std::string::npos);
  SetSoftFlow(s.find("SOFTFLOW") != std::string::npos);
  std::string handShake = ValorChave(s, "HANDSHAKE");
  if (handShake == "XON/XOFF")
    SetHandShake(TDAZoHandShake::hsXON_XOFF);
  else if (handShake == "DTR/DSR")
    SetHandShake(TDAZoHandShake::hsDTR_DSR);
  else if (handShake == "RTS/CTS")
    SetHandShake(TDAZoHandShake::hsRTS_CTS);
  if (LerInteiro(ValorChave(s, "MAXBANDWIDTH"), numero)) SetMaxBandwidth(numero);
  // The two piece settings change only when their key holds a valid number.
  if (LerInteiro(ValorChave(s, "SENDBYTESCOUNT"), numero)) fsSendBytesCount = numero;
  if (LerInteiro(ValorChave(s, "SENDBYTESINTERVAL"), numero)) fsSendBytesInterval = numero;
}

// The serial settings have no copy here; the accessors go to the serial transport whatever kind is
// active, so they can be set before the port and survive a change of kind.
int TDAZoDevice::Baud() const { return fsDeviceSerial->Baud(); }
void TDAZoDevice::SetBaud(int valor) { fsDeviceSerial->SetBaud(valor); }
int TDAZoDevice::Data() const { return fsDeviceSerial->Data(); }
void TDAZoDevice::SetData(int valor) { fsDeviceSerial->SetData(valor); }
TDAZoSerialParity TDAZoDevice::Parity() const { return fsDeviceSerial->Parity(); }
void TDAZoDevice::SetParity(TDAZoSerialParity valor) { fsDeviceSerial->SetParity(valor); }
TDAZoSerialStop TDAZoDevice::Stop() const { return fsDeviceSerial->Stop(); }
void TDAZoDevice::SetStop(TDAZoSerialStop valor) { fsDeviceSerial->SetStop(valor); }
TDAZoHandShake TDAZoDevice::HandShake() const { return fsDeviceSerial->HandShake(); }
void TDAZoDevice::SetHandShake(TDAZoHandShake valor) { fsDeviceSerial->SetHandShake(valor); }
bool TDAZoDevice::SoftFlow() const { return fsDeviceSerial->SoftFlow(); }
void TDAZoDevice::SetSoftFlow(bool valor) { fsDeviceSerial->SetSoftFlow(valor); }
bool TDAZoDevice::HardFlow() const { return fsDeviceSerial->HardFlow(); }
void TDAZoDevice::SetHardFlow(bool valor) { fsDeviceSerial->SetHardFlow(valor); }
TSerialStatus TDAZoDevice::OnStatus() const { return fsDeviceSerial->Serial().OnStatus; }
void TDAZoDevice::SetOnStatus(TSerialStatus valor) { fsDeviceSerial->Serial().OnStatus = std::move(valor); }

// Belongs to the active transport, so after a change of port kind this reads another object's
// value. Set the bandwidth after the port.
int TDAZoDevice::MaxBandwidth() const { return fsDeviceAtivo->MaxSendBandwidth(); }

void TDAZoDevice::SetMaxBandwidth(int valor) {
  GravaLog("SetMaxBandwidth(" + std::to_string(valor) + ")");
  fsDeviceAtivo->SetMaxSendBandwidth(valor);
}

std::string TDAZoDevice::NomeDocumento() {
  if (fsNomeDocumento.empty()) fsNomeDocumento = ClassName();
  return fsNomeDocumento;
}

void TDAZoDevice::SetNomeDocumento(const std::string& valor) {
  GravaLog("SetNomeDocumento(" + valor + ")");
  // A blank name is trimmed to empty, and the next NomeDocumento call then falls back to the class
  // name.
  fsNomeDocumento = Trim(valor);
}

// Whole seconds, rounded down: 2500 ms reads as 2, and 500 ms as 1 because of the floor.
int TDAZoDevice::TimeOut() const { return std::max(1, fsTimeOutMilissegundos / 1000); }

void TDAZoDevice::SetTimeOut(int valor) {
  // The floor is applied before the comparison, so 0 and 1 both mean 1000 ms.
  int milissegundos = std::max(valor, 1) * 1000;
  if (milissegundos == fsTimeOutMilissegundos) return;
  GravaLog("SetTimeOut(" + std::to_string(valor) + ")");
  fsTimeOutMilissegundos = milissegundos;
  // Only the active transport is told; another one selected later receives the value from Ativar
  // through Conectar.
  fsDeviceAtivo->SetTimeOutMilissegundos(milissegundos);
}

void TDAZoDevice::SetTimeOutMilissegundos(int valor) {
  if (valor == fsTimeOutMilissegundos) return;
  GravaLog("SetTimeOutMilissegundos(" + std::to_string(valor) + ")");
  // Stored as given, without the one-second floor of SetTimeOut, so 500 remains 500.
  fsTimeOutMilissegundos = valor;
  fsDeviceAtivo->SetTimeOutMilissegundos(valor);
}

void TDAZoDevice::SetArqLOG(const std::string& valor) {
  fsArqLOG = valor;
  // The USB object keeps its own log path, which has to follow this one.
  fsDeviceWinUSB->WinUSB().LogFile = valor;
}

// The hooks are held by the hook transport, so they can be set before a "DLL" port is chosen and
// are kept when the port changes.
TDAZoDeviceHookAtivar TDAZoDevice::HookAtivar() const { return fsDeviceHook->HookAtivar; }
void TDAZoDevice::SetHookAtivar(TDAZoDeviceHookAtivar valor) { fsDeviceHook->HookAtivar = std::move(valor); }
TDAZoDeviceHookDesativar TDAZoDevice::HookDesativar() const { return fsDeviceHook->HookDesativar; }
void TDAZoDevice::SetHookDesativar(TDAZoDeviceHookDesativar valor) { fsDeviceHook->HookDesativar = std::move(valor); }
TDAZoDeviceHookEnviaString TDAZoDevice::HookEnviaString() const { return fsDeviceHook->HookEnviaString; }
void TDAZoDevice::SetHookEnviaString(TDAZoDeviceHookEnviaString valor) {
  fsDeviceHook->HookEnviaString = std::move(valor);
}
TDAZoDeviceHookLeString TDAZoDevice::HookLeString() const { return fsDeviceHook->HookLeString; }
void TDAZoDevice::SetHookLeString(TDAZoDeviceHookLeString valor) { fsDeviceHook->HookLeString = std::move(valor); }

// Goes through the setters because most of these values live inside the transports.
void TDAZoDevice::Assign(const TDAZoDevice& Source) {
  if (&Source == this) return;
  SetBaud(Source.Baud());
  SetData(Source.Data());
  SetParity(Source.Parity());
  SetStop(Source.Stop());
  // Read from the source's active transport and written to this one's, so set this object's port
  // before calling Assign.
  SetMaxBandwidth(Source.MaxBandwidth());
  fsSendBytesCount = Source.fsSendBytesCount;
  fsSendBytesInterval = Source.fsSendBytesInterval;
  SetHandShake(Source.HandShake());
  SetSoftFlow(Source.SoftFlow());
  SetHardFlow(Source.HardFlow());
  fProcessMessages = Source.fProcessMessages;
  SetOnStatus(Source.OnStatus());
  SetHookEnviaString(Source.HookEnviaString());
  SetHookLeString(Source.HookLeString());
  SetHookAtivar(Source.HookAtivar());
  SetHookDesativar(Source.HookDesativar());
}

void TDAZoDevice::GravaLog(const std::string& AString, bool Traduz) const {
  // An empty path turns logging off before the stamp is built or the text translated.
  if (fsArqLOG.empty()) return;
  GravarLog(fsArqLOG, CarimboLog() + " " + (Traduz ? TraduzirControles(AString) : AString), false);
}

// This and the next three give direct access to the underlying port objects, whichever transport
// is active; what is sent through them bypasses the logging in EnviaString and LeString.
TBlockSerial& TDAZoDevice::Serial() { return fsDeviceSerial->Serial(); }
TBlockSocket& TDAZoDevice::Socket() { return fsDeviceTCP->Socket(); }
TDAZoUSBWinDeviceAPI& TDAZoDevice::WinUSB() { return fsDeviceWinUSB->WinUSB(); }
IBluetoothManager* TDAZoDevice::BlueTooth() { return fsDeviceBlueTooth->BlueTooth(); }
