#include "sped/aliquota_ecf.h"

#include <cctype>

namespace efd {

namespace {

bool Digitos(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// A rate written with its decimals ("18.00", "7,5") as its four digits ("1800", "0750"); "" when it is none.
std::string QuatroDigitos(const std::string& taxa) {
  if (taxa.size() == 4 && Digitos(taxa)) return taxa;
  const size_t ponto = taxa.find_first_of(".,");
  if (ponto == std::string::npos || ponto == 0 || ponto > 2) return "";
  const std::string inteiros = taxa.substr(0, ponto), decimais = taxa.substr(ponto + 1);
  if (!Digitos(inteiros) || decimais.size() > 2 || (!decimais.empty() && !Digitos(decimais))) return "";
  return std::string(2 - inteiros.size(), '0') + inteiros + decimais + std::string(2 - decimais.size(), '0');
}

}  // namespace

std::string AliquotaEcf(const std::string& codigo) {
  std::string c;
  for (char ch : codigo)
    if (!std::isspace(static_cast<unsigned char>(ch))) c += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (c.empty()) return "";
  // A totaliser's number before the letter ("01T1800") is no part of the rate.
  size_t inicio = 0;
  while (inicio < c.size() && std::isdigit(static_cast<unsigned char>(c[inicio]))) ++inicio;
  if (inicio > 0 && inicio < c.size() && (c[inicio] == 'T' || c[inicio] == 'S')) c.erase(0, inicio);
  const char letra = c[0];
  if (letra == 'T' || letra == 'S') {
    const std::string taxa = QuatroDigitos(c.substr(1));
    return taxa.empty() ? "" : std::string(1, letra) + taxa;
  }
  if (letra == 'F' || letra == 'I' || letra == 'N') {
    // "F", "F1", "FF": the letter and the totaliser's number; "FS1" is a service's.
    for (size_t i = 1; i < c.size(); ++i)
      if (!std::isdigit(static_cast<unsigned char>(c[i])) && c[i] != letra) return "";
    return std::string(1, letra);
  }
  const std::string taxa = QuatroDigitos(c);
  return taxa.empty() ? "" : "T" + taxa;
}

std::string SituacaoSintegra(const std::string& codigo) {
  const std::string a = AliquotaEcf(codigo);
  if (a.size() == 5) return a.substr(1);
  return a;
}

}  // namespace efd
