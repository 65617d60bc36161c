#pragma once
// The program's own reversible text scrambling (connection values of the settings file, supervisor passwords,
// texts exchanged with the vendor's services) and the support access code of the day.
#include <cstdint>
#include <string>

#include "platform/rtl/datetime.h"

// The alphabets, chosen by number at each call site.
constexpr int kAlfabetoGeral = 0;  // printable ASCII, blank included
constexpr int kAlfabetoHost = 1;   // letters, digits, ".", "-" and "_"
constexpr int kAlfabetoDigitos = 2;

// Same length, one character of the alphabet for each. A character outside the alphabet raises
// "Password Contem o caractere inválido (c)"; an unknown alphabet raises EParamError.
std::string Codificar(const std::string& texto, int32_t chave, int alfabeto);
std::string Decodificar(const std::string& texto, int32_t chave, int alfabeto);
// The characters of an alphabet, in their order; an unknown alphabet raises EParamError.
const std::string& AlfabetoDeCodificacao(int alfabeto);
// A non-negative key derived from a text (the settings key comes from the product code).
int32_t CalcularChave(const std::string& texto);

// The settings-file key that keys the support code, and its default.
inline constexpr const char* kSecaoSuporte = "Suporte";
inline constexpr const char* kChaveSenhaDoDia = "ChaveSenhaDoDia";
constexpr int32_t kChaveSenhaDoDiaPadrao = 73915;

// The support access code of a date (today when 0): six digits, another every day, stored nowhere.
std::string SenhaDoDia(TDateTime data = 0);
// Asks for the support code ("Por favor digite a senha."); a wrong one shows "Somente o suporte técnico tem
// acesso.". Every attempt is logged with its date, time and operator, never with the code.
bool ConferirSenhaDoSuporte(const std::string& operador);
