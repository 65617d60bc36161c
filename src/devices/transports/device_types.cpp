#include "devices/transports/device_types.h"

#include <cstring>

std::string NomeTipoDispositivo(TDAZoDeviceType tipo) {
  static const char* const nomes[] = {"dtNenhum",     "dtFile", "dtSerial", "dtParallel", "dtTCP",
                                      "dtRawPrinter", "dtHook", "dtUSB",    "dtBlueTooth"};
  return nomes[static_cast<int>(tipo)];
}

std::string NomeParidade(TDAZoSerialParity paridade) {
  static const char* const nomes[] = {"pNone", "pOdd", "pEven", "pMark", "pSpace"};
  return nomes[static_cast<int>(paridade)];
}

std::string NomeStop(TDAZoSerialStop stop) {
  static const char* const nomes[] = {"s1", "s1eMeio", "s2"};
  return nomes[static_cast<int>(stop)];
}

std::string NomeHandShake(TDAZoHandShake handShake) {
  static const char* const nomes[] = {"hsNenhum", "hsXON_XOFF", "hsRTS_CTS", "hsDTR_DSR"};
  return nomes[static_cast<int>(handShake)];
}

std::string DescricaoErroSistema(int erro) {
  char buffer[256];
  // The GNU form returns the text, which may or may not be the buffer.
  return strerror_r(erro, buffer, sizeof buffer);
}
