#pragma once
// Weighted-sum check digit (modulus 11 or 10) over a text of digits, weights cycling from the rightmost digit.
#include <string>
#include <string_view>
#include <vector>

// The one weighted sum under every check digit of the program: each character from the rightmost takes the next
// weight of `pesos`, which start again from the first when used up. A character that is not a digit weighs as 0
// (callers that refuse it check first). With somarAlgarismos a product above 9 counts its two figures.
int SomaPonderada(std::string_view texto, const std::vector<int>& pesos, bool somarAlgarismos = false);
// The weights from `inicial` to `final` (down when inicial > final), as the cycle that starts at `atual`.
std::vector<int> PesosCiclicos(int inicial, int final, int atual);
// 11 - (soma mod 11), or 0 when the remainder is 0 or 1.
int DigitoModulo11(int soma);

enum TDAZoCalcDigFormula {
  frModulo11,     // remainder 0 or 1 gives 0, otherwise 11 - remainder
  frModulo10PIS,  // 11 - remainder, with 10 and 11 giving 0
  frModulo10,     // 10 - (sum mod 10), with 10 giving 0; products above 9 count their two digits
};

class TDAZoCalcDigito {
 public:
  TDAZoCalcDigito() = default;

  const std::string& Documento() const { return documento_; }
  void SetDocumento(std::string value) { documento_ = std::move(value); }
  int MultiplicadorInicial() const { return multiplicadorInicial_; }
  void SetMultiplicadorInicial(int value) { multiplicadorInicial_ = value; }
  int MultiplicadorFinal() const { return multiplicadorFinal_; }
  void SetMultiplicadorFinal(int value) { multiplicadorFinal_ = value; }
  // Weight of the rightmost digit when it lies within the range; ignored otherwise.
  int MultiplicadorAtual() const { return multiplicadorAtual_; }
  void SetMultiplicadorAtual(int value) { multiplicadorAtual_ = value; }
  TDAZoCalcDigFormula FormulaDigito() const { return formulaDigito_; }
  void SetFormulaDigito(TDAZoCalcDigFormula value) { formulaDigito_ = value; }

  int SomaDigitos() const { return somaDigitos_; }
  int ModuloFinal() const { return moduloFinal_; }
  int DigitoFinal() const { return digitoFinal_; }

  // 2 to 9, frModulo11, no starting weight; the document stays.
  void CalculoPadrao();
  // Never fails: a character that is not a digit weighs as 0 but takes its multiplier.
  void Calcular();

 private:
  std::string documento_;
  int multiplicadorInicial_ = 2;
  int multiplicadorFinal_ = 9;
  int multiplicadorAtual_ = 0;
  TDAZoCalcDigFormula formulaDigito_ = frModulo11;
  int somaDigitos_ = 0;
  int moduloFinal_ = 0;
  int digitoFinal_ = 0;
};

// The frModulo11 digit of the text with weights from the first to the last multiplier, as decimal text.
std::string CalcularModulo11(const std::string& documento, int multiplicadorInicial, int multiplicadorFinal);
