/*
 * Works out UTC offsets as texts such as "-03:00", taken from the system, a manual setting or
 * state rules with summer time, and turns them into seconds to shift dates. One process-wide
 * configuration chooses the mode, and a replaceable source function supplies the system offset.
 * Registering a callback for the shop's state points both the program's clock and that source at
 * the state rules, so the system mode then follows the shop as well.
 */
#include "dfe/time_zone.h"

#include <algorithm>
#include <array>
#include <ctime>

#include "dfe/component.h"
#include "dfe/text_number.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8_text.h"

namespace {

long OffsetDoSistema() {
  const std::time_t agora = std::time(nullptr);
  std::tm local{};
  localtime_r(&agora, &local);
  return local.tm_gmtoff;
}

TFonteFusoHorario& Fonte() {
  static TFonteFusoHorario fonte = OffsetDoSistema;
  return fonte;
}

constexpr std::array kOeste{"AM", "RR", "RO", "MT", "MS"};
constexpr std::array kLeste{"AP", "PA", "MA", "PI", "TO", "GO", "CE", "RN", "PB", "PE", "AL",
                            "SE", "BA", "MG", "ES", "RJ", "SP", "PR", "SC", "RS", "DF"};
constexpr std::array kComHorarioVerao{"MT", "MS", "GO", "MG", "ES", "RJ", "SP", "PR", "SC", "RS", "DF"};

template <size_t N>
bool Contem(const std::array<const char*, N>& lista, const std::string& uf) {
  return std::find(lista.begin(), lista.end(), uf) != lista.end();
}

// A signed integer of the whole text, or false.
bool Numero(const std::string& texto, int& valor) {
  // With the sign removed, only digits reach stoi. The callers here pass at most three bytes, so
  // it cannot overflow either.
  const std::string digitos = texto.starts_with('+') || texto.starts_with('-') ? texto.substr(1) : texto;
  if (!TextoNumerico(digitos)) return false;
  valor = std::stoi(digitos) * (texto.starts_with('-') ? -1 : 1);
  return true;
}

void ValidarTimeZone(const std::string& valor) {
  // The length is counted in characters but the cuts below are in bytes; a multi-byte character in
  // an hour or minute place fails the digit test.
  const std::u32string c = Utf8ToUtf32(valor);
  if (c.size() != 6) throw EDAZoException("Tamanho de TimeZone deve ser 6. Ex: -03:00");
  if (c[0] != U'+' && c[0] != U'-') throw EDAZoException("Primeiro caractere deve ser \"+,-\". Ex: -03:00");
  if (c[3] != U':') throw EDAZoException("Quarto caractere deve ser \":\". Ex: -03:00");
  int hora = 0;
  if (!Numero(valor.substr(0, 3), hora) || hora < -11 || hora > 14)
    throw EDAZoException("Hora deve estar entre -11 a +14. Ex: -03:00");
  int minuto = 0;
  if (!Numero(valor.substr(4, 2), minuto) || minuto < 0 || minuto > 59)
    throw EDAZoException("Minuto deve estar entre 0 a 59. Ex: -03:00");
}

}  // namespace

void TTimeZoneConf::SetModoDeteccao(TTimeZoneModoDeteccao Value) {
  if (Value == FModoDeteccao) return;
  if (FModoDeteccao == tzManual) FTimeZoneStr.clear();
  FModoDeteccao = Value;
  // The mode is already manual while the text is still empty. A shop source asked now passes
  // through FusoHorarioLoja, whose test for an empty text sends it to the state rules.
  if (FModoDeteccao == tzManual && FTimeZoneStr.empty()) FTimeZoneStr = FusoHorarioSistema();
}

void TTimeZoneConf::SetTimeZoneStr(const std::string& Value) {
  if (Value == FTimeZoneStr) return;
  if (FModoDeteccao != tzManual) {
    FTimeZoneStr.clear();
    return;
  }
  if (Trim(Value).empty()) {
    FTimeZoneStr = FusoHorarioSistema();
    return;
  }
  // Throws before the assignment, so a rejected text leaves the previous zone in force.
  ValidarTimeZone(Value);
  FTimeZoneStr = Value;
}

void TTimeZoneConf::Assign(const TPersistent& Source) {
  // Copies the fields directly, because the setters would clear or refill the text depending on
  // the mode. A source of another type changes nothing.
  if (const auto* origem = dynamic_cast<const TTimeZoneConf*>(&Source)) {
    FModoDeteccao = origem->FModoDeteccao;
    FTimeZoneStr = origem->FTimeZoneStr;
  }
}

TTimeZoneConf& ConfiguracaoFusoHorario() {
  static TTimeZoneConf configuracao;
  return configuracao;
}

void DefinirFonteFusoHorario(TFonteFusoHorario NovaFonte) {
  Fonte() = NovaFonte ? std::move(NovaFonte) : TFonteFusoHorario(OffsetDoSistema);
}

std::string FusoHorarioSistema() {
  const long segundos = Fonte()();
  // The sign is written apart and the division works on the magnitude: -12600 seconds give 210
  // minutes, hence "-03:30".
  const long minutos = (segundos < 0 ? -segundos : segundos) / 60;
  return Concat(segundos < 0 ? "-" : "+", InteiroComZeros(static_cast<int32_t>(minutos / 60), 2), ":",
                InteiroComZeros(static_cast<int32_t>(minutos % 60), 2));
}

namespace {

std::string FusoPelaUF(const std::string& UF, TDateTime DataHora) {
  const std::string uf = (UF == "90" || UF == "91" || UF.empty()) ? "DF" : UF;
  const bool verao = HorarioVeraoUF(uf, DataHora);
  // Of this list only MT and MS have summer time; AM, RR and RO stay at "-04:00" all year.
  if (Contem(kOeste, uf)) return verao ? "-03:00" : "-04:00";
  if (Contem(kLeste, uf)) return verao ? "-02:00" : "-03:00";
  if (uf == "AC") return "-05:00";
  return "-03:00";
}

std::function<std::string()>& UFDaLojaAtual() {
  static std::function<std::string()> uf;
  return uf;
}

}  // namespace

std::string FusoHorarioUF(const std::string& UF, TDateTime DataHora) {
  const TTimeZoneConf& configuracao = ConfiguracaoFusoHorario();
  if (configuracao.ModoDeteccao() == tzSistema) return FusoHorarioSistema();
  if (configuracao.ModoDeteccao() == tzManual) return configuracao.TimeZoneStr();
  return FusoPelaUF(UF, DataHora);
}

std::string FusoHorarioLoja(const std::string& UF, TDateTime InstanteUTC) {
  const TTimeZoneConf& configuracao = ConfiguracaoFusoHorario();
  // The system mode must not lead to FusoHorarioSistema here: with the shop's clock in use its
  // source calls this function, and the two would recurse without end.
  if (configuracao.ModoDeteccao() == tzManual && !configuracao.TimeZoneStr().empty()) return configuracao.TimeZoneStr();
  // The rules speak of the UF's own clock; three hours off UTC is close enough for the summer-time bounds.
  return FusoPelaUF(UF, InstanteUTC - 3.0 / 24.0);
}

void UsarRelogioDaLoja(std::function<std::string()> UFDaLoja) {
  UFDaLojaAtual() = std::move(UFDaLoja);
  if (!UFDaLojaAtual()) {
    SetClockZone(nullptr);
    DefinirFonteFusoHorario(nullptr);
    return;
  }
  // The callback is asked at each conversion, so a change of the shop's state takes effect without
  // registering again.
  SetClockZone([](TDateTime utc) { return SegundosDoFuso(FusoHorarioLoja(UFDaLojaAtual()(), utc)); });
  // Now() is the shop's clock: its offset is the one the documents carry in the computer's mode.
  DefinirFonteFusoHorario([] {
    const TDateTime agora = Now();
    // The three hours added cancel those FusoHorarioLoja subtracts, so the rules see the shop's
    // own time.
    return SegundosDoFuso(FusoHorarioLoja(UFDaLojaAtual()(), agora + 3.0 / 24.0));
  });
}

bool RelogioDaLojaEmUso() { return static_cast<bool>(UFDaLojaAtual()); }

long SegundosDoFuso(const std::string& Fuso) {
  if (Fuso.size() != 6 || (Fuso[0] != '+' && Fuso[0] != '-') || Fuso[3] != ':') return 0;
  int hora = 0, minuto = 0;
  // The hour is read without its sign, which is applied to the total; "-00:30" thus gives -1800
  // and not 1800.
  if (!Numero(Fuso.substr(1, 2), hora) || !Numero(Fuso.substr(4, 2), minuto)) return 0;
  const long segundos = hora * 3600L + minuto * 60L;
  return Fuso[0] == '-' ? -segundos : segundos;
}

TDateTime ConverterFuso(TDateTime DataHora, const std::string& De, const std::string& Para) {
  // From "-03:00" to "-05:00" the difference is -7200 seconds, two hours earlier. A malformed zone
  // counts as UTC.
  return DataHora + static_cast<double>(SegundosDoFuso(Para) - SegundosDoFuso(De)) / 86400.0;
}

bool HorarioVeraoUF(const std::string& UF, TDateTime DataHora) {
  const TDateParts data = DecodeDate(DataHora);
  // January to September belong to the season begun the year before: 10 January 2018 is tested
  // against 15 October 2017 and 18 February 2018.
  const int anoInicio = data.month >= 10 ? data.year : data.year - 1;
  const TDateTime inicio = InicioHorarioVerao(anoInicio);
  const TDateTime fim = FimHorarioVerao(anoInicio + 1);
  if (inicio != 0 && DataHora < inicio) return false;
  // A bound of 0 means no summer time, as for seasons starting in 2019 or later.
  if (fim == 0 || DataHora > fim) return false;
  return Contem(kComHorarioVerao, UF);
}

TDateTime InicioHorarioVerao(int Ano) {
  if (Ano < 2018) return TerceiroDomingo(Ano, 10);
  if (Ano == 2018) return PrimeiroDomingo(Ano, 11);
  return 0;
}

TDateTime FimHorarioVerao(int Ano) {
  if (Ano >= 2020) return 0;
  // In 2015 the third Sunday is 15 February and Carnival Tuesday the 17th, so the end moves to the
  // 22nd.
  const TDateTime domingo = TerceiroDomingo(Ano, 2);
  // Never on the Sunday of Carnival: one week later then.
  return domingo == DataCarnaval(Ano) - 2 ? domingo + 7 : domingo;
}

TDateTime PrimeiroDomingo(int Ano, int Mes) {
  for (int dia = 1; dia <= 7; ++dia) {
    const TDateTime data = EncodeDate(Ano, Mes, dia);
    if (DayOfWeek(data) == 1) return data;
  }
  return 0;
}

TDateTime TerceiroDomingo(int Ano, int Mes) { return PrimeiroDomingo(Ano, Mes) + 14; }

TDateTime DataCarnaval(int Ano) { return DataPascoa(Ano) - 47; }

TDateTime DataPascoa(int Ano) {
  const int a = (19 * (Ano % 19) + 24) % 30;
  const int b = (2 * (Ano % 4) + 4 * (Ano % 7) + 6 * a + 5) % 7;
  // The sum counts days after 22 March: 2015 gives a = 13 and b = 1, hence 5 April.
  return a + b < 10 ? EncodeDate(Ano, 3, 22 + a + b) : EncodeDate(Ano, 4, a + b - 9);
}
