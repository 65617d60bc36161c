#pragma once
// Process-wide format settings for tests, so that no result depends on the machine's locales.
#include <ostream>

#include "dfe/format_settings.h"

// Parameterised tests print their settings by this: the default byte dump holds the strings' addresses, which
// change from run to run and once made a test list that ctest could not read.
inline void PrintTo(const TFormatSettings& s, std::ostream* os) {
  *os << "decimal " << s.DecimalSeparator << " milhar " << s.ThousandSeparator << ' ' << s.ShortDateFormat << ' '
      << s.ShortTimeFormat;
}

namespace testformat {

// The program's Brazilian settings, made awkward: "-" as the date separator.
inline TFormatSettings Brazilian() {
  return TFormatSettings{.DecimalSeparator = ',', .ThousandSeparator = '.', .DateSeparator = '-',
                         .TimeSeparator = ':', .ShortDateFormat = "dd-mm-yyyy", .ShortTimeFormat = "hh:nn"};
}

// The opposite separators and the month-first order.
inline TFormatSettings American() {
  return TFormatSettings{.DecimalSeparator = '.', .ThousandSeparator = ',', .DateSeparator = '/',
                         .TimeSeparator = ':', .ShortDateFormat = "mm/dd/yyyy", .ShortTimeFormat = "hh:nn"};
}

// Installs settings for a scope and puts the previous ones back.
class Scoped {
 public:
  explicit Scoped(const TFormatSettings& settings) : saved_(CopiarFormatoSistema()) {
    DefinirFormatoSistema(settings);
  }
  ~Scoped() { DefinirFormatoSistema(saved_); }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;

 private:
  TFormatSettings saved_;
};

}  // namespace testformat
