/*
 * Keeps one process-wide set of number and date formats behind a mutex and fills it from the
 * environment's locale on first use. Callers get copies or replace the whole set; no reference
 * leaves these routines. The reader looks up the locale names itself, opens temporary locale
 * objects for the numeric and time categories, and translates their strftime patterns. Whatever
 * cannot be read keeps the default of TFormatSettings.
 */
#include "dfe/format_settings.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <mutex>
#include <string_view>

namespace {

// A function-local static is built on first use, so the lock also works when called from another
// static's initialiser.
std::mutex& SettingsMutex() {
  static std::mutex m;
  return m;
}

// Hands out the shared object itself, so the caller must hold SettingsMutex(). The environment is
// read just once; later changes to its variables go unnoticed.
TFormatSettings& Settings() {
  static TFormatSettings settings = LerFormatoAmbiente();
  return settings;
}

// The locale name that the C library would take for a category, without calling setlocale.
std::string LocaleName(const char* category) {
  for (const char* name : {"LC_ALL", category, "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset, so LC_ALL="" falls through to the category and then to
    // LANG.
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

bool IsNeutral(std::string_view name) {
  // The "C." prefix covers names such as "C.UTF-8".
  return name.empty() || name == "C" || name == "POSIX" || name.substr(0, 2) == "C.";
}

// strftime codes to the codes of the date routines: "%d/%m/%Y" gives "dd/mm/yyyy", "%H:%M:%S" "hh:nn:ss".
std::string FromStrftime(std::string_view format) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    // A "%" at the very end has no code after it and is copied as it stands.
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    char code = format[++i];
    // Modifiers are skipped and the code behind them is used: "%-d" gives "dd", just like "%d".
    if (code == 'E' || code == 'O' || code == '-') {
      if (i + 1 == format.size()) break;
      code = format[++i];
    }
    switch (code) {
      case 'd': out += "dd"; break;
      case 'e': out += "d"; break;
      case 'm': out += "mm"; break;
      case 'Y': out += "yyyy"; break;
      case 'y': out += "yy"; break;
      // The 12-hour code also becomes "hh", and its marker is dropped: "%I:%M:%S %p" leaves
      // "hh:nn:ss " and the loop below trims the blank.
      case 'H': case 'I': out += "hh"; break;
      case 'M': out += "nn"; break;
      case 'S': out += "ss"; break;
      case 'D': out += "mm/dd/yy"; break;
      case 'F': out += "yyyy-mm-dd"; break;
      case 'T': out += "hh:nn:ss"; break;
      case 'R': out += "hh:nn"; break;
      default: break;  // AM/PM markers, week days and such have no code here
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Takes the first character that is neither a blank nor an ASCII letter: "dd.mm.yyyy" gives '.'.
char FirstSeparator(std::string_view pattern, char fallback) {
  for (char c : pattern)
    if (c != ' ' && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z')) return c;
  return fallback;
}

}  // namespace

TFormatSettings CopiarFormatoSistema() {
  std::lock_guard lock(SettingsMutex());
  // The copy is made before the lock is released, so a concurrent replacement cannot tear it.
  return Settings();
}

void DefinirFormatoSistema(const TFormatSettings& settings) {
  std::lock_guard lock(SettingsMutex());
  Settings() = settings;
}

TFormatSettings LerFormatoAmbiente() {
  TFormatSettings s;
  const std::string numeric = LocaleName("LC_NUMERIC");
  if (!IsNeutral(numeric)) {
    // A locale object of our own: the C library's global locale is left alone.
    if (locale_t loc = newlocale(LC_NUMERIC_MASK, numeric.c_str(), nullptr)) {
      const char* radix = nl_langinfo_l(RADIXCHAR, loc);
      const char* thousands = nl_langinfo_l(THOUSEP, loc);
      // The field is a single char, so a separator of several bytes is not taken.
      if (radix != nullptr && radix[0] != '\0' && radix[1] == '\0') s.DecimalSeparator = radix[0];
      if (thousands != nullptr && thousands[0] != '\0' && thousands[1] == '\0')
        s.ThousandSeparator = thousands[0];
      else
        s.ThousandSeparator = s.DecimalSeparator == '.' ? ',' : '.';
      // The strings from nl_langinfo_l belong to the locale, so their characters are copied before
      // this call.
      freelocale(loc);
    }
  }
  const std::string time = LocaleName("LC_TIME");
  if (!IsNeutral(time)) {
    if (locale_t loc = newlocale(LC_TIME_MASK, time.c_str(), nullptr)) {
      const std::string date = FromStrftime(nl_langinfo_l(D_FMT, loc));
      const std::string clock = FromStrftime(nl_langinfo_l(T_FMT, loc));
      // A pattern lacking day or month is rejected whole, so pattern and separator stay a matching
      // pair.
      if (date.find('d') != std::string::npos && date.find('m') != std::string::npos) {
        s.ShortDateFormat = date;
        s.DateSeparator = FirstSeparator(date, s.DateSeparator);
      }
      // "%T" gives "hh:nn:ss", with seconds, although the default pattern has none.
      if (clock.find('h') != std::string::npos) {
        s.ShortTimeFormat = clock;
        s.TimeSeparator = FirstSeparator(clock, s.TimeSeparator);
      }
      freelocale(loc);
    }
  }
  return s;
}
