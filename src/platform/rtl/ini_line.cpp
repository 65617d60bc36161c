/*
 * Trims one INI line, classifies it and splits it into name and value.
 */
#include "platform/rtl/ini_line.h"

#include "platform/rtl/text.h"

TIniLine ParseIniLine(std::string_view line) {
  TIniLine parsed;
  const std::string t = Trim(std::string(line));
  if (t.empty() || t.front() == ';') return parsed;
  if (t.front() == '[') {
    const size_t close = t.find(']');
    if (close != std::string::npos) {
      parsed.Kind = TIniLineKind::Section;
      parsed.Name = Trim(t.substr(1, close - 1));
      return parsed;
    }
  }
  // A "[" without "]" also gets here, so "[a=b" is the key "[a" with the value "b".
  const size_t eq = t.find('=');
  if (eq == std::string::npos) return parsed;
  parsed.Kind = TIniLineKind::Value;
  parsed.Name = Trim(t.substr(0, eq));
  parsed.Value = t.substr(eq + 1);
  return parsed;
}
