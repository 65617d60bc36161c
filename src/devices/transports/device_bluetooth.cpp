/*
 * Finds a paired device by the start of its name, opens a serial-port socket to it and exchanges
 * bytes over that socket. Conectar records the chosen device in fsBlueToothDevice and AbrirConexao
 * builds the socket from that record, which lets EnviaString reopen a broken connection without a
 * new search. Reads pass through LerPacote, and LeString keeps the bytes a caller did not ask for
 * in fsInternalBuffer, for the next read.
 */
#include "devices/transports/device_bluetooth.h"

#include <algorithm>
#include <cstdio>

#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"

TDAZoDeviceBlueTooth::~TDAZoDeviceBlueTooth() {
  if (fsBlueToothSocket) fsBlueToothSocket->Close();
}

// Can be const because it changes the manager's state and not this transport's; without a manager
// it does nothing.
void TDAZoDeviceBlueTooth::GarantirHabilitado() const {
  IBluetoothManager* manager = BluetoothManager();
  if (manager != nullptr && !manager->Enabled()) manager->Enable();
}

int TDAZoDeviceBlueTooth::TimeOutMilissegundos() const {
  GarantirHabilitado();
  IBluetoothManager* manager = BluetoothManager();
  return manager != nullptr ? manager->SocketTimeOut() : 5000;
}

void TDAZoDeviceBlueTooth::SetTimeOutMilissegundos(int valor) {
  GarantirHabilitado();
  if (IBluetoothManager* manager = BluetoothManager()) manager->SetSocketTimeOut(valor);
}

// The mask holds two bits and the comparison requires both: 0x680 passes, while 0x200 has only one
// of them and fails.
bool TDAZoDeviceBlueTooth::IsPrinterDevice(const TBluetoothDevice& ABluetoothDevice) {
  return (ABluetoothDevice.ClassOfDevice & 0x600) == 0x600;
}

bool TDAZoDeviceBlueTooth::GetBluetoothDevice(const std::string& AName, TBluetoothDevice& ADevice) {
  IBluetoothManager* manager = BluetoothManager();
  if (manager == nullptr) return false;
  std::string nome = UpperCase(AName);
  for (const TBluetoothDevice& device : manager->PairedDevices()) {
    // compare stops at the end of the device's name, so a name shorter than the one searched for
    // does not match and does not raise. An empty search name matches the first paired device.
    if (UpperCase(device.Name).compare(0, nome.size(), nome) == 0) {
      ADevice = device;
      return true;
    }
  }
  return false;
}

void TDAZoDeviceBlueTooth::AcharPortasBlueTooth(std::vector<std::string>& AStringList, bool TodasPortas) {
  GravaLog("AcharPortasBlueTooth");
  GarantirHabilitado();
  IBluetoothManager* manager = BluetoothManager();
  if (manager == nullptr) return;
  for (const TBluetoothDevice& device : manager->PairedDevices())
    if (TodasPortas || IsPrinterDevice(device)) AStringList.push_back("BTH:" + device.Name);
}

void TDAZoDeviceBlueTooth::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
  TDAZoDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
  GarantirHabilitado();
  std::string nome = APorta;
  if (SameText(nome.substr(0, 4), "BTH:")) nome = nome.substr(4);
  nome = Trim(nome);
  // A failed search puts the flag back to false, so AbrirConexao has no device to open.
  fsTemDispositivo = GetBluetoothDevice(nome, fsBlueToothDevice);
  if (!fsTemDispositivo)
    DoException(EDAZoDeviceException(FormatarMensagem("Dispositivo [%s] não encontrado ou não pareado", APorta)));
  SetTimeOutMilissegundos(ATimeOutMilissegundos);
  AbrirConexao();
}

void TDAZoDeviceBlueTooth::AbrirConexao() {
  if (!fsTemDispositivo) return;
  IBluetoothManager* manager = BluetoothManager();
  std::string falha = FormatarMensagem("Erro ao conectar com Dispositivo [%s]", fsBlueToothDevice.Name);
  if (manager != nullptr) fsBlueToothSocket = manager->CreateSocket(fsBlueToothDevice, kUUIDPortaSerial, false);
  if (!fsBlueToothSocket) DoException(EDAZoDeviceException(falha));
  try {
    fsBlueToothSocket->Connect();
  } catch (const std::exception&) {
    // Reported below as the connection that did not come.
  }
  // A connection can fail by raising or by leaving the socket unconnected, and both cases end
  // here. The socket is dropped before the error is raised, so later calls see no connection
  // instead of a dead one.
  if (!fsBlueToothSocket->Connected()) {
    fsBlueToothSocket.reset();
    DoException(EDAZoDeviceException(falha));
  }
}

void TDAZoDeviceBlueTooth::Desconectar(bool) {
  if (!fsBlueToothSocket) return;
  fsBlueToothSocket->Close();
  fsBlueToothSocket.reset();
}

void TDAZoDeviceBlueTooth::EnviaString(const AnsiString& AString) {
  GravaLog("  TDAZoDeviceBlueTooth.EnviaString");
  if (!fsBlueToothSocket) return;
  int reconexoes = 0;
  for (;;) {
    try {
      fsBlueToothSocket->Send(AString);
      // A 4800-byte string waits 500 ms; up to 960 bytes the minimum of 100 ms applies.
      Sleep(std::max(100, static_cast<int>(static_cast<double>(AString.size()) / 9600.0 * 1000.0)));
      return;
    } catch (const Exception& e) {
      // Only an error whose text contains "ioexception", in any letter case, leads to a new
      // connection. After five reconnections the next failure goes to the caller, so a string is
      // sent at most six times, each time from its first byte. An error raised by AbrirConexao
      // below also leaves the method, since this try does not cover its own handler.
      if (LowerCase(e.Message()).find("ioexception") == std::string::npos || reconexoes >= 5) DoRethrow(e);
      fsBlueToothSocket->Close();
      fsBlueToothSocket.reset();
      Sleep(100);
      AbrirConexao();
      ++reconexoes;
    }
  }
}

AnsiString TDAZoDeviceBlueTooth::LerPacote(int timeOutMs) {
  AnsiString resultado;
  if (!fsBlueToothSocket) return resultado;
  int64_t deadline = TickCount() + timeOutMs;
  // Receive runs at least once, even with a time-out of 0, and the first bytes to arrive end the
  // loop.
  do {
    resultado += fsBlueToothSocket->Receive(timeOutMs);
  } while (resultado.empty() && TickCount() <= deadline);
  return resultado;
}

AnsiString TDAZoDeviceBlueTooth::LeString(int ATimeOutMilissegundos, int NumBytes, const AnsiString& Terminador) {
  if (ATimeOutMilissegundos == 0) ATimeOutMilissegundos = 5000;
  int64_t deadline = TickCount() + ATimeOutMilissegundos;
  if (NumBytes > 0) {
    // If 1 byte is wanted and the packet is "OK", the result is "O" and "K" waits for the next
    // call. When the time runs out first, the result is shorter than NumBytes.
    while (fsInternalBuffer.size() < static_cast<size_t>(NumBytes) && TickCount() <= deadline) {
      AnsiString pacote = LerPacote(ATimeOutMilissegundos);
      if (pacote.empty()) break;
      fsInternalBuffer += pacote;
    }
    AnsiString resultado = fsInternalBuffer.substr(0, static_cast<size_t>(NumBytes));
    fsInternalBuffer.erase(0, resultado.size());
    return resultado;
  }
  if (!Terminador.empty()) {
    size_t pos;
    // With "\r\n" as the terminator and "AB\r\nCD" received, the caller gets "AB" and "CD" stays
    // buffered. If the terminator does not come, the result is empty and the bytes stay for a
    // later read.
    while ((pos = fsInternalBuffer.find(Terminador)) == std::string::npos && TickCount() <= deadline) {
      AnsiString pacote = LerPacote(ATimeOutMilissegundos);
      if (pacote.empty()) break;
      fsInternalBuffer += pacote;
    }
    if (pos == std::string::npos) return {};
    AnsiString resultado = fsInternalBuffer.substr(0, pos);
    fsInternalBuffer.erase(0, pos + Terminador.size());
    return resultado;
  }
  // Bytes kept from an earlier read come first.
  if (!fsInternalBuffer.empty()) {
    AnsiString resultado;
    resultado.swap(fsInternalBuffer);
    return resultado;
  }
  return LerPacote(ATimeOutMilissegundos);
}
