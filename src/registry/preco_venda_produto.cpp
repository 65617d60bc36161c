/*
 * Feeds a product's percentages to TCalculaPrecoVenda, runs it forwards or backwards, and copies
 * the amounts out for the row and the panel. The inputs must all be set before either calculation
 * runs.
 */
#include "registry/preco_venda_produto.h"

#include "base/value_helpers.h"
#include "entities/financeiro.h"

namespace preco_venda_produto {

TResultadoPreco CalcularPreco(const TPrecoProduto& p, bool inverso) {
  TResultadoPreco r;
  // With the box ticked the rates are summed, so 18 + 1.65 + 7.6 with the others 0 gives 27.25;
  // otherwise the row's own percentage is kept. The purchase sum leaves out IPI, which enters
  // separately through SetIPIPer.
  r.PImpVenda = p.ObterImpVenda ? p.PSN + p.PICMS + p.PIPI + p.PCOFINS + p.PPIS : p.PImpVenda;
  r.PImpCompra = p.ObterImpCompra ? p.PICMSEnt + p.PCOFINSEnt + p.PPISEnt : p.PImpCompra;
  TCalculaPrecoVenda c;
  c.SetPrecoCompra(p.ValCompra);
  c.SetDescontoPer(p.PDescontoComp);
  c.SetFretePer(p.PFrete);
  c.SetSeguroPer(p.PSeguro);
  c.SetOutrasDespPer(p.POutrDesp);
  c.SetIPIPer(p.PIPIEnt);
  c.SetAgregacaoPer(p.PAgregacao);
  c.SetImpCompraPer(r.PImpCompra);
  c.SetImpVendaPer(r.PImpVenda);
  c.SetCustoPer(p.PCusto);
  c.SetComissaoPer(p.PComissao);
  c.SetLucroPer(p.PLucro);
  r.PLucro = p.PLucro;
  if (inverso) {
    c.SetPrecoVenda(p.ValVenda);
    c.CalculoInverso();
    // A margin of exactly 0 is accepted. Below 0, the stored margin goes back in and the forward
    // calculation replaces the typed sale price.
    if (c.LucroPer() < Currency(0)) {
      r.MargemRecusada = true;
      c.SetLucroPer(p.PLucro);
      c.CalculoEspecial();
    }
    r.PLucro = c.LucroPer();
  } else {
    c.CalculoEspecial();
  }
  r.ValCompra = c.PrecoCompra();
  r.DescontoVal = c.DescontoVal();
  r.FreteVal = c.FreteVal();
  r.SeguroVal = c.SeguroVal();
  r.OutrasDespVal = c.OutrasDespVal();
  r.IPIVal = c.IPIVal();
  r.AgregacaoVal = c.AgregacaoVal();
  r.ImpCompraVal = c.ImpCompraVal();
  r.ValAquisicao = c.ValorAquisicao();
  r.CustoVal = c.CustoVal();
  r.ComissaoVal = c.ComissaoVal();
  r.Custo = c.CustoVal();
  r.LucroVal = c.LucroVal();
  r.ImpVendaVal = c.ImpVendaVal();
  r.ValVenda = c.PrecoVenda();
  // What is left of the price: 100 less 27 tax, 50 acquisition, 5 cost and 3 commission gives 15.
  r.LucroReal = c.PrecoVenda() - c.ImpVendaVal() - c.ValorAquisicao() - c.CustoVal() - c.ComissaoVal();
  return r;
}

std::string TextoValor(Currency valor) { return THelperFloat::ToStringF(valor, TFloatFormat::ffFixed, 3); }

}  // namespace preco_venda_produto
