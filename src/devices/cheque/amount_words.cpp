/*
 * Puts an amount into words by rounding it to cents, splitting the whole part into groups of three
 * digits and joining their words with the currency name and the cents. SetValor stores the value
 * and builds the text together. Changing the format or the zero option leaves the old text
 * standing, so SetValor must run afterwards, as ValorToTexto does.
 */
#include "devices/cheque/amount_words.h"

#include <cmath>
#include <cstdio>

namespace {

const char* const kUnidades[] = {"", "Um", "Dois", "Três", "Quatro", "Cinco", "Seis", "Sete", "Oito", "Nove"};
const char* const kDez[] = {"Dez", "Onze", "Doze", "Treze", "Quatorze", "Quinze", "Dezesseis", "Dezessete",
                            "Dezoito", "Dezenove"};
const char* const kDezenas[] = {"", "", "Vinte", "Trinta", "Quarenta", "Cinquenta", "Sessenta", "Setenta",
                                "Oitenta", "Noventa"};
const char* const kCentenas[] = {"", "Cento", "Duzentos", "Trezentos", "Quatrocentos", "Quinhentos",
                                 "Seiscentos", "Setecentos", "Oitocentos", "Novecentos"};
const char* const kGrupo[] = {"Bilhão", "Milhão", "Mil"};
const char* const kGrupos[] = {"Bilhões", "Milhões", "Mil"};

// Takes 0 to 999 and gives an empty string for 0: 100 is "Cem", 115 is "Cento e Quinze".
std::string TresDigitos(int n) {
  int c = n / 100, d = n / 10 % 10, u = n % 10;
  std::string w;
  if (c > 0) w = (c == 1 && d == 0 && u == 0) ? "Cem" : kCentenas[c];
  if (d > 0) {
    if (!w.empty()) w += " e ";
    if (d == 1) {
      w += kDez[u];
      // The word for 10 to 19 already holds the unit.
      u = 0;
    } else {
      w += kDezenas[d];
    }
  }
  if (u > 0) {
    if (!w.empty()) w += " e ";
    w += kUnidades[u];
  }
  return w;
}

}  // namespace

void TDAZoExtenso::SetValor(double V) {
  if (V > 999999999999.99) throw EDAZoException("Valor acima do permitido");
  fsValor = std::nearbyint(V * 100) / 100;  // default rounding mode: ties to even
  fsTexto.clear();
  // Whole cents avoid the error of splitting a double: 0.29 * 100 is slightly below 29 and would
  // truncate to 28.
  const int64_t centavosTotal = std::llrint(fsValor * 100);
  const int64_t I = centavosTotal >= 0 ? centavosTotal / 100 : 0;
  const int C = centavosTotal >= 0 ? static_cast<int>(centavosTotal % 100) : 0;
  if (I > 0) {
    // 1234567 splits into 0, 1, 234 and 567; the limit above keeps the first group within three
    // digits.
    const int grupos[] = {static_cast<int>(I / 1000000000), static_cast<int>(I / 1000000 % 1000),
                          static_cast<int>(I / 1000 % 1000), static_cast<int>(I % 1000)};
    for (int g = 0; g < 4; ++g) {
      if (grupos[g] == 0) continue;
      if (!fsTexto.empty()) fsTexto += g == 3 ? " e " : ", ";
      fsTexto += TresDigitos(grupos[g]);
      if (g < 3) fsTexto += std::string(" ") + (grupos[g] == 1 ? kGrupo[g] : kGrupos[g]);
    }
    // Whole millions take "de" before the currency: "Dois Milhões de Reais".
    if (I % 1000000 == 0) fsTexto += " de";
  } else if (fsZeroAEsquerda) {
    fsTexto = "Zero";
  }
  const bool dolar = fsFormato == TDAZoExtensoFormato::extDolar;
  if (!fsTexto.empty()) {
    const std::string& moeda = I == 1 ? StrMoeda : StrMoedas;
    fsTexto = dolar ? moeda + " " + fsTexto : fsTexto + " " + moeda;
  }
  if (dolar) {
    if (!fsTexto.empty()) fsTexto += " com ";
    char b[8];
    std::snprintf(b, sizeof b, "%02d", C);
    fsTexto += std::string(b) + "/100";
  } else if (C > 0) {
    if (!fsTexto.empty()) fsTexto += " e ";
    fsTexto += TresDigitos(C) + " " + (C == 1 ? StrCentavo : StrCentavos);
  }
  // Amounts from 1000 to 1999.99 begin with "Um", whose two letters are replaced: "Hum Mil Reais".
  if (!dolar && fsValor >= 1000 && fsValor < 2000) fsTexto.replace(0, 2, "Hum");
}

void TDAZoExtenso::SetZeroAEsquerda(bool valor) {
  fsZeroAEsquerda = valor;
  fsValor = 0;
}

void TDAZoExtenso::SetFormato(TDAZoExtensoFormato valor) {
  fsFormato = valor;
  fsValor = 0;
}

std::string TDAZoExtenso::ValorToTexto(double AValor, TDAZoExtensoFormato AFormato) {
  SetFormato(AFormato);
  SetValor(AValor);
  return fsTexto;
}
