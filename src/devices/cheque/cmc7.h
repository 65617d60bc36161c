#pragma once
// The CMC-7 band of Brazilian cheques: checks its form and check digits, splits it into its fields and builds
// it from them; C1..C3 are the digits printed in the cheque's boxes.
#include <string>

#include "dfe/component.h"

class TDAZoCMC7 : public TDAZoComponent {
 public:
  TDAZoCMC7() { Limpar(); }
  const std::string& CMC7() const { return FCMC7; }
  // Empty clears; a wrong form or check digit raises and leaves every field empty.
  void SetCMC7(const std::string& V);
  void MontaCMC7(const std::string& pBanco, const std::string& pAgencia, const std::string& pConta,
                 const std::string& pNrCheque, const std::string& pCamaraCompesacao, const std::string& pTipificacao);
  void MontaCMC7(const std::string& Bloco1, const std::string& Bloco2, const std::string& Bloco3);

  const std::string& CMC7Bloco1() const { return FCMC7Bloco1; }
  const std::string& CMC7Bloco2() const { return FCMC7Bloco2; }
  const std::string& CMC7Bloco3() const { return FCMC7Bloco3; }
  const std::string& Banco() const { return FBanco; }
  const std::string& Agencia() const { return FAgencia; }
  char DvCCT() const { return FDvCCT; }
  const std::string& Comp() const { return FComp; }
  const std::string& Numero() const { return FNumero; }
  const std::string& Conta() const { return FConta; }
  char Tipificacao() const { return FTipificacao; }
  char DvBcoAg() const { return FDvBcoAg; }
  char DvCMC7() const { return FDvCMC7; }
  int C1() const { return FC1; }
  int C2() const { return FC2; }
  int C3() const { return FC3; }

 private:
  void Limpar();
  std::string FCMC7, FCMC7Bloco1, FCMC7Bloco3, FCMC7Bloco2, FBanco, FAgencia;
  char FDvCCT = ' ';
  std::string FComp, FNumero, FConta;
  char FTipificacao = ' ', FDvBcoAg = ' ', FDvCMC7 = ' ';
  int FC1 = 0, FC2 = 0, FC3 = 0;
};
