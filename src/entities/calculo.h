#pragma once
// Rounding, truncation and apportionment of money and quantities: every such computation of sales, items,
// taxes and postings goes through these classes.
#include <cstdint>
#include <vector>

#include "platform/rtl/currency.h"

// Digit position: its absolute value is the number of decimals (-2 for cents, 0 for whole units).
using TRoundToRange = int8_t;

enum TTipoCalculo { tcArredondamento = 0, tcTruncamento = 1 };

class TCalculo {
 public:
  TCalculo() = delete;

  // ABNT NBR 5891 rounding to |Digit| decimals.
  static double Arredondamento(double Value, TRoundToRange Digit);
  // Cut toward zero to |Digit| decimals.
  static double Truncamento(double Value, TRoundToRange Digit);
  // The quantity that, times the unit price Valor, gives Total back after rounding or truncating to
  // DigitTotal; up to three nudges of one unit of DigitQtde, then the last tried. EZeroDivide for price 0.
  static Currency CalcularQtde(Currency Total, Currency Valor, TTipoCalculo TipoCalculo, TRoundToRange DigitQtde,
                               TRoundToRange DigitTotal);
};

// One percent/value pair over a principal; writing either side computes the other.
class TPercentualValor {
 public:
  Currency Principal() const { return fPrincipal; }
  Currency Percentual() const { return fPercentual; }
  Currency Valor() const { return fValor; }
  // EParamError unless greater than zero; percent and value are not recomputed.
  void SetPrincipal(Currency value);
  // EParamError unless Principal > 0; negative percents are accepted.
  void SetPercentual(Currency value);
  // EParamError unless Principal > 0 and the value is not negative.
  void SetValor(Currency value);
  // Principal + Valor, or Principal - Valor.
  Currency GetMontante(bool SomaOperacao) const;

 private:
  Currency fPercentual;
  Currency fValor;
  Currency fPrincipal;
};

// A surcharge and a discount over one principal, only one of them in force at a time.
class TCalcAcrescimoDesconto {
 public:
  Currency Principal() const { return fPrincipal; }
  Currency PercentualAcrescimo() const { return fAcrescimo.Percentual(); }
  Currency PercentualDesconto() const { return fDesconto.Percentual(); }
  Currency ValorAcrescimo() const { return fAcrescimo.Valor(); }
  Currency ValorDesconto() const { return fDesconto.Valor(); }
  // Principal + ValorAcrescimo - ValorDesconto.
  Currency Montante() const;

  // Every setter raises EParamError unless the principal is greater than zero; writing one side zeroes
  // the other first (see each), and a refused value leaves the steps already done.
  void SetPrincipal(Currency value);
  void SetPercentualAcrescimo(Currency value);
  void SetPercentualDesconto(Currency value);
  void SetValorAcrescimo(Currency value);
  void SetValorDesconto(Currency value);

 private:
  void CheckPrincipal() const;

  TPercentualValor fAcrescimo;
  TPercentualValor fDesconto;
  Currency fPrincipal;
};

// Spreads an amount over values in proportion to them so that the shares add up to the rounded amount; the
// remainder goes to the largest value (the first of equals). The caller owns the values and keeps them alive.
class TRateamento {
 public:
  void AddValor(Currency& valor) { fConjunto.push_back(&valor); }
  void AddDescAcres(Currency& valor) { fConjuntoDescAcres.push_back(&valor); }
  // Empties both lists; the decimals stay.
  void Clear();
  void SetQtdeDecimais(int value) { qtdeDec = value; }
  int QtdeDecimais() const { return qtdeDec; }

  // Adds each share into the value itself. EZeroDivide (EInvalidOp for a zero amount) when the values sum
  // to zero or there are none, before anything changes.
  void Ratear(Currency value);
  // The same shares, added into the targets paired with the values by position; the values stay.
  void RatearDescAcres(Currency value);

 private:
  void Apportion(Currency value, const std::vector<Currency*>& targets);

  std::vector<Currency*> fConjunto;
  std::vector<Currency*> fConjuntoDescAcres;
  int qtdeDec = -2;
};
