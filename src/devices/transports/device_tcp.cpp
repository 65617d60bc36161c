/*
 * Carries device traffic over a TCP socket. Conectar splits the port name into address and port,
 * drops any earlier connection and opens the new one; sends and reads then go through the same
 * fsSocket. Socket errors caught in connecting, sending and reading are handed to DoException.
 */
#include "devices/transports/device_tcp.h"


void TDAZoDeviceTCP::DividirPorta(const std::string& APorta, std::string& AIP, std::string& APortaIP) {
  std::string resto = APorta.size() > 4 ? APorta.substr(4, 255) : std::string();
  size_t p = resto.find(':');
  if (p == std::string::npos) p = resto.size();
  APortaIP = p < resto.size() ? resto.substr(p + 1, 5) : std::string();
  if (APortaIP.empty()) APortaIP = "9100";
  AIP = resto.substr(0, p);
}

void TDAZoDeviceTCP::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
  TDAZoDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
  DividirPorta(APorta, fsIP, fsPorta);
  Desconectar(true);
  GravaLog("  IP:" + fsIP + ", Porta:" + fsPorta);
  fsSocket.ConnectionTimeout = ATimeOutMilissegundos;
  try {
    fsSocket.Connect(fsIP, fsPorta);
    fsSocket.Purge();
  } catch (const ESocketError& e) {
    DoException(e);
  }
}

void TDAZoDeviceTCP::Desconectar(bool IgnorarErros) {
  TDAZoDeviceClass::Desconectar(IgnorarErros);
  // Silences the socket while it closes if errors are to be ignored. Both ways out turn raising
  // back on, because the catch blocks of the send and read methods depend on it.
  fsSocket.RaiseExcept = !IgnorarErros;
  try {
    fsSocket.CloseSocket();
  } catch (...) {
    fsSocket.RaiseExcept = true;
    throw;
  }
  fsSocket.RaiseExcept = true;
}

void TDAZoDeviceTCP::EnviaString(const AnsiString& AString) {
  GravaLog("  TDAZoDeviceTCP.EnviaString");
  try {
    EnviarEmPedacos(AString, [this](const AnsiString& pedaco) { fsSocket.SendString(pedaco); });
  } catch (const ESocketError& e) {
    DoException(e);
  }
}

void TDAZoDeviceTCP::EnviaByte(uint8_t AByte) {
  try {
    fsSocket.SendByte(AByte);
  } catch (const ESocketError& e) {
    DoException(e);
  }
}

AnsiString TDAZoDeviceTCP::LeString(int ATimeOutMilissegundos, int NumBytes, const AnsiString& Terminador) {
  try {
    // A byte count wins over a terminator; with neither, one packet is read.
    if (NumBytes > 0) return fsSocket.RecvBufferStr(NumBytes, ATimeOutMilissegundos);
    if (!Terminador.empty()) return fsSocket.RecvTerminated(ATimeOutMilissegundos, Terminador);
    return fsSocket.RecvPacket(ATimeOutMilissegundos);
  } catch (const ESocketError& e) {
    DoException(e);
  }
}

uint8_t TDAZoDeviceTCP::LeByte(int ATimeOutMilissegundos) {
  try {
    return fsSocket.RecvByte(ATimeOutMilissegundos);
  } catch (const ESocketError& e) {
    DoException(e);
  }
}
