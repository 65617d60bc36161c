#pragma once
// The one reading of an INI line, under the toolkit's in-memory document (TMemIniFile) and base's settings
// files (TIniFile). Each keeps its own rules on top: the settings files trim values, the document does not.
#include <string>
#include <string_view>

enum class TIniLineKind { Other, Section, Value };

struct TIniLine {
  TIniLineKind Kind = TIniLineKind::Other;
  std::string Name;   // a section's name or a value's key, trimmed
  std::string Value;  // a value line: the text after the first "=", as it stands (the line itself trimmed)
};

// "[name]" (text after the first "]" ignored) is a section; "key=value" a value; blank lines, ";" comments and
// lines without "=" are neither.
TIniLine ParseIniLine(std::string_view line);
