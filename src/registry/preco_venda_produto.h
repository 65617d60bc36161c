#pragma once
// The sale-price panel of the product record: the product's percentages fed to the price calculator, forwards
// from the purchase price or backwards from a typed sale price, and what goes back into the row and the
// panel's amount boxes.
#include <string>

#include "platform/rtl/currency.h"

namespace preco_venda_produto {

// The row's values, the read-only rates already zeroed.
struct TPrecoProduto {
  Currency ValCompra, PDescontoComp, PFrete, PSeguro, POutrDesp, PIPIEnt, PAgregacao, PImpCompra, PImpVenda, PCusto,
      PComissao, PLucro, ValVenda;
  // The boxes "Obter impostos de compra/venda apartir do cadastro", and the rates they add up.
  bool ObterImpCompra = false, ObterImpVenda = false;
  Currency PSN, PICMS, PIPI, PCOFINS, PPIS, PICMSEnt, PCOFINSEnt, PPISEnt;
};

struct TResultadoPreco {
  // Back into the row.
  Currency ValCompra, ValAquisicao, Custo, ValVenda, PLucro, PImpCompra, PImpVenda;
  // The amount boxes.
  Currency DescontoVal, FreteVal, SeguroVal, OutrasDespVal, IPIVal, AgregacaoVal, ImpCompraVal, CustoVal, ComissaoVal,
      LucroVal, ImpVendaVal, LucroReal;
  // The typed sale price left a negative margin: the price was rebuilt from the stored one.
  bool MargemRecusada = false;
};

inline constexpr const char* kMensagemMargemNegativa =
    "O valor de venda não pode ser menor que a soma do valor de Aquisição + Custo + Lucro + ImpVenda + Comissão.";

// inverso: the margin from ValVenda; otherwise the sale price from the margin.
TResultadoPreco CalcularPreco(const TPrecoProduto& p, bool inverso);
// An amount box: fixed, three decimals, the format's decimal separator, no thousands separator.
std::string TextoValor(Currency valor);

}  // namespace preco_venda_produto
