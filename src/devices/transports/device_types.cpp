/*
 * Turns enumeration values, errno codes, message templates and the current time into text for logs
 * and errors. The functions keep no changing state and return their text by value.
 */
#include "devices/transports/device_types.h"

#include <cstdio>
#include <cstring>

#include "platform/rtl/datetime.h"

std::string NomeTipoDispositivo(TDAZoDeviceType tipo) {
  // Indexed by the enumeration's value, so the order must match its declaration: dtTCP is 4 and
  // gives nomes[4]. A value added to the enumeration needs its name at the same place; there is no
  // range check. The other name tables work alike.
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

std::string FormatarMensagem(const char* modelo, const std::string& valor) {
  char texto[1024];
  // Longer results are cut at 1023 characters. The template is used as a printf format, so it must
  // hold exactly one "%s" here and two in the overload below.
  std::snprintf(texto, sizeof texto, modelo, valor.c_str());
  return texto;
}

std::string FormatarMensagem(const char* modelo, const std::string& valor1, const std::string& valor2) {
  char texto[1024];
  std::snprintf(texto, sizeof texto, modelo, valor1.c_str(), valor2.c_str());
  return texto;
}

std::string CarimboLog() {
  TDateTime agora = Now();
  TDateParts d = DecodeDate(agora);
  TTimeParts t = DecodeTime(agora);
  char carimbo[40];
  std::snprintf(carimbo, sizeof carimbo, "-- %02d/%02d %02d:%02d:%02d:%03d", d.day, d.month, t.hour, t.minute,
                t.second, t.millisecond);
  return carimbo;
}
