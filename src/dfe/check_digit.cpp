/*
 * Computes check digits by weighting the characters from the right, summing the products and
 * reducing the sum modulo 11 or 10. The setters only store the inputs; Calcular builds the weight
 * cycle, takes the sum and fills the three results, which keep their old values until it runs
 * again. CalcularModulo11 wraps that sequence for a single call.
 */
#include "dfe/check_digit.h"

#include <string>

void TDAZoCalcDigito::CalculoPadrao() {
  multiplicadorInicial_ = 2;
  multiplicadorFinal_ = 9;
  multiplicadorAtual_ = 0;
  formulaDigito_ = frModulo11;
}

int SomaPonderada(std::string_view texto, const std::vector<int>& pesos, bool somarAlgarismos) {
  // Without this test the cycling of the weights below would divide by zero.
  if (pesos.empty()) return 0;
  int soma = 0;
  size_t peso = 0;
  for (auto it = texto.rbegin(); it != texto.rend(); ++it) {
    const int valor = (*it >= '0' && *it <= '9') ? *it - '0' : 0;
    int produto = valor * pesos[peso];
    if (somarAlgarismos && produto > 9) {
      // The first two figures of the product, as the card and bank rules add them.
      const std::string figuras = std::to_string(produto);
      // For example, 9 times 2 is 18 and counts as 1 + 8 = 9.
      produto = (figuras[0] - '0') + (figuras[1] - '0');
    }
    soma += produto;
    peso = (peso + 1) % pesos.size();
  }
  return soma;
}

// With 2, 9 and 5 the cycle is 5, 6, 7, 8, 9, 2, 3, 4. A descending range such as 9 to 2 ignores
// `atual`.
std::vector<int> PesosCiclicos(int inicial, int final, int atual) {
  std::vector<int> pesos;
  if (inicial > final) {
    for (int p = inicial; p >= final; --p) pesos.push_back(p);
    return pesos;
  }
  const int primeiro = atual >= inicial && atual <= final ? atual : inicial;
  for (int p = primeiro; p <= final; ++p) pesos.push_back(p);
  for (int p = inicial; p < primeiro; ++p) pesos.push_back(p);
  return pesos;
}

int DigitoModulo11(int soma) {
  const int resto = soma % 11;
  return resto < 2 ? 0 : 11 - resto;
}

void TDAZoCalcDigito::Calcular() {
  somaDigitos_ =
      SomaPonderada(documento_, PesosCiclicos(multiplicadorInicial_, multiplicadorFinal_, multiplicadorAtual_),
                    formulaDigito_ == frModulo10);
  moduloFinal_ = 0;
  digitoFinal_ = 0;

  switch (formulaDigito_) {
    case frModulo11:
      moduloFinal_ = somaDigitos_ % 11;
      digitoFinal_ = DigitoModulo11(somaDigitos_);
      break;
    case frModulo10PIS:
      moduloFinal_ = somaDigitos_ % 11;
      // Remainders 0 and 1 give 11 and 10, both turned into 0 below.
      digitoFinal_ = 11 - moduloFinal_;
      if (digitoFinal_ >= 10) digitoFinal_ = 0;
      break;
    case frModulo10:
      moduloFinal_ = somaDigitos_ % 10;
      digitoFinal_ = 10 - moduloFinal_;
      if (digitoFinal_ == 10) digitoFinal_ = 0;
      break;
  }
}

// For "123" with weights 2 to 9 the sum is 3*2 + 2*3 + 1*4 = 16, the remainder is 5 and the result
// is "6".
std::string CalcularModulo11(const std::string& documento, int multiplicadorInicial, int multiplicadorFinal) {
  TDAZoCalcDigito modulo;
  modulo.SetDocumento(documento);
  modulo.SetMultiplicadorInicial(multiplicadorInicial);
  modulo.SetMultiplicadorFinal(multiplicadorFinal);
  modulo.SetMultiplicadorAtual(0);
  modulo.SetFormulaDigito(frModulo11);
  modulo.Calcular();
  return std::to_string(modulo.DigitoFinal());
}
