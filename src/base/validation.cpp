/*
 * Puts one validator behind a set of plain yes/no functions. Each builds its answer through
 * Validar, which sets up a fresh TDAZoValidador per call, so no state passes between checks.
 */
#include "base/validation.h"

#include "dfe/validator.h"
#include "platform/rtl/text.h"

namespace {

bool Validar(TDAZoValTipoDocto tipo, const std::string& documento, bool permiteVazio,
             const std::string& complemento = "") {
  try {
    TDAZoValidador v;
    v.SetTipoDocto(tipo);
    v.SetPermiteVazio(permiteVazio);
    v.SetDocumento(documento);
    v.SetComplemento(complemento);
    return v.Validar();
  } catch (...) {
    // Catches everything, not just std::exception, which is what lets the callers promise never to
    // raise.
    return false;
  }
}

}  // namespace

bool ValidarCNPJ(const std::string& cnpj) { return Validar(docCNPJ, cnpj, false); }
bool ValidarCPF(const std::string& cpf) { return Validar(docCPF, cpf, false); }
bool ValidarIE(const std::string& ie, const std::string& uf) { return Validar(docInscEst, ie, true, uf); }
bool ValidarEmail(const std::string& email, bool permiteVazio) { return Validar(docEmail, email, permiteVazio); }
bool ValidarCEP(const std::string& cep) { return Validar(docCEP, cep, false); }
bool ValidarSuframa(const std::string& suframa) { return Validar(docSuframa, suframa, true); }

bool ValidarGTIN(const std::string& gtin, bool permiteVazio) {
  // The length test comes first, so front() is never reached on an empty text.
  if (Utf8Length(gtin) == 13 && gtin.front() == '9') return false;
  return Validar(docGTIN, gtin, permiteVazio);
}
