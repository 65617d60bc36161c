/*
 * Drives a serial port through fsSerial and turns its errors into logged exceptions. The line
 * settings live in fields that can be changed while the port is closed; Conectar opens the port,
 * and ConfigurarSerial then applies them. Most setters call ConfigurarSerial themselves, so a
 * change reaches an open port at once. Sending follows the device's chunk size and pause, and
 * retries when the port accepts nothing.
 */
#include "devices/transports/device_serial.h"

#include <cstdio>

#include "platform/rtl/datetime.h"

TDAZoDeviceSerial::TDAZoDeviceSerial(TDAZoComponent* AOwner) : TDAZoDeviceClass(AOwner), fsSerial(true) {}

void TDAZoDeviceSerial::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
  TDAZoDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
  // Closes a connection left from an earlier call, ignoring errors, before the port is opened
  // again.
  Desconectar(true);
  fsSerial.DeadlockTimeout = ATimeOutMilissegundos;
  try {
    fsSerial.Connect(APorta);
    // Must follow Connect, because ConfigurarSerial does nothing on a closed port. Limpar then
    // discards bytes that were waiting from before.
    ConfigurarSerial();
    Limpar();
  } catch (const ESerialError& e) {
    Desconectar(true);
    // Code 2 gets its own message naming the port; other serial errors keep the text they came
    // with.
    if (e.ErrorCode() == 2) DoException(EDAZoDeviceException(FormatarMensagem("Porta %s não encontrada", APorta)));
    DoException(EDAZoDeviceException(e.Message()));
  } catch (const Exception& e) {
    Desconectar(true);
    DoException(EDAZoDeviceException(ClassName() + ": " + e.Message()));
  }
}

void TDAZoDeviceSerial::Desconectar(bool IgnorarErros) {
  TDAZoDeviceClass::Desconectar(IgnorarErros);
  // The flag is changed for this one close and goes back to true on both ways out. Left at false,
  // it would silence the errors of later calls.
  fsSerial.RaiseExcept = !IgnorarErros;
  try {
    fsSerial.CloseSocket();
  } catch (...) {
    fsSerial.RaiseExcept = true;
    throw;
  }
  fsSerial.RaiseExcept = true;
}

bool TDAZoDeviceSerial::EmLinha(int ATimeOutMilissegundos) {
  if (!fsSerial.InstanceActive()) return false;
  auto ler = [this] {
    // Only the two hardware handshakes have a signal to look at; with the others an open port
    // counts as online. The signal is read once before the deadline matters, so a time-out of 0
    // still gives a real answer.
    if (fsHandShake == TDAZoHandShake::hsRTS_CTS) return fsSerial.CTS();
    if (fsHandShake == TDAZoHandShake::hsDTR_DSR) return fsSerial.DSR();
    return true;
  };
  int64_t deadline = TickCount() + ATimeOutMilissegundos;
  bool estado = ler();
  while (!estado && TickCount() < deadline) {
    Sleep(10);
    estado = ler();
  }
  return estado;
}

int TDAZoDeviceSerial::BytesParaLer() { return fsSerial.WaitingData(); }

void TDAZoDeviceSerial::EnviaString(const AnsiString& AString) {
  GravaLog("  TDAZoDeviceSerial.EnviaString");
  size_t tamanho = fpOwner->SendBytesCount() > 0 ? static_cast<size_t>(fpOwner->SendBytesCount()) : AString.size();
  int intervalo = fpOwner->SendBytesInterval();
  size_t pos = 0;
  int falhas = 0;
  try {
    // Unlike EnviarEmPedacos, this loop moves on by what the port accepted: if it takes 4 bytes of
    // a 10-byte piece, the next piece starts at byte 4. Ten attempts in a row without progress end
    // the send, and one success puts the count back to 0. The pause also follows failed attempts,
    // which spaces the retries.
    while (pos < AString.size() && falhas < 10) {
      GravaLog("  BytesToSend:" + std::to_string(tamanho));
      AnsiString pedaco = AString.substr(pos, tamanho);
      int gravados = fsSerial.SendBuffer(pedaco.data(), static_cast<int>(pedaco.size()));
      if (gravados <= 0) {
        ++falhas;
        GravaLog("  FailCount:" + std::to_string(falhas));
      } else {
        falhas = 0;
        pos += static_cast<size_t>(gravados);
      }
      if (intervalo > 0) {
        GravaLog("  Sleep(" + std::to_string(intervalo) + ")");
        Sleep(intervalo);
      }
    }
  } catch (const ESerialError& e) {
    // Logs the error and raises it again as an ESerialError, so callers can still read its error
    // code.
    DoException(e);
  }
  if (falhas >= 10) DoException(EDAZoDeviceException(FormatarMensagem("Erro ao enviar dados para a porta: %s", fpPorta)));
}

// Writes the byte directly, without the chunking, pauses and retries that the inherited version
// would get from EnviaString.
void TDAZoDeviceSerial::EnviaByte(uint8_t AByte) {
  try {
    fsSerial.SendByte(AByte);
  } catch (const ESerialError& e) {
    DoException(e);
  }
}

// A byte count wins over a terminator, and with neither the next packet is returned. DoException
// never returns, so the catch needs no result.
AnsiString TDAZoDeviceSerial::LeString(int ATimeOutMilissegundos, int NumBytes, const AnsiString& Terminador) {
  try {
    if (NumBytes > 0) return fsSerial.RecvBufferStr(NumBytes, ATimeOutMilissegundos);
    if (!Terminador.empty()) return fsSerial.RecvTerminated(ATimeOutMilissegundos, Terminador);
    return fsSerial.RecvPacket(ATimeOutMilissegundos);
  } catch (const ESerialError& e) {
    DoException(e);
  }
}

uint8_t TDAZoDeviceSerial::LeByte(int ATimeOutMilissegundos) {
  try {
    return fsSerial.RecvByte(ATimeOutMilissegundos);
  } catch (const ESerialError& e) {
    DoException(e);
  }
}

// Replaces the inherited loop of 100 ms reads with a single purge of the port.
void TDAZoDeviceSerial::Limpar() {
  try {
    fsSerial.Purge();
  } catch (const ESerialError& e) {
    DoException(e);
  }
}

void TDAZoDeviceSerial::ConfigurarSerial() {
  // On a closed port the new values simply wait in the fields until Conectar calls this method.
  if (!fsSerial.InstanceActive()) return;
  GravaLog("  ConfigurarSerial");
  fsSerial.Config(fsBaud, fsData, fsParity, fsStop, fsSoftFlow, fsHardFlow);
  if (fsHandShake == TDAZoHandShake::hsRTS_CTS) {
    GravaLog("  Serial.RTS");
    fsSerial.SetRTS(true);
  } else if (fsHandShake == TDAZoHandShake::hsDTR_DSR) {
    GravaLog("  Serial.DTR");
    fsSerial.SetDTR(true);
  }
}

// Changes only the fields; a port already open keeps its settings until the next ConfigurarSerial.
void TDAZoDeviceSerial::ValoresPadroes() {
  fsHardFlow = false;
  fsSoftFlow = false;
  fsHandShake = TDAZoHandShake::hsNenhum;
  fsParity = 'N';
  fsData = 8;
  fsBaud = 9600;
  fsStop = 0;
}

std::string TDAZoDeviceSerial::ParametrosSerial(bool ApenasExcecoes) { return fpOwner->DeviceToString(ApenasExcecoes); }

void TDAZoDeviceSerial::AcharPortasSeriais(std::vector<std::string>& AStringList, int UltimaPorta) {
  GravaLog("AcharPortasSeriais(" + std::to_string(UltimaPorta) + ")");
  TBlockSerial teste(false);
  for (int i = 1; i <= UltimaPorta; ++i) {
    std::string nome = "COM" + std::to_string(i);
    try {
      teste.Connect(nome);
      int erro = teste.LastError();
      // Code 2 is the one Conectar reports as a port not found. It, 5 and 13 leave the name out,
      // while a port that fails with another code is still listed.
      if (erro != 2 && erro != 5 && erro != 13) AStringList.push_back(nome);
      teste.CloseSocket();
    } catch (const std::exception&) {
      // One port's failure does not stop the search.
    }
  }
}

void TDAZoDeviceSerial::SetBaud(int valor) {
  if (valor == fsBaud) return;
  GravaLog("SetBaud(" + std::to_string(valor) + ")");
  // Checked before the field is assigned, so a refused value leaves the old speed in force. Both
  // limits are accepted.
  if (valor < 50 || valor > 4000000)
    DoException(EDAZoDeviceException("Valor deve estar na faixa de 50 a 4000000.\n"
                                     "Normalmente os equipamentos Seriais utilizam: 9600"));
  fsBaud = valor;
  ConfigurarSerial();
}

void TDAZoDeviceSerial::SetData(int valor) {
  if (valor == fsData) return;
  GravaLog("SetData(" + std::to_string(valor) + ")");
  if (valor < 5 || valor > 8)
    DoException(EDAZoDeviceException("Valor deve estar na faixa de 5 a 8.\n"
                                     "Normalmente os equipamentos Seriais utilizam: 7 ou 8"));
  fsData = valor;
  ConfigurarSerial();
}

// The inverse of the table in SetParity; an unknown letter reads as no parity.
TDAZoSerialParity TDAZoDeviceSerial::Parity() const {
  switch (fsParity) {
    case 'O': return TDAZoSerialParity::pOdd;
    case 'E': return TDAZoSerialParity::pEven;
    case 'M': return TDAZoSerialParity::pMark;
    case 'S': return TDAZoSerialParity::pSpace;
    default: return TDAZoSerialParity::pNone;
  }
}

void TDAZoDeviceSerial::SetParity(TDAZoSerialParity valor) {
  if (valor == Parity()) return;
  GravaLog("SetParity(" + NomeParidade(valor) + ")");
  static const char letras[] = {'N', 'O', 'E', 'M', 'S'};
  // The enum's numeric value is the index, so the letters must stay in the order of
  // TDAZoSerialParity and a new enumerator needs a letter here.
  fsParity = letras[static_cast<int>(valor)];
  ConfigurarSerial();
}

void TDAZoDeviceSerial::SetStop(TDAZoSerialStop valor) {
  if (valor == Stop()) return;
  GravaLog("SetStop(" + NomeStop(valor) + ")");
  fsStop = static_cast<int>(valor);
  ConfigurarSerial();
}

void TDAZoDeviceSerial::SetHandShake(TDAZoHandShake valor) {
  GravaLog("SetHandShake(" + NomeHandShake(valor) + ")");
  // Both flags come from the one value, so at most one of them is true. With hsDTR_DSR both are
  // false, and ConfigurarSerial raises DTR instead. There is no early return for an equal value,
  // so a repeated call applies the settings again.
  fsHardFlow = valor == TDAZoHandShake::hsRTS_CTS;
  fsSoftFlow = valor == TDAZoHandShake::hsXON_XOFF;
  fsHandShake = valor;
  ConfigurarSerial();
}

void TDAZoDeviceSerial::SetSoftFlow(bool valor) {
  GravaLog(std::string("SetSoftFlow(") + (valor ? "True" : "False") + ")");
  if (valor)
    fsHandShake = TDAZoHandShake::hsXON_XOFF;
  else if (fsHandShake == TDAZoHandShake::hsXON_XOFF)
    fsHandShake = TDAZoHandShake::hsNenhum;
}

void TDAZoDeviceSerial::SetHardFlow(bool valor) {
  GravaLog(std::string("SetHardFlow(") + (valor ? "True" : "False") + ")");
  if (valor)
    fsHandShake = TDAZoHandShake::hsRTS_CTS;
  else if (fsHandShake == TDAZoHandShake::hsRTS_CTS)
    fsHandShake = TDAZoHandShake::hsNenhum;
}
