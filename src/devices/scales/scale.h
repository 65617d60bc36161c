#pragma once
// The checkout scale: one device, one model driver chosen by Modelo, a reading on demand (LePeso) or a
// monitoring timer that reports whatever the scale sends through OnLePeso. Readings are kg or the codes
// 0 (no weight), -1 (unstable), -2 (negative), -9 (read error), -10 (overload).
#include <functional>
#include <memory>
#include <string>

#include "devices/transports/device.h"
#include "dfe/component.h"
#include "platform/rtl/encoding.h"

// Stored in settings files: the numbers never change.
enum class TDAZoBALModelo {
  balNenhum, balFilizola, balToledo, balToledo2090, balToledo2180, balUrano, balLucasTec, balMagna, balDigitron,
  balMagellan, balUranoPOP, balLider, balRinnert, balMuller, balSaturno, balAFTS, balGenerica, balLibratek,
  balMicheletti, balAlfa, balToledo9091_8530_8540, balWeightechWT1000, balMarelCG62XL, balWeightechWT3000_ABS,
  balToledo2090N, balToledoBCS21, balPrecision, balDigitron_UL, balLibratekWT3000IR, balToledoTi420,
  balWeightechWT27R_ETH, balCapital, balMarte, balLenkeLK2500
};

using TDAZoBALLePeso = std::function<void(double Peso, const AnsiString& Resposta)>;

// The monitoring timer: the program's runs its handler on the main thread; tests tick theirs by hand.
class ITimerBAL {
 public:
  virtual ~ITimerBAL() = default;
  virtual void SetOnTimer(std::function<void()> handler) = 0;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool value) = 0;
  virtual int Interval() const = 0;
  virtual void SetInterval(int value) = 0;
};

// Over the toolkit's thread timer.
std::unique_ptr<ITimerBAL> CriarTimerBAL();

class TDAZoBAL;

// The generic protocol; each model overrides what differs.
class TDAZoBALClass {
 public:
  // Raises unless the owner is a TDAZoBAL; resets the device's serial parameters.
  explicit TDAZoBALClass(TDAZoComponent* AOwner);
  virtual ~TDAZoBALClass() = default;
  TDAZoBALClass(const TDAZoBALClass&) = delete;
  TDAZoBALClass& operator=(const TDAZoBALClass&) = delete;

  // Repeats readings while they are -1 and the time lasts.
  virtual double AguardarPesoEstavel(int MillisecTimeOut, bool Solicitar);
  virtual void Ativar();
  virtual void Desativar();
  virtual void SolicitarPeso();
  // Never raises: a failed exchange reads -9.
  virtual void LeSerial(int MillisecTimeOut);
  virtual double LePeso(int MillisecTimeOut);
  virtual double InterpretarRepostaPeso(const AnsiString& aResposta);

  bool Ativo() const { return fpAtivo; }
  const std::string& ModeloStr() const { return fpModeloStr; }
  double UltimoPesoLido() const { return fpUltimoPesoLido; }
  const AnsiString& UltimaResposta() const { return fpUltimaResposta; }
  std::string ArqLOG;
  int PosIni = 0;
  int PosFim = 0;

 protected:
  void GravaLog(const AnsiString& texto, bool traduzir = true);
  void LogEnvio(const AnsiString& dados);
  void LogResposta(const AnsiString& dados, const std::string& prefixo = " - ");
  virtual void LogResultado();
  // The shared number rule; an empty field reads fallback unless vazioErro.
  double RegraNumero(const std::string& campo, double divisor, const std::string& letras = "INS",
                     double fallback = 0, bool vazioErro = false, bool separadores = true);

  TDAZoDevice* fpDevice;
  bool fpAtivo = false;
  std::string fpModeloStr = "Generica";
  double fpUltimoPesoLido = 0;
  AnsiString fpUltimaResposta;
};

// "." and "," become the locale's decimal separator.
std::string AplicarSeparadores(std::string_view campo);
// In the locale's decimal separator, whole text; false when it is no number.
bool LerDecimal(std::string_view texto, double& valor);
bool LerInteiro(std::string_view texto, int64_t& valor);
// The weight as the log writes it (shortest form, locale separator).
std::string PesoToStr(double valor);
// A first letter I, N or S (those in `letras`) as -1, -2, -10; otherwise fallback.
double LetraStatus(std::string_view campo, const std::string& letras, double fallback);

// The driver of a model number; numbers outside the table give the generic driver.
std::unique_ptr<TDAZoBALClass> CriarDriverBAL(TDAZoBALModelo modelo, TDAZoComponent* AOwner);

class TDAZoBAL : public TDAZoComponent {
 public:
  // No timer: the program's.
  explicit TDAZoBAL(std::unique_ptr<ITimerBAL> timer = nullptr);
  ~TDAZoBAL() override;
  TDAZoBAL(const TDAZoBAL&) = delete;
  TDAZoBAL& operator=(const TDAZoBAL&) = delete;

  void Ativar();
  void Desativar();
  bool Ativo() const { return fsAtivo; }
  void SetAtivo(bool valor) { valor ? Ativar() : Desativar(); }
  // Suspends monitoring, activates when needed, fires OnLePeso and restores both, also after a failure.
  double LePeso(int MillisecTimeOut = 3000);
  void SolicitarPeso() { fsBAL->SolicitarPeso(); }
  double InterpretarRepostaPeso(const AnsiString& aResposta) { return fsBAL->InterpretarRepostaPeso(aResposta); }

  TDAZoBALModelo Modelo() const { return fsModelo; }
  // Raises while active; keeps ArqLOG, PosIni and PosFim.
  void SetModelo(TDAZoBALModelo valor);
  const std::string& Porta() const { return fsDevice.Porta(); }
  void SetPorta(const std::string& valor) { fsDevice.SetPorta(valor); }
  int Intervalo() const { return fsIntervalo; }
  // Enables the timer only with monitoring, Ativo and an interval above 0.
  void SetIntervalo(int valor);
  bool MonitorarBalanca() const { return fsMonitorarBalanca; }
  void SetMonitorarBalanca(bool valor);
  const std::string& ArqLOG() const { return fsBAL->ArqLOG; }
  void SetArqLOG(const std::string& valor) { fsBAL->ArqLOG = valor; }
  int PosIni() const { return fsBAL->PosIni; }
  void SetPosIni(int valor) { fsBAL->PosIni = valor; }
  int PosFim() const { return fsBAL->PosFim; }
  void SetPosFim(int valor) { fsBAL->PosFim = valor; }
  TDAZoDevice& Device() { return fsDevice; }
  TDAZoBALClass& BAL() { return *fsBAL; }
  const std::string& ModeloStr() const { return fsBAL->ModeloStr(); }
  double UltimoPesoLido() const { return fsBAL->UltimoPesoLido(); }
  const AnsiString& UltimaResposta() const { return fsBAL->UltimaResposta(); }
  ITimerBAL& Timer() { return *fsTimer; }
  TDAZoBALLePeso OnLePeso;

  // The monitoring tick: reads only what the scale sent, never asks.
  virtual void LerPorMonitoramento();

 private:
  TDAZoDevice fsDevice;
  std::unique_ptr<ITimerBAL> fsTimer;
  std::unique_ptr<TDAZoBALClass> fsBAL;
  TDAZoBALModelo fsModelo = TDAZoBALModelo::balNenhum;
  bool fsAtivo = false;
  bool fsMonitorarBalanca = false;
  int fsIntervalo = 200;
};
