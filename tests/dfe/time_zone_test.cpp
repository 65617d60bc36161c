/*
 * Checks how the offset from UTC is chosen from state and date, from the system's source or from a
 * typed text, and how the shop's clock applies it. The mode, the typed text and the offset source
 * are process-wide, so a test sets them first and then asks, and the base fixture puts them back.
 * The second fixture adds a machine clock fixed at one UTC instant, which makes the expected local
 * times plain arithmetic.
 */
#include "dfe/time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

#include "dfe/component.h"
#include "dfe/xml_reader.h"
#include "support/machine_zone.h"

namespace {

// Every test leaves the process-wide setting and offset source as it found them.
class FusoHorario : public testing::Test {
 protected:
  // The saved copy is a separate object, so Modo can change the global configuration without
  // touching it.
  void SetUp() override { salvo.Assign(ConfiguracaoFusoHorario()); }
  void TearDown() override {
    ConfiguracaoFusoHorario().Assign(salvo);
    DefinirFonteFusoHorario(nullptr);
  }
  static void Modo(TTimeZoneModoDeteccao modo) { ConfiguracaoFusoHorario().SetModoDeteccao(modo); }
  TTimeZoneConf salvo;
};

TEST_F(FusoHorario, ByUfAndSummerTime) {
  Modo(tzPCN);
  struct Caso {
    std::string uf;
    TDateTime momento;
    std::string fuso;
  };
  // This moment lies in the season from 2018-11-04 to 2019-02-17: SP moves from -03:00 to -02:00
  // and MT from -04:00 to -03:00, while AM, AC and BA stay put.
  const TDateTime verao = EncodeDateTime(2019, 1, 10, 10, 0, 0);
  // The SP rows stand on both sides of each season edge: 23:00 on 2018-11-03 is still -03:00 and
  // midnight that follows is -02:00. An empty state and "91" get the same summer offset as SP, but
  // "EX" does not.
  const std::vector<Caso> casos = {
      {"SP", verao, "-02:00"},
      {"SP", EncodeDateTime(2019, 2, 17, 10, 0, 0), "-03:00"},
      {"SP", EncodeDateTime(2019, 2, 16, 23, 0, 0), "-02:00"},
      {"SP", EncodeDateTime(2020, 1, 20, 10, 0, 0), "-03:00"},
      {"SP", EncodeDateTime(2018, 11, 3, 23, 0, 0), "-03:00"},
      {"SP", EncodeDateTime(2018, 11, 4, 0, 0, 0), "-02:00"},
      {"AM", verao, "-04:00"},
      {"MT", verao, "-03:00"},
      {"AC", verao, "-05:00"},
      {"BA", verao, "-03:00"},
      {"EX", verao, "-03:00"},
      {"91", verao, "-02:00"},
      {"", verao, "-02:00"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.uf + " " + std::to_string(c.momento));
    EXPECT_EQ(FusoHorarioUF(c.uf, c.momento), c.fuso);
  }
}

TEST_F(FusoHorario, SaoPauloAgreesWithTheTzDatabase) {
  Modo(tzPCN);
  const char* antes = std::getenv("TZ");
  // The text is copied because the pointer from getenv may no longer hold the old value after
  // setenv.
  const std::optional<std::string> tzAnterior = antes ? std::optional<std::string>(antes) : std::nullopt;
  setenv("TZ", "America/Sao_Paulo", 1);
  tzset();
  for (TDateTime dia = EncodeDate(2012, 1, 1); dia <= EncodeDate(2019, 12, 31); dia += 1) {
    const TDateParts d = DecodeDate(dia);
    std::tm utc{};
    utc.tm_year = d.year - 1900;
    utc.tm_mon = d.month - 1;
    utc.tm_mday = d.day;
    utc.tm_hour = 15;  // noon at -03:00, early afternoon in summer: the same local day either way
    // timegm reads the fields as UTC whatever TZ says, so the instant does not depend on the zone
    // under test.
    const std::time_t instante = timegm(&utc);
    std::tm local{};
    localtime_r(&instante, &local);
    const std::string esperado = local.tm_gmtoff == -7200 ? "-02:00" : "-03:00";
    // If the machine has no data for the zone, the C library falls back to UTC with offset 0; this
    // stops the test instead of letting that pass for -03:00.
    ASSERT_TRUE(local.tm_gmtoff == -7200 || local.tm_gmtoff == -10800);
    ASSERT_EQ(FusoHorarioUF("SP", dia + 0.5), esperado) << d.year << "-" << d.month << "-" << d.day;
  }
  // An absent TZ means the system's zone while an empty one means UTC, so a variable that was not
  // set must be removed again.
  if (tzAnterior) {
    setenv("TZ", tzAnterior->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(FusoHorario, SeasonDates) {
  // The third Sunday of February 2012 is the 19th, in Carnival (Tuesday the 21st), so the end
  // moves a week to the 26th.
  EXPECT_EQ(FimHorarioVerao(2012), EncodeDate(2012, 2, 26));
  EXPECT_EQ(FimHorarioVerao(2019), EncodeDate(2019, 2, 17));
  // Zero stands for no such date in that year; 2019 has an end but no start.
  EXPECT_EQ(FimHorarioVerao(2020), 0);
  EXPECT_EQ(InicioHorarioVerao(2017), EncodeDate(2017, 10, 15));
  EXPECT_EQ(InicioHorarioVerao(2018), EncodeDate(2018, 11, 4));
  EXPECT_EQ(InicioHorarioVerao(2019), 0);
  EXPECT_EQ(DataPascoa(2019), EncodeDate(2019, 4, 21));
  EXPECT_EQ(DataCarnaval(2012), EncodeDate(2012, 2, 21));
  EXPECT_EQ(PrimeiroDomingo(2021, 8), EncodeDate(2021, 8, 1));
  EXPECT_EQ(TerceiroDomingo(2021, 8), EncodeDate(2021, 8, 15));
  EXPECT_FALSE(HorarioVeraoUF("AM", EncodeDate(2019, 1, 10)));
}

TEST_F(FusoHorario, SystemOffsetComesFromTheSource) {
  Modo(tzSistema);
  DefinirFonteFusoHorario([] { return -10800L; });
  EXPECT_EQ(FusoHorarioUF("AM", EncodeDate(2019, 1, 10)), "-03:00");
  DefinirFonteFusoHorario([] { return 19800L; });
  EXPECT_EQ(FusoHorarioSistema(), "+05:30");
  // The source counts seconds east of UTC. -9000 s is 150 minutes west, so the sign covers hours
  // and minutes alike: -02:30, not -03 plus 30.
  DefinirFonteFusoHorario([] { return -9000L; });
  EXPECT_EQ(FusoHorarioSistema(), "-02:30");
  DefinirFonteFusoHorario([] { return 0L; });
  EXPECT_EQ(FusoHorarioSistema(), "+00:00");
}

TEST_F(FusoHorario, ManualTextChecks) {
  DefinirFonteFusoHorario([] { return -10800L; });
  TTimeZoneConf conf;
  // Outside manual mode a typed text is not kept, so the mode must be set first.
  conf.SetTimeZoneStr("-02:00");
  EXPECT_EQ(conf.TimeZoneStr(), "");

  // Entering manual mode starts from the system's offset, here -10800 s.
  conf.SetModoDeteccao(tzManual);
  EXPECT_EQ(conf.TimeZoneStr(), "-03:00");
  conf.SetTimeZoneStr("+05:30");
  EXPECT_EQ(conf.TimeZoneStr(), "+05:30");

  struct Caso {
    std::string valor, mensagem;
  };
  const std::vector<Caso> recusados = {
      {"-03:0", "Tamanho de TimeZone deve ser 6. Ex: -03:00"},
      {"03:00+", "Primeiro caractere deve ser \"+,-\". Ex: -03:00"},
      {"-0300 ", "Quarto caractere deve ser \":\". Ex: -03:00"},
      {"-12:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
      {"+15:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
      {"-a3:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
      {"-03:60", "Minuto deve estar entre 0 a 59. Ex: -03:00"},
  };
  for (const Caso& c : recusados) {
    SCOPED_TRACE(c.valor);
    try {
      conf.SetTimeZoneStr(c.valor);
      ADD_FAILURE() << "accepted";
    } catch (const EDAZoException& e) {
      EXPECT_EQ(e.Message(), c.mensagem);
    }
    EXPECT_EQ(conf.TimeZoneStr(), "+05:30");
  }
  conf.SetTimeZoneStr("+14:00");
  EXPECT_EQ(conf.TimeZoneStr(), "+14:00");
  // A blank text goes back to the system's offset instead of failing the length check.
  conf.SetTimeZoneStr(" ");
  EXPECT_EQ(conf.TimeZoneStr(), "-03:00");

  ConfiguracaoFusoHorario().Assign(conf);
  // January 2019 would give SP -02:00 by state; the manual offset copied by Assign wins.
  EXPECT_EQ(FusoHorarioUF("SP", EncodeDate(2019, 1, 10)), "-03:00");
  conf.SetModoDeteccao(tzPCN);
  EXPECT_EQ(conf.TimeZoneStr(), "");
}

}  // namespace

namespace {

// The shop's clock, from a fixed UTC instant, in a machine zone of TZ; everything put back at the end.
class RelogioDaLoja : public FusoHorario {
 protected:
  static void Maquina(const char* tz) { testsupport::TMaquinaNoFuso::Zona(tz); }
  static std::string Lido(const std::string& dhRecbto) {
    TLeitor leitor;
    leitor.Arquivo = "<retEnviNFe><dhRecbto>" + dhRecbto + "</dhRecbto></retEnviNFe>";
    leitor.Grupo = leitor.Arquivo;
    return DateTimeToISO(leitor.rCampo(tcDatHor, "dhRecbto").AsDateTime());
  }
  // As a member it is built before SetUp and destroyed after TearDown. From 13:00:05 UTC, SP at
  // -03:00 reads 10:00:05 and AC at -05:00 reads 08:00:05.
  testsupport::TMaquinaNoFuso maquina{EncodeDateTime(2026, 12, 14, 13, 0, 5)};
};

TEST_F(RelogioDaLoja, NowAndTheDocumentsOffsetAreTheShopsWhateverTheMachinesZone) {
  const struct {
    const char* maquina;
    const char* uf;
    const char* agora;
    const char* fuso;
  } casos[] = {{"UTC", "SP", "2026-12-14 10:00:05", "-03:00"},
               {"America/Sao_Paulo", "SP", "2026-12-14 10:00:05", "-03:00"},
               {"Europe/Lisbon", "AM", "2026-12-14 09:00:05", "-04:00"},
               {"UTC", "AC", "2026-12-14 08:00:05", "-05:00"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.maquina) + " " + c.uf);
    Maquina(c.maquina);
    const std::string uf = c.uf;
    // The state is captured by value because the function stays installed after this pass's
    // variable is gone.
    UsarRelogioDaLoja([uf] { return uf; });
    EXPECT_TRUE(RelogioDaLojaEmUso());
    EXPECT_EQ(DateTimeToISO(Now()), c.agora);
    // The computer's mode writes the shop's offset beside the shop's time.
    Modo(tzSistema);
    EXPECT_EQ(FusoHorarioUF(uf, Now()), c.fuso);
    // A receipt stamped in another offset is read as the shop's time of the same instant.
    EXPECT_EQ(Lido("2026-12-14T11:00:05-02:00"), c.agora);
    EXPECT_EQ(Lido("2026-12-14T13:00:05+00:00"), c.agora);
  }
  // The typed offset wins; without the shop's clock the machine's zone and the digits read are as before.
  Modo(tzManual);
  ConfiguracaoFusoHorario().SetTimeZoneStr("-02:00");
  EXPECT_EQ(DateTimeToISO(Now()), "2026-12-14 11:00:05");
  UsarRelogioDaLoja(nullptr);
  EXPECT_FALSE(RelogioDaLojaEmUso());
  // With the shop's clock off the offset in the text is ignored and the digits are kept.
  EXPECT_EQ(Lido("2026-12-14T11:00:05-02:00"), "2026-12-14 11:00:05");
}

}  // namespace
