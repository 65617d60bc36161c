#pragma once
// A money value in Brazilian Portuguese words, as cheques carry it; the dollar form writes the cents over 100.
#include <string>

#include "dfe/component.h"

enum class TDAZoExtensoFormato { extPadrao, extDolar };

class TDAZoExtenso : public TDAZoComponent {
 public:
  std::string StrMoeda = "Real";
  std::string StrMoedas = "Reais";
  std::string StrCentavos = "Centavos";
  std::string StrCentavo = "Centavo";

  double Valor() const { return fsValor; }
  // Above 999999999999.99 raises "Valor acima do permitido" and changes nothing.
  void SetValor(double V);
  const std::string& Texto() const { return fsTexto; }
  bool ZeroAEsquerda() const { return fsZeroAEsquerda; }
  // Resets Valor to 0; Texto keeps its content until Valor is written.
  void SetZeroAEsquerda(bool valor);
  TDAZoExtensoFormato Formato() const { return fsFormato; }
  void SetFormato(TDAZoExtensoFormato valor);
  std::string ValorToTexto(double AValor, TDAZoExtensoFormato AFormato);

 private:
  double fsValor = 0;
  std::string fsTexto;
  bool fsZeroAEsquerda = true;
  TDAZoExtensoFormato fsFormato = TDAZoExtensoFormato::extPadrao;
};
