// The commissions of the sale facade: the sale's commission and manager share, their spreading over the payment
// lines, the commission rows of the table-service and item modes, and the payables of outside commissions.
#include <string>

#include "base/value_helpers.h"
#include "database/program_state.h"
#include "platform/rtl/exception.h"
#include "sale/venda.h"
#include "sale/venda_util.h"

namespace {

// The rate is on a 0 to 100 scale: a base of 200 at 5 gives 10. Nothing is rounded to the cent
// here; callers that post or print the share round it themselves.
Currency Percentual(Currency base, Currency percentual) { return base * percentual / Currency(100); }

const char* const kErroLancarComissao = "Erro ao lançar comissão terceiros.";

// A payable of the operator, now, for the origin given.
void PrepararPagar(TLancamento& l, TTipoOrigem origem, int64_t idOrigem) {
  l.IdOperador = THelperString::ToIntegerDef(IdOperador);
  l.Origem = origem;
  l.IdOrigem = idOrigem;
  l.Tipo = tcDebito;
  l.DtLancamento = Now();
}

}  // namespace

// The mode decides what feeds the commission. Normal and ParcelaUnica add the items' product-group
// and price-table shares, the plan's rate and the salesperson's rate; Mesa takes the salesperson's
// rate alone; Item and Compartilhada add up the items' own salesperson shares. In Normal mode,
// item shares of 4 on a total of 200, with a plan at 1 and a salesperson at 3, give 4 + 2 + 6 =
// 12.
void TVenda::CalcularComissao() {
  TVendaDto& v = VendaPronta();
  const TTipoComissao modo = fTipoComissao;
  const bool normal = modo == TTipoComissao::Normal || modo == TTipoComissao::ParcelaUnica;
  const bool porItem = modo == TTipoComissao::Item || modo == TTipoComissao::Compartilhada;
  Currency comissao;
  for (const TItemVendaDto* i : v.Itens) {
    if (i->Cancelado == "S") continue;
    if (normal) comissao += i->GetVComissaoGrupoProdutos() + i->GetVComissaoTabelaPreco();
    if (porItem) comissao += i->GetVComissaoVendedor();
  }
  const Currency total = v.GetTotal(false, false, false);
  if (normal && v.PlanoVenda && v.PlanoVenda->IdPlanoVenda > 0) comissao += Percentual(total, v.PlanoVenda->Comissao);
  const bool doVendedor = normal || modo == TTipoComissao::Mesa;
  if (doVendedor) comissao += Percentual(total, v.Vendedor->Comissaovenda);
  v.Comissao = comissao;
  // The manager's rate applies to the commission, not to the sale: a commission of 12 at 10 gives
  // 1.20.
  if (doVendedor && v.Vendedor->Idgerente > 0)
    v.ComissaoGerente = Percentual(v.Comissao, v.Vendedor->Comissaogerente);
}

// Spreads the commission over the participating lines in proportion to their value, in whole
// cents, and gives the rounding difference to the largest line. It reads v.Comissao and
// v.ComissaoGerente, so CalcularComissao or whoever sets them must have run first.
void TVenda::RatearComissao() {
  TVendaDto& v = VendaPronta();
  if (v.Comissao <= 0 || !fLstFormaPgto) return;
  // The first participating line with a positive value carries everything. When there is none,
  // control falls through to the proportional spreading.
  if (fTipoComissao == TTipoComissao::ParcelaUnica) {
    for (TFormaPgtoDto* f : *fLstFormaPgto)
      if (f->Valor > 0 && f->RatearComissao) {
        f->Comissao = v.Comissao;
        f->ComissaoGerente = v.ComissaoGerente;
        return;
      }
  }
  Currency base;
  for (const TFormaPgtoDto* f : *fLstFormaPgto)
    if (f->RatearComissao) base += f->Valor;
  // No line takes part: nothing to spread over.
  if (base == 0) return;
  const Currency razao = v.Comissao / base;
  const Currency razaoGerente = v.ComissaoGerente / base;
  Currency soma, somaGerente;
  TFormaPgtoDto* maior = nullptr;
  for (TFormaPgtoDto* f : *fLstFormaPgto) {
    if (!f->RatearComissao) continue;
    // Past the commission the walk writes zero shares, so that no share of an earlier spreading stays behind.
    const bool alcancado = soma <= v.Comissao;
    f->Comissao = alcancado ? Arredondar(razao * f->Valor, 2) : Currency();
    f->ComissaoGerente = alcancado ? Arredondar(f->Valor * razaoGerente, 2) : Currency();
    if (!alcancado) continue;
    // The comparison is strict, so among equal lines the first one takes the rounding difference.
    if (!maior || f->Valor > maior->Valor) maior = f;
    soma += f->Comissao;
    somaGerente += f->ComissaoGerente;
  }
  if (!maior) return;
  // The difference can have either sign. A commission of 10 over three lines of 100 gives 3 x 3.33
  // = 9.99, so the first line ends at 3.34; a commission of 20 gives 3 x 6.67 = 20.01, so it ends
  // at 6.66.
  if (v.Comissao != soma) maior->Comissao += v.Comissao - soma;
  if (v.ComissaoGerente != somaGerente) maior->ComissaoGerente += v.ComissaoGerente - somaGerente;
}

namespace {

// Starts the row of one person, dated today and tied to the account idConta. The caller sets or
// adds up Valor.
std::unique_ptr<TComissaoDto> NovaComissao(const TVendaDto& v, int32_t idVendedor, int64_t idConta) {
  auto c = std::make_unique<TComissaoDto>();
  c->DtBase = Date();
  c->Historico = "Venda " + std::to_string(v.IdVenda);
  c->IdConta = idConta;
  c->IdVendedor = idVendedor;
  c->Status = 'A';
  c->Tipo = 'C';
  return c;
}

// An item counts when Cancelado is exactly "N" and it carries the service charge. exigeVendedor
// also asks for a salesperson id, which the callers need when they group rows by it.
bool ItemComissionado(const TItemVendaDto& i, bool exigeVendedor) {
  return i.Cancelado == "N" && i.CobrarTaxaServico && (!exigeVendedor || i.IdVendedor > 0);
}

}  // namespace

// Stops at the first row that fails. The ids of the rows written before it are already in
// idsGravados, which lets ApagarComissoesPontuacao delete them later. An empty list is a success.
TReturnBoolean TVenda::GravarLinhas(TListaComissaoDto& lista, std::vector<int64_t>& idsGravados) {
  TComissaoBlo blo(fConector);
  for (TComissaoDto* c : lista) {
    blo.SetComissao(c);
    TReturnBoolean r = blo.Gravar();
    if (r.HasError) return r;
    c->IdComissao = blo.Registro().IdComissao;
    idsGravados.push_back(c->IdComissao);
  }
  TReturnBoolean result;
  result.HasError = false;
  result.Value = true;
  return result;
}

TReturnBoolean TVenda::GravarComissaoMesa(int64_t idConta, std::vector<int64_t>& idsGravados) {
  TVendaDto& v = VendaPronta();
  TListaComissaoDto lista;
  // With the service charge on and no commission, the list stays empty and nothing is written.
  if (!(bTaxaServico && v.Comissao == 0)) {
    std::unique_ptr<TComissaoDto> c;
    if (fIdEntregador > 0) {
      c = NovaComissao(v, fIdEntregador, idConta);
      c->Valor = v.Comissao;
    } else {
      c = NovaComissao(v, v.Vendedor->Idpessoa(), idConta);
      // Each item is rounded before it is added, so the row can differ from the rate over the sum:
      // three items of 1.10 at 3 give 3 x 0.03 = 0.09, while 3.30 at 3 would round to 0.10.
      for (const TItemVendaDto* i : v.Itens)
        if (ItemComissionado(*i, false))
          c->Valor += Arredondar(Percentual(i->GetSubTotal(true), v.Vendedor->Comissaovenda), 2);
    }
    lista.Add(std::move(c));
  }
  return GravarLinhas(lista, idsGravados);
}

// Builds one row per salesperson found on the items and returns the sum of all parts, which
// GravarComissaoCompartilhada divides again.
Currency TVenda::SomarComissaoVendedor(TListaComissaoDto& lista, int64_t idConta) {
  const TVendaDto& v = GetDados();
  Currency pote;
  for (const TItemVendaDto* i : v.Itens) {
    if (!ItemComissionado(*i, true)) continue;
    // The item's own rate wins. Without one, the rate comes from the salesperson of the sale, even
    // if the item names another person.
    const Currency taxa = i->PComissaoVendedor > 0 ? i->PComissaoVendedor : v.Vendedor->Comissaovenda;
    const Currency parte = Arredondar(Percentual(i->GetSubTotal(true), taxa), 2);
    TComissaoDto* c = lista.Find(i->IdVendedor);
    if (!c) {
      c = NovaComissao(v, i->IdVendedor, idConta).release();
      lista.Add(c);
    }
    c->Valor += parte;
    pote += parte;
  }
  return pote;
}

TReturnBoolean TVenda::GravarComissaoItem(int64_t idConta, std::vector<int64_t>& idsGravados) {
  TVendaDto& v = VendaPronta();
  TListaComissaoDto lista;
  if (!(bTaxaServico && v.Comissao == 0)) SomarComissaoVendedor(lista, idConta);
  return GravarLinhas(lista, idsGravados);
}

TReturnBoolean TVenda::GravarComissaoCompartilhada(int64_t idConta, std::vector<int64_t>& idsGravados) {
  TVendaDto& v = VendaPronta();
  TListaComissaoDto lista;
  if (!(bTaxaServico && v.Comissao == 0)) {
    const Currency pote = SomarComissaoVendedor(lista, idConta);
    // Every salesperson of the items gets the same part of the pot, kept to four decimals.
    if (!lista.IsEmpty()) {
      // The sums per salesperson served to find the pot and who shares it, and are now
      // overwritten: 7.00 and 3.00 become 5.00 each. The check for an empty list also keeps the
      // division from a zero count.
      const Currency parte = pote / Currency(lista.Count());
      for (TComissaoDto* c : lista) c->Valor = parte;
    }
  }
  return GravarLinhas(lista, idsGravados);
}

// Turns an exception of the posting into a result, with its text after the general message. On
// failure HasError stays as Clear() left it.
TReturnBoolean TVenda::LancarPagar(TLancamento& lancamento) {
  TReturnBoolean result;
  result.Clear();
  std::string motivo;
  try {
    result.Value = lancamento.Lancar(scAberto, false);
  } catch (const std::exception& e) {
    result.Value = false;
    motivo = e.what();
  }
  if (result.Value)
    result.HasError = false;
  else
    result.Mensage = std::string(kErroLancarComissao) + (motivo.empty() ? "" : "\r" + motivo);
  return result;
}

TReturnBoolean TVenda::LancarComissaoTerceiros(TTipoOrigem origem, int64_t idOrigem) {
  TVendaDto& v = VendaPronta();
  TLancamento l;
  PrepararPagar(l, origem, idOrigem);
  if (v.Cliente->Idcontador > 0) l.IdPessoa = v.Cliente->Idcontador;
  l.Historico = "Comissão Terceiros Venda " + std::to_string(v.IdVenda);
  l.DtVencimento = Date();
  if (fLstFormaPgto && !fLstFormaPgto->IsEmpty()) {
    const TFormaPgtoDto& f = *(*fLstFormaPgto)[0];
    // The first payment line stands for the whole sale. Its posting code wins over its payment
    // code, and both fields get the same value.
    l.CodTipoPgLanc = l.CodTipoPg = f.CodTipoPgLanc.empty() ? f.CodTipoPg : f.CodTipoPgLanc;
  }
  l.Valor = v.GetComissao3();
  return LancarPagar(l);
}

TReturnBoolean TVenda::LancarComissaoRT(TTipoOrigem origem, int64_t idOrigem) {
  TVendaDto& v = VendaPronta();
  TLancamento l;
  PrepararPagar(l, origem, idOrigem);
  l.IdPessoa = v.IdPessoaRT;
  l.Historico = "RT Venda " + std::to_string(v.IdVenda) + " Dt. Venda: " +
                THelperDate::ToStringOrEmpty(DateOf(v.DtVenda), "DD/MM/YYYY") +
                " - Cód. Vendedor: " + std::to_string(v.Vendedor->Idpessoa());
  if (fLstFormaPgto && !fLstFormaPgto->IsEmpty()) l.CodTipoPg = (*fLstFormaPgto)[0]->CodTipoPg;
  // Falls due a month from today, whereas LancarComissaoTerceiros posts a payable due the same
  // day.
  l.DtVencimento = SomarMeses(Date(), 1);
  l.Valor = v.VRT;
  return LancarPagar(l);
}
