/*
 * Defines the program-wide company record and station flag, and builds the one-line address from
 * its filled parts.
 */
#include "base/empresa.h"

TEmpresa DadosEmpresa;
bool ModoPosto = false;

std::string TEmpresa::GetEndereco() const {
  std::string r = Logradouro;
  // Numero appears only behind a street, as "SN" when empty.
  if (!r.empty()) r += ", " + (Numero.empty() ? std::string("SN") : Numero);
  if (!Bairro.empty()) r = r.empty() ? Bairro : r + ", " + Bairro;
  if (Cidade.empty()) return r;
  return r.empty() ? Cidade + "-" + UF : r + ", " + Cidade + " - " + UF;
}
