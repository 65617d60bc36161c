#pragma once
// The sales the sale benchmarks close: items of one unit at 10.00 and their payment lines.
#include <cstdint>
#include <memory>

#include "sale/venda.h"

namespace benchsupport {

// Adds `itens` items to the sale, each of the next product `produto()` gives, 1 "UN" at 10.00.
template <typename TProduto>
void AdicionarItens(TVenda& venda, int itens, TProduto&& produto) {
  for (int i = 0; i < itens; ++i) {
    auto item = std::make_unique<TItemVendaDto>();
    item->IdProduto = produto();
    item->Nome = "PRODUTO";
    item->Un = "UN";
    item->Tipo = 'P';
    item->Qtde = Currency(1);
    item->ValUn = Currency(10);
    venda.AddItem(std::move(item));
  }
}

// A payment line of `valor`: cash ("01") or, for any other code, card ("03") in `parcelas` instalments.
inline std::unique_ptr<TFormaPgtoDto> LinhaPagamento(const char* valor, TTipoNFCe codigo, TTipoFormaPgto tipo,
                                                     int parcelas = 0) {
  auto l = std::make_unique<TFormaPgtoDto>();
  l->Valor = Currency::Parse(valor);
  l->fTipoNFCe = codigo;
  l->CodTipoPg = l->CodTipoPgLanc = codigo == TTipoNFCe::Dinheiro ? "01" : "03";
  l->Tipo = tipo;
  l->QtdeParcelas = parcelas;
  return l;
}

}  // namespace benchsupport
