/*
 * Turns a CF-e receipt held in memory into the pipe-separated lines of the accounting export. A
 * caller fills a receipt with its items, fiscal groups and payments; TCpeDto::GetRegistros then
 * writes the receipt's own line and appends what its children's GetRegistros return. Receipt
 * totals are computed from the items on each call, so they follow later changes to an item. The
 * company's tax regime is given to items and groups at construction and decides which of their
 * fields carry a value.
 */
#include "accounting/dto_cpe.h"

#include <algorithm>

#include "entities/calculo.h"

namespace fortes {

namespace {

// Rates are held as percentages, so a product of base and rate is divided by this to give an
// amount.
const Currency kCem(100);

// Base x rate / 100 to two decimals.
Currency Imposto(Currency base, Currency aliquota) {
  // The -2 asks for two decimals. A base of 33.33 at 7 gives 233.31, then 2.3331, then 2.33.
  return Currency::FromDouble(TCalculo::Arredondamento((base * aliquota / kCem).ToDouble(), -2));
}

// Situations that carry their own ICMS base and rate. TPceDto::GetValorIcms and the CFI line both
// test it, so a code added here changes both.
bool CstComIcms(int32_t cst) { return cst == 0 || cst == 20 || cst == 101 || cst == 201; }

// A record must stay on one line, so typed breaks have to go. They are dropped without a space in
// their place: "a\r\nb" becomes "ab".
std::string SemQuebras(std::string texto) {
  texto.erase(std::remove_if(texto.begin(), texto.end(), [](char c) { return c == '\r' || c == '\n'; }), texto.end());
  return texto;
}

// Bare separators for n fields left empty, which keep later fields in their positions: Vazios(3)
// is "|||". n must not be negative, since the cast would make it a huge size.
std::string Vazios(int n) { return std::string(static_cast<size_t>(n), '|'); }

}  // namespace

// ---- PCE ----

TPceDto::TPceDto(bool ehSimples) : fEhSimples(ehSimples) { Clear(); }

// The constructor calls this too. fEhSimples is left alone, so a cleared item keeps its regime.
void TPceDto::Clear() {
  Produto = 0;
  Quantidade = ValorBruto = Valordesconto = OutrasDespesas = Acrescimo = Currency();
  Unidademedida.clear();
  Cfop = Origem = Csosn = CstB = CstCofins = CstPis = NaturezareceitaCofins = NaturezareceitaPis = 0;
  Basecalculo = Aliquota = BasecalculoCofins = AliquotaCofinsPer = AliquotaCofinsVal = Currency();
  BasecalculoPis = AliquotaPisPer = AliquotaPisVal = Currency();
  TipocalculoCofins = TipocalculoPis = TTipoCalculoPce::Sem;
  CodigoContabil.clear();
  ExclusaoBCPisCofins = false;
}

// A gross of 100 with discount 10, surcharge 2 and other expenses 3 gives 95.
Currency TPceDto::GetValorLiquido() const { return ValorBruto - Valordesconto + Acrescimo + OutrasDespesas; }

// Returns zero for other situations even when a base and rate are filled in. With CstB 0, 200 at
// 18 gives 36.
Currency TPceDto::GetValorIcms() const { return CstComIcms(CstB) ? Imposto(Basecalculo, Aliquota) : Currency(); }

// Uses the stored base, without the gross-value fallback of GetRegistros, and the percentage rate;
// AliquotaCofinsVal plays no part.
Currency TPceDto::GetValorCofins() const { return Imposto(BasecalculoCofins, AliquotaCofinsPer); }

Currency TPceDto::GetValorPis() const { return Imposto(BasecalculoPis, AliquotaPisPer); }

std::unique_ptr<TLinhas> TPceDto::GetRegistros() const {
  // The fallback lives in this local, so writing a record leaves the item's fields unchanged.
  const Currency baseCofins = BasecalculoCofins == Currency() ? ValorBruto : BasecalculoCofins;
  const Currency basePis = BasecalculoPis == Currency() ? ValorBruto : BasecalculoPis;
  // Codes up to 100 are judged by their two digits in CstB, higher ones by the whole Csosn. So 20
  // with CstB 20 writes base and rate, as does 101, while 60 and 102 do not.
  const bool icms = Csosn <= 100 ? (CstB == 0 || CstB == 20) : (Csosn == 101 || Csosn == 201);
  const bool normal = !fEhSimples;
  auto linhas = std::make_unique<TLinhas>();
  // Fields are identified by position, so the order must hold. Origem is passed twice with
  // opposite flags: beside Csosn under Simples, beside CstB otherwise. CST 49 and 99 withhold the
  // contribution base, and the revenue nature goes out for CST 2 to 9.
  linhas->push_back(
      "PCE" + GetStrInteiro(true, Produto) + GetStrValor(2, true, Quantidade) + GetStrTexto(Unidademedida) +
      GetStrInteiro(true, Cfop) + GetStrValor(2, true, ValorBruto) + GetStrValor(2, true, Valordesconto) +
      GetStrValor(2, true, OutrasDespesas) + GetStrValor(2, true, Acrescimo) + GetStrInteiro(fEhSimples, Origem) +
      GetStrInteiro(fEhSimples, Csosn) + GetStrInteiro(normal, Origem) + GetStrZeros(2, normal, CstB) +
      GetStrValor(2, icms, Basecalculo) + GetStrValor(2, icms, Aliquota) + GetStrZeros(2, normal, CstCofins) +
      GetStrValor(2, normal && CstCofins != 49 && CstCofins != 99, baseCofins) +
      GetStrInteiro(normal, static_cast<int>(TipocalculoCofins)) + Vazios(3) +
      GetStrInteiro(normal && CstCofins >= 2 && CstCofins <= 9, NaturezareceitaCofins) +
      GetStrZeros(2, normal, CstPis) + GetStrValor(2, normal && CstPis != 49 && CstPis != 99, basePis) +
      GetStrInteiro(normal, static_cast<int>(TipocalculoPis)) + Vazios(3) +
      GetStrInteiro(normal && CstPis >= 2 && CstPis <= 9, NaturezareceitaPis) + Vazios(2));
  return linhas;
}

// ---- CFI ----

TCfiDto::TCfiDto(bool ehSimples) : fEhSimples(ehSimples) { Clear(); }

void TCfiDto::Clear() {
  CstPis = CstCofins = CFOP = Csta = Cstb = Codigosituacao = Csosn = 0;
  Valor = Basecalculo = Aliquota = IcmsDebitado = Isentas = Outras = Currency();
  Uf.clear();
  SubstituicaoIcms = SubstituicaoCofins = SubstituicaoPisPasep = CofinsMonofasico = PisMonofasico = false;
}

// The three substitution markers are combined with fEhSimples, so outside Simples they go in as
// false. The two Monofasico markers instead pass fEhSimples as the flag that decides whether they
// are written.
std::unique_ptr<TLinhas> TCfiDto::GetRegistros() const {
  const bool icms = CstComIcms(Cstb);
  const bool normal = !fEhSimples;
  auto linhas = std::make_unique<TLinhas>();
  linhas->push_back("CFI" + GetStrValor(2, true, Valor) + GetStrTexto(Uf) + GetStrInteiro(true, CFOP) +
                    GetStrValor(2, icms, Basecalculo) + GetStrValor(2, icms, Aliquota) +
                    GetStrValor(2, icms, IcmsDebitado) + GetStrValor(2, true, Isentas) + GetStrValor(2, true, Outras) +
                    GetStrLogico(SubstituicaoIcms && fEhSimples) + GetStrLogico(SubstituicaoCofins && fEhSimples) +
                    GetStrLogico(SubstituicaoPisPasep && fEhSimples) + GetStrInteiro(normal, Csta) +
                    GetStrZeros(2, normal, Cstb) + GetStrInteiro(fEhSimples, Codigosituacao) +
                    GetStrInteiro(fEhSimples, Csosn) + GetStrLogico(CofinsMonofasico, fEhSimples) +
                    GetStrLogico(PisMonofasico, fEhSimples));
  return linhas;
}

// Takes ownership; grupo must not be null. The returned reference survives later additions,
// because the vector moves pointers and not the groups, and ends with Clear.
TCfiDto& TListCFI::Add(std::unique_ptr<TCfiDto> grupo) {
  fGrupos.push_back(std::move(grupo));
  return *fGrupos.back();
}

// The list keeps ownership of the group returned, and the caller may change it through the
// pointer.
TCfiDto* TListCFI::Find(int32_t cfop) const {
  for (const auto& g : fGrupos)
    if (g->CFOP == cfop) return g.get();
  return nullptr;
}

// Rates of 18 and 18.01 are therefore separate groups. The ICMS substitution marker takes no part
// in the match.
TCfiDto* TListCFI::Find(int32_t cfop, bool pis, Currency aliquota, bool cofins) const {
  for (const auto& g : fGrupos)
    if (g->CFOP == cfop && g->SubstituicaoPisPasep == pis && g->SubstituicaoCofins == cofins && g->Aliquota == aliquota)
      return g.get();
  return nullptr;
}

// ---- FPC ----

TFpcDto::TFpcDto() { Clear(); }

void TFpcDto::Clear() {
  FormaPagamento = 0;
  Valor = Currency();
  Bandeira = 0;
  AdministradoraCartao = 0;
  CodigoAutorizacao.clear();
}

std::unique_ptr<TLinhas> TFpcDto::GetRegistros() const {
  // Both conditions count: means 3 with acquirer 0 is written without brand, acquirer or
  // authorisation code.
  const bool cartao = (FormaPagamento == 3 || FormaPagamento == 4 || FormaPagamento == 10 || FormaPagamento == 11) &&
                      AdministradoraCartao > 0;
  auto linhas = std::make_unique<TLinhas>();
  linhas->push_back("FPC" + GetStrZeros(2, true, FormaPagamento) + GetStrValor(2, true, Valor) +
                    GetStrZeros(2, cartao, Bandeira) + GetStrInteiro(cartao, AdministradoraCartao) +
                    GetStrTexto(CodigoAutorizacao, cartao));
  return linhas;
}

// ---- CPE ----

TCpeDto::TCpeDto() { Clear(); }

// Emptying the lists destroys the children, so pointers obtained from them, such as those of
// LstCFI.Find, are invalid afterwards.
void TCpeDto::Clear() {
  IdMovimentacao = 0;
  Estabelecimento.clear();
  Data = 0;
  ChaveEletronica.clear();
  Numeroserieecf.clear();
  Numero = 0;
  Situacao = TSituacaoCpe::Normal;
  Destinatario = 0;
  Substituicao = Troco = Currency();
  ReceitaTributavelCofins = ReceitaTributavelPis = ReceitaTributavelCsl1 = ReceitaTributavelCsl2 = Currency();
  ReceitaTributavelIrpj1 = ReceitaTributavelIrpj2 = ReceitaTributavelIrpj3 = ReceitaTributavelIrpj4 = Currency();
  Fatura.clear();
  Observacao.clear();
  CodigoContabil = 0;
  InformacoesAdicionais.clear();
  TotalISS = COFINSRetidoFonte = PISRetidoFonte = CSLRetidoFonte = IRPJRetidoFonte = INSSRetidoFonte = Currency();
  ISSRetido = false;
  PrestadorConstrucaoCivil = 0;
  CNO.clear();
  LstPCE.clear();
  LstCFI.Clear();
  LstFPC.clear();
}

namespace {

// Adds up the field that campo points to; no items give zero. The item is dereferenced first
// because unique_ptr has no ->* operator.
Currency Soma(const std::vector<std::unique_ptr<TPceDto>>& itens, Currency TPceDto::*campo) {
  Currency s;
  for (const auto& i : itens) s += (*i).*campo;
  return s;
}

}  // namespace

Currency TCpeDto::ValorTotal() const { return Soma(LstPCE, &TPceDto::ValorBruto); }

Currency TCpeDto::Descontos() const { return Soma(LstPCE, &TPceDto::Valordesconto); }

Currency TCpeDto::OutrasDespesasTotal() const { return Soma(LstPCE, &TPceDto::OutrasDespesas); }

Currency TCpeDto::Acrescimo() const { return Soma(LstPCE, &TPceDto::Acrescimo); }

// Terms are not rounded to cents and CstB is not tested, so the result can differ from the sum of
// GetValorIcms. Two items of 33.33 at 7 give 2.3331 twice, 4.6662, against 2.33 twice, 4.66.
Currency TCpeDto::GetTotalIcms() const {
  Currency s;
  for (const auto& i : LstPCE) s += i->Basecalculo * i->Aliquota / kCem;
  return s;
}

// Adds the payments as recorded; Troco is not subtracted.
Currency TCpeDto::GetTotalPagamento() const {
  Currency s;
  for (const auto& p : LstFPC) s += p->Valor;
  return s;
}

// Equals the sum of the items' GetValorLiquido, since both combine the same four amounts.
Currency TCpeDto::GetValorTotalLiquido() const {
  return ValorTotal() - Descontos() + Acrescimo() + OutrasDespesasTotal();
}

std::unique_ptr<TLinhas> TCpeDto::GetRegistros() const {
  // Of the header fields, the recipient and the gross total depend on this flag. The other totals
  // and the child lines are written in every situation.
  const bool normal = Situacao == TSituacaoCpe::Normal;
  auto linhas = std::make_unique<TLinhas>();
  linhas->push_back(
      "CPE" + GetStrTexto(Estabelecimento) + GetStrData("yyyymmdd", true, Data) + GetStrTexto(ChaveEletronica) +
      GetStrTexto(Numeroserieecf) + GetStrInteiro(true, Numero) + GetStrInteiro(true, static_cast<int>(Situacao)) +
      GetStrInteiro(normal, Destinatario) + GetStrValor(2, normal, ValorTotal()) + GetStrValor(2, true, Descontos()) +
      GetStrValor(2, true, OutrasDespesasTotal()) + GetStrValor(2, true, GetTotalIcms()) +
      GetStrValor(2, true, Acrescimo()) + GetStrValor(2, true, Troco) + GetStrValor(2, true, ReceitaTributavelCofins) +
      GetStrValor(2, true, ReceitaTributavelPis) + GetStrValor(2, true, ReceitaTributavelCsl1) +
      GetStrValor(2, true, ReceitaTributavelCsl2) + GetStrValor(2, true, ReceitaTributavelIrpj1) +
      GetStrValor(2, true, ReceitaTributavelIrpj2) + GetStrValor(2, true, ReceitaTributavelIrpj3) +
      GetStrValor(2, true, ReceitaTributavelIrpj4) + GetStrTexto(Fatura) + GetStrTexto(SemQuebras(Observacao)) +
      Vazios(1) + GetStrTexto(SemQuebras(InformacoesAdicionais)) + GetStrValor(2, true, TotalISS) +
      GetStrValor(2, true, COFINSRetidoFonte) + GetStrValor(2, true, PISRetidoFonte) +
      GetStrValor(2, true, CSLRetidoFonte) + GetStrValor(2, true, IRPJRetidoFonte) +
      GetStrValor(2, true, INSSRetidoFonte) + GetStrLogico(ISSRetido, Situacao != TSituacaoCpe::Cancelado) +
      GetStrInteiro(true, PrestadorConstrucaoCivil) + GetStrTexto(CNO));
  // Takes the base type so that one lambda serves the three kinds of child; the virtual
  // GetRegistros picks the right line.
  auto anexar = [&](const TBaseFortesDto& dto) {
    const auto filhas = dto.GetRegistros();
    linhas->insert(linhas->end(), filhas->begin(), filhas->end());
  };
  for (const auto& i : LstPCE) anexar(*i);
  for (size_t i = 0; i < LstCFI.Count(); ++i) anexar(LstCFI[i]);
  for (const auto& p : LstFPC) anexar(*p);
  return linhas;
}

}  // namespace fortes
