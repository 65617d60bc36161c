#pragma once
// The process-wide number and date format settings: read once from the environment's regional settings,
// never changed by the toolkit's routines. A routine that needs other separators works on a copy
// (CopiarFormatoSistema). Tests install their own settings with DefinirFormatoSistema.
#include <string>

struct TFormatSettings {
  char DecimalSeparator = ',';
  char ThousandSeparator = '.';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  // Patterns in the codes of the date routines: "dd/mm/yyyy", "hh:nn".
  std::string ShortDateFormat = "dd/mm/yyyy";
  std::string ShortTimeFormat = "hh:nn";
};

// A private copy of the process-wide settings, which the caller may change freely.
TFormatSettings CopiarFormatoSistema();

// Replaces the process-wide settings (the program's start-up, and tests that must not depend on the machine).
void DefinirFormatoSistema(const TFormatSettings& settings);

// The settings of the environment's locale (LC_ALL, LC_NUMERIC / LC_TIME, LANG); the Brazilian defaults above
// when none is set, it is "C"/"POSIX", or it is not installed.
TFormatSettings LerFormatoAmbiente();
