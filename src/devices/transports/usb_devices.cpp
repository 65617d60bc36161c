/*
 * Finds USB devices, names them from an identifier table and exchanges bytes with the chosen one.
 * The manager asks an IUSBSystem for interfaces by class, turns them into list entries, and
 * Connect picks an entry by name or takes a node path and opens it. Entries look up vendor, model,
 * kind and protocol in their list's table when first asked. Sending and receiving need an open
 * handle and work against a deadline; the two buffered reads share FInternalBuffer, where bytes
 * beyond the current answer wait for the next read.
 */
#include "devices/transports/usb_devices.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "devices/transports/device_types.h"
#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"

namespace {

// Guards the factory returned by Fabrica, which is shared by the managers of the whole process.
std::mutex fabricaMutex;
// The function-local static is built on first use, so a call made during static initialisation
// finds it ready. Callers hold fabricaMutex.
std::function<std::unique_ptr<IUSBSystem>()>& Fabrica() {
  static std::function<std::unique_ptr<IUSBSystem>()> fabrica;
  return fabrica;
}

// An empty text passes, so callers that need an identifier must test for emptiness themselves.
bool Hexadecimal(const std::string& texto) {
  for (char c : texto)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::vector<std::string> Linhas(const std::string& texto) {
  std::vector<std::string> linhas;
  std::istringstream in(texto);
  std::string linha;
  while (std::getline(in, linha)) {
    // getline leaves the carriage return of CRLF files, which would otherwise end up in the
    // table's values.
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    linhas.push_back(linha);
  }
  return linhas;
}

// The whole trimmed text must be a number: " 12 " gives 12, while "12x", an empty text and a
// number too large for int give 0.
int NumeroOuZero(const std::string& texto) {
  try {
    size_t usados = 0;
    int valor = std::stoi(Trim(texto), &usados);
    return usados == Trim(texto).size() ? valor : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

// Where a serial port in parentheses starts and ends in a name, or npos.
size_t InicioPortaCOM(const std::string& nome, size_t& fim) {
  std::string maiuscula = UpperCase(nome);
  for (const char* marca : {"(COM", "(/DEV/TTY"}) {
    size_t inicio = maiuscula.find(marca);
    if (inicio == std::string::npos) continue;
    // A marker without a closing parenthesis does not count, and the next marker is tried.
    fim = maiuscula.find(')', inicio);
    if (fim != std::string::npos) return inicio;
  }
  return std::string::npos;
}

}  // namespace

void SetUSBSystemFactory(std::function<std::unique_ptr<IUSBSystem>()> fabrica) {
  std::lock_guard lock(fabricaMutex);
  Fabrica() = std::move(fabrica);
}

void ValidarIdUSB(const std::string& campo, const std::string& valor) {
  if (!Hexadecimal(valor)) throw EDAZoDeviceException(FormatarMensagem("%s inválido [%s]", campo, valor));
}

// Returns the text between the parentheses in its original case. In "Printer (COM4)" they stand at
// 8 and 13, so 4 characters from position 9 give "COM4".
std::string PortaCOMDoNome(const std::string& nome) {
  size_t fim = 0;
  size_t inicio = InicioPortaCOM(nome, fim);
  if (inicio == std::string::npos) return {};
  return nome.substr(inicio + 1, fim - inicio - 1);
}

std::string NomeSemPortaCOM(const std::string& nome) {
  std::string porta = PortaCOMDoNome(nome);
  if (porta.empty()) return nome;
  std::string resultado = nome;
  // Each occurrence of the port text is replaced, inside the parentheses or not. Moving on by 4,
  // the length of "VCOM", is essential: for a name with "(COM)" the port is "COM", which "VCOM"
  // contains, and searching from the same place would never end.
  for (size_t pos = 0; (pos = resultado.find(porta, pos)) != std::string::npos; pos += 4)
    resultado.replace(pos, porta.size(), "VCOM");
  return resultado;
}

// Identifier table.

TDAZoUSBIDDataBase::TDAZoUSBIDDataBase(const std::string& ADataBaseFileName, const std::string& AResourceName)
    : FFileName(ADataBaseFileName.empty() ? PastaAplicacao() + "DAZoUSBID.ini" : ADataBaseFileName),
      FResourceName(AResourceName.empty() ? "DAZoUSBID" : AResourceName) {}

// The file replaces the built-in table completely; the two are not merged. The built-in one serves
// when the name is empty or is not a regular file.
bool TDAZoUSBIDDataBase::Load() {
  FIni.Clear();
  std::error_code erro;
  if (!FFileName.empty() && std::filesystem::is_regular_file(FFileName, erro)) {
    std::ifstream in(FFileName, std::ios::binary);
    std::stringstream conteudo;
    conteudo << in.rdbuf();
    FIni.SetStrings(Linhas(conteudo.str()));
    FLoaded = in.good() || in.eof();
  } else {
    FIni.SetStrings(Linhas(TabelaUSBEmbutida()));
    FLoaded = true;
  }
  return FLoaded;
}

// The name is checked before it is stored, so a missing file leaves the current table in use. An
// empty name is accepted and loads the built-in table.
void TDAZoUSBIDDataBase::SetFileName(const std::string& valor) {
  if (valor == FFileName) return;
  std::error_code erro;
  if (!valor.empty() && !std::filesystem::exists(valor, erro)) {
    throw EDAZoDeviceException(FormatarMensagem("Arquivo: %s não encontrado", valor));
  }
  FFileName = valor;
  Load();
}

// The table has a "Vendors" section from vendor id to name, and one section per vendor id whose
// keys are product ids. An entry reads model;kind;protocol: "X20;1;2" gives model "X20",
// htPOSPrinter and protocol 2. Results are reset first, so absent parts stay empty, unknown or 0,
// also when an invalid identifier raises.
bool TDAZoUSBIDDataBase::FindDeviceByID(const std::string& AVendorID, const std::string& AProductID,
                                        TDAZoUSBHardwareType& ADeviceKind, int& ADAZoProtocol,
                                        std::string& AProductModel, std::string& AVendorName) {
  ADeviceKind = TDAZoUSBHardwareType::htUnknown;
  ADAZoProtocol = 0;
  AProductModel.clear();
  AVendorName.clear();
  ValidarIdUSB("VendorID", AVendorID);
  ValidarIdUSB("ProductID", AProductID);
  if (!FLoaded) Load();
  // Keys are looked up in lower case, the same form the device setters store.
  std::string vendor = LowerCase(AVendorID);
  AVendorName = FIni.ReadString("Vendors", vendor, "");
  std::string entrada = FIni.ReadString(vendor, LowerCase(AProductID), "");
  std::vector<std::string> partes;
  std::string parte;
  std::istringstream in(entrada);
  while (std::getline(in, parte, ';')) partes.push_back(parte);
  if (!partes.empty()) AProductModel = Trim(partes[0]);
  if (partes.size() > 1) {
    int tipo = NumeroOuZero(partes[1]);
    // The range matches the enumerators of TDAZoUSBHardwareType; other numbers leave the kind
    // unknown. A new enumerator needs this limit raised.
    if (tipo >= 0 && tipo <= 3) ADeviceKind = static_cast<TDAZoUSBHardwareType>(tipo);
  }
  if (partes.size() > 2) ADAZoProtocol = NumeroOuZero(partes[2]);
  return !AVendorName.empty() || !AProductModel.empty();
}

// One device.

void TDAZoUSBWinDevice::SetClassGUID(const std::string& valor) { FClassGUID = LowerCase(valor); }
void TDAZoUSBWinDevice::SetGUID(const std::string& valor) { FGUID = LowerCase(valor); }

// Validation comes first, so a bad value leaves the old id in place. Clearing the flag makes the
// next description getter search the table again for the new pair.
void TDAZoUSBWinDevice::SetVendorID(const std::string& valor) {
  ValidarIdUSB("VendorID", valor);
  FVendorID = LowerCase(valor);
  FDescriptionsLoaded = false;
}

void TDAZoUSBWinDevice::SetProductID(const std::string& valor) {
  ValidarIdUSB("ProductID", valor);
  FProductID = LowerCase(valor);
  FDescriptionsLoaded = false;
}

// Fills the four table fields on first use, which spares the search for devices nobody asks about.
// Without an owner there is no table, and the fields keep their present values.
void TDAZoUSBWinDevice::CarregarDescricoes() {
  if (FDescriptionsLoaded) return;
  // Set before the search, so an identifier missing from the table is not searched for again at
  // every getter.
  FDescriptionsLoaded = true;
  if (FOwner == nullptr) return;
  FOwner->Database().FindDeviceByID(FVendorID, FProductID, FDeviceKind, FDAZoProtocol, FProductModel, FVendorName);
}

int TDAZoUSBWinDevice::DAZoProtocol() {
  CarregarDescricoes();
  return FDAZoProtocol;
}

TDAZoUSBHardwareType TDAZoUSBWinDevice::DeviceKind() {
  CarregarDescricoes();
  return FDeviceKind;
}

std::string TDAZoUSBWinDevice::ProductModel() {
  CarregarDescricoes();
  return FProductModel;
}

std::string TDAZoUSBWinDevice::VendorName() {
  CarregarDescricoes();
  return FVendorName;
}

std::string TDAZoUSBWinDevice::DeviceDAZoName() {
  std::string modelo = ProductModel();
  std::string nome;
  // A model containing a comma is taken as a full name that already includes the vendor. Otherwise
  // vendor "Epson" and model "TM-T20" give "Epson, TM-T20", and one of them alone stands without a
  // comma.
  if (modelo.find(',') != std::string::npos) {
    nome = modelo;
  } else {
    std::string vendor = Trim(VendorName());
    if (!vendor.empty()) nome = vendor;
    if (!Trim(modelo).empty()) nome += (nome.empty() ? "" : ", ") + modelo;
  }
  // Neither part is known, so the ids make the name, as in "1234, abcd".
  if (nome.empty()) nome = FVendorID + ", " + FProductID;
  return nome;
}

std::string TDAZoUSBWinDevice::DeviceName() { return FFrendlyName.empty() ? DeviceDAZoName() : FFrendlyName; }

// Device list.

TDAZoUSBWinDevice& TDAZoUSBWinDeviceList::New(const std::string& AVendorID, const std::string& AProductID) {
  // The device joins the list after both ids are accepted. It keeps a plain pointer to this list
  // for the table, so the list must outlive it and stay at the same address. The returned
  // reference survives later additions, because the vector holds pointers, but not the deletion of
  // the device.
  auto device = std::make_unique<TDAZoUSBWinDevice>(this);
  device->SetVendorID(AVendorID);
  device->SetProductID(AProductID);
  FItems.push_back(std::move(device));
  return *FItems.back();
}

// Returns the first match, which FindUSBKnownDevices relies on to spot repeats. An empty GUID
// matches nothing, and SetGUID has already put the stored ones in lower case.
int TDAZoUSBWinDeviceList::FindDeviceByGUID(const std::string& AGUID) {
  if (FItems.empty() || Trim(AGUID).empty()) return -1;
  std::string guid = LowerCase(AGUID);
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->GUID() == guid) return static_cast<int>(i);
  return -1;
}

int TDAZoUSBWinDeviceList::FindDeviceByDescription(const std::string& ADeviceName) {
  if (FItems.empty()) return -1;
  if (ADeviceName.empty()) return 0;
  // Port numbers may change between connections, so both names are compared with the port
  // neutralised: "serial (com7)" finds "Serial (COM4)", as both become "SERIAL (VCOM)".
  std::string procurado = UpperCase(NomeSemPortaCOM(ADeviceName));
  for (size_t i = 0; i < FItems.size(); ++i)
    if (UpperCase(NomeSemPortaCOM(FItems[i]->DeviceName())).rfind(procurado, 0) == 0) return static_cast<int>(i);
  return -1;
}

// Device manager.

TDAZoUSBWinDeviceAPI::TDAZoUSBWinDeviceAPI() = default;

TDAZoUSBWinDeviceAPI::~TDAZoUSBWinDeviceAPI() {
  // Closed directly, because Close can throw and a destructor must not.
  if (FUSBHandle >= 0) close(FUSBHandle);
  UnLoadAPI();
}

// Chooses the system once and keeps it until UnLoadAPI; a factory set in between has no effect on
// this manager. No factory, or one that returns null, leads to sysfs.
void TDAZoUSBWinDeviceAPI::LoadAPI() {
  if (FSystem) return;
  std::function<std::unique_ptr<IUSBSystem>()> fabrica;
  {
    // The factory is copied under the lock and called outside it, so it can call
    // SetUSBSystemFactory itself without a deadlock.
    std::lock_guard lock(fabricaMutex);
    fabrica = Fabrica();
  }
  if (fabrica) FSystem = fabrica();
  if (!FSystem) FSystem = CriarUSBSysfs();
}

void TDAZoUSBWinDeviceAPI::UnLoadAPI() { FSystem.reset(); }

IUSBSystem& TDAZoUSBWinDeviceAPI::Sistema() {
  LoadAPI();
  return *FSystem;
}

// Appends to the list without clearing it, which lets FindUSBPrinters gather several classes in
// one. The result counts the devices added by this call, not the list's size.
int TDAZoUSBWinDeviceAPI::FindUSBDevicesByGUID(const std::string& AGUID, TDAZoUSBWinDeviceList* ADeviceList,
                                               const std::string& DeviceSufix) {
  TDAZoUSBWinDeviceList& lista = ADeviceList != nullptr ? *ADeviceList : FDeviceList;
  std::vector<TUSBInterfaceInfo> interfaces;
  if (!Sistema().Listar(AGUID, interfaces)) return -1;
  int contagem = 0;
  for (const TUSBInterfaceInfo& info : interfaces) {
    // An interface without a node or either id cannot be opened or looked up, so it is left out of
    // the count too.
    if (info.Path.empty() || info.VendorID.empty() || info.ProductID.empty()) continue;
    TDAZoUSBWinDevice& device = lista.New(info.VendorID, info.ProductID);
    device.SetClassGUID(AGUID);
    device.SetDeviceInterface(info.Path + DeviceSufix);
    device.SetUSBPort(info.Location);
    device.SetGUID(info.GUID);
    device.SetFrendlyName(info.FriendlyName);
    device.SetHardwareID(info.HardwareID);
    ++contagem;
  }
  return contagem;
}

int TDAZoUSBWinDeviceAPI::FindUSBPrinters(TDAZoUSBWinDeviceList* ADeviceList) {
  TDAZoUSBWinDeviceList& lista = ADeviceList != nullptr ? *ADeviceList : FDeviceList;
  lista.Clear();
  int total = 0;
  // A class the system refuses returns -1; max turns that into 0 so it does not lower the total.
  for (const char* guid : {kGUIDImpressorasUSB, kGUIDPortas, kGUIDClasseImpressoras})
    total += std::max(0, FindUSBDevicesByGUID(guid, &lista));
  total += std::max(0, FindUSBDevicesByGUID(kGUIDTM, &lista, "\\TM"));
  // Must come last: it drops devices whose GUID is already in the list, so the searches before it
  // decide which entry stays.
  total += FindUSBKnownDevices(&lista);
  return total;
}

// Appends every USB device and then removes those that do not qualify, looking only at entries
// from inicio on. What earlier searches put in the list stays untouched.
int TDAZoUSBWinDeviceAPI::FindUSBKnownDevices(TDAZoUSBWinDeviceList* ADeviceList) {
  TDAZoUSBWinDeviceList& lista = ADeviceList != nullptr ? *ADeviceList : FDeviceList;
  int inicio = lista.Count();
  FindUSBDevicesByGUID(kGUIDTodosUSB, &lista);
  int mantidos = 0;
  for (int i = inicio; i < lista.Count();) {
    TDAZoUSBWinDevice& device = lista.Items(i);
    // A device stays when its kind fits HardwareType (htUnknown accepts any), its vendor is in the
    // table and it is the first with its GUID. If entry 4 shares the GUID of entry 1, the search
    // returns 1, not 4, and entry 4 goes. A device without a GUID gets -1 and goes as well.
    bool manter = (HardwareType == TDAZoUSBHardwareType::htUnknown || HardwareType == device.DeviceKind()) &&
                  !device.VendorName().empty() && lista.FindDeviceByGUID(device.GUID()) == i;
    if (manter) {
      ++mantidos;
      ++i;
    } else {
      // The next device moves into position i, so i must not advance here.
      lista.Delete(i);
    }
  }
  return mantidos;
}

void TDAZoUSBWinDeviceAPI::SetDeviceIndex(int valor) {
  if (valor == FDeviceIndex) return;
  // Checked before Close, so an index past the end raises with the current device still open.
  if (valor >= FDeviceList.Count()) {
    char texto[128];
    std::snprintf(texto, sizeof texto, "Dispositivo USB num: %d não existe", valor);
    throw EDAZoDeviceException(texto);
  }
  Close();
  FDeviceIndex = valor < 0 ? -1 : valor;
}

// The previous device is closed first, so a failed Connect leaves the manager without an open one.
// "USB" or "USB:" alone takes the first device, a text starting with "\\" or "/" is used as the
// node itself, and anything else is searched for as the start of a name.
void TDAZoUSBWinDeviceAPI::Connect(const std::string& AInterfaceName) {
  Close();
  std::string nome = Trim(AInterfaceName);
  // Drops the prefix and the separator after it: "USB:Epson" becomes "Epson".
  if (UpperCase(nome.substr(0, 3)) == "USB") nome = nome.size() > 4 ? nome.substr(4) : std::string();
  if (FDeviceList.Count() == 0) FindUSBPrinters();
  std::string caminho;
  if (nome.empty()) {
    if (FDeviceList.Count() == 0) throw EDAZoDeviceException("Nenhum dispositivo USB encontrado");
    FDeviceIndex = 0;
  } else if (nome.rfind("\\\\", 0) == 0 || nome[0] == '/') {
    // A node given directly.
    FDeviceIndex = -1;
    caminho = nome;
  } else {
    FDeviceIndex = FDeviceList.FindDeviceByDescription(nome);
    if (FDeviceIndex < 0) {
      throw EDAZoDeviceException(FormatarMensagem("Erro, dispositivo [%s] não encontrado", AInterfaceName));
    }
  }
  if (FDeviceIndex >= 0) caminho = FDeviceList.Items(FDeviceIndex).DeviceInterface();
  int fd = Sistema().Abrir(caminho);
  if (fd < 0)
    throw EDAZoDeviceException(FormatarMensagem("Erro %s ao abrir o Porta USB %s", CodigoErroHex(errno), AInterfaceName));
  FUSBHandle = fd;
  FInterfaceName = AInterfaceName;
  // Bytes left from another device must not be mixed into this one's answers.
  FInternalBuffer.clear();
}

void TDAZoUSBWinDeviceAPI::Close() {
  if (FUSBHandle < 0) return;
  int fd = FUSBHandle;
  // The state is cleared before close, so the manager counts as closed even when the error below
  // is raised. The name is copied first because the message needs it.
  FUSBHandle = -1;
  std::string nome = FInterfaceName;
  FInterfaceName.clear();
  FInternalBuffer.clear();
  if (close(fd) != 0) throw EDAZoDeviceException(FormatarMensagem("Erro %s ao fechar a Porta USB %s", CodigoErroHex(errno), nome));
}

// One deadline covers the whole text, however many writes it takes. When it raises, part of the
// data may already have reached the device, so sending it all again can repeat bytes.
int TDAZoUSBWinDeviceAPI::SendData(const std::string& AData, int ATimeout) {
  if (FUSBHandle < 0) throw EDAZoDeviceException("Dispositivo USB não está aberto");
  if (ATimeout <= 0) ATimeout = TimeOut;
  // Builds the exception without throwing it; the places that call it do the throw.
  auto falha = [&AData](const std::string& motivo) {
    char texto[256];
    std::snprintf(texto, sizeof texto, "Erro %s, ao enviar %d bytes para USB", motivo.c_str(),
                  static_cast<int>(AData.size()));
    return EDAZoDeviceException(texto);
  };
  int64_t deadline = TickCount() + ATimeout;
  size_t enviados = 0;
  while (enviados < AData.size()) {
    ssize_t n = write(FUSBHandle, AData.data() + enviados, AData.size() - enviados);
    if (n > 0) {
      enviados += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) throw falha(CodigoErroHex(errno));
    int64_t restante = deadline - TickCount();
    pollfd p{FUSBHandle, POLLOUT, 0};
    // Waits until the node takes more data. A poll cut short by a signal returns -1 and simply
    // leads to another write.
    if (restante <= 0 || poll(&p, 1, static_cast<int>(restante)) == 0) throw falha("TimeOut");
  }
  return static_cast<int>(enviados);
}

// Returns the first block that arrives, up to 1024 bytes, without waiting for more. An empty
// result can mean a time-out, an error or a device that is gone; the log tells them apart.
// FInternalBuffer is left to the callers, which add the block themselves.
std::string TDAZoUSBWinDeviceAPI::ReceivePacket(int ATimeOut) {
  if (FUSBHandle < 0) throw EDAZoDeviceException("Dispositivo USB não está aberto");
  if (ATimeOut <= 0) ATimeOut = TimeOut;
  DoLog("ReceivePacket: TimeOut: " + std::to_string(ATimeOut));
  std::string resultado;
  int64_t deadline = TickCount() + ATimeOut;
  do {
    int64_t restante = std::max<int64_t>(0, deadline - TickCount());
    pollfd p{FUSBHandle, POLLIN, 0};
    int pronto = poll(&p, 1, static_cast<int>(restante));
    if (pronto == 0) {
      DoLog("  ReadFile: TimeOut");
      break;
    }
    if (pronto < 0) {
      // In a do-while, continue goes to the condition, so the deadline is still checked after a
      // signal.
      if (errno == EINTR) continue;
      DoLog("  ReadFile: Err: " + std::to_string(errno));
      break;
    }
    char bloco[1024];
    ssize_t n = read(FUSBHandle, bloco, sizeof bloco);
    int erro = n < 0 ? errno : 0;
    DoLog("  Err: " + std::to_string(erro) + ", BytesReaded: " + std::to_string(n < 0 ? 0 : n));
    if (n > 0) {
      std::string lido(bloco, static_cast<size_t>(n));
      DoLog("  Buffer Lido: " + lido, true);
      resultado += lido;
    } else if (n == 0 || (erro != EAGAIN && erro != EINTR)) {
      // The device went away: nothing more will come.
      break;
    }
  } while (resultado.empty() && TickCount() <= deadline);
  return resultado;
}

// Gathers packets until the buffer holds enough. With 1 byte kept and 4 asked for, a packet of 6
// makes 7: 4 are returned and 3 stay. On a time-out the result is shorter, and those bytes leave
// the buffer.
std::string TDAZoUSBWinDeviceAPI::ReceiveNumBytes(int BytesToRead, int ATimeout) {
  if (BytesToRead <= 0) return {};
  if (ATimeout <= 0) ATimeout = TimeOut;
  DoLog("ReceiveNumBytes: BytesToRead: " + std::to_string(BytesToRead) + ", TimeOut: " + std::to_string(ATimeout));
  int64_t deadline = TickCount() + ATimeout;
  while (FInternalBuffer.size() < static_cast<size_t>(BytesToRead) && TickCount() <= deadline) {
    // At least 1, because ReceivePacket takes 0 as a request for the full default TimeOut.
    std::string pacote = ReceivePacket(static_cast<int>(std::max<int64_t>(1, deadline - TickCount())));
    if (pacote.empty()) break;
    FInternalBuffer += pacote;
  }
  std::string resultado = FInternalBuffer.substr(0, static_cast<size_t>(BytesToRead));
  FInternalBuffer.erase(0, resultado.size());
  return resultado;
}

// Returns the text before the terminator and drops the terminator: "OK;12" with ";" gives "OK" and
// keeps "12". If it does not come in time the result is empty, but the bytes received stay in the
// buffer for a later read.
std::string TDAZoUSBWinDeviceAPI::ReceiveTerminated(const std::string& ATerminator, int ATimeOut) {
  if (ATerminator.empty()) return {};
  if (ATimeOut <= 0) ATimeOut = TimeOut;
  DoLog("ReceiveTerminated: Terminator: " + ATerminator + ", TimeOut: " + std::to_string(ATimeOut), true);
  int64_t deadline = TickCount() + ATimeOut;
  size_t pos;
  // The search comes before the deadline test, so a terminator in the last packet is found even
  // when time has just run out.
  while ((pos = FInternalBuffer.find(ATerminator)) == std::string::npos && TickCount() <= deadline) {
    std::string pacote = ReceivePacket(static_cast<int>(std::max<int64_t>(1, deadline - TickCount())));
    if (pacote.empty()) break;
    FInternalBuffer += pacote;
  }
  if (pos == std::string::npos) return {};
  std::string resultado = FInternalBuffer.substr(0, pos);
  FInternalBuffer.erase(0, pos + ATerminator.size());
  return resultado;
}

// OnLog gets the line first, without a time stamp, and can set tratado to keep it out of the file.
// The stamp is added to the file's line alone.
void TDAZoUSBWinDeviceAPI::DoLog(const std::string& AMessage, bool Translate, bool AddTimeStamp) {
  std::string linha = Translate ? TraduzirControles(AMessage) : AMessage;
  bool tratado = false;
  if (OnLog) OnLog(linha, tratado);
  if (tratado || LogFile.empty()) return;
  if (AddTimeStamp) linha = CarimboLog() + " - " + linha;
  GravarLog(LogFile, linha, false);
}
