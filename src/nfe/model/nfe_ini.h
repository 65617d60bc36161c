#pragma once
// The INI form of a whole NF-e or NFC-e: one section per layout group, numbered sections (3 digits per level)
// for repeated groups, the descriptive key names of older INI files read as fall-backs. Dates, date-times and
// decimals are written in the Brazilian forms ("31/12/2021 14:05:00", "1234,56") whatever the process settings.
#include <string>

#include "nfe/model/nfe_document.h"
#include "platform/rtl/mem_ini.h"

namespace nfe {

// The values the settings give to keys that the text leaves out.
struct TPadroesIniNFe {
  std::string Versao = "4.00";  // the layout version, "4.00"
  std::string tpAmb = "2";      // the environment's code
  std::string tpEmis = "1";     // the emission form's code
};

// Writes into the model as it stands (lists are appended to). EConvertError for a date or a strict whole number
// that does not read; what was read before stays in the model.
void LerNFeIni(const TMemIniFile& Ini, TNFe& NFe, const TPadroesIniNFe& Padroes);
// The INI text: sections in layout order, CR LF between lines, no empty lines.
std::string GerarNFeIniTexto(const TNFe& NFe);

// "Produto" + 3 digits per number: the name of a numbered section.
inline std::string SecaoIni(const std::string& nome, int n) {
  std::string s = std::to_string(n);
  return nome + std::string(s.size() < 3 ? 3 - s.size() : 0, '0') + s;
}
inline std::string SecaoIni(const std::string& nome, int n, int m) { return SecaoIni(SecaoIni(nome, n), m); }
inline std::string SecaoIni(const std::string& nome, int n, int m, int k) { return SecaoIni(SecaoIni(nome, n, m), k); }

}  // namespace nfe
