#pragma once
// The UTC offset written after the date-times of the fiscal documents: the computer's own, the one of the
// document's UF by the Brazilian rules (summer time included, until February 2019), or one typed by the user.
#include <functional>
#include <string>

#include "platform/rtl/datetime.h"
#include "platform/rtl/persistent.h"

enum TTimeZoneModoDeteccao : int { tzSistema, tzPCN, tzManual };

class TTimeZoneConf : public TPersistent {
 public:
  std::string ClassName() const override { return "TTimeZoneConf"; }

  TTimeZoneModoDeteccao ModoDeteccao() const { return FModoDeteccao; }
  // Leaving tzManual clears the text; entering it with no text takes the computer's offset.
  void SetModoDeteccao(TTimeZoneModoDeteccao Value);
  const std::string& TimeZoneStr() const { return FTimeZoneStr; }
  // "+hh:mm" or "-hh:mm", kept only in tzManual; a refused text raises EDAZoException and changes nothing.
  void SetTimeZoneStr(const std::string& Value);
  // From another TTimeZoneConf; any other source is ignored.
  void Assign(const TPersistent& Source) override;

 private:
  TTimeZoneModoDeteccao FModoDeteccao = tzSistema;
  std::string FTimeZoneStr;
};

// The process-wide setting, created on first use.
TTimeZoneConf& ConfiguracaoFusoHorario();

std::string FusoHorarioUF(const std::string& UF, TDateTime DataHora);
// The computer's current offset from UTC, "+hh:mm" or "-hh:mm".
std::string FusoHorarioSistema();
// Seconds east of UTC; the default reads the current local offset of the system. An empty source restores it.
using TFonteFusoHorario = std::function<long()>;
void DefinirFonteFusoHorario(TFonteFusoHorario Fonte);

// The shop's clock. Once in use (the program starts it from the company's state): Now() runs in the shop's zone
// whatever zone the computer is in (SetClockZone), the computer's offset above is the shop's, and a date-time
// read with another offset is taken to the shop's. An empty UF source goes back to the computer's clock.
void UsarRelogioDaLoja(std::function<std::string()> UFDaLoja);
bool RelogioDaLojaEmUso();
// The shop's offset at a UTC instant: the typed one in tzManual, else the UF's by the Brazilian rules.
std::string FusoHorarioLoja(const std::string& UF, TDateTime InstanteUTC);
// "+hh:mm" or "-hh:mm" in seconds east of UTC; 0 for any other text.
long SegundosDoFuso(const std::string& Fuso);
// A wall-clock time of the offset De as the wall-clock time of the offset Para.
TDateTime ConverterFuso(TDateTime DataHora, const std::string& De, const std::string& Para);

bool HorarioVeraoUF(const std::string& UF, TDateTime DataHora);
// 0 stands for "none".
TDateTime InicioHorarioVerao(int Ano);
TDateTime FimHorarioVerao(int Ano);
TDateTime PrimeiroDomingo(int Ano, int Mes);
TDateTime TerceiroDomingo(int Ano, int Mes);
TDateTime DataCarnaval(int Ano);
TDateTime DataPascoa(int Ano);
