/*
 * Keeps one sale in memory while it is put together and paid. The record lives in fVendaBlo;
 * methods that change it reach it through VendaPronta, which refuses when there is none. NewVenda
 * and SelectVenda both start from Clear, so nothing of the previous sale carries over. Changes to
 * items, discounts, surcharges and the service fee end in RecalcularPlano, which keeps the payment
 * plan in step in Pedidos mode. SetPagamento belongs after those changes, because it measures the
 * payment lines against the sale's total at the moment of the call.
 */
#include "sale/venda.h"

#include <algorithm>
#include <map>
#include <string>

#include "base/text_routines.h"
#include "base/value_helpers.h"
#include "database/connection_factory.h"
#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "entities/calculo.h"
#include "entities/financeiro.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "sale/venda_util.h"

namespace {

// The stock of the product at the location from the effective movements' items that move stock, less what the
// kits of that location hold; 0 for a product that is not traded while own production is not computed.
Currency EstoqueLocal(db::TConnection& conector, int64_t idProduto, int32_t idEstoque) {
  // Movements of mode 'E' add and the others subtract, so 10 in, 4 out and 1 held by kits give 5.
  // The LEFT JOIN keeps items whose CFOP is not in cfops; an inner join would drop them from the
  // balance. A missing CALCULAR_PRODUCAO_PROPRIA setting counts as 'N'.
  db::TQuery q(conector,
               "SELECT\n"
               "  CASE WHEN COALESCE((SELECT UPPER(c.valor) FROM configuracoes c WHERE UPPER(c.grupo) = 'ESTOQUE'\n"
               "                        AND UPPER(c.chave) = 'CALCULAR_PRODUCAO_PROPRIA' LIMIT 1), 'N') = 'N'\n"
               "            AND COALESCE(p.tpManufatura, '') <> 'T' THEN 0\n"
               "  ELSE COALESCE((SELECT SUM(IF(m.modoMov = 'E', i.qtde, -i.qtde))\n"
               "                   FROM itens i\n"
               "                   JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
               "                   LEFT JOIN cfops f ON f.codCfop = i.codCfop\n"
               "                  WHERE i.idProduto = :idProduto AND i.idEstoque = :idEstoque AND i.cancelado = 'N'\n"
               "                    AND m.stMov = 'E' AND (f.codCfop IS NULL OR f.estoque = 0)), 0)\n"
               "     - COALESCE((SELECT SUM(ic.qtde) FROM itens_composicao ic\n"
               "                  WHERE ic.idProduto = :idProduto AND ic.idEstoque = :idEstoque), 0)\n"
               "  END AS estoque\n"
               "FROM produtos p\n"
               "WHERE p.idProduto = :idProduto");
  q.ParamByName("idProduto") = Variant(idProduto);
  q.ParamByName("idEstoque") = Variant(idEstoque);
  q.Open();
  // A product key without a row in produtos yields no record and counts as zero stock.
  if (q.Eof() || q.IsNull(0)) return Currency();
  return q.Field(0).AsCurrency();
}

}  // namespace

TVenda::TVenda(db::TConnection& aConector, TModoVenda pTipoVenda)
    : fConector(aConector),
      fVendaBlo(std::make_unique<TVendaBlo>(aConector)),
      fMovimentacaoBlo(std::make_unique<TMovimentacaoBlo>(&aConector)),
      fServicoBlo(std::make_unique<TServicoBlo>(&aConector)),
      fSatDto(std::make_unique<sat::TSATDto>()),
      fTipoVenda(pTipoVenda) {
  // Virtual dispatch does not reach a descendant during construction: this runs TVenda's own
  // Clear, and a descendant has to initialise its own fields.
  Clear();
}

TVenda::TVenda(TModoVenda pTipoVenda) : TVenda(TConnectionFactory::GetInstance(), pTipoVenda) {}

TVenda::~TVenda() = default;

void TVenda::Clear() {
  if (fVendaBlo) fVendaBlo->Clear();
  CobrancasPix.clear();
  fSatDto->Clear();
  EsquecerFinalizacao();
  fVendaGravadaParaCFe = false;
  fVTroco = 0;
  fTrocoFormas.clear();
  bTaxaServico = false;
  fTipoComissao = TTipoComissao::Normal;
  fIdEntregador = 0;
  fPagamentoParcial = false;
  // A list of the caller's is only let go: its lines and its life are the caller's.
  if (fLstPropria) fLstPropria->Clear();
  // With the caller's list let go, the pointer returns to the facade's own emptied list, or to
  // null when none was ever made. Readers of fLstFormaPgto therefore have to allow for null.
  fLstFormaPgto = fLstPropria.get();
}

bool TVenda::NewVenda() {
  Clear();
  // The previous own list is destroyed here, so a pointer taken earlier from GetListaFormaPgto
  // must not be used after NewVenda.
  fLstPropria = std::make_unique<TListaFormaPgto>(true);
  fLstFormaPgto = fLstPropria.get();
  return true;
}

bool TVenda::SelectVenda(int64_t id) {
  Clear();
  // Checked before loading, so that a facade without a record raises the usual message. Whether
  // the sale was found is then judged by its key alone.
  VendaPronta();
  fVendaBlo->SelectVenda(id);
  return GetDados().IdVenda > 0;
}

// The guard for every method that changes the sale. GetDados returns the same record without this
// check, so its callers rely on the record being there.
TVendaDto& TVenda::VendaPronta() const {
  if (!fVendaBlo || !fVendaBlo->Registro()) throw EPropertyError("Selecione uma venda.");
  return *fVendaBlo->Registro();
}

void TVenda::ConferirItem(bool presente) {
  if (!presente) throw EParamError("O items está em branco.");
}

void TVenda::RecalcularPlano() {
  // Passing true derives the down payment from the plan's minimum again, so an amount given to
  // SetEntrada lasts only until the next change of items or values.
  if (fTipoVenda == TModoVenda::Pedidos) CalcularPlanoVenda(true);
}

bool TVenda::GetVFPe() const {
  if (!fLstFormaPgto) return false;
  for (const TFormaPgtoDto* f : *fLstFormaPgto)
    if (f->Valor != 0 && !f->IdPagamento.empty()) return true;
  return false;
}

// Zero without a list. After SetPagamento the lines are already reduced by the change, so this is
// what the sale keeps and not what the customer handed over.
Currency TVenda::SomarFormasPgto() const {
  Currency soma;
  if (fLstFormaPgto)
    for (const TFormaPgtoDto* f : *fLstFormaPgto) soma += f->Valor;
  return soma;
}

bool TVenda::CriarMovimentacao() const {
  for (const TItemVendaDto* i : GetDados().Itens)
    if (i->Cancelado == "N" && i->Tipo != "S") return true;
  return false;
}

bool TVenda::CriarServico() const {
  for (const TItemVendaDto* i : GetDados().Itens)
    if (i->Cancelado == "N" && i->Tipo == "S") return true;
  return false;
}

// ---- Items ----

TReturnInteger TVenda::AddItem(std::unique_ptr<TItemVendaDto> item) {
  TVendaDto& v = VendaPronta();
  ConferirItem(item != nullptr);
  TReturnInteger result;
  result.Clear();
  int32_t maior = 0;
  // Takes the largest number and not the count, because deletions leave gaps: items 1, 2 and 5
  // make the next one 6, and an empty list starts at 1.
  for (const TItemVendaDto* i : v.Itens) maior = std::max(maior, i->IdItem);
  item->IdItem = maior + 1;
  item->DtInclusao = Date();
  result.Value = v.Itens.Add(std::move(item));
  result.HasError = false;
  RecalcularPlano();
  return result;
}

int32_t TVenda::DeletarItem(TItemVendaDto* item) {
  TVendaDto& v = VendaPronta();
  ConferirItem(item != nullptr);
  const int indice = v.Itens.IndexOf(item);
  if (indice < 0) return -1;
  // Only a sale with a key can have stored rows to remove. The number is read before Delete, which
  // frees the item.
  if (v.IdVenda > 0 && item->IdItem > 0) v.DeleteItems.push_back(item->IdItem);
  v.Itens.Delete(indice);
  RecalcularPlano();
  return indice;
}

void TVenda::EditarItem(std::unique_ptr<TItemVendaDto> item) {
  TVendaDto& v = VendaPronta();
  ConferirItem(item != nullptr);
  TItemVendaDto* atual = v.Itens.Find(item->IdItem);
  ConferirItem(atual != nullptr);
  const int indice = v.Itens.IndexOf(atual);
  // The old number is recorded for deletion although the replacement carries the same one; the
  // replacement goes in as a new entry at the old index, so the order on screen and on paper
  // holds.
  if (v.IdVenda > 0 && atual->IdItem > 0) v.DeleteItems.push_back(atual->IdItem);
  v.Itens.Delete(indice);
  v.Itens.Insert(indice, item.release());
  RecalcularPlano();
}

void TVenda::CancelItem(const TItemVendaDto* item) {
  TVendaDto& v = VendaPronta();
  ConferirItem(item != nullptr);
  // Looked up by number, so the caller may pass a copy; the mark is set on the list's own item.
  TItemVendaDto* atual = v.Itens.Find(item->IdItem);
  ConferirItem(atual != nullptr);
  atual->Cancelado = 'S';
  RecalcularPlano();
}

void TVenda::LimparItensDeletados() { VendaPronta().DeleteItems.clear(); }

// ---- Apportionment ----

void TVenda::Ratear(Currency valor, bool percentual, bool comPromocionais, TCampoRateio campo, int decimais,
                    bool Zerar) {
  TVendaDto& v = VendaPronta();
  // With Zerar a value of 0 goes on, which is how a caller wipes the items' discounts and
  // surcharges.
  if (!Zerar && valor == 0) return;
  auto participa = [&](const TItemVendaDto* i) {
    return i->Cancelado == "N" && (comPromocionais || i->Promocional == "N");
  };
  Currency base;
  for (const TItemVendaDto* i : v.Itens)
    if (participa(i)) base += i->GetSubTotal(true);
  // No item takes part: there is nothing to spread over.
  if (base == 0) return;
  // Percentages multiply before they divide, so that no decimal of the rate is lost.
  const Currency total = percentual ? Arredondar(valor * base / Currency(100), decimais) : valor;
  // A ratio holds only the decimals of a Currency and each share is rounded as well, so the shares
  // may miss the total; the last step of this method settles the difference.
  const Currency razao = percentual ? Currency() : valor / base;
  auto campoDe = [campo](TItemVendaDto* i) -> Currency& {
    switch (campo) {
      case TCampoRateio::Acrescimo: return i->VAcrRateio;
      case TCampoRateio::Desconto: return i->VDesRateio;
      case TCampoRateio::Taxa: return i->VTaxaRateio;
      case TCampoRateio::Juros: break;
    }
    return i->VJuros;
  };
  Currency soma;
  TItemVendaDto* maior = nullptr;
  for (TItemVendaDto* i : v.Itens) {
    // An item that takes no part keeps the shares it had, even with Zerar.
    if (!participa(i)) continue;
    // Read before the item's own discounts are cleared below, so that it matches what went into
    // base.
    const Currency subTotal = i->GetSubTotal(true);
    Currency parte = Arredondar(percentual ? valor * subTotal / Currency(100) : razao * subTotal, decimais);
    if (Zerar) {
      i->VTaxaRateio = 0;
      i->PAcrescimo = 0;
      i->VAcrescimo = 0;
      i->PDesconto = 0;
      i->VDesconto = 0;
    }
    // Past the value the walk writes zero shares, so that no share of an earlier spreading stays behind.
    const bool alcancado = soma <= total;
    // The test uses the sum before this item, so one share may still overshoot. Spreading 0.03
    // over five items of 1.00 gives 0.01 to the first four; the sum is then 0.04 and the fifth
    // gets 0.
    if (!alcancado) parte = 0;
    campoDe(i) = parte;
    // Discount and surcharge shares exclude each other: spreading one removes the other from the
    // items that take part.
    if (campo == TCampoRateio::Acrescimo) i->VDesRateio = 0;
    if (campo == TCampoRateio::Desconto) i->VAcrRateio = 0;
    if (!alcancado) continue;
    // The strict comparison leaves a tie with the earlier item.
    if (!maior || subTotal > maior->GetSubTotal(true)) maior = i;
    soma += parte;
  }
  // The difference may have either sign. 10.00 over three items of 10.00 gives 3.33 each, and the
  // missing 0.01 makes the first 3.34; in the case of 0.03 over five items, the first gives its
  // 0.01 back.
  if (soma != total && maior) campoDe(maior) += total - soma;
}

void TVenda::SetValAcrescimo(Currency valor, bool Zerar) {
  VendaPronta();
  if (valor < 0) throw EParamError("O valor do Acréscimo deve ser maior ou igual a zero.");
  Ratear(valor, false, false, TCampoRateio::Acrescimo, Zerar ? 3 : 2, Zerar);
  RecalcularPlano();
}

void TVenda::SetValDesconto(Currency valor, bool Zerar) {
  TVendaDto& v = VendaPronta();
  if (valor < 0) throw EParamError("O valor do Desconto deve ser maior ou igual a zero.");
  if (valor > v.GetSubTotal(true)) throw EParamError("O valor do desconto é maior que o valor da venda.");
  Ratear(valor, false, false, TCampoRateio::Desconto, Zerar ? 3 : 2, Zerar);
  RecalcularPlano();
}

void TVenda::SetPerAcrescimo(Currency valor, bool Zerar) {
  VendaPronta();
  if (valor < 0) throw EParamError("A porcentagem do Acréscimo deve ser maior ou igual a zero.");
  // Here promotional items take part too: 10 percent over subtotals of 50 and 30 gives shares of 5
  // and 3.
  Ratear(valor, true, true, TCampoRateio::Acrescimo, Zerar ? 3 : 2, Zerar);
  RecalcularPlano();
}

void TVenda::SetPerDesconto(Currency valor, bool Zerar) {
  VendaPronta();
  if (valor < 0) throw EParamError("A porcentagem do Desconto deve ser maior ou igual a zero.");
  if (valor > Currency::Parse("99.99")) throw EParamError("A porcentagem desconto é maior que o valor da venda.");
  Ratear(valor, true, true, TCampoRateio::Desconto, Zerar ? 3 : 2, Zerar);
  RecalcularPlano();
}

void TVenda::SetComissaoTaxa(Currency valor) {
  // Outside service-fee mode the call is ignored without an error, so SetTaxaServico(true) has to
  // come first; Clear switches the mode off again.
  if (!bTaxaServico) return;
  TVendaDto& v = VendaPronta();
  if (valor < 0) throw EParamError("O valor da taxa deve ser maior ou igual a zero.");
  // At the table the service fee is what the sale pays as commission.
  v.Comissao = valor;
  Ratear(valor, false, true, TCampoRateio::Taxa, 2, false);
  RecalcularPlano();
}

void TVenda::RatearJuros(Currency valor) {
  VendaPronta();
  if (valor < 0) throw EParamError("O valor do juros deve ser maior ou igual a zero.");
  // The plan is not recomputed, unlike after the other apportionments: CalcularPlanoVenda works
  // out the interest itself from the capital.
  Ratear(valor, false, true, TCampoRateio::Juros, 2, false);
}

// ---- Payment plan ----

void TVenda::SetPlanoVenda(TPlanoVendasDto* plano) {
  TVendaDto& v = VendaPronta();
  if (!plano) throw EParamError("Informe o plano de vendas");
  // The sale keeps a copy in its own plan record: the caller's plan may go before the sale does.
  if (v.PlanoVenda != plano) *v.PlanoVenda = *plano;
  // Figures of the previous plan are cleared first, because the calculation below does not
  // overwrite all of them in every case: without instalments VParcela keeps what it held.
  v.VEntrada = 0;
  v.VParcela = 0;
  v.QtdeParcelas = plano->GetQtdeParcelas();
  v.PJuros = plano->Juros;
  v.VJuros = 0;
  v.Intervalo = plano->Intervalo;
  v.Entrada = plano->EntradaMin > 0 ? 'S' : 'N';
  if (fTipoVenda == TModoVenda::Pedidos && !fLstFormaPgto) {
    fLstPropria = std::make_unique<TListaFormaPgto>(true);
    fLstFormaPgto = fLstPropria.get();
  }
  // Called directly and not through RecalcularPlano, so choosing a plan computes it in every mode.
  CalcularPlanoVenda(true);
}

void TVenda::SetEntrada(Currency valor) {
  TVendaDto& v = VendaPronta();
  v.VEntrada = Arredondar(valor, 2);
  v.Entrada = valor != 0 ? 'S' : 'N';
  // False keeps the amount just given; only a plan without instalments still replaces it with its
  // own minimum.
  if (fTipoVenda == TModoVenda::Pedidos) CalcularPlanoVenda(false);
}

void TVenda::CalcularPlanoVenda(bool RecalcularEntrada) {
  TVendaDto& v = VendaPronta();
  if (!v.PlanoVenda || v.PlanoVenda->IdPlanoVenda <= 0) return;
  // Without instalments the down payment is all there is, so it is forced on and derived from the
  // plan whatever the caller asked.
  if (v.QtdeParcelas == 0) {
    v.Entrada = "S";
    RecalcularEntrada = true;
  }
  if (v.Entrada == "S" && RecalcularEntrada)
    v.VEntrada = Arredondar(v.GetTotal(true, false, false) * v.PlanoVenda->EntradaMin / Currency(100), 2);
  // The down payment has to be settled by now, since the interest depends on it. With a capital of
  // 1000 and an EntradaMin of 20, VEntrada is 200.
  TCalcularParcelamento calculo;
  calculo.ComEntrada = v.Entrada == "S";
  calculo.Quantidade = static_cast<int32_t>(v.QtdeParcelas);
  calculo.PerJuros = v.PJuros;
  calculo.Capital = v.GetTotal(true, false, false);
  calculo.Entrada = v.VEntrada;
  calculo.CalcularComJurosComposto();
  v.VJuros = calculo.ValJuros;
  // Also guards the division. A total of 1040 with 200 down and 4 instalments gives 210 each.
  if (v.QtdeParcelas > 0)
    v.VParcela = (v.GetTotal(true, true, false) - v.VEntrada) / Currency(static_cast<int>(v.QtdeParcelas));
  if (v.PRT > 0) v.VRT = v.GetTotal(false, false, false) * v.PRT / Currency(100);
}

// ---- Payment lines ----

void TVenda::SetPagamento(TListaFormaPgto* lst) {
  TVendaDto& v = VendaPronta();
  const Currency total = v.GetTotal(true, true, true);
  // Reset before any refusal, so a refused call also forgets the change of an earlier one, while
  // fLstFormaPgto still points to the earlier list.
  fVTroco = 0;
  fTrocoFormas.clear();
  if (!lst) throw EParamError("Forma de pagamento em branco");
  Currency pago, entrada;
  for (const TFormaPgtoDto* f : *lst) {
    pago += f->Valor;
    if (f->Tipo == TTipoFormaPgto::Entrada || f->Tipo == TTipoFormaPgto::Credito) entrada += f->Valor;
  }
  // One cent short is tolerated: for a total of 100.00, 99.99 passes and 99.98 is refused. A
  // partial payment skips the test.
  if (!fPagamentoParcial && total - pago > Currency::Parse("0.01"))
    throw EParamError("A soma das formas de pagamento é MENOR que o valor total da venda.");
  if (pago > total) {
    const Currency troco = pago - total;
    // Change can only be given out of money received now, so instalments cannot produce it. This
    // refusal comes before any line is altered.
    if (troco > entrada)
      throw EPropertyError(
          "O valor do troco é maior que o valor da entrada, por favor reduza o valor do parcelamento.");
    fVTroco = troco;
    int indice = -1;
    // The first line that can bear the whole change takes it, whatever its type: lines of 50 and
    // 70 for a total of 100 become 30 and 70. The caller's lines are altered for good, so the same
    // list passed again for the same total shows no change.
    for (int i = 0; i < lst->Count() && indice < 0; ++i)
      if ((*lst)[i]->Valor >= troco) indice = i;
    if (indice >= 0) {
      (*lst)[indice]->Valor -= troco;
      fTrocoFormas.push_back({indice, troco});
    } else {
      // No single line holds the change: it comes off the down-payment lines in order, whose sum holds it.
      Currency resta = troco;
      for (int i = 0; i < lst->Count() && resta > 0; ++i) {
        TFormaPgtoDto& f = *(*lst)[i];
        if (f.Tipo != TTipoFormaPgto::Entrada && f.Tipo != TTipoFormaPgto::Credito) continue;
        // For a total of 10 paid with three down-payment lines of 8, the change of 14 takes 8 from
        // the first and 6 from the second, leaving 0, 2 and 8.
        const Currency parte = std::min(f.Valor, resta);
        if (parte <= 0) continue;
        f.Valor -= parte;
        resta -= parte;
        fTrocoFormas.push_back({i, parte});
      }
    }
  }
  // Stored only once everything was accepted. The pointer is not owned, so the list must live
  // until Clear or another SetPagamento.
  fLstFormaPgto = lst;
}

// ---- Customer, salesperson, modes ----

void TVenda::SetCliente(int32_t id) {
  TVendaDto& v = VendaPronta();
  if (id < 0) throw EParamError("A ID do cliente deve ser maior ou igual a zero.");
  v.Cliente->SetIdpessoa(id);
}

void TVenda::SetVendedor(int32_t id) {
  TVendaDto& v = VendaPronta();
  if (id < 0) throw EParamError("A ID do vendedor deve ser maior ou igual a zero.");
  v.Vendedor->SetIdpessoa(id);
}

void TVenda::SetEntregador(int32_t id) {
  if (bTaxaServico) fIdEntregador = id;
}

void TVenda::SetReceiturario(TReturnBoolean& /*result*/) {
  throw ENotImplemented("TVenda.SetReceiturario: implementado apenas pelos descendentes");
}

// ---- Stock ----

TReturnBoolean TVenda::VerificarEstoque() {
  TReturnBoolean result;
  result.Clear();
  try {
    TVendaDto& v = VendaPronta();
    // With the setting off the sale passes without a look at the stock; when the setting is
    // absent, the default is to check.
    if (!GetConfig("InfoGeral", "BloquearEstoqueNegativo", Variant(true), fConector).AsBoolean()) {
      result.HasError = false;
      result.Value = true;
      return result;
    }
    struct TGrupo {
      int64_t IdProduto;
      int32_t IdItem;
      int32_t IdEstoque;
      Currency Qtde;
    };
    // Quantities are added up per product, because two items of 3 and 4 may each fit a stock of 5
    // while their sum of 7 does not. A group keeps the item number and location of its first item.
    std::vector<TGrupo> grupos;
    for (const TItemVendaDto* i : v.Itens) {
      if (i->Cancelado == "S") continue;
      auto g = std::find_if(grupos.begin(), grupos.end(), [&](const TGrupo& x) { return x.IdProduto == i->IdProduto; });
      if (g == grupos.end())
        grupos.push_back({i->IdProduto, i->IdItem, i->IdEstoque, i->Qtde});
      else
        g->Qtde += i->Qtde;
    }
    struct TProduto {
      std::string Nome, TpManufatura;
      Currency Estoque;
    };
    std::map<int64_t, TProduto> produtos;
    // An empty IN list is not valid SQL, so a sale without active items skips the query.
    if (!grupos.empty()) {
      std::string chaves;
      for (size_t n = 0; n < grupos.size(); ++n) chaves += (n ? ", :p" : ":p") + std::to_string(n);
      db::TQuery q(fConector,
                   "SELECT p.idProduto, p.nome, p.tpManufatura, pe.estoque\n"
                   "FROM produtos p\n"
                   "LEFT JOIN produtos_estoque pe ON pe.idProduto = p.idProduto\n"
                   "WHERE p.idProduto IN (" + chaves + ")");
      for (size_t n = 0; n < grupos.size(); ++n)
        q.ParamByName(Concat("p", std::to_string(n))) = Variant(grupos[n].IdProduto);
      for (q.Open(); !q.Eof(); q.Next()) {
        TProduto& p = produtos[q.FieldByName("idProduto").AsInt64()];
        p.Nome = q.FieldByName("nome").AsString();
        p.TpManufatura = q.FieldByName("tpManufatura").AsString();
        const Variant& e = q.FieldByName("estoque");
        // The LEFT JOIN also returns products without a stock row; their null counts as zero.
        p.Estoque = e.IsNull() ? Currency() : e.AsCurrency();
      }
    }
    const bool producaoPropria =
        GetConfig("Estoque", "CALCULAR_PRODUCAO_PROPRIA", Variant("N"), fConector).AsString() == "S";
    for (const TGrupo& g : grupos) {
      auto p = produtos.find(g.IdProduto);
      if (p == produtos.end()) continue;
      const std::string& tipo = p->second.TpManufatura;
      // Only type "T", and "P" when own production is computed, are held to their stock; other
      // products pass unchecked.
      if (!(tipo == "T" || (tipo == "P" && producaoPropria))) continue;
      const Currency estoque = gEstoquePorLocal ? EstoqueLocal(fConector, g.IdProduto, g.IdEstoque) : p->second.Estoque;
      // Stock equal to the quantity is enough. The first shortage ends the check, so later ones go
      // unreported, and HasError and Value stay as Clear left them. A stock of 5 against 7 sold is
      // reported as 2.
      if (estoque < g.Qtde) {
        const Currency falta = estoque - g.Qtde;
        result.Mensage = "A venda ultrapassou o estoque do item " + std::to_string(g.IdItem) + " produto [" +
                         std::to_string(g.IdProduto) + "] " + p->second.Nome + " em " +
                         THelperCurrency::ToString(falta < 0 ? -falta : falta);
        return result;
      }
    }
    result.HasError = false;
    result.Value = true;
  } catch (const std::exception& e) {
    // Covers the missing sale as well, since VendaPronta is called inside the try.
    result.HasError = true;
    result.Value = false;
    result.Mensage = e.what();
  }
  return result;
}

// ---- Observation ----

void TVenda::GerarOBS() {
  TVendaDto& v = VendaPronta();
  std::string texto = "Operador: " + IdOperador + " " + NomeOperador;
  if (v.Vendedor && v.Vendedor->Idpessoa() > 0)
    texto += "\rVendedor: " + std::to_string(v.Vendedor->Idpessoa()) + " " + v.Vendedor->Razaosocial;
  // Only a customer without a key is written out by name; a blank name adds no line.
  if (v.Cliente && v.Cliente->Idpessoa() == 0) {
    const std::string nome = Trim(v.Cliente->Razaosocial);
    if (!nome.empty()) texto += "\rCliente: " + nome;
  }
  // A finish tried again after a failed attempt finds its text already there.
  if (v.Obs.find(texto) != std::string::npos) return;
  // Appended after a space, so an observation already typed is kept.
  v.Obs = v.Obs + " " + texto;
}
