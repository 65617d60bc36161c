#pragma once
// The sale-price and instalment calculators: plain values in, values out, no database. Amounts and
// percentages are Currency (12.5 % is 12.5000).
#include <cstdint>

#include "platform/rtl/currency.h"

// A purchase price and its percentages into the value of each part and a sale price, or a sale price into the
// profit it leaves. A factor whose percentages add up to exactly 100 raises EZeroDivide; the values computed
// before it keep their new contents.
class TCalculaPrecoVenda {
 public:
  // Costs over the acquisition value; sale taxes and commission over the sale price; roundings to 3 decimals
  // (the purchase taxes to 2).
  void CalculoEspecial();
  // Everything but the purchase side over the sale price, roundings to 2 decimals, no IPI.
  void CalculoFiscal();
  // The profit that PrecoVenda leaves on the terms of CalculoEspecial; LucroPer stays when there is no
  // acquisition value.
  void CalculoInverso();

  Currency PrecoCompra() const { return FvCompra; }
  void SetPrecoCompra(Currency v) { FvCompra = v; }
  Currency DescontoPer() const { return FpDesconto; }
  void SetDescontoPer(Currency v) { FpDesconto = v; }
  Currency DescontoVal() const { return FvDesconto; }
  Currency FretePer() const { return FpFrete; }
  void SetFretePer(Currency v) { FpFrete = v; }
  Currency FreteVal() const { return FvFrete; }
  Currency SeguroPer() const { return FpSeguro; }
  void SetSeguroPer(Currency v) { FpSeguro = v; }
  Currency SeguroVal() const { return FvSeguro; }
  Currency OutrasDespPer() const { return FpOutrDesp; }
  void SetOutrasDespPer(Currency v) { FpOutrDesp = v; }
  Currency OutrasDespVal() const { return FvOutrDesp; }
  Currency IPIPer() const { return FpIPI; }
  void SetIPIPer(Currency v) { FpIPI = v; }
  Currency IPIVal() const { return FvIPI; }
  Currency AgregacaoPer() const { return FpAgregacao; }
  void SetAgregacaoPer(Currency v) { FpAgregacao = v; }
  Currency AgregacaoVal() const { return FvAgregacao; }
  Currency ImpCompraPer() const { return FpImpCompra; }
  void SetImpCompraPer(Currency v) { FpImpCompra = v; }
  Currency ImpCompraVal() const { return FvImpCompra; }
  Currency ValorAquisicao() const { return FvAquisicao; }
  Currency ImpVendaPer() const { return FpImpVenda; }
  void SetImpVendaPer(Currency v) { FpImpVenda = v; }
  Currency ImpVendaVal() const { return FvImpVenda; }
  Currency CustoPer() const { return FpCusto; }
  void SetCustoPer(Currency v) { FpCusto = v; }
  Currency CustoVal() const { return FvCusto; }
  Currency ComissaoPer() const { return FpComissao; }
  void SetComissaoPer(Currency v) { FpComissao = v; }
  Currency ComissaoVal() const { return FvComissao; }
  Currency LucroPer() const { return FpLucro; }
  void SetLucroPer(Currency v) { FpLucro = v; }
  Currency LucroVal() const { return FvLucro; }
  Currency PrecoVenda() const { return FvVenda; }
  void SetPrecoVenda(Currency v) { FvVenda = v; }

 private:
  // Steps shared by CalculoEspecial and CalculoInverso: purchase parts, acquisition value with purchase taxes.
  void Aquisicao();

  Currency FpDesconto, FpImpVenda, FpLucro, FvFrete, FvCusto, FpImpCompra, FpFrete, FpCusto, FvVenda, FvDesconto,
      FvImpVenda, FvLucro, FvCompra, FvImpCompra, FvAquisicao, FpOutrDesp, FpSeguro, FvOutrDesp, FvSeguro,
      FpComissao, FvComissao, FvIPI, FpIPI, FpAgregacao, FvAgregacao;
};

// An amount with an optional down payment split into equal instalments with compound interest.
class TCalcularParcelamento {
 public:
  // Reads ComEntrada, Entrada, Capital, Quantidade and PerJuros; writes Entrada (0 without a down payment, at
  // most Capital), CapitalParcelado, ValJuros, Parcela (kept when Quantidade is not above 0) and Montante.
  void CalcularComJurosComposto();

  Currency Entrada;
  int32_t Quantidade = 0;
  Currency Capital;
  Currency Montante;
  Currency Parcela;
  bool ComEntrada = false;
  Currency CapitalParcelado;
  Currency PerJuros;
  Currency ValJuros;
};
