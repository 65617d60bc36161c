/*
 * Gives transports their null behaviour and their link to the owning device. EnviaByte, LeByte and
 * Limpar are built on the virtual EnviaString and LeString, so a transport that overrides those
 * two gets the other three as well. Logging and chunking go through the owner, which is why
 * construction fails without one.
 */
#include "devices/transports/device_class.h"

#include "platform/rtl/datetime.h"

TDAZoDeviceClass::TDAZoDeviceClass(TDAZoComponent* AOwner) : fpOwner(dynamic_cast<IDonoTransporte*>(AOwner)) {
  if (fpOwner == nullptr) throw EDAZoDeviceException("Dono de TDAZoDeviceClass deve ser TDAZoDevice");
}

void TDAZoDeviceClass::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
  GravaLog("   " + ClassName() + ".Conectar(" + APorta + ", " + std::to_string(ATimeOutMilissegundos) + ")");
  fpPorta = APorta;
}

void TDAZoDeviceClass::Desconectar(bool IgnorarErros) {
  GravaLog("   " + ClassName() + ".Desconectar(" + (IgnorarErros ? "True" : "False") + ")");
}

bool TDAZoDeviceClass::EmLinha(int) { return true; }

int TDAZoDeviceClass::BytesParaLer() { return 0; }

void TDAZoDeviceClass::EnviaString(const AnsiString&) {}

void TDAZoDeviceClass::EnviaByte(uint8_t AByte) { EnviaString(AnsiString(1, static_cast<char>(AByte))); }

AnsiString TDAZoDeviceClass::LeString(int, int, const AnsiString&) { return {}; }

// A result of 0 means either that nothing came or that a zero byte was read.
uint8_t TDAZoDeviceClass::LeByte(int ATimeOutMilissegundos) {
  AnsiString dados = LeString(ATimeOutMilissegundos, 1, "");
  return dados.empty() ? 0 : static_cast<uint8_t>(dados[0]);
}

void TDAZoDeviceClass::Limpar() {
  while (!LeString(100, 0, "").empty()) {
  }
}

void TDAZoDeviceClass::GravaLog(const std::string& AString, bool Traduz) const { fpOwner->GravaLog(AString, Traduz); }

void TDAZoDeviceClass::EnviarEmPedacos(const AnsiString& AString,
                                       const std::function<void(const AnsiString&)>& enviar) {
  // With 25 bytes and a SendBytesCount of 10, the pieces have 10, 10 and 5 bytes, and the pause
  // follows the last one too. An empty string never enters the loop, so enviar is not called and a
  // step of 0 does no harm.
  size_t tamanho = fpOwner->SendBytesCount() > 0 ? static_cast<size_t>(fpOwner->SendBytesCount()) : AString.size();
  int intervalo = fpOwner->SendBytesInterval();
  for (size_t pos = 0; pos < AString.size(); pos += tamanho) {
    AnsiString pedaco = AString.substr(pos, tamanho);
    GravaLog("  BytesToSend:" + std::to_string(pedaco.size()));
    enviar(pedaco);
    if (intervalo > 0) {
      GravaLog("  Sleep(" + std::to_string(intervalo) + ")");
      Sleep(intervalo);
    }
  }
}
