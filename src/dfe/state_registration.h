#pragma once
// The state registration (inscrição estadual) rules of the 27 UFs, applied by one table-driven engine.
#include <string>

struct TVerificacaoIE {
  std::string ie;  // cleaned (ignored characters removed, upper-cased, trimmed); padded or cut in place
  std::string uf;  // already checked as a UF abbreviation
  bool ajustarTamanho = false;
  bool exibeDigitoCorreto = false;
  std::string digitoCalculado;  // out: the value of the last check-digit step that ran
};

// The error text for the registration under its UF's rule, empty when valid. The "ISENTO" case and the
// complement checks are the validator's; this starts at the character test.
std::string VerificarInscricaoEstadual(TVerificacaoIE& v);
