/*
 * Computes check digits from a weighted sum taken from the rightmost character. Calcular reads the
 * document, weights and formula set beforehand and leaves the sum, remainder and digit in fields.
 * CalcularModulo11 wraps the whole sequence for one modulo 11 digit.
 */
#include "fiscal/toolkit/check_digit.h"

#include <string>

void TDAZoCalcDigito::CalculoPadrao() {
  multiplicadorInicial_ = 2;
  multiplicadorFinal_ = 9;
  // Zero lies outside 2 to 9, so Calcular starts from the initial weight.
  multiplicadorAtual_ = 0;
  formulaDigito_ = frModulo11;
}

void TDAZoCalcDigito::Calcular() {
  somaDigitos_ = 0;
  moduloFinal_ = 0;
  digitoFinal_ = 0;

  const bool descending = multiplicadorInicial_ > multiplicadorFinal_;
  // The current weight is used only when it lies within the range. In a descending range the test
  // cannot hold, so the start is the initial weight.
  int multiplier = (multiplicadorInicial_ <= multiplicadorAtual_ && multiplicadorAtual_ <= multiplicadorFinal_)
                       ? multiplicadorAtual_
                       : multiplicadorInicial_;
  for (auto it = documento_.rbegin(); it != documento_.rend(); ++it) {
    // A character that is not a digit adds nothing but still uses up a weight, so punctuation left
    // in the document changes the result.
    const int value = (*it >= '0' && *it <= '9') ? *it - '0' : 0;
    int product = value * multiplier;
    if (formulaDigito_ == frModulo10 && product > 9) {
      // The first two figures of the product, as the card and bank rules add them.
      const std::string figures = std::to_string(product);
      product = (figures[0] - '0') + (figures[1] - '0');
    }
    somaDigitos_ += product;
    if (descending) {
      if (--multiplier < multiplicadorFinal_) multiplier = multiplicadorInicial_;
    } else {
      if (++multiplier > multiplicadorFinal_) multiplier = multiplicadorInicial_;
    }
  }

  switch (formulaDigito_) {
    case frModulo11:
      moduloFinal_ = somaDigitos_ % 11;
      // With "123" and weights 2 to 9 the sum is 3*2 + 2*3 + 1*4 = 16, the remainder 5 and the
      // digit 6. Remainders 0 and 1 would give 11 and 10, so they become 0.
      digitoFinal_ = moduloFinal_ < 2 ? 0 : 11 - moduloFinal_;
      break;
    case frModulo10PIS:
      // Despite the formula's name the divisor is 11; results of 10 and 11 become 0.
      moduloFinal_ = somaDigitos_ % 11;
      digitoFinal_ = 11 - moduloFinal_;
      if (digitoFinal_ >= 10) digitoFinal_ = 0;
      break;
    case frModulo10:
      moduloFinal_ = somaDigitos_ % 10;
      // A sum of 30 leaves 0 and gives 10, which is not a single digit and becomes 0.
      digitoFinal_ = 10 - moduloFinal_;
      if (digitoFinal_ == 10) digitoFinal_ = 0;
      break;
  }
}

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
