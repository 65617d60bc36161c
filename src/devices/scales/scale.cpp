/*
 * Turns what a checkout scale sends over its device into a weight, with negative values on the
 * same return path serving as status codes. TDAZoBAL owns the device, the timer and one driver;
 * the driver only borrows the device. A reading on demand goes from TDAZoBAL::LePeso to the
 * driver's LePeso, which in the generic driver asks, waits and calls LeSerial; that hands the
 * answer to InterpretarRepostaPeso. A timer tick enters directly at LeSerial. Both routes leave
 * their result in the driver, from where OnLePeso reports it.
 */
#include "devices/scales/scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dfe/format_settings.h"
#include "dfe/thread_timer.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"

namespace {

class TProgramTimer : public ITimerBAL {
 public:
  void SetOnTimer(std::function<void()> handler) override {
    // The empty check lets SetOnTimer(nullptr) detach the owner: a later tick then finds no
    // handler and does nothing.
    fTimer.SetOnTimer([h = std::move(handler)](TDAZoThreadTimer*) {
      if (h) h();
    });
  }
  bool Enabled() const override { return fTimer.Enabled(); }
  void SetEnabled(bool value) override { fTimer.SetEnabled(value); }
  int Interval() const override { return fTimer.Interval(); }
  void SetInterval(int value) override { fTimer.SetInterval(value); }

 private:
  TDAZoThreadTimer fTimer;
};

std::string Dois(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v % 100);
  return b;
}

std::string Hora() {
  TDateParts d;
  TTimeParts t;
  DecodeDateTime(Now(), d, t);
  char b[32];
  std::snprintf(b, sizeof b, "%02d:%02d:%02d:%03d", t.hour, t.minute, t.second, t.millisecond);
  return b;
}

std::string DataHora() {
  TDateParts d;
  TTimeParts t;
  DecodeDateTime(Now(), d, t);
  return Dois(d.day) + "/" + Dois(d.month) + "/" + Dois(d.year) + " " + Hora();
}

}  // namespace

std::unique_ptr<ITimerBAL> CriarTimerBAL() { return std::make_unique<TProgramTimer>(); }

// Every mark is replaced, so with a comma locale "1.234,5" becomes "1,234,5", which LerDecimal
// rejects for its second separator.
std::string AplicarSeparadores(std::string_view campo) {
  const char sep = CopiarFormatoSistema().DecimalSeparator;
  std::string r(campo);
  for (char& c : r)
    if (c == '.' || c == ',') c = sep;
  return r;
}

// Checks the text itself because strtod alone would accept a valid prefix or an exponent. At least
// one digit is required, so a lone sign fails, and valor is left untouched on failure.
bool LerDecimal(std::string_view texto, double& valor) {
  const std::string s = Trim(texto);
  const char sep = CopiarFormatoSistema().DecimalSeparator;
  size_t i = 0;
  std::string c;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) c += s[i++];
  bool digitos = false, separador = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      c += s[i];
      digitos = true;
    } else if (s[i] == sep && !separador) {
      c += '.';
      separador = true;
    } else {
      return false;
    }
  }
  if (!digitos) return false;
  valor = std::strtod(c.c_str(), nullptr);
  return true;
}

bool LerInteiro(std::string_view texto, int64_t& valor) {
  const std::string s = Trim(texto);
  size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  if (i >= s.size() || s.size() > 19) return false;
  for (size_t j = i; j < s.size(); ++j)
    if (s[j] < '0' || s[j] > '9') return false;
  valor = std::strtoll(s.c_str(), nullptr, 10);
  return true;
}

std::string PesoToStr(double valor) {
  char b[64];
  std::snprintf(b, sizeof b, "%.15g", valor);
  std::string r = b;
  const char sep = CopiarFormatoSistema().DecimalSeparator;
  for (char& c : r)
    if (c == '.') c = sep;
  return r;
}

double LetraStatus(std::string_view campo, const std::string& letras, double fallback) {
  const std::string t = Trim(campo);
  // Only the first letter decides, in either case, and only if the driver lists it: with letras
  // "IN", an "S" gives fallback, not -10.
  const char c = t.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
  if (letras.find(c) == std::string::npos) return fallback;
  if (c == 'I') return -1;
  if (c == 'N') return -2;
  if (c == 'S') return -10;
  return fallback;
}

// ---------------------------------------------------------------------------------------------------------------

TDAZoBALClass::TDAZoBALClass(TDAZoComponent* AOwner) {
  auto* dono = dynamic_cast<TDAZoBAL*>(AOwner);
  if (dono == nullptr) throw EDAZoException("Essa Classe deve ser instanciada por TDAZoBAL");
  // The device belongs to the owner, so the driver must not outlive it.
  fpDevice = &dono->Device();
  fpDevice->SetDefaultValues();
}

void TDAZoBALClass::GravaLog(const AnsiString& texto, bool traduzir) { GravarLog(ArqLOG, texto, traduzir); }

void TDAZoBALClass::LogEnvio(const AnsiString& dados) {
  if (!ArqLOG.empty()) GravaLog(" - " + Hora() + " TX -> " + dados);
}

void TDAZoBALClass::LogResposta(const AnsiString& dados, const std::string& prefixo) {
  if (!ArqLOG.empty()) GravaLog(prefixo + Hora() + " RX <- " + dados);
}

void TDAZoBALClass::LogResultado() {
  if (!ArqLOG.empty())
    GravaLog("              UltimoPesoLido: " + PesoToStr(fpUltimoPesoLido) + " - Resposta: " + fpUltimaResposta);
}

void TDAZoBALClass::Ativar() {
  if (fpAtivo) return;
  if (!ArqLOG.empty()) {
    const std::string linha(80, '-');
    GravaLog(linha, false);
    GravaLog("ATIVAR - " + DataHora() + " - Modelo: " + fpModeloStr + " - Porta: " + fpDevice->Porta() +
                 "\n         Device: " + fpDevice->DeviceToString(false),
             false);
    GravaLog(linha, false);
  }
  // With no port the driver still becomes active, without opening the device. fpAtivo is set after
  // the opening, so an exception leaves the driver inactive.
  if (!fpDevice->Porta().empty()) fpDevice->Ativar();
  fpAtivo = true;
  fpUltimaResposta.clear();
  fpUltimoPesoLido = 0;
}

void TDAZoBALClass::Desativar() {
  if (!fpAtivo) return;
  if (!fpDevice->Porta().empty()) fpDevice->Desativar();
  fpAtivo = false;
}

void TDAZoBALClass::SolicitarPeso() {
  LogEnvio("\x05");
  // Old input is purged before the ENQ goes out, so that the next read does not take an earlier
  // answer for this one.
  fpDevice->Limpar();
  fpDevice->EnviaString("\x05");
}

void TDAZoBALClass::LeSerial(int MillisecTimeOut) {
  // Both results are cleared first, so a failed read cannot leave the previous weight behind. If
  // only the interpretation fails, the answer stays in fpUltimaResposta next to -9.
  fpUltimoPesoLido = 0;
  fpUltimaResposta.clear();
  try {
    fpUltimaResposta = fpDevice->LeString(MillisecTimeOut);
    LogResposta(fpUltimaResposta);
    fpUltimoPesoLido = InterpretarRepostaPeso(fpUltimaResposta);
  } catch (const std::exception&) {
    fpUltimoPesoLido = -9;
  }
  LogResultado();
}

double TDAZoBALClass::LePeso(int MillisecTimeOut) {
  // The model name picks the strategy: drivers that set another name and keep this method repeat
  // while the reading is -1, the generic one reads once.
  if (fpModeloStr == "Generica") {
    SolicitarPeso();
    Sleep(200);
    LeSerial(MillisecTimeOut);
    return fpUltimoPesoLido;
  }
  return AguardarPesoEstavel(MillisecTimeOut, true);
}

double TDAZoBALClass::AguardarPesoEstavel(int MillisecTimeOut, bool Solicitar) {
  const int64_t limite = TickCount() + MillisecTimeOut;
  double resultado = -1;
  while (resultado == -1 && TickCount() < limite) {
    if (Solicitar) {
      SolicitarPeso();
      Sleep(200);
    }
    // The last round still gets a full second, so the call can overrun: with 3000 ms asked and
    // 2900 gone, this read may wait 1000. A result other than -1, errors included, ends the loop.
    LeSerial(static_cast<int>(std::max<int64_t>(1000, limite - TickCount())));
    resultado = fpUltimoPesoLido;
  }
  return resultado;
}

double TDAZoBALClass::RegraNumero(const std::string& campoOriginal, double divisor, const std::string& letras,
                                  double fallback, bool vazioErro, bool separadores) {
  const std::string campo = separadores ? AplicarSeparadores(campoOriginal) : campoOriginal;
  if (Trim(campo).empty() && vazioErro) throw EDAZoException("Resposta sem peso");
  const char sep = CopiarFormatoSistema().DecimalSeparator;
  // A separator means the decimals are already placed, so the divisor applies only without one:
  // "1250" with divisor 1000 and "1,250" in a comma locale both give 1.25.
  if (campo.find(sep) == std::string::npos) {
    int64_t inteiro = 0;
    if (LerInteiro(campo, inteiro)) return static_cast<double>(inteiro) / divisor;
  } else {
    double valor = 0;
    if (LerDecimal(campo, valor)) return valor;
  }
  return LetraStatus(campo, letras, fallback);
}

double TDAZoBALClass::InterpretarRepostaPeso(const AnsiString& aResposta) {
  // PosIni is a 1-based start and PosFim a length: 3 and 5 take characters 3 to 7. A start beyond
  // the answer leaves the field empty, so RegraNumero raises, which LeSerial turns into -9.
  if (aResposta.empty() || (PosIni == 0 && PosFim == 0)) return 0;
  std::string campo;
  if (PosIni >= 1 && static_cast<size_t>(PosIni) <= aResposta.size() && PosFim > 0)
    campo = aResposta.substr(static_cast<size_t>(PosIni - 1), static_cast<size_t>(PosFim));
  return RegraNumero(Trim(campo), 1000, "INS", 0, true);
}

// ---------------------------------------------------------------------------------------------------------------

TDAZoBAL::TDAZoBAL(std::unique_ptr<ITimerBAL> timer) : fsTimer(timer ? std::move(timer) : CriarTimerBAL()) {
  fsDevice.SetPorta("COM1");
  fsDevice.SetTimeOut(1);
  fsTimer->SetEnabled(false);
  // The handler keeps a raw pointer to this object, which is why the destructor must detach it.
  fsTimer->SetOnTimer([this] { LerPorMonitoramento(); });
  fsBAL = CriarDriverBAL(TDAZoBALModelo::balNenhum, this);
}

TDAZoBAL::~TDAZoBAL() {
  try {
    Desativar();
  } catch (...) {
    // Closing a port that already failed must not stop the destruction.
  }
  fsTimer->SetEnabled(false);
  fsTimer->SetOnTimer(nullptr);
}

void TDAZoBAL::Ativar() {
  if (fsAtivo) return;
  fsBAL->Ativar();
  // Set before SetIntervalo, which starts the timer only when fsAtivo is already true.
  fsAtivo = true;
  SetIntervalo(fsIntervalo);
}

void TDAZoBAL::Desativar() {
  if (!fsAtivo) return;
  fsTimer->SetEnabled(false);
  fsBAL->Desativar();
  fsAtivo = false;
}

void TDAZoBAL::SetIntervalo(int valor) {
  fsTimer->SetInterval(valor);
  fsIntervalo = fsTimer->Interval();
  fsTimer->SetEnabled(fsMonitorarBalanca && fsAtivo && fsIntervalo > 0);
}

void TDAZoBAL::SetMonitorarBalanca(bool valor) {
  fsMonitorarBalanca = valor;
  SetIntervalo(fsIntervalo);
}

void TDAZoBAL::SetModelo(TDAZoBALModelo valor) {
  if (valor == fsModelo) return;
  // A new driver starts inactive, so a swap during activity would leave fsAtivo and the driver's
  // fpAtivo disagreeing.
  if (fsAtivo) throw EDAZoException("Não é possível mudar o Modelo com DAZoBAL Ativo");
  const std::string arqLog = fsBAL->ArqLOG;
  const int posIni = fsBAL->PosIni, posFim = fsBAL->PosFim;
  fsBAL.reset();
  fsBAL = CriarDriverBAL(valor, this);
  fsBAL->ArqLOG = arqLog;
  fsBAL->PosIni = posIni;
  fsBAL->PosFim = posFim;
  fsModelo = valor;
}

double TDAZoBAL::LePeso(int MillisecTimeOut) {
  const bool ativo = fsAtivo, monitorar = fsMonitorarBalanca;
  double resultado = 0;
  try {
    // Monitoring stops first, otherwise a tick could consume the answer this call is waiting for.
    SetMonitorarBalanca(false);
    if (!fsAtivo) Ativar();
    resultado = fsBAL->LePeso(MillisecTimeOut);
    if (OnLePeso) OnLePeso(fsBAL->UltimoPesoLido(), fsBAL->UltimaResposta());
  } catch (...) {
    SetAtivo(ativo);
    SetMonitorarBalanca(monitorar);
    throw;
  }
  // Activity is restored before monitoring, because SetMonitorarBalanca starts the timer only on
  // an active scale.
  SetAtivo(ativo);
  SetMonitorarBalanca(monitorar);
  return resultado;
}

void TDAZoBAL::LerPorMonitoramento() {
  fsTimer->SetEnabled(false);
  try {
    // Looks at the queued byte count first, so a tick with nothing to read ends without starting a
    // timed read.
    if (fsDevice.Ativo() && fsDevice.BytesParaLer() > 0) {
      fsBAL->LeSerial(500);
      if (OnLePeso) OnLePeso(fsBAL->UltimoPesoLido(), fsBAL->UltimaResposta());
    }
  } catch (...) {
    fsTimer->SetEnabled(true);
    throw;
  }
  fsTimer->SetEnabled(true);
}
