#pragma once
// Display forms of Brazilian documents and telephones. Pure text: they never fail and never validate; a short
// or wrong input still gives a text of the target shape.
#include <string>

std::string FormatarCPF(const std::string& texto);
std::string FormatarCNPJ(const std::string& texto);
std::string FormatarCAEPF(const std::string& texto);
// Empty without digits, CNPJ for exactly 14 digits, CPF otherwise.
std::string FormatarCNPJouCPF(const std::string& texto);
std::string FormatarPlaca(const std::string& texto);
std::string FormatarCheque(const std::string& texto);
std::string FormatarPIS(const std::string& texto);
std::string FormatarCEP(const std::string& texto);
std::string FormatarCEPInteiro(int cep);
// The default area code is put in front of a number of nine digits or fewer.
std::string FormatarFone(const std::string& fone, const std::string& dddPadrao = "");
std::string MascaraIE(const std::string& ie, const std::string& uf);
// "ISENTO" (in any case, with blanks) comes back exactly as given.
std::string FormatarIE(const std::string& ie, const std::string& uf);
// Every "*" of the mask takes the next character from the end of the trimmed text, or "0" once it is used up.
std::string AplicarMascara(const std::string& texto, const std::string& mascara);
