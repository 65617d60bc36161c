/*
 * Holds a sale in memory and works out its amounts. The product setters refuse negative values and
 * round on entry by the product's own rule, while the sale's totals are summed afresh from items
 * and payments at each request. A discount or surcharge on the whole sale is spread over the items
 * by Ratear, so the items must be in place first. Tax codes are kept as enum positions and
 * converted to text and back through fixed tables.
 */
#include "sat/sat_dto.h"

#include <array>
#include <vector>

#include "entities/calculo.h"

namespace sat {

Currency AplicarRegra(TIndicadorRegra regra, Currency valor, int Digit) {
  const auto digito = static_cast<TRoundToRange>(-Digit);
  const double resultado = regra == irTruncamento ? TCalculo::Truncamento(valor.ToDouble(), digito)
                                                  : TCalculo::Arredondamento(valor.ToDouble(), digito);
  return Currency::FromDouble(resultado);
}

namespace {

void ExigirNaoNegativo(Currency valor, const char* mensagem) {
  if (valor < Currency()) throw ESat(mensagem);
}

// Value x percent / 100 at four decimals, half to even, from the exact product.
Currency PercentualDe(Currency valor, Currency percentual) {
  // Both raw values carry the scale, so one scale and the 100 are divided out, in 128 bits because
  // the product can exceed 64. For 10.01 at 12.5%, 100100 x 125000 / 1000000 is 12512.5; the tie
  // stays on the even 12512, giving 1.2512.
  const __int128 produto = static_cast<__int128>(valor.Raw()) * percentual.Raw();
  const __int128 divisor = static_cast<__int128>(Currency::kScale) * 100;
  __int128 quociente = produto / divisor;
  const __int128 resto = produto % divisor;
  const __int128 dobro = (resto < 0 ? -resto : resto) * 2;
  // The division truncates towards zero, so the correction steps away from zero. A tie on an odd
  // quotient such as 12537 moves to 12538.
  if (dobro > divisor || (dobro == divisor && (quociente % 2) != 0)) quociente += produto < 0 ? -1 : 1;
  return Currency::FromRaw(static_cast<int64_t>(quociente));
}

std::string DoisDigitos(int indice) {
  // The position is the enum value, so the entries must keep the enum's order. PIS and COFINS
  // share this table, which ties both enums to it.
  static constexpr std::array<int, 33> kCodigos = {1,  2,  3,  4,  5,  6,  7,  8,  9,  49, 50, 51, 52, 53, 54, 55, 56,
                                                   60, 61, 62, 63, 64, 65, 66, 67, 70, 71, 72, 73, 74, 75, 98, 99};
  if (indice < 0 || indice >= static_cast<int>(kCodigos.size())) return "";
  const int codigo = kCodigos[static_cast<size_t>(indice)];
  return std::string(1, static_cast<char>('0' + codigo / 10)) + static_cast<char>('0' + codigo % 10);
}

// Returns the position and not the code: "49" gives 9. Unknown text gives -1, which must be
// checked before a cast to the enum.
int BuscarCodigoPis(const std::string& texto) {
  for (int i = 0; i <= static_cast<int>(pisVazio); ++i)
    if (DoisDigitos(i) == texto) return i;
  return -1;
}

}  // namespace

void TEnderecoSATDto::Clear() { Logradouro = Numero = Complemento = Bairro = Cidade = UF = ""; }

void TPessoaSATDto::Clear() {
  CnpjCpf.clear();
  Nome.clear();
  Endereco.Clear();
}

void TFormaPgtoSATDto::SetValor(Currency value) {
  ExigirNaoNegativo(value, "O valor deve ser maior ou igual a zero.");
  fValor = value;
}

void TFormaPgtoSATDto::Clear() {
  Codigo = 1;
  CodigoTipoPG.clear();
  fValor = Currency();
  Cartao = false;
}

TFormaPgtoSATDto* TListaFormaPgtoSATDto::Add() {
  auto* linha = new TFormaPgtoSATDto();
  ROVUrAvorizAvod::Add(linha);
  return linha;
}

void TProdutoSATDto::SetQuantidade(Currency value) {
  ExigirNaoNegativo(value, "A quantidade deve ser maior ou igual a zero.");
  // The rule is read now and the stored amount is not rounded again later, so whatever GetIndRegra
  // depends on must be set first. Quantities keep 4 decimals, unit prices 3, discounts and other
  // charges 2.
  fQuantidade = AplicarRegra(GetIndRegra(), value, 4);
}

void TProdutoSATDto::SetValUnitario(Currency value) {
  ExigirNaoNegativo(value, "O valor unitário deve ser maior ou igual a zero.");
  fValUnitario = AplicarRegra(GetIndRegra(), value, 3);
}

void TProdutoSATDto::SetValDesconto(Currency value) {
  ExigirNaoNegativo(value, "O valor de desconto deve ser maior ou igual a zero.");
  fValDesconto = AplicarRegra(GetIndRegra(), value, 2);
}

void TProdutoSATDto::SetValOutro(Currency value) {
  ExigirNaoNegativo(value, "O valor de outros deve ser maior ou igual a zero.");
  fValOutro = AplicarRegra(GetIndRegra(), value, 2);
}

// 2 units at 1.999 make 3.998, which becomes 3.99 under irTruncamento and 4.00 otherwise.
Currency TProdutoSATDto::GetSubtotal() const { return AplicarRegra(GetIndRegra(), fQuantidade * fValUnitario, 2); }

Currency TProdutoSATDto::GetTotal() const {
  return AplicarRegra(GetIndRegra(), GetSubtotal() - GetDesconto() + GetAcrescimo(), 2);
}

void TProdutoSATDto::Clear() {
  Codigo = EAN = Nome = NCM = CEST = CFOP = CodigoANP = Unidade = "";
  EhCombustivel = false;
  fQuantidade = fValUnitario = fValDesconto = fValOutro = Currency();
  ValRatDesc = ValRatAcr = Currency();
}

void TICMSSATDto::Clear() {
  orig = omNacional;
  CST = icmsVazio;
  Percentual = Currency();
}

std::string TICMSSATDto::CstToString() const {
  // Indexed by the enum value; positions 15 to 17 have no text. The at() below throws on a value
  // past the table instead of reading beyond it.
  static constexpr std::array<const char*, 28> kTextos = {
      "",    "000", "010", "020", "030", "040", "041", "045", "050", "051", "060", "070", "080", "081",
      "090", "",    "",    "",    "101", "102", "103", "201", "202", "203", "300", "400", "500", "900"};
  return kTextos.at(static_cast<size_t>(CST));
}

int TICMSSATDto::StringToCst(const std::string& texto) {
  TICMSSATDto registro;
  // The first match wins, so empty text gives 0 and not 15 to 17, while "101" gives 18.
  for (int i = 0; i <= static_cast<int>(csosn900); ++i) {
    registro.CST = static_cast<TCstCsosn>(i);
    if (registro.CstToString() == texto) return i;
  }
  return -1;
}

void TPISSATDto::Clear() {
  CST = pisVazio;
  BaseCalculo = Percentual = Currency();
}

std::string TPISSATDto::CstToString() const { return DoisDigitos(static_cast<int>(CST)); }

int TPISSATDto::StringToCst(const std::string& texto) { return BuscarCodigoPis(texto); }

void TPISSTSATDto::Clear() { BaseCalculo = Percentual = Currency(); }

void TCOFINSSATDto::Clear() {
  CST = cofVazio;
  BaseCalculo = Percentual = Currency();
}

std::string TCOFINSSATDto::CstToString() const { return DoisDigitos(static_cast<int>(CST)); }

int TCOFINSSATDto::StringToCst(const std::string& texto) { return BuscarCodigoPis(texto); }

void TCOFINSSTSATDto::Clear() { BaseCalculo = Percentual = Currency(); }

void TISSQNSATDto::Clear() {
  vDeducISSQN = BaseCalculo = vAliq = vISSQN = Currency();
  cMunFG = cListServ = cNatOp = 0;
  cServTribMun.clear();
  IncentivoFisc = false;
}

void TLei12741::Clear() { EstadualPer = NacionalPer = MunicipalPer = Currency(); }

void TImpostosSATDto::Clear() {
  Lei12741.Clear();
  ICMS.Clear();
  PIS.Clear();
  PISST.Clear();
  COFINS.Clear();
  COFINSST.Clear();
  ISSQN.Clear();
}

// Also stores the three shares in the item, at four decimals, and rounds only their sum. Shares of
// 0.004 each make 0.012 and return 0.01, where rounding them first would give 0.00.
Currency TItemSATDto::GetValorLei12741() {
  const Currency total = Produto.GetTotal();
  TLei12741& lei = Impostos.Lei12741;
  lei.NacionalVal = PercentualDe(total, lei.NacionalPer);
  lei.EstadualVal = PercentualDe(total, lei.EstadualPer);
  lei.MunicipalVal = PercentualDe(total, lei.MunicipalPer);
  return AplicarRegra(irArredondamento, lei.NacionalVal + lei.EstadualVal + lei.MunicipalVal, 2);
}

void TItemSATDto::Clear() {
  Item = 0;
  Produto.Clear();
  Impostos.Clear();
}

TItemSATDto* TListaItensSATDto::Add() {
  auto* item = new TItemSATDto();
  // Follows the last item's number and not the count, and is read before the new item joins the
  // list: after 1, 2 and 5 comes 6.
  item->Item = Count() == 0 ? 1 : GetItem(Count() - 1)->Item + 1;
  ROVUrAvorizAvod::Add(item);
  return item;
}

void TListaItensSATDto::Delete(int Index) {
  ROVUrAvorizAvod::Delete(Index);
  // Closes the gap: removing the second of 1, 2, 3 leaves 1 and 3, which become 1 and 2.
  for (int i = 0; i < Count(); ++i) GetItem(i)->Item = i + 1;
}

namespace {

template <class Lista, class Valor>
Currency Somar(const Lista& lista, Valor valor) {
  Currency soma;
  for (int i = 0; i < lista.Count(); ++i) soma += valor(*lista.GetItem(i));
  return soma;
}

}  // namespace

Currency TSATDto::GetSubtotal() const {
  return Somar(Itens, [](const TItemSATDto& i) { return i.Produto.GetSubtotal(); });
}
Currency TSATDto::GetTotal() const {
  return Somar(Itens, [](const TItemSATDto& i) { return i.Produto.GetTotal(); });
}
// Covers only the discounts given on the items themselves; the shares spread by Ratear are summed
// in GetRatDesconto.
Currency TSATDto::GetDesconto() const {
  return Somar(Itens, [](const TItemSATDto& i) { return i.Produto.ValDesconto(); });
}
Currency TSATDto::GetAcrecimo() const {
  return Somar(Itens, [](const TItemSATDto& i) { return i.Produto.ValOutro(); });
}
Currency TSATDto::GetRatDesconto() const {
  return Somar(Itens, [](const TItemSATDto& i) { return i.Produto.ValRatDesc; });
}
Currency TSATDto::GetRatAcrecimo() const {
  return Somar(Itens, [](const TItemSATDto& i) { return i.Produto.ValRatAcr; });
}
Currency TSATDto::GetTotalPago() const {
  return Somar(Pagamento, [](const TFormaPgtoSATDto& p) { return p.Valor(); });
}
Currency TSATDto::GetValorICMS() const {
  return Somar(Itens, [](const TItemSATDto& i) { return i.Impostos.ICMS.Valor; });
}
Currency TSATDto::GetValorPIS() const {
  return Somar(Itens, [](const TItemSATDto& i) { return i.Impostos.PIS.Valor; });
}
Currency TSATDto::GetValorCOFINS() const {
  return Somar(Itens, [](const TItemSATDto& i) { return i.Impostos.COFINS.Valor; });
}

Currency TSATDto::GetValorLei12741() {
  Currency soma;
  // Somar hands out const rows, but this call writes the shares into the item, hence the separate
  // loop.
  for (int i = 0; i < Itens.Count(); ++i) soma += Itens.GetItem(i)->GetValorLei12741();
  return soma;
}

void TSATDto::SetDesconto(Currency valor) { Ratear(valor, true); }

void TSATDto::SetAcrecimo(Currency valor) { Ratear(valor, false); }

void TSATDto::Ratear(Currency valor, bool desconto) {
  std::vector<Currency> liquidos;
  Currency base;
  int maior = -1;
  for (int i = 0; i < Itens.Count(); ++i) {
    const TProdutoSATDto& p = Itens.GetItem(i)->Produto;
    // Shares from an earlier call are left out of the base, so a new call replaces them instead of
    // compounding.
    const Currency liquido = p.ValOutro() + p.GetSubtotal() - p.ValDesconto();
    liquidos.push_back(liquido);
    base += liquido;
    if (liquido > Currency() && (maior < 0 || liquido > liquidos[static_cast<size_t>(maior)])) maior = i;
  }
  // Without a positive base the ratio cannot be formed and no item could take the remainder.
  if (base <= Currency() || maior < 0) throw ESat("Não há valor para ratear o desconto ou acréscimo.");

  // The ratio is held at Currency's four decimals and is inexact: 1.00 over three items of 10.00
  // gives 0.0333, so each share is 0.33 and the sum 0.99.
  const Currency razao = valor / base;
  Currency soma;
  for (int i = 0; i < Itens.Count(); ++i) {
    TProdutoSATDto& p = Itens.GetItem(i)->Produto;
    const Currency parte = AplicarRegra(irArredondamento, razao * liquidos[static_cast<size_t>(i)], 2);
    // The other kind is zeroed, so the later of SetDesconto and SetAcrecimo wins.
    p.ValRatDesc = desconto ? parte : Currency();
    p.ValRatAcr = desconto ? Currency() : parte;
    soma += parte;
  }
  // The difference, of either sign, goes to the item with the largest net value, the first among
  // equals. In the example above the first item ends at 0.34 and the shares add up to 1.00.
  if (soma != valor) {
    TProdutoSATDto& p = Itens.GetItem(maior)->Produto;
    (desconto ? p.ValRatDesc : p.ValRatAcr) += valor - soma;
  }
}

void TSATDto::Clear() {
  Destinatario.Clear();
  Itens.Clear();
  Pagamento.Clear();
  InfCpl.clear();
  Chave.clear();
  Hora = Data = 0;
  NumCFe = 0;
  NumSerie = 0;
}

}  // namespace sat
