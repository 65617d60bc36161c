/*
 * Computes sale prices and compound-interest parcels on the members of two calculators, which
 * serve as both input and result. Two of the price methods go from purchase price to sale price,
 * and the third takes the sale price as given and finds the profit. They differ in the base of
 * each percentage, so the same inputs give different prices.
 */
#include "entities/financeiro.h"

#include <cmath>

#include "entities/calculo.h"
#include "platform/rtl/exception.h"

namespace {

// p % of v, computed in floating point, rounded by the ABNT rule to |digit| decimals.
Currency PercentualDe(Currency p, Currency v, TRoundToRange digit) {
  return Currency::FromDouble(TCalculo::Arredondamento(p.ToDouble() / 100.0 * v.ToDouble(), digit));
}

// 100 ÷ (100 − percentages), to four decimals.
Currency Fator(Currency percentuais) {
  // Percentages taken from the sale price need this gross-up: for 20 the factor is 100 / 80 =
  // 1.25, and 20% of 125 leaves the original 100.
  const Currency divisor = Currency(100) - percentuais;
  if (divisor == Currency(0)) throw EZeroDivide();
  return Currency(100) / divisor;
}

}  // namespace

// The first five percentages apply to the purchase price, not to a running total. With a purchase
// of 100, discount 10%, freight 5%, aggregation 40% and purchase tax 10%, the acquisition is 95,
// the aggregation 38, the tax 13.30 and the final acquisition 108.30.
void TCalculaPrecoVenda::Aquisicao() {
  FvDesconto = PercentualDe(FpDesconto, FvCompra, -3);
  FvFrete = PercentualDe(FpFrete, FvCompra, -3);
  FvSeguro = PercentualDe(FpSeguro, FvCompra, -3);
  FvOutrDesp = PercentualDe(FpOutrDesp, FvCompra, -3);
  FvIPI = PercentualDe(FpIPI, FvCompra, -3);
  FvAquisicao = FvCompra - FvDesconto + FvFrete + FvSeguro + FvOutrDesp + FvIPI;
  FvAgregacao = PercentualDe(FpAgregacao, FvAquisicao, -3);
  // The aggregation only widens the base of this tax and is not itself added to the acquisition.
  FvImpCompra = PercentualDe(FpImpCompra, FvAquisicao + FvAgregacao, -2);
  FvAquisicao = FvAquisicao + FvImpCompra;
}

void TCalculaPrecoVenda::CalculoEspecial() {
  Aquisicao();
  FvCusto = PercentualDe(FpCusto, FvAquisicao, -3);
  FvLucro = PercentualDe(FpLucro, FvAquisicao, -3);
  const Currency fator = Fator(FpImpVenda + FpComissao);
  // Cost and profit are shares of the acquisition, tax and commission of the sale. 100 + 10 + 20
  // with 20% on the sale gives 130 × 1.25 = 162.50.
  FvVenda = (FvAquisicao + FvCusto + FvLucro) * fator;
  FvImpVenda = PercentualDe(FpImpVenda, FvVenda, -3);
  FvComissao = PercentualDe(FpComissao, FvVenda, -3);
}

void TCalculaPrecoVenda::CalculoFiscal() {
  FvDesconto = PercentualDe(FpDesconto, FvCompra, -2);
  FvFrete = PercentualDe(FpFrete, FvCompra, -2);
  FvSeguro = PercentualDe(FpSeguro, FvCompra, -2);
  FvOutrDesp = PercentualDe(FpOutrDesp, FvCompra, -2);
  FvAquisicao = FvCompra - FvDesconto + FvFrete + FvSeguro + FvOutrDesp;
  FvAgregacao = PercentualDe(FpAgregacao, FvAquisicao, -2);
  FvImpCompra = PercentualDe(FpImpCompra, FvAquisicao + FvAgregacao, -2);
  FvAquisicao = FvAquisicao + FvImpCompra;
  // Cost and profit are shares of the sale price here, so they join the divisor: percentages
  // totalling 50 double the acquisition.
  const Currency fator = Fator(FpImpVenda + FpCusto + FpLucro);
  FvVenda = FvAquisicao * fator;
  FvImpVenda = PercentualDe(FpImpVenda, FvVenda, -2);
  FvCusto = PercentualDe(FpCusto, FvVenda, -2);
  FvComissao = PercentualDe(FpComissao, FvVenda, -2);
  FvLucro = PercentualDe(FpLucro, FvVenda, -2);
}

void TCalculaPrecoVenda::CalculoInverso() {
  Aquisicao();
  FvCusto = PercentualDe(FpCusto, FvAquisicao, -3);
  FvImpVenda = PercentualDe(FpImpVenda, FvVenda, -3);
  FvComissao = PercentualDe(FpComissao, FvVenda, -3);
  // Profit is what remains: a sale of 150 less tax 15, acquisition 100 and cost 5 gives 30.
  FvLucro = FvVenda - FvImpVenda - FvAquisicao - FvCusto - FvComissao;
  // Replaces the input percentage with the one found; a zero acquisition leaves it as it was and
  // avoids the division.
  if (FvAquisicao > Currency(0)) FpLucro = FvLucro * Currency(100) / FvAquisicao;
}

void TCalcularParcelamento::CalcularComJurosComposto() {
  if (!ComEntrada)
    Entrada = Currency(0);
  else if (Entrada > Capital)
    Entrada = Capital;
  CapitalParcelado = Capital - Entrada;
  // The factor is cut to Currency's four decimals before use: 2% over 3 parcels is 1.0612, so 900
  // becomes 955.08, with 55.08 of interest and parcels of 318.36.
  const Currency fator = Currency::FromDouble(std::pow(1.0 + PerJuros.ToDouble() / 100.0, Quantidade));
  CapitalParcelado = CapitalParcelado * fator;
  ValJuros = CapitalParcelado - (Capital - Entrada);
  if (Quantidade > 0) {
    Parcela = CapitalParcelado / Currency(Quantidade);
    // Rebuilt from the parcel as divided, so the total agrees with the parcels actually charged
    // plus the down payment.
    Montante = Currency(Quantidade) * Parcela + Entrada;
  } else {
    // With a quantity of 0 the factor is 1, so the total equals the capital; Parcela keeps its
    // earlier value.
    Montante = Entrada + CapitalParcelado;
  }
}
