/*
 * Holds the price, option and product records of a sale and works out their amounts. A product
 * carries a list of prices by minimum quantity, from which GetValorVenda picks the one that
 * applies; GetNomeEstendido builds on that choice to show the tax share. GetOpcionais and
 * GetControleLote go to the database through Conector(), the rest works on the data in memory.
 * Amounts are rounded through TCalculo before they are compared as percentages, shown or copied.
 */
#include "entities/produto_dto.h"

#include "base/value_helpers.h"
#include "database/connection_factory.h"
#include "entities/calculo.h"
#include "platform/db/query.h"
#include "platform/rtl/utf8_text.h"

namespace {

// The digits are a power of ten: -2 keeps two decimals and -3 keeps three.
Currency Arredondar(double value, TRoundToRange digitos) {
  return Currency::FromDouble(TCalculo::Arredondamento(value, digitos));
}

// A zero total gives 0 instead of a division by zero. A part of 5 in a total of 30 gives 16.667.
Currency PercentualDe(Currency parte, Currency total) {
  if (total == Currency(0)) return Currency(0);
  return Arredondar(parte.ToDouble() / total.ToDouble() * 100.0, -3);
}

// Two decimals with the program's decimal comma, rounded the ABNT way first.
std::string Duas(Currency value) {
  return THelperFloat::ToStringF(Arredondar(value.ToDouble(), -2), TFloatFormat::ffFixed, 2);
}

}  // namespace

// Rounds on each reading; valor_ itself keeps its full precision.
Currency TPrecoDto::Valor() const { return Arredondar(valor_.ToDouble(), -3); }

std::unique_ptr<TPrecoDto> TPrecoDto::Clone() const {
  auto copia = std::make_unique<TPrecoDto>(*this);
  // The copy stores the rounded price: 2.3456 becomes 2.346 in it.
  copia->valor_ = Valor();
  return copia;
}

Currency TOpcionalDto::GetSubTotal() const { return Currency(Qtde) * Valor; }
// Two units at 10 with a discount of 3 and a surcharge of 1 give 18. The percentages below are
// taken from the subtotal of 20, not from this total.
Currency TOpcionalDto::GetTotal() const { return GetSubTotal() - Desconto + Acrescimo; }
Currency TOpcionalDto::GetPAcrescimoTotal() const { return PercentualDe(Acrescimo, GetSubTotal()); }
Currency TOpcionalDto::GetPDescontoTotal() const { return PercentualDe(Desconto, GetSubTotal()); }

TProdutoDto::TProdutoDto() { Clear(); }

// Only the address is kept, so the connection must outlive the product.
TProdutoDto::TProdutoDto(db::TConnection& aConector) : conector_(&aConector) { Clear(); }

db::TConnection& TProdutoDto::Conector() const {
  return conector_ ? *conector_ : TConnectionFactory::GetInstance();
}

void TProdutoDto::Clear() {
  // Resets only the data part of the object, so the connection stays. The price list is not in
  // that part and is emptied separately.
  static_cast<TProdutoDados&>(*this) = TProdutoDados{};
  ListaPrecos.Clear();
}

std::unique_ptr<TProdutoDto> TProdutoDto::Clone() const {
  auto copia = conector_ ? std::make_unique<TProdutoDto>(*conector_) : std::make_unique<TProdutoDto>();
  static_cast<TProdutoDados&>(*copia) = *this;
  // Each price is cloned, so the two products share no price objects, only the connection.
  for (const TPrecoDto* preco : ListaPrecos) copia->ListaPrecos.Add(preco->Clone());
  return copia;
}

TPrecoDto* TProdutoDto::GetValorVenda(Currency Quantidade) const {
  // Searches from the end and so relies on prices in ascending order of minimum quantity. With
  // minimums 1, 10 and 50, a quantity of 12 gets the price for 10; 0.5 gets null. The price
  // returned still belongs to the list.
  for (int i = ListaPrecos.Count() - 1; i >= 0; --i) {
    TPrecoDto* preco = ListaPrecos.GetObject(i);
    if (Currency(preco->QtdeMinima) <= Quantidade) return preco;
  }
  return nullptr;
}

TTipoGrupo TProdutoDto::GetTipoToEnum() const {
  static constexpr std::array<std::pair<const char*, TTipoGrupo>, 7> kLetras{{{"P", tgProduto},
                                                                               {"S", tgServico},
                                                                               {"V", tgVeiculo},
                                                                               {"M", tgMedicamento},
                                                                               {"C", tgCombustivel},
                                                                               {"G", tgGas},
                                                                               {"D", tgDiarias}}};
  // Lower-case letters match too. An empty or unknown letter counts as tgProduto.
  const std::string letra = UpperCaseUtf8(Tipo);
  for (const auto& [codigo, tipo] : kLetras)
    if (letra == codigo) return tipo;
  return tgProduto;
}

std::unique_ptr<TListaOpcionaisDto> TProdutoDto::GetOpcionais(const TTamanhoDto* tamanho) const {
  auto lista = std::make_unique<TListaOpcionaisDto>();
  // With a size, its own price wins and the product's normal price fills in where there is none.
  // The outer join below keeps options that have no row for that size.
  const std::string preco = tamanho ? "COALESCE(t.valor, p.valVenda)" : "p.valVenda";
  std::string sql = "SELECT\n  p.idProduto,\n  p.nome,\n  " + preco +
                    " AS valor\nFROM produtos_opcionais AS o\n  JOIN produtos AS p ON (p.idProduto = o.idOpcional)\n";
  if (tamanho)
    sql += "  LEFT JOIN produtos_tamanho AS t ON (t.idProduto = o.idOpcional AND t.idTamanho = :idTamanho)\n";
  sql += "WHERE\n  o.idProduto = :idProduto\n  AND p.status = :status\nORDER BY o.idOpcional";
  db::TQuery query(Conector(), sql);
  query.ParamByName("idProduto") = Variant(ID);
  query.ParamByName("status") = Variant("A");
  // The parameter exists only when the size join was added, so both stand under the same
  // condition.
  if (tamanho) query.ParamByName("idTamanho") = Variant(tamanho->ID);
  for (query.Open(); !query.Eof(); query.Next()) {
    auto opcional = std::make_unique<TOpcionalDto>();
    opcional->IdProduto = query.FieldByName("idProduto").AsInt64();
    opcional->Nome = query.FieldByName("nome").AsString();
    opcional->Valor = query.FieldByName("valor").AsCurrency();
    opcional->Checked = true;
    lista->Add(std::move(opcional));
  }
  return lista;
}

std::string TProdutoDto::GetNomeEstendido(Currency qtde) const {
  std::string texto = nome;
  if (PercentIBPTax > Currency(0)) {
    // Without a price for this quantity the tax text is left out. At 12.5 percent, a price of 10
    // and a quantity of 2 give a tax of 2.50 on 20.
    if (const TPrecoDto* preco = GetValorVenda(qtde)) {
      const Currency total = preco->Valor() * qtde;
      const Currency imposto = PercentIBPTax / Currency(100) * total;
      texto += " Impostos: " + Duas(PercentIBPTax) + "% " +
               Duas(imposto) + "$";
    }
  }
  if (!cest.empty()) texto = "CEST" + cest + " " + texto;
  return texto;
}

// Refreshes the field from the database and returns it. A product without a key, or one not found,
// answers with the value already held.
bool TProdutoDto::GetControleLote() {
  if (ID > 0) {
    db::TQuery query(Conector(), "SELECT controleLote FROM produtos WHERE idProduto = :idProduto");
    query.ParamByName("idProduto") = Variant(ID);
    query.Open();
    if (!query.Eof()) controleLote = query.FieldByName("controleLote").AsString() == "S";
  }
  return controleLote;
}
