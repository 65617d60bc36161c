/*
 * Pins the money rules of the sale objects: how an item rounds or truncates its values, how
 * negative input is refused, and how a document discount or surcharge is spread over the items.
 * The tests build a sale in memory, set inputs on items or on the document, and compare exact
 * Currency values written as text. Setters may round or raise on entry while getters combine what
 * is stored, so the order of assignments is part of what is checked. List numbering and tax code
 * conversion come last.
 */
#include "sat/sat_dto.h"
#include "support/currency_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace sat;

namespace {

// Sets the price while EhCombustivel still has its default, so a test that changes the flag on the
// returned item does so after the price was taken in.
TItemSATDto* NovoItem(TSATDto& dto, const char* quantidade, const char* unitario) {
  TItemSATDto* item = dto.Itens.Add();
  item->Produto.SetQuantidade(C(quantidade));
  item->Produto.SetValUnitario(C(unitario));
  return item;
}

}  // namespace

TEST(TSATDtoTest, ValuesAreTakenByTheItemsRule) {
  struct Caso {
    const char* nome;
    bool combustivel;
    std::function<Currency(TProdutoSATDto&)> calcular;
    const char* esperado;
  };
  const Caso casos[] = {
      {"unit price rounded", false, [](TProdutoSATDto& p) { p.SetValUnitario(C("2.9999")); return p.ValUnitario(); },
       "3.000"},
      {"unit price truncated for fuel", true,
       [](TProdutoSATDto& p) { p.SetValUnitario(C("2.9999")); return p.ValUnitario(); }, "2.999"},
      {"subtotal rounded", false,
       [](TProdutoSATDto& p) {
         // 3 x 0.333 = 0.999, which rounds up to 1.00 here and is cut to 0.99 in the fuel case
         // below.
         p.SetQuantidade(C("3"));
         p.SetValUnitario(C("0.333"));
         return p.GetSubtotal();
       },
       "1.00"},
      {"subtotal truncated", true,
       [](TProdutoSATDto& p) {
         p.SetQuantidade(C("3"));
         p.SetValUnitario(C("0.333"));
         return p.GetSubtotal();
       },
       "0.99"},
      {"fuel flag set later keeps the quantity", false,
       [](TProdutoSATDto& p) {
         // The quantity keeps its four decimals, and switching the flag afterwards does not
         // recompute it.
         p.SetQuantidade(C("1.2345"));
         p.EhCombustivel = true;
         return p.Quantidade();
       },
       "1.2345"},
      {"fuel flag set later keeps the rounded unit price", false,
       [](TProdutoSATDto& p) {
         // The setter applies the rule in force when it runs: 2.9999 became 3.000 on entry, and a
         // later flag cannot bring back 2.999.
         p.SetValUnitario(C("2.9999"));
         p.EhCombustivel = true;
         return p.ValUnitario();
       },
       "3.000"},
      {"total is subtotal - discount + surcharge", false,
       [](TProdutoSATDto& p) {
         // 2 x 5.555 = 11.11. Unrounded, the rest gives 11.11 - 1.105 + 0.70 = 10.705, so the case
         // also pins how the half cent comes out. Both the item's own discount and surcharge and
         // its apportioned shares enter the total.
         p.SetQuantidade(C("2"));
         p.SetValUnitario(C("5.555"));
         p.SetValDesconto(C("1.005"));
         p.SetValOutro(C("0.50"));
         p.ValRatDesc = C("0.10");
         p.ValRatAcr = C("0.20");
         return p.GetTotal();
       },
       "10.71"},
  };
  for (const Caso& caso : casos) {
    TProdutoSATDto produto;
    // Must precede the calculation, because the setters inside it consult the flag as they store.
    produto.EhCombustivel = caso.combustivel;
    EXPECT_EQ(caso.calcular(produto), C(caso.esperado)) << caso.nome;
  }
}

// Amounts are kept per level at four decimals and only their sum goes to two: 4.1129 + 5.9994 +
// 0.0017 = 10.1140, returned as 10.11.
TEST(TSATDtoTest, LawValuesKeepFourDecimalsAndTheSumTwo) {
  TSATDto dto;
  TItemSATDto* item = NovoItem(dto, "1", "33.33");
  item->Produto.EhCombustivel = true;  // the law value is rounded whatever the item's rule
  item->Impostos.Lei12741.NacionalPer = C("12.34");
  item->Impostos.Lei12741.EstadualPer = C("18");
  item->Impostos.Lei12741.MunicipalPer = C("0.005");
  // Only percentages were assigned above, so the amounts checked next come from this call.
  EXPECT_EQ(item->GetValorLei12741(), C("10.11"));
  EXPECT_EQ(item->Impostos.Lei12741.NacionalVal, C("4.1129"));
  EXPECT_EQ(item->Impostos.Lei12741.EstadualVal, C("5.9994"));
  // 33.33 x 0.005 / 100 = 0.00166650: half to even at the fourth place.
  EXPECT_EQ(item->Impostos.Lei12741.MunicipalVal, C("0.0017"));
  EXPECT_EQ(dto.GetValorLei12741(), C("10.11"));

  TSATDto simples;
  // The state and municipal percentages are left unset and add nothing: 4.1129 alone becomes 4.11.
  TItemSATDto* unico = NovoItem(simples, "1", "33.33");
  unico->Impostos.Lei12741.NacionalPer = C("12.34");
  EXPECT_EQ(unico->GetValorLei12741(), C("4.11"));
}

// A setter has to validate before it stores; otherwise the negative amount would survive the
// exception.
TEST(TSATDtoTest, NegativeValuesRaiseAndKeepTheOldValue) {
  struct Caso {
    const char* mensagem;
    std::function<void(TSATDto&, Currency)> definir;
    std::function<Currency(TSATDto&)> ler;
  };
  const Caso casos[] = {
      {"A quantidade deve ser maior ou igual a zero.",
       [](TSATDto& d, Currency v) { d.Itens[0]->Produto.SetQuantidade(v); },
       [](TSATDto& d) { return d.Itens[0]->Produto.Quantidade(); }},
      {"O valor unitário deve ser maior ou igual a zero.",
       [](TSATDto& d, Currency v) { d.Itens[0]->Produto.SetValUnitario(v); },
       [](TSATDto& d) { return d.Itens[0]->Produto.ValUnitario(); }},
      {"O valor de desconto deve ser maior ou igual a zero.",
       [](TSATDto& d, Currency v) { d.Itens[0]->Produto.SetValDesconto(v); },
       [](TSATDto& d) { return d.Itens[0]->Produto.ValDesconto(); }},
      {"O valor de outros deve ser maior ou igual a zero.",
       [](TSATDto& d, Currency v) { d.Itens[0]->Produto.SetValOutro(v); },
       [](TSATDto& d) { return d.Itens[0]->Produto.ValOutro(); }},
      {"O valor deve ser maior ou igual a zero.", [](TSATDto& d, Currency v) { d.Pagamento[0]->SetValor(v); },
       [](TSATDto& d) { return d.Pagamento[0]->Valor(); }},
  };
  for (const Caso& caso : casos) {
    TSATDto dto;
    dto.Itens.Add();
    dto.Pagamento.Add();
    // A valid non-zero value goes in first, so that keeping the old value can be told apart from
    // falling back to zero.
    caso.definir(dto, C("1.5"));
    try {
      caso.definir(dto, C("-0.01"));
      // Records the failure without leaving the test, so the remaining setters are still tried.
      ADD_FAILURE() << caso.mensagem << ": no exception";
    } catch (const ESat& e) {
      EXPECT_EQ(e.Message(), caso.mensagem);
    }
    EXPECT_EQ(caso.ler(dto), C("1.5")) << caso.mensagem;
  }
}

// Three equal items share 10.00: 3.33 apiece makes 9.99, and the missing cent goes to the first of
// the equals, giving 3.34. The total is then 30 - 10 = 20.
TEST(TSATDtoTest, DiscountIsApportionedWithTheRemainderToTheLargestItem) {
  TSATDto dto;
  for (int i = 0; i < 3; ++i) NovoItem(dto, "1", "10");
  dto.SetDesconto(C("10"));
  EXPECT_EQ(dto.Itens[0]->Produto.ValRatDesc, C("3.34"));
  EXPECT_EQ(dto.Itens[1]->Produto.ValRatDesc, C("3.33"));
  EXPECT_EQ(dto.Itens[2]->Produto.ValRatDesc, C("3.33"));
  EXPECT_EQ(dto.GetRatDesconto(), C("10"));
  EXPECT_EQ(dto.GetTotal(), C("20"));

  // Discount and surcharge shares exclude each other: apportioning a surcharge sets the discount
  // shares back to zero.
  dto.SetAcrecimo(C("1"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dto.Itens[i]->Produto.ValRatDesc, Currency());
  EXPECT_EQ(dto.GetRatAcrecimo(), C("1"));
}

// The net values that weigh the shares are 7.77, 3.33 - 0.33 = 3.00 and 39.98 + 0.02 = 40.00,
// together 50.77.
TEST(TSATDtoTest, SharesAddUpToTheAmountOverUnequalItems) {
  TSATDto dto;
  NovoItem(dto, "1", "7.77");
  NovoItem(dto, "3", "1.11")->Produto.SetValDesconto(C("0.33"));
  NovoItem(dto, "2", "19.99")->Produto.SetValOutro(C("0.02"));
  const Currency valores[] = {C("0.01"), C("5.55"), C("13.13"), C("48.99")};
  for (Currency valor : valores) {
    // A new amount replaces the previous shares. If they accumulated, the second round would read
    // 5.56 instead of 5.55. The total surcharge adds the 0.02 entered on the third item itself.
    dto.SetAcrecimo(valor);
    EXPECT_EQ(dto.GetRatAcrecimo(), valor);
    EXPECT_EQ(dto.GetTotalAcrecimo(), valor + C("0.02"));
  }
  // The largest net item (40.00) takes the remainder.
  dto.SetDesconto(C("1"));
  EXPECT_EQ(dto.GetRatDesconto(), C("1"));
}

// With no net value there is nothing to weigh the shares by, so the call raises for an empty sale
// and for one whose items net to zero.
TEST(TSATDtoTest, ApportionmentWithoutNetValueRaisesAndChangesNothing) {
  TSATDto vazio;
  EXPECT_THROW(vazio.SetDesconto(C("1")), ESat);

  TSATDto dto;
  TItemSATDto* item = NovoItem(dto, "1", "2");
  item->Produto.SetValDesconto(C("2"));
  // The item nets 2 - 2 = 0 despite this share, so apportioned amounts do not count as net value.
  // It also shows that the raise comes before old shares are cleared.
  item->Produto.ValRatAcr = C("0.50");
  try {
    dto.SetDesconto(C("1"));
    ADD_FAILURE() << "no exception";
  } catch (const ESat& e) {
    EXPECT_EQ(e.Message(), "Não há valor para ratear o desconto ou acréscimo.");
  }
  EXPECT_EQ(item->Produto.ValRatAcr, C("0.50"));
  EXPECT_EQ(item->Produto.ValRatDesc, Currency());
}

TEST(TSATDtoTest, ItemListsNumberTheirItems) {
  TSATDto dto;
  for (int i = 0; i < 3; ++i) dto.Itens.Add();
  // Removing the middle item closes the gap: the former third item becomes number 2.
  dto.Itens.Delete(1);
  ASSERT_EQ(dto.Itens.Count(), 2);
  EXPECT_EQ(dto.Itens[0]->Item, 1);
  EXPECT_EQ(dto.Itens[1]->Item, 2);

  // Numbering continues from the number held by the existing item, not from the count: 7 is
  // followed by 8.
  dto.Itens[1]->Item = 7;
  EXPECT_EQ(dto.Itens.Add()->Item, 8);
  auto* dado = new TItemSATDto();
  // An item handed in ready-made keeps its own number, even after an 8.
  dado->Item = 3;
  EXPECT_EQ(dto.Itens.Add(dado), 3);
  EXPECT_EQ(dto.Itens[3]->Item, 3);

  // Filled with non-default values so that Clear has something to undo in both lists and in the
  // plain fields.
  dto.InfCpl = "x";
  dto.NumCFe = 5;
  dto.Pagamento.Add()->SetValor(C("2"));
  dto.Clear();
  EXPECT_EQ(dto.Itens.Count(), 0);
  EXPECT_EQ(dto.Pagamento.Count(), 0);
  EXPECT_EQ(dto.InfCpl, "");
  EXPECT_EQ(dto.NumCFe, 0);
}

TEST(TSATDtoTest, TaxCodesConvertBothWays) {
  struct Caso {
    // Returning int lets one table hold three different enums together with -1, the result for
    // unknown text.
    std::function<int(const std::string&)> converter;
    const char* texto;
    int esperado;
  };
  // Length matters: ICMS codes have three digits and PIS and COFINS codes two, so "45" and "049"
  // are unknown. Empty text is valid and gives the empty code.
  const Caso casos[] = {
      {TICMSSATDto::StringToCst, "045", icms45},   {TICMSSATDto::StringToCst, "", icmsVazio},
      {TICMSSATDto::StringToCst, "45", -1},        {TICMSSATDto::StringToCst, "900", csosn900},
      {TPISSATDto::StringToCst, "49", pis49},      {TPISSATDto::StringToCst, "", pisVazio},
      {TPISSATDto::StringToCst, "049", -1},        {TCOFINSSATDto::StringToCst, "99", cof99},
      {TCOFINSSATDto::StringToCst, "", cofVazio},  {TCOFINSSATDto::StringToCst, "1", -1},
  };
  for (const Caso& caso : casos) EXPECT_EQ(caso.converter(caso.texto), caso.esperado) << caso.texto;

  TICMSSATDto icms;
  // A code without a text form converts to an empty string.
  icms.CST = cstRep41;
  EXPECT_EQ(icms.CstToString(), "");
  icms.CST = icms00;
  EXPECT_EQ(icms.CstToString(), "000");
  TCOFINSSATDto cofins;
  cofins.CST = cof75;
  EXPECT_EQ(cofins.CstToString(), "75");
}
