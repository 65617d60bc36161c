#pragma once
// True when the document is valid. They never raise: a failure inside the check reads as invalid.
#include <string>

bool ValidarCNPJ(const std::string& cnpj);
bool ValidarCPF(const std::string& cpf);
// Checked by the rules of the UF; an empty registration is valid.
bool ValidarIE(const std::string& ie, const std::string& uf);
bool ValidarEmail(const std::string& email, bool permiteVazio);
bool ValidarCEP(const std::string& cep);
// An empty registration is valid.
bool ValidarSuframa(const std::string& suframa);
// A 13-character code beginning with "9" is an internal code, never a GTIN.
bool ValidarGTIN(const std::string& gtin, bool permiteVazio);
