#pragma once
// The program's own reversible text scrambling (connection values of the settings file, supervisor passwords,
// texts exchanged with the vendor's services).
#include <cstdint>
#include <string>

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
