#pragma once
// The machine's zone (TZ) and a fixed UTC instant for the tests of the shop's clock; on leaving, the clock goes
// back to the machine's and TZ to what it was.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "base/empresa.h"
#include "dfe/time_zone.h"
#include "platform/rtl/datetime.h"

namespace testsupport {

class TMaquinaNoFuso {
 public:
  explicit TMaquinaNoFuso(TDateTime utc) {
    const char* antes = std::getenv("TZ");
    if (antes) tzAnterior = antes;
    SetUtcNowSource([utc] { return utc; });
  }
  ~TMaquinaNoFuso() {
    UsarRelogioDaLoja(nullptr);
    SetUtcNowSource(nullptr);
    if (tzAnterior) setenv("TZ", tzAnterior->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  TMaquinaNoFuso(const TMaquinaNoFuso&) = delete;
  TMaquinaNoFuso& operator=(const TMaquinaNoFuso&) = delete;

  // The machine keeps the zone tz ("UTC", "America/Sao_Paulo"...).
  static void Zona(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  // The program runs on the clock of the company's state.
  static void RelogioDaEmpresa() { UsarRelogioDaLoja([] { return DadosEmpresa.UF; }); }

 private:
  std::optional<std::string> tzAnterior;
};

}  // namespace testsupport
