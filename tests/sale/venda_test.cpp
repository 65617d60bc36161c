/*
 * Checks the rules of TVenda on a test database: item numbering, the spreading of discounts,
 * surcharges and interest over the items, payment plans, change, notes and the stock check. Tests
 * reach the live sale data through the fixture, either adding items by AddItem, which numbers them
 * and updates an order's plan, or placing them straight into the list with fixed numbers. They
 * then call a setter and read the result back from the items or the sale. The derived fixtures add
 * payment lines and stock rows for their own tests.
 */
#include "sale/venda.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/sql_helpers.h"
#include "platform/rtl/exception.h"
#include "sale/tipos_venda.h"
#include "venda_fixture.h"
#include "support/currency_text.h"

namespace {

// A descendant that lost its sale store, as a facade that is not ready.
class TVendaSemRegistro : public TVenda {
 public:
  using TVenda::TVenda;
  // From here on the item and value operations find no sale and throw EPropertyError, although the
  // object itself was constructed normally.
  void Soltar() { fVendaBlo.reset(); }
};

class Venda : public saletest::VendaDbTest {
 protected:
  TVendaDto& Dados(TVenda& v) { return v.GetDados(); }
  // Items straight into the list, numbered as given.
  static TItemVendaDto* Direto(TVenda& v, int32_t idItem, const char* valUn, const char* promocional = "N") {
    auto i = Item(valUn);
    i->IdItem = idItem;
    i->Promocional = promocional;
    TItemVendaDto* p = i.get();
    v.GetDados().Itens.Add(std::move(i));
    return p;
  }
  // The member pointer picks which share to read. Three decimals are shown because spreading with
  // Zerar works in thousandths, where 0.334 and 0.333 would look alike in cents.
  static std::vector<std::string> Rateio(TVenda& v, Currency TItemVendaDto::*campo) {
    std::vector<std::string> r;
    for (const TItemVendaDto* i : v.GetDados().Itens) r.push_back((i->*campo).ToFixed(3));
    return r;
  }
};

TEST_F(Venda, ItemsAreNumberedAboveTheLargestAndCancelledOnesKeepTheirNumbers) {
  TVenda v(Programa(), TModoVenda::VendaBalcao);
  TReturnInteger r = v.AddItem(Item("2.00"));
  EXPECT_FALSE(r.HasError);
  EXPECT_EQ(r.Value, 0);
  EXPECT_EQ(Dados(v).Itens[0]->IdItem, 1);
  EXPECT_EQ(Dados(v).Itens[0]->DtInclusao, EncodeDate(2024, 3, 3));

  Dados(v).Itens.Clear();
  Direto(v, 1, "1.00");
  Direto(v, 2, "2.00");
  Direto(v, 5, "4.00");
  // The largest number is 5, so the new item gets 6 at index 3; the gap at 3 and 4 is not filled.
  r = v.AddItem(Item("8.00"));
  EXPECT_EQ(r.Value, 3);
  TItemVendaDto* sexto = Dados(v).Itens[3];
  EXPECT_EQ(sexto->IdItem, 6);
  EXPECT_EQ(v.DeletarItem(sexto), 3);
  EXPECT_TRUE(Dados(v).DeleteItems.empty()) << "a sale never stored has nothing to delete";
  // The deleted item has left the list, so the largest number is 5 again and 6 is given a second
  // time.
  v.AddItem(Item("8.00"));
  EXPECT_EQ(Dados(v).Itens[3]->IdItem, 6);

  // CancelItem finds the item by its number, so a bare copy holding only IdItem is enough. The
  // total falls back to 1.00 + 2.00 + 4.00 = 7.00.
  TItemVendaDto copia;
  copia.IdItem = 6;
  v.CancelItem(&copia);
  EXPECT_EQ(Dados(v).Itens[3]->Cancelado, "S");
  EXPECT_EQ(Dados(v).GetSubTotal(true), C("7.00")) << "a cancelled item counts in no total";
  v.AddItem(Item("1.00"));
  EXPECT_EQ(Dados(v).Itens[4]->IdItem, 7) << "the cancelled item keeps its number";

  // A stored sale records the numbers it must delete.
  Dados(v).IdVenda = 40;
  // Index 1 holds number 2, and it is the number that goes into DeleteItems, while the return
  // value is the position the item had.
  EXPECT_EQ(v.DeletarItem(Dados(v).Itens[1]), 1);
  EXPECT_EQ(Dados(v).DeleteItems, std::vector<int32_t>{2});
  TItemVendaDto estranho;
  // An item that is not in the list gives -1 and no exception, unlike a null pointer, which is
  // refused.
  EXPECT_EQ(v.DeletarItem(&estranho), -1);
  v.LimparItensDeletados();
  EXPECT_TRUE(Dados(v).DeleteItems.empty());

  // EditarItem puts the copy in the place of the item with its number.
  auto editado = Item("9.00");
  // With number 2 gone, number 5 sits at index 1. The edit must keep that position and replace the
  // content.
  editado->IdItem = 5;
  v.EditarItem(std::move(editado));
  EXPECT_EQ(Dados(v).Itens[1]->IdItem, 5);
  EXPECT_EQ(Dados(v).Itens[1]->ValUn, C("9.00"));
}

TEST_F(Venda, ItemOperationsRefuseAMissingItemOrAFacadeWithoutSale) {
  TVenda v(Programa(), TModoVenda::VendaBalcao);
  Direto(v, 1, "1.00");
  TItemVendaDto desconhecido;
  desconhecido.IdItem = 9;
  // Turns the outcome into one string, exception type and text, so both are compared together. Any
  // other exception type escapes and fails the test.
  const auto msg = [](auto f) {
    try {
      f();
    } catch (const EParamError& e) {
      return std::string("EParamError:") + e.what();
    } catch (const EPropertyError& e) {
      return std::string("EPropertyError:") + e.what();
    }
    return std::string("none");
  };
  EXPECT_EQ(msg([&] { v.AddItem(nullptr); }), "EParamError:O items está em branco.");
  EXPECT_EQ(msg([&] { v.DeletarItem(nullptr); }), "EParamError:O items está em branco.");
  EXPECT_EQ(msg([&] { v.CancelItem(&desconhecido); }), "EParamError:O items está em branco.");
  auto copia = Item("3.00");
  copia->IdItem = 9;
  EXPECT_EQ(msg([&] { v.EditarItem(std::move(copia)); }), "EParamError:O items está em branco.");
  // The refused calls left the list as it was; in particular, an edit with an unknown number does
  // not append its copy.
  EXPECT_EQ(Dados(v).Itens.Count(), 1);
  EXPECT_THROW(v.SetReceiturario(*std::make_unique<TReturnBoolean>()), ENotImplemented);

  TVendaSemRegistro sem(Programa(), TModoVenda::VendaBalcao);
  // The store is dropped after construction, so each call below must notice its absence before it
  // works on the sale.
  sem.Soltar();
  EXPECT_EQ(msg([&] { sem.AddItem(Item("1.00")); }), "EPropertyError:Selecione uma venda.");
  EXPECT_EQ(msg([&] { sem.SetValDesconto(C("1"), false); }), "EPropertyError:Selecione uma venda.");
  EXPECT_EQ(msg([&] { sem.SetCliente(1); }), "EPropertyError:Selecione uma venda.");
  EXPECT_EQ(msg([&] { sem.RatearJuros(C("1")); }), "EPropertyError:Selecione uma venda.");
}

TEST_F(Venda, SaleValuesAreSpreadInProportionWithTheRemainderOnTheLargestItem) {
  // One row is a whole scenario: the items, the call to apply, the share to read and its expected
  // values. The lambdas capture nothing, which lets them convert to plain function pointers.
  struct Caso {
    const char* nome;
    std::vector<std::pair<const char*, const char*>> itens;  // unit value, promotional
    void (*aplicar)(TVenda&);
    Currency TItemVendaDto::*campo;
    std::vector<std::string> esperado;
  };
  // Shares are rounded first and the difference then goes to the largest item, the first one on a
  // tie. For 1.00 over 1.00, 5.00 and 5.00 the shares are 0.09, 0.45 and 0.45; the missing 0.01
  // makes the second 0.46. With Zerar the rounding is to thousandths: three times 0.333, plus
  // 0.001 on the first.
  const std::vector<Caso> casos = {
      {"discount 1.00 over three", {{"1.00", "N"}, {"1.00", "N"}, {"1.00", "N"}},
       [](TVenda& v) { v.SetValDesconto(C("1.00"), false); }, &TItemVendaDto::VDesRateio,
       {"0.340", "0.330", "0.330"}},
      {"the same with Zerar", {{"1.00", "N"}, {"1.00", "N"}, {"1.00", "N"}},
       [](TVenda& v) { v.SetValDesconto(C("1.00"), true); }, &TItemVendaDto::VDesRateio, {"0.334", "0.333", "0.333"}},
      {"remainder to the largest", {{"1.00", "N"}, {"5.00", "N"}, {"5.00", "N"}},
       [](TVenda& v) { v.SetValAcrescimo(C("1.00"), false); }, &TItemVendaDto::VAcrRateio,
       {"0.090", "0.460", "0.450"}},
      {"value surcharge skips promotions", {{"1.00", "N"}, {"1.00", "S"}},
       [](TVenda& v) { v.SetValAcrescimo(C("0.50"), false); }, &TItemVendaDto::VAcrRateio, {"0.500", "0.000"}},
      {"value discount skips promotions", {{"1.00", "S"}, {"3.00", "N"}},
       [](TVenda& v) { v.SetValDesconto(C("0.50"), false); }, &TItemVendaDto::VDesRateio, {"0.000", "0.500"}},
      {"percentage discount reaches promotions", {{"10.00", "N"}, {"30.00", "S"}},
       [](TVenda& v) { v.SetPerDesconto(C("10"), false); }, &TItemVendaDto::VDesRateio, {"1.000", "3.000"}},
      {"percentage surcharge reaches promotions", {{"10.00", "S"}, {"10.00", "N"}},
       [](TVenda& v) { v.SetPerAcrescimo(C("5"), false); }, &TItemVendaDto::VAcrRateio, {"0.500", "0.500"}},
      {"interest", {{"2.00", "N"}, {"1.00", "N"}},
       [](TVenda& v) { v.RatearJuros(C("1.00")); }, &TItemVendaDto::VJuros, {"0.670", "0.330"}},
      {"nothing takes part", {{"1.00", "S"}},
       [](TVenda& v) { v.SetValDesconto(C("0.50"), false); }, &TItemVendaDto::VDesRateio, {"0.000"}},
      // The walk passes the value at the third item: the fourth is not reached and ends with no share at all,
      // not the 0.12 an earlier discount gave it.
      {"items past the value get 0", {{"1.00", "N"}, {"1.00", "N"}, {"1.00", "N"}, {"0.40", "N"}},
       [](TVenda& v) {
         // The items total 3.40, so the fourth gets 0.40 / 3.40 of 1.00, about 0.118, rounded to
         // 0.12.
         v.SetValDesconto(C("1.00"), false);
         EXPECT_EQ(v.GetDados().Itens[3]->VDesRateio, C("0.12"));
         v.GetDados().Itens[3]->VAcrRateio = C("0.05");
         // Each 1.00 item is due about 0.006, rounded to 0.01. Three of them make 0.03, above the
         // 0.02 to spread, so the walk stops there and the difference of -0.01 brings the first
         // item to 0.00.
         v.SetValDesconto(C("0.02"), false);
       },
       &TItemVendaDto::VDesRateio, {"0.000", "0.010", "0.010", "0.000"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // A new sale for each case keeps the shares of one from reaching the next.
    TVenda v(Programa(), TModoVenda::VendaBalcao);
    int n = 0;
    for (const auto& [valor, promocional] : c.itens) Direto(v, ++n, valor, promocional);
    c.aplicar(v);
    EXPECT_EQ(Rateio(v, c.campo), c.esperado);
    // Only the case that seeds a surcharge on its fourth item has four results, so the list size
    // selects it.
    if (c.esperado.size() == 4) {
      EXPECT_EQ(Dados(v).Itens[3]->VAcrRateio, C("0")) << "its surcharge share goes too";
    }
  }
}

TEST_F(Venda, ZeroValuesAndTheOppositeShareFollowTheZerarFlag) {
  TVenda v(Programa(), TModoVenda::VendaBalcao);
  TItemVendaDto* a = Direto(v, 1, "4.00");
  TItemVendaDto* b = Direto(v, 2, "6.00");
  // 1.00 over 4.00 and 6.00 gives 0.40 and 0.60, with no remainder to place.
  v.SetValAcrescimo(C("1.00"), false);
  EXPECT_EQ(a->VAcrRateio, C("0.40"));
  a->VDesconto = C("0.10");
  a->PDesconto = C("2.5");
  b->VAcrescimo = C("0.20");
  b->VTaxaRateio = C("0.30");
  v.SetValDesconto(C("0"), false);
  EXPECT_EQ(a->VAcrRateio, C("0.40")) << "a zero without Zerar changes nothing";
  EXPECT_EQ(a->VDesconto, C("0.10"));
  // The split is still 4 to 6, even though the items now carry discount, surcharge and fee values
  // of their own.
  v.SetValDesconto(C("1.00"), false);
  EXPECT_EQ(a->VDesRateio, C("0.40"));
  EXPECT_EQ(a->VAcrRateio, C("0")) << "a discount removes the apportioned surcharge";
  v.SetValAcrescimo(C("0.50"), false);
  EXPECT_EQ(b->VAcrRateio, C("0.30"));
  EXPECT_EQ(b->VDesRateio, C("0")) << "and a surcharge the apportioned discount";
  // Zero with Zerar clears more than the shares: the items' own discount, percentage, surcharge
  // and fee are reset too, on both items.
  v.SetValDesconto(C("0"), true);
  for (const TItemVendaDto* i : {a, b}) {
    EXPECT_EQ(i->VDesconto, C("0"));
    EXPECT_EQ(i->PDesconto, C("0"));
    EXPECT_EQ(i->VAcrescimo, C("0"));
    EXPECT_EQ(i->VTaxaRateio, C("0"));
    EXPECT_EQ(i->VDesRateio, C("0"));
    EXPECT_EQ(i->VAcrRateio, C("0"));
  }
}

TEST_F(Venda, BadValuesAreRefusedBeforeAnythingChanges) {
  TVenda v(Programa(), TModoVenda::VendaBalcao);
  TItemVendaDto* a = Direto(v, 1, "10.00");
  // The 0.77 is a marker. A setter that cleared or spread shares before validating its argument
  // would destroy it, and the check after each refusal would show that.
  a->VDesRateio = C("0.77");
  const struct {
    void (*f)(TVenda&);
    const char* texto;
  } casos[] = {
      {[](TVenda& x) { x.SetValAcrescimo(C("-0.01"), false); }, "O valor do Acréscimo deve ser maior ou igual a zero."},
      {[](TVenda& x) { x.SetValDesconto(C("-0.01"), true); }, "O valor do Desconto deve ser maior ou igual a zero."},
      {[](TVenda& x) { x.SetValDesconto(C("10.01"), false); }, "O valor do desconto é maior que o valor da venda."},
      {[](TVenda& x) { x.SetPerAcrescimo(C("-1"), false); }, "A porcentagem do Acréscimo deve ser maior ou igual a zero."},
      {[](TVenda& x) { x.SetPerDesconto(C("-1"), false); }, "A porcentagem do Desconto deve ser maior ou igual a zero."},
      {[](TVenda& x) { x.SetPerDesconto(C("100"), false); }, "A porcentagem desconto é maior que o valor da venda."},
      {[](TVenda& x) { x.RatearJuros(C("-1")); }, "O valor do juros deve ser maior ou igual a zero."},
      {[](TVenda& x) { x.SetCliente(-1); }, "A ID do cliente deve ser maior ou igual a zero."},
      {[](TVenda& x) { x.SetVendedor(-1); }, "A ID do vendedor deve ser maior ou igual a zero."},
      {[](TVenda& x) { x.SetPlanoVenda(nullptr); }, "Informe o plano de vendas"},
      {[](TVenda& x) { x.SetPagamento(nullptr); }, "Forma de pagamento em branco"},
  };
  for (const auto& c : casos) {
    try {
      c.f(v);
      ADD_FAILURE() << "accepted: " << c.texto;
    } catch (const EParamError& e) {
      EXPECT_EQ(std::string(e.what()), c.texto);
    }
    EXPECT_EQ(a->VDesRateio, C("0.77")) << c.texto;
  }
  // 100 % is refused, yet 99.99 % passes: 9.999 rounds to 10.00, so the discount can still equal
  // the whole sale.
  v.SetPerDesconto(C("99.99"), false);
  EXPECT_EQ(a->VDesRateio, C("10.00")) << "99.99 % of 10.00, to cents";

  // The service fee only counts at the table, where it is also the sale's commission.
  v.SetComissaoTaxa(C("-5"));
  v.SetComissaoTaxa(C("3.00"));
  EXPECT_EQ(a->VTaxaRateio, C("0"));
  EXPECT_EQ(Dados(v).Comissao, C("0"));
  // Without this flag even the negative fee was ignored silently. With it the same value throws,
  // and 3.00 goes whole to the only item.
  v.SetTaxaServico(true);
  EXPECT_THROW(v.SetComissaoTaxa(C("-5")), EParamError);
  v.SetComissaoTaxa(C("3.00"));
  EXPECT_EQ(a->VTaxaRateio, C("3.00"));
  EXPECT_EQ(Dados(v).Comissao, C("3.00"));
}

TEST_F(Venda, PaymentPlanGivesDownPaymentInterestAndInstalments) {
  TPlanoVendasDto plano;
  plano.IdPlanoVenda = 1;
  // Three periods separated by backslashes give three instalments. EntradaMin is a percentage of
  // the total: 10 % of 1000.00 is the 100.00 down payment.
  plano.Intervalo = "30\\60\\90";
  plano.EntradaMin = C("10");
  plano.Juros = C("2");
  {
    TVenda v(Programa(), TModoVenda::Pedidos);
    v.AddItem(Item("1000.00"));
    v.SetPlanoVenda(&plano);
    // A reference to the live data, so the expectations after the next AddItem and SetEntrada read
    // recomputed values.
    const TVendaDto& d = Dados(v);
    EXPECT_EQ(d.QtdeParcelas, 3);
    EXPECT_EQ(d.Entrada, "S");
    EXPECT_EQ(d.VEntrada, C("100.00"));
    // The factor is 2 % compounded over three periods, 1.02 cubed, rounded to 1.0612. The
    // instalment is (900.00 + 55.08) / 3 = 318.36.
    EXPECT_EQ(d.VJuros, C("55.08")) << "900.00 x (1.0612 - 1)";
    EXPECT_EQ(d.VParcela, C("318.3600"));
    ASSERT_NE(v.GetListaFormaPgto(), nullptr) << "an order gets its payment list";
    // Every item change recomputes the plan of an order.
    v.AddItem(Item("100.00"));
    EXPECT_EQ(d.VEntrada, C("110.00"));
    // The down payment is rounded to cents before use. It replaces the 110.00 minimum, leaving
    // 900.00 to finance, hence the same interest as before.
    v.SetEntrada(C("200.004"));
    EXPECT_EQ(d.VEntrada, C("200.00"));
    EXPECT_EQ(d.VJuros, C("55.08")) << "(1100 - 200) x 0.0612";
  }
  {
    TVenda v(Programa(), TModoVenda::VendaBalcao);
    v.AddItem(Item("1000.00"));
    v.SetPlanoVenda(&plano);
    EXPECT_EQ(Dados(v).VParcela, C("318.3600"));
    v.AddItem(Item("100.00"));
    EXPECT_EQ(Dados(v).VParcela, C("318.3600")) << "outside orders the plan stays as it was";
    EXPECT_EQ(v.GetListaFormaPgto(), nullptr);
  }
  {
    // Without a plan, or with a plan of no key, nothing is computed.
    TVenda v(Programa(), TModoVenda::Pedidos);
    v.AddItem(Item("1000.00"));
    v.CalcularPlanoVenda(true);
    EXPECT_EQ(Dados(v).VEntrada, C("0"));
    // The instalment count is still read from the intervals with a zero key, but the amounts are
    // not computed.
    plano.IdPlanoVenda = 0;
    v.SetPlanoVenda(&plano);
    EXPECT_EQ(Dados(v).QtdeParcelas, 3);
    EXPECT_EQ(Dados(v).VEntrada, C("0"));
    EXPECT_EQ(Dados(v).VJuros, C("0"));
    EXPECT_EQ(Dados(v).VParcela, C("0"));
  }
}

// Builds payment lists for the tests. The unique pointers in linhas own the lines and lista
// receives raw pointers to them; linhas is declared first, so the lines outlive the list. Pointers
// returned by Linha stay valid when the vector grows, because the lines live on the heap.
class Pagamento : public Venda {
 protected:
  TFormaPgtoDto* Linha(const char* valor, TTipoFormaPgto tipo = TTipoFormaPgto::Sem) {
    linhas.push_back(std::make_unique<TFormaPgtoDto>());
    linhas.back()->Valor = C(valor);
    linhas.back()->Tipo = tipo;
    lista.Add(linhas.back().get());
    return linhas.back().get();
  }
  std::vector<std::unique_ptr<TFormaPgtoDto>> linhas;
  TListaFormaPgto lista;
};

TEST_F(Pagamento, ShortfallsOfOneCentPassAndChangeComesOffTheLines) {
  TVenda v(Programa(), TModoVenda::VendaBalcao);
  v.AddItem(Item("10.00"));
  Linha("9.99");
  v.SetPagamento(&lista);
  EXPECT_EQ(v.GetTroco(), C("0"));
  // The sale keeps the caller's own list, not a copy, which is why the change shows up in the
  // test's lines.
  EXPECT_EQ(v.GetListaFormaPgto(), &lista);

  linhas[0]->Valor = C("9.98");
  try {
    v.SetPagamento(&lista);
    ADD_FAILURE();
  } catch (const EParamError& e) {
    EXPECT_EQ(std::string(e.what()), "A soma das formas de pagamento é MENOR que o valor total da venda.");
  }
  // Partial payment lifts the minimum, so the 9.98 refused just above is accepted.
  v.SetPagamentoParcial(true);
  EXPECT_NO_THROW(v.SetPagamento(&lista));
  v.SetPagamentoParcial(false);

  // 20.00 paid for 10.00 leaves 10.00 of change. The line is cut to 10.00, and GetTrocoFormas
  // records how much came off it.
  linhas[0]->Valor = C("20.00");
  linhas[0]->Tipo = TTipoFormaPgto::Entrada;
  v.SetPagamento(&lista);
  EXPECT_EQ(v.GetTroco(), C("10.00"));
  EXPECT_EQ(linhas[0]->Valor, C("10.00"));
  ASSERT_EQ(v.GetTrocoFormas().size(), 1u);
  EXPECT_EQ(v.GetTrocoFormas()[0].Valor, C("10.00"));
}

TEST_F(Pagamento, TheFirstLineLargeEnoughTakesTheChange) {
  TVenda v(Programa(), TModoVenda::VendaBalcao);
  v.AddItem(Item("6.00"));
  // The change is 3.00 + 8.00 - 6.00 = 5.00. The first line is too small for it, so the second
  // drops from 8.00 to 3.00; Indice is the position in the list, counted from zero.
  Linha("3.00");
  Linha("8.00", TTipoFormaPgto::Entrada);
  v.SetPagamento(&lista);
  EXPECT_EQ(v.GetTroco(), C("5.00"));
  EXPECT_EQ(linhas[0]->Valor, C("3.00"));
  EXPECT_EQ(linhas[1]->Valor, C("3.00"));
  ASSERT_EQ(v.GetTrocoFormas().size(), 1u);
  EXPECT_EQ(v.GetTrocoFormas()[0].Indice, 1);
}

TEST_F(Pagamento, WithoutALargeEnoughLineTheDownPaymentLinesGiveTheChangeInOrder) {
  TVenda v(Programa(), TModoVenda::VendaBalcao);
  v.AddItem(Item("1.00"));
  // The change is 5.00 and neither line covers it alone. The first gives all its 3.00 and the
  // second the remaining 2.00, so 1.00 is left, the value of the sale.
  Linha("3.00", TTipoFormaPgto::Entrada);
  Linha("3.00", TTipoFormaPgto::Credito);
  v.SetPagamento(&lista);
  EXPECT_EQ(v.GetTroco(), C("5.00"));
  EXPECT_EQ(linhas[0]->Valor, C("0.00"));
  EXPECT_EQ(linhas[1]->Valor, C("1.00"));
  EXPECT_EQ(v.SomarFormasPgto(), C("1.00")) << "the receivables match the sale";
  ASSERT_EQ(v.GetTrocoFormas().size(), 2u);
  EXPECT_EQ(v.GetTrocoFormas()[0].Indice, 0);
  EXPECT_EQ(v.GetTrocoFormas()[0].Valor, C("3.00"));
  EXPECT_EQ(v.GetTrocoFormas()[1].Indice, 1);
  EXPECT_EQ(v.GetTrocoFormas()[1].Valor, C("2.00"));
}

TEST_F(Pagamento, ChangeAboveTheDownPaymentIsRefused) {
  TVenda v(Programa(), TModoVenda::VendaBalcao);
  v.AddItem(Item("10.00"));
  Linha("2.00", TTipoFormaPgto::Entrada);
  // The change is 4.00. This line would cover it, but a Parcela line gives no change, and the
  // Entrada line has only 2.00. The refusal comes before any line is altered or the list is
  // stored.
  Linha("12.00", TTipoFormaPgto::Parcela);
  try {
    v.SetPagamento(&lista);
    ADD_FAILURE();
  } catch (const EPropertyError& e) {
    EXPECT_EQ(std::string(e.what()),
              "O valor do troco é maior que o valor da entrada, por favor reduza o valor do parcelamento.");
  }
  EXPECT_EQ(linhas[1]->Valor, C("12.00"));
  EXPECT_EQ(v.GetListaFormaPgto(), nullptr);
}

TEST_F(Venda, GerarOBSNamesOperatorSalespersonAndUnregisteredCustomer) {
  Exec("INSERT INTO pessoas (idPessoa, razaoSocial) VALUES (9, 'Beto')");
  TVenda v(Programa(), TModoVenda::VendaBalcao);
  Dados(v).Obs = "Entregar cedo";
  v.SetVendedor(9);
  // The name is trimmed in the note. The operator follows the existing text after a space, and the
  // later parts are separated by carriage returns.
  Dados(v).Cliente->Razaosocial = "  Maria ";
  v.GerarOBS();
  EXPECT_EQ(Dados(v).Obs, "Entregar cedo Operador: 5 Ana\rVendedor: 9 Beto\rCliente: Maria");

  // Without salesperson and customer only the operator is written. The joining space stays even
  // when the note was empty.
  TVenda sem(Programa(), TModoVenda::VendaBalcao);
  sem.GerarOBS();
  EXPECT_EQ(Dados(sem).Obs, " Operador: 5 Ana");
}

TEST_F(Venda, ModesAndAccessorsFollowTheSetters) {
  TVenda v(Programa(), TModoVenda::Mobile);
  EXPECT_EQ(v.TipoVenda(), TModoVenda::Mobile);
  // Without the service flag the call is ignored rather than refused, so the same call has to be
  // repeated once the flag is set.
  v.SetEntregador(12);
  EXPECT_EQ(v.GetEntregador(), 0) << "only at the table";
  v.SetTaxaServico(true);
  v.SetEntregador(12);
  v.SetTipoComissao(TTipoComissao::Mesa);
  EXPECT_EQ(v.GetEntregador(), 12);
  // The only item is a service, so the sale asks for a service record and no stock movement.
  auto servico = Item("5.00");
  servico->Tipo = "S";
  v.AddItem(std::move(servico));
  EXPECT_TRUE(v.CriarServico());
  EXPECT_FALSE(v.CriarMovimentacao());
  // NewVenda resets the delivery person, the service flag and the commission type, and leaves a
  // payment list ready to receive lines.
  EXPECT_TRUE(v.NewVenda());
  EXPECT_EQ(v.GetEntregador(), 0);
  EXPECT_FALSE(v.GetTaxaServico());
  EXPECT_EQ(v.GetTipoComissao(), TTipoComissao::Normal);
  ASSERT_NE(v.GetListaFormaPgto(), nullptr);
  EXPECT_FALSE(v.GetVFPe());
  auto linha = std::make_unique<TFormaPgtoDto>();
  // GetVFPe turns true once the list holds this line, which carries an IdPagamento.
  linha->Valor = C("5");
  linha->IdPagamento = "123";
  v.GetListaFormaPgto()->Add(std::move(linha));
  EXPECT_TRUE(v.GetVFPe());
  EXPECT_FALSE(v.SelectVenda(77)) << "no such stored sale";
}

class Estoque : public Venda {
 protected:
  void SetUp() override {
    Venda::SetUp();
    if (HasFatalFailure()) return;
    Exec("INSERT INTO produtos (idProduto, nome, tpManufatura) VALUES (1, 'CANETA', 'T'), (2, 'BOLO', 'P'), "
         "(3, 'LAPIS', 'T')");
    // Emptying the table leaves product 3 without a stock row, while product 1 has 5 and product 2
    // has a row with 0.
    Exec("DELETE FROM produtos_estoque");
    Exec("INSERT INTO produtos_estoque (idProduto, estoque) VALUES (1, 5), (2, 0)");
  }
  void TearDown() override {
    // The flag is global, so it is put back here; otherwise the tests that follow would check
    // stock by location.
    gEstoquePorLocal = false;
    Venda::TearDown();
  }
};

TEST_F(Estoque, ItemsOfOneProductAreCheckedTogetherAgainstItsStock) {
  TVenda v(Programa(), TModoVenda::VendaBalcao);
  // Product 1 asks 3 of 5 and passes. Product 2 asks 4 of 0 but is of type P, which is left out by
  // default.
  v.AddItem(Item("1.00", 1, "3"));
  v.AddItem(Item("1.00", 2, "4"));
  TReturnBoolean r = v.VerificarEstoque();
  EXPECT_FALSE(r.HasError) << r.Mensage << " (own production is not checked)";
  EXPECT_TRUE(r.Value);
  // Product 1 now asks 3 + 2.5 = 5.5 against 5. The message names the first item of the product,
  // not the one that went over, and writes the excess with a decimal comma.
  v.AddItem(Item("1.00", 1, "2.5"));
  r = v.VerificarEstoque();
  EXPECT_TRUE(r.HasError);
  EXPECT_EQ(r.Mensage, "A venda ultrapassou o estoque do item 1 produto [1] CANETA em 0,5");

  // A cancelled item does not count.
  TItemVendaDto terceiro;
  terceiro.IdItem = 3;
  v.CancelItem(&terceiro);
  EXPECT_FALSE(v.VerificarEstoque().HasError);

  // With this setting product 2 is checked as well, and its 4 units against a stock of 0 are
  // reported in full.
  SetConfig("Estoque", "CALCULAR_PRODUCAO_PROPRIA", Variant("S"), Programa(), false);
  r = v.VerificarEstoque();
  EXPECT_EQ(r.Mensage, "A venda ultrapassou o estoque do item 2 produto [2] BOLO em 4");

  TVenda semLinha(Programa(), TModoVenda::VendaBalcao);
  semLinha.AddItem(Item("1.00", 3, "0.001"));
  semLinha.AddItem(Item("1.00", 99, "50"));
  r = semLinha.VerificarEstoque();
  EXPECT_EQ(r.Mensage, "A venda ultrapassou o estoque do item 1 produto [3] LAPIS em 0,001")
      << "no stock row is no stock; an unknown product is not checked";

  // Turning this setting off disables the check: the same sale that failed just above now passes.
  SetConfig("InfoGeral", "BloquearEstoqueNegativo", Variant(false), Programa(), false);
  r = semLinha.VerificarEstoque();
  EXPECT_FALSE(r.HasError);
  EXPECT_TRUE(r.Value);
}

TEST_F(Estoque, ByLocationTheEffectiveMovementsOfThatLocationDecide) {
  gEstoquePorLocal = true;
  Exec("INSERT INTO movimentacao (idMovimentacao, stMov, modoMov, dtMovimentacao, dtEmissao) VALUES "
       "(1, 'M', 'E', '2024-03-01', '2024-03-01'), (2, 'M', 'S', '2024-03-01', '2024-03-01'), "
       "(3, 'M', 'E', '2024-03-01', '2024-03-01')");
  // Only rows 1 and 4 count for location 2: row 2 is at another location, row 3 is cancelled, and
  // row 5 belongs to movement 3.
  Exec("INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idItem, idProduto, idEstoque, qtde, cancelado) "
       "VALUES (1, 1, 1, 1, 2, 10, 'N'), (2, 1, 2, 1, 3, 50, 'N'), (3, 1, 3, 1, 2, 40, 'S'), (4, 2, 1, 1, 2, 4, 'N'), "
       "(5, 3, 1, 1, 2, 70, 'N')");
  Exec("INSERT INTO itens_composicao (idMovimentacao, idMovimentacaoItem, idEstoque, idProduto, qtde) VALUES "
       "(1, 1, 2, 1, 1)");
  // Makes movements 1 and 2 effective; movement 3 keeps its state, so its 70 units must not appear
  // in the balance.
  Exec("UPDATE movimentacao SET stMov = 'E' WHERE idMovimentacao IN (1, 2)");
  TVenda v(Programa(), TModoVenda::VendaBalcao);
  auto item = Item("1.00", 1, "5");
  item->IdEstoque = 2;
  v.AddItem(std::move(item));
  EXPECT_FALSE(v.VerificarEstoque().HasError) << "10 in, 4 out and 1 in a kit at location 2";
  // The balance is 10 - 4 - 1 = 5, where the kit component is taken off. The first 5 units fit
  // exactly, and this half unit makes 5.5, an excess of 0.5.
  v.AddItem(Item("1.00", 1, "0.5"));
  TReturnBoolean r = v.VerificarEstoque();
  EXPECT_EQ(r.Mensage, "A venda ultrapassou o estoque do item 1 produto [1] CANETA em 0,5");
}

}  // namespace
