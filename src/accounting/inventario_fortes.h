#pragma once
// The stock of every product on a date as the inventory page lists it: the confirmed movements up to the date
// (entries add, other modes take away, items of stock-neutral CFOPs left out) minus the quantities used in
// compositions, only products with stock above zero, with their unit value and ICMS. Also the inventory
// adjustment of a quantity and the inventory item of a listed row.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace db {
class TConnection;
}

namespace fortes {

class TIivDto;

struct TFiltroInventario {
  TDateTime Data = 0;  // the stock date; movements up to its 00:00:00
  // The ICMS situation codes to keep; empty keeps every product.
  std::vector<std::string> Csts;
  // The purchase price plus the freight, other expenses and IPI per unit of the product's latest entry item.
  bool PrecoCusto = false;
  // The codes apply to the product registry; otherwise to the movement items.
  bool CstCadastro = true;
  bool SomenteAtivos = false;
};

struct TLinhaInventario {
  int64_t IdProduto = 0;
  std::string Nome;
  std::string Unidade;
  std::string CstIcms;
  Currency Estoque;
  Currency ValorUn;
  Currency Aliquota;
};

// In product order. A failing query raises.
std::vector<TLinhaInventario> ConsultarInventario(db::TConnection& conexao, const TFiltroInventario& filtro);

// ValorUn x Estoque and Aliquota / 100 of it, each rounded to 2 decimals.
Currency BaseCalculoInventario(Currency estoque, Currency valorUn);
Currency ValorIcmsInventario(Currency aliquota, Currency base);

// A quantity above 1 times (1 + percentual / 100), rounded to 3 decimals and never below 1; 1 or less stays.
Currency AjustarEstoqueInventario(Currency estoque, Currency percentual);

// The inventory item of one row: the company's establishment and regime, the date and the reason's code.
std::unique_ptr<TIivDto> ItemInventario(const TLinhaInventario& linha, const std::string& estabelecimento,
                                        bool empresaEhSimples, TDateTime data, const std::string& motivo);

}  // namespace fortes
