/*
 * Computes the amounts of a counter sale from its items. Each item rounds or truncates its own
 * subtotal and total, and the sale adds up those finished figures through Somar, so its sums agree
 * with the lines. The sale's getters work from the items and the advance payments and do not read
 * the fields of similar name, such as CustoVenda or VDesconto; only VJuros and Frete enter
 * GetTotal, on request. The payment plan's text of day offsets is also split here.
 */
#include "entities/venda_dto.h"

#include <algorithm>
#include <charconv>

#include "base/value_helpers.h"
#include "entities/calculo.h"
#include "platform/rtl/utf8_text.h"

namespace {

// digito is the power of ten kept: -2 for cents, -3 for three decimals.
Currency Cortar(long double valor, TRoundToRange digito, bool truncar) {
  const double v = static_cast<double>(valor);
  return Currency::FromDouble(truncar ? TCalculo::Truncamento(v, digito) : TCalculo::Arredondamento(v, digito));
}

// value / subtotal x 100 to three decimals; 0 for a zero subtotal.
Currency Percentual(Currency valor, Currency subtotal) {
  if (subtotal == Currency()) return Currency();
  // A value of 5.00 on a subtotal of 30.00 gives 16.667.
  return Cortar(valor.ToLongDouble() / subtotal.ToLongDouble() * 100.0L, -3, false);
}

Currency Comissao(Currency total, Currency percentual) {
  return Currency::FromLongDouble(total.ToLongDouble() * (percentual.ToLongDouble() / 100.0L));
}

}  // namespace

Currency TItemVendaDto::GetValUn(bool Comissao3) const { return Comissao3 ? ValUn + VComissao3 : ValUn; }

Currency TItemVendaDto::GetSubTotal(bool pComissao3) const {
  // The product stays in long double so that the cut to cents is applied to the unrounded value.
  // For 3.599 x 10.005 = 36.007995, fuel gives 36.00 and anything else 36.01.
  const long double bruto = GetValUn(pComissao3).ToLongDouble() * Qtde.ToLongDouble();
  return Cortar(bruto, -2, UpperCaseUtf8(Tipo) == "C");
}

// Surcharges and discounts are amounts for the whole line, not per unit. The second rounding is
// needed because they may carry fractions of a cent: 36.00 + 1.237 gives 37.24. It rounds for fuel
// too; only the subtotal is truncated.
Currency TItemVendaDto::GetTotal(bool pComissao3) const {
  const Currency total = GetSubTotal(pComissao3) + GetVAcrescimoTotal() - GetVDescontoTotal();
  return Cortar(total.ToLongDouble(), -2, false);
}

Currency TItemVendaDto::GetPAcrescimoTotal() const { return Percentual(GetVAcrescimoTotal(), GetSubTotal(true)); }
Currency TItemVendaDto::GetPDescontoTotal() const { return Percentual(GetVDescontoTotal(), GetSubTotal(true)); }

// The base leaves VComissao3 out of the price but does include the line's surcharges and
// discounts.
Currency TItemVendaDto::GetVComissaoVendedor() const { return Comissao(GetTotal(false), PComissaoVendedor); }
Currency TItemVendaDto::GetVComissaoGrupoProdutos() const {
  return Comissao(GetTotal(false), PComissaoGrupoProdutos);
}
Currency TItemVendaDto::GetVComissaoTabelaPreco() const { return Comissao(GetTotal(false), PComissaoTabelaPreco); }

std::string TItemVendaDto::GetM2() const {
  return THelperCurrency::ToString(QtdeM2) + " X " + THelperCurrency::ToString(AlturaM2) + " X " +
         THelperCurrency::ToString(LarguraM2);
}

// The searches in this list look at cancelled items too, so a caller that wants a live one must
// check Cancelado.
TItemVendaDto* TListaItensVendaDto::Find(int64_t idItem) const {
  auto it = std::find_if(begin(), end(), [&](const TItemVendaDto* i) { return i->IdItem == idItem; });
  return it == end() ? nullptr : *it;
}

TItemVendaDto* TListaItensVendaDto::FindProduto(int64_t aIdProduto) const {
  auto it = std::find_if(begin(), end(), [&](const TItemVendaDto* i) { return i->IdProduto == aIdProduto; });
  return it == end() ? nullptr : *it;
}

TItemVendaDto* TListaItensVendaDto::FindProdutoEstoque(int64_t aIdProduto, int32_t aIdEstoque) const {
  auto it = std::find_if(begin(), end(), [&](const TItemVendaDto* i) {
    return i->IdProduto == aIdProduto && i->IdEstoque == aIdEstoque;
  });
  return it == end() ? nullptr : *it;
}

int32_t TPlanoVendasDto::GetQtdeParcelas() const {
  if (Intervalo.empty()) return 0;
  return 1 + static_cast<int32_t>(std::count(Intervalo.begin(), Intervalo.end(), '\\'));
}

std::vector<int32_t> TPlanoVendasDto::GetIntervalo() const {
  std::vector<int32_t> dias;
  const int32_t qtde = GetQtdeParcelas();
  // The added separator closes the last piece, so every pass of the loop finds a backslash.
  std::string resto = Intervalo + "\\";
  for (int32_t i = 0; i < qtde; ++i) {
    const size_t barra = resto.find('\\');
    const std::string parte = resto.substr(0, barra);
    resto.erase(0, barra + 1);
    int32_t dia = 0;
    const auto [fim, erro] = std::from_chars(parte.data(), parte.data() + parte.size(), dia);
    // The whole piece must be a number: a leading space, trailing letters or an overflow count as
    // no integer. So 15\x\45 gives 15, 30, 45.
    const bool inteiro = !parte.empty() && erro == std::errc() && fim == parte.data() + parte.size();
    dias.push_back(inteiro ? dia : 30);
  }
  return dias;
}

// Copying a sale is disabled, so the fields are reset one by one; a field added to the class needs
// its reset here. The constructor also calls this, when the three pointers are still null, hence
// the tests.
void TVendaDto::Clear() {
  if (Cliente) Cliente->Clear();
  if (Vendedor) Vendedor->Clear();
  if (PlanoVenda) PlanoVenda->Clear();
  DtVenda = Date();
  HrVenda = TimeOf(Now());
  Tipo = "NOR";
  TipoFrete = 1;
  Status = svTodos;
  TpDeliveryWeb = -1;
  // The list owns its items, so pointers obtained earlier from Find are invalid after this.
  Itens.Clear();
  DeleteItems.clear();
  LstPgtoParcial.Clear();
  for (std::string* t : {&ChassiVeiculo, &EnvioScanntech, &EnviadoScn, &ScnCodTipoPg, &Entrada, &Intervalo, &NomeRT,
                         &Obs, &PlacaVeiculo, &CorrelationId})
    t->clear();
  for (Currency* v : {&Comissao, &CustoVenda, &ComissaoGerente, &Frete, &PAcrescimo, &PDesconto, &PJuros, &PRT,
                      &PesoBruto, &PesoLiquido, &VAcrescimo, &VDesconto, &VEntrada, &VParcela, &VJuros, &VRT, &VTroco, &CreditoTroca})
    *v = Currency();
  IdCaixa = IdPessoaRT = IdPessoaCreditoTroca = KM = Prazo = 0;
  IdOrdemServico = IdVenda = QtdeParcelas = 0;
  // A voucher belongs to one sale: a new sale starts without the last one's.
  Vale = 0;
}

// Only an exact "N" counts; an empty or lower-case Cancelado leaves the item out.
template <class F>
Currency TVendaDto::Somar(F valor) const {
  Currency soma;
  for (const TItemVendaDto* item : Itens)
    if (item->Cancelado == "N") soma += valor(*item);
  return soma;
}

Currency TVendaDto::GetSubTotal(bool pComissao3) const {
  return Somar([&](const TItemVendaDto& i) { return i.GetSubTotal(pComissao3); });
}

Currency TVendaDto::GetVEntrada(bool pComissao3) const {
  return Somar([&](const TItemVendaDto& i) { return i.GetVEntrada(pComissao3); });
}

// With items of 100.00, advances of 30.00, VJuros 2.00 and Frete 10.00, the result is 70.00, or
// 82.00 with both flags. Advances above the items' total make it negative.
Currency TVendaDto::GetTotal(bool pComissao3, bool pJuro, bool pFrete) const {
  Currency total = Somar([&](const TItemVendaDto& i) { return i.GetTotal(pComissao3); }) - GetTotalPagoAntecipado();
  if (pJuro) total += VJuros;
  if (pFrete) total += Frete;
  return total;
}

Currency TVendaDto::GetTotalPagoAntecipado() const {
  Currency soma;
  for (const TPgtoAntecipado* p : LstPgtoParcial) soma += p->Valor;
  return soma;
}

// Counts lines, not units: one line with Qtde 3 adds 1. The test has to stay the same as in Somar.
int32_t TVendaDto::GetQtdeItens() const {
  return static_cast<int32_t>(
      std::count_if(Itens.begin(), Itens.end(), [](const TItemVendaDto* i) { return i->Cancelado == "N"; }));
}

Currency TVendaDto::GetCustoVenda() const {
  return Somar([](const TItemVendaDto& i) { return i.GetCustoTotal(); });
}
Currency TVendaDto::GetTotalPesoBruto() const {
  return Somar([](const TItemVendaDto& i) { return i.GetTotalPesoBruto(); });
}
Currency TVendaDto::GetTotalPesoLiquido() const {
  return Somar([](const TItemVendaDto& i) { return i.GetTotalPesoLiquido(); });
}
Currency TVendaDto::GetVAcrescimoTotal() const {
  return Somar([](const TItemVendaDto& i) { return i.GetVAcrescimoTotal(); });
}
Currency TVendaDto::GetVDescontoTotal() const {
  return Somar([](const TItemVendaDto& i) { return i.GetVDescontoTotal(); });
}
Currency TVendaDto::GetComissao3() const {
  return Somar([](const TItemVendaDto& i) { return i.GetComissao3(); });
}

// Worked out from the sums, not averaged over the items: a surcharge of 10.00 on one of two lines
// of 100.00 and 50.00 gives 6.667.
Currency TVendaDto::GetPAcrescimoTotal() const { return Percentual(GetVAcrescimoTotal(), GetSubTotal(true)); }
Currency TVendaDto::GetPDescontoTotal() const { return Percentual(GetVDescontoTotal(), GetSubTotal(true)); }
